#!/usr/bin/env python3
"""Start-up with many spools left behind: the time from the start of the process to its window
being mapped (bench_map_watch sees the MapNotify) with none in 未保存 and with SPOOLS there, the
two taking turns run by run; and, with the spools, the time until every one is a wave file.

    scripts/with_services.sh bench/spool_startup.py [--spools 2000] [--runs 10] [--build DIR]

Each spool is a one-second take in the template's format (11025 Hz, 8-bit, stereo, 22 kB) with
the 80-byte spool header, all left in the same second, as a crash of many instances would leave
them. Prints min/median/max for each and the ratio of the medians.
"""
import argparse
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness as h  # noqa: E402

RATE, CHANNELS, BITS = 11025, 2, 8


def spool_bytes(frames):
    """A spool as the program writes it: RIFF, a JUNK chunk where ds64 goes, fmt, data."""
    data = bytes((i * 7) & 0xFF for i in range(frames * CHANNELS))
    block = CHANNELS * BITS // 8
    fmt = struct.pack("<HHIIHH", 1, CHANNELS, RATE, RATE * block, block, BITS)
    body = b"WAVE" + b"JUNK" + struct.pack("<I", 28) + bytes(28) + b"fmt " + struct.pack("<I", 16) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def prepare(folder, spools):
    shutil.copy(h.TEMPLATE, os.path.join(folder, "p1108s.wav"))
    unsaved = os.path.join(folder, "未保存")
    os.mkdir(unsaved, 0o700)
    one = spool_bytes(RATE)
    when = time.time() - 3600
    for i in range(spools):
        path = os.path.join(unsaved, f"2026-12-20 07-12-33 ({i + 1}).spool" if i else "2026-12-20 07-12-33.spool")
        with open(path, "wb") as f:
            f.write(one)
        os.utime(path, (when, when))
    return unsaved


def start(build, folder, spools):
    """Seconds to the mapped window, and with spools the seconds until all were wave files."""
    unsaved = prepare(folder, spools)
    env = os.environ.copy()
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env["LANG"] = "ja_JP.UTF-8"
    env["XDG_STATE_HOME"] = os.path.join(folder, ".state")
    watch = subprocess.Popen([os.path.join(build, "bench", "bench_map_watch"), "Ternwick "],
                             stdout=subprocess.PIPE, text=True)
    if watch.stdout.readline().strip() != "ready":
        raise RuntimeError("bench_map_watch did not start")
    t0 = time.monotonic()
    proc = subprocess.Popen([os.path.join(build, "ternwick")], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped = float(watch.communicate(timeout=60)[0].strip()) - t0
        done = None
        if spools:
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                if not any(n.endswith(".spool") for n in os.listdir(unsaved)):
                    done = time.monotonic() - t0
                    break
                time.sleep(0.01)
        return mapped, done
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()


def spread(values):
    return "/".join(f"{v * 1000:.1f}" for v in (min(values), statistics.median(values), max(values)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--spools", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    scratch = tempfile.mkdtemp(prefix="ternwick-spool-start.")
    none, many, recovered = [], [], []
    try:
        for run in range(args.runs):
            for spools in ((0, args.spools) if run % 2 == 0 else (args.spools, 0)):
                folder = tempfile.mkdtemp(dir=scratch)
                mapped, done = start(build, folder, spools)
                (many if spools else none).append(mapped)
                if spools and done is not None:
                    recovered.append(done)
                shutil.rmtree(folder, ignore_errors=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("| start-up | to the mapped window, ms (min/median/max) | ratio |")
    print("|---|---|---|")
    print(f"| no spools | {spread(none)} | 1.00 |")
    print(f"| {args.spools} spools | {spread(many)} | {statistics.median(many) / statistics.median(none):.2f} |")
    if recovered:
        print(f"| {args.spools} spools, until all are wave files | {spread(recovered)} | |")


if __name__ == "__main__":
    main()
