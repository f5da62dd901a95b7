#!/usr/bin/env python3
"""Ternwick side by side with the programs a user would pick instead, on the same private sound
server and X server, in one run; prints one table of ratios.

    bench/side_by_side.py [--short] [--runs N] [--build DIR]

It starts the services itself (scripts/with_services.sh) unless PULSE_SERVER and DISPLAY are set.
Each figure is min/median/max over the runs; the program and its baseline take turns within each
run, so a machine that gets busier halfway hurts both alike.

- CPU per minute (all threads, from /proc/PID/task/*/schedstat) recording, against parecord at the
  same format; playing a minute of tone, against paplay of the same file; idle after start-up,
  against the bare Qt window (bench_bare_window, built by the same CMake). Playing is also told
  thread by thread, beside the bare window's floors (its timer alone, a box repainted and a label
  in the readout's style set at each tick of 100 ms).
- The window thread alone while playing a ten-hour file, against the same while playing the minute.
- Start-up: from the start of the process to its window being mapped (bench_map_watch sees the
  MapNotify), against the bare window, and against the bare window showing a label in each of
  the form's Japanese faces (`bench_bare_window --faces`: the empty window never looks up a font);
  the CPU each had used when its window was mapped (less noisy than the wall clock on a shared
  machine), against the window with the faces; RSS one second after the window appeared, likewise.
- Lost audio over a SIGSTOP while recording (40 s, 10 s with --short): the wall-clock span from the
  record command to the stop command, less what the saved file holds, against parecord stopped the
  same way. Both include the few milliseconds their streams take to start.

--short: 2 runs, 5 s spans, a 10 s stop and no ten-hour file: a quick look, not the table.
"""
import argparse
import math
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness as h  # noqa: E402

RATE, CHANNELS = 11025, 2  # the template's format: 11025 Hz, 8-bit, stereo
PIPEWIRE = os.environ.get("TERNWICK_SOUND_SERVER") == "pipewire"  # pw-play and pw-record too


def cpu_seconds(pid, main_only=False):
    """CPU time of the process's threads (or its main thread), in seconds, nanosecond-exact."""
    total = 0
    tasks = [str(pid)] if main_only else os.listdir(f"/proc/{pid}/task")
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def cpu_by_thread(pid):
    """CPU time of the process's threads in seconds, summed by thread name (the main thread as
    "main"), so that a thread that comes and goes still counts."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = "main" if tid == str(pid) else f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue
        out[name] = out.get(name, 0) + ns / 1e9
    return out


def cpu_per_minute_by_thread(pid, span):
    a = cpu_by_thread(pid)
    time.sleep(span)
    b = cpu_by_thread(pid)
    return {name: (b[name] - a.get(name, 0)) / span * 60 for name in b}


def cpu_per_minute(pid, span, main_only=False):
    a = cpu_seconds(pid, main_only)
    time.sleep(span)
    b = cpu_seconds(pid, main_only)
    return (b - a) / span * 60


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def write_tone(path, seconds, rate=RATE):
    """`seconds` of a 440 Hz tone, 8-bit stereo, written a second at a time."""
    one = bytes(int(round(128 + 60 * math.sin(2 * math.pi * 440 * i / rate))) for i in range(rate))
    second = bytes(b for x in one for b in (x, x))
    with wave.open(path, "wb") as w:
        w.setnchannels(CHANNELS)
        w.setsampwidth(1)
        w.setframerate(rate)
        for _ in range(seconds):
            w.writeframes(second)


def write_noise(path, seconds, rate=RATE, seed=7):
    """`seconds` of noise, 8-bit stereo, the same in both channels and kept low in the band (as
    signal_analysis::noise): each 10 ms of it is found again in what the speaker gives
    (bench_heard_path), also after the servers' resamplers took the top of the band off."""
    rnd = random.Random(seed)
    low = lower = 0.0
    with wave.open(path, "wb") as w:
        w.setnchannels(CHANNELS)
        w.setsampwidth(1)
        w.setframerate(rate)
        for _ in range(seconds):
            second = bytearray()
            for _ in range(rate):
                low += 0.5 * (rnd.uniform(-1, 1) - low)
                lower += 0.5 * (low - lower)
                v = int(round(128 + 127 * max(-1.0, min(1.0, lower * 1.25))))
                second += bytes((v, v))
            w.writeframes(bytes(second))


def frames_in(path):
    with wave.open(path, "rb") as w:
        return w.getnframes()


def parecord(path):
    """parecord in the template's format, as a user would run it."""
    return subprocess.Popen(["parecord", f"--rate={RATE}", f"--channels={CHANNELS}", "--format=u8",
                             "--file-format=wav", path])


def save_as_offered(app):
    """Saves the recording under the name the save dialog offers, and returns its path once it is there."""
    app.popup("save")
    dialog = app.dialog(".")
    time.sleep(0.5)
    app.key("Return", window=dialog)
    saved = app.path("新規.wav")
    h.wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) >= 44, 20, what=saved)
    time.sleep(0.5)
    return saved


def stop_process(proc, sig=signal.SIGTERM):
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        os.environ["TERNWICK_BINARY"] = os.path.join(self.build, "ternwick")
        self.bare = os.path.join(self.build, "bench", "bench_bare_window")
        self.watch = os.path.join(self.build, "bench", "bench_map_watch")
        self.heard_path = os.path.join(self.build, "bench", "bench_heard_path")
        self.position_offset = os.path.join(self.build, "bench", "bench_position_offset")
        for path in (os.environ["TERNWICK_BINARY"], self.bare, self.watch, self.heard_path, self.position_offset):
            if not os.access(path, os.X_OK):
                sys.exit(f"{path} is missing: build the project with its benchmarks first")
        self.scratch = tempfile.mkdtemp(prefix="ternwick-side-by-side.")
        self.minute = os.path.join(self.scratch, "minute.wav")
        write_tone(self.minute, 60)
        self.noise = os.path.join(self.scratch, "noise.wav")
        write_noise(self.noise, 30)
        self.feed = os.path.join(self.scratch, "feed.wav")
        write_noise(self.feed, 8 if args.short else 14, seed=11)
        self.hours = None
        if not args.short:
            self.hours = os.path.join(self.scratch, "ten-hours.wav")
            write_tone(self.hours, 36000)
        self.results = {}
        self.threads = {}  # who: [{thread name: s/min}] for each playing run

    def add(self, key, value):
        self.results.setdefault(key, []).append(value)

    def add_threads(self, who, threads):
        """One playing run's CPU by thread: a name missing from a run counts as 0 there."""
        runs = self.threads.setdefault(who, [])
        runs.append(threads)

    # -- start-up, memory, idle --------------------------------------------------------------------

    def start_watched(self, argv, name, cwd, env=None):
        """Starts argv and returns (process, seconds from its start to its window's mapping, CPU
        seconds it had used by then, read as the map is seen)."""
        watch = subprocess.Popen([self.watch, name], stdout=subprocess.PIPE, text=True)
        if watch.stdout.readline().strip() != "ready":
            raise RuntimeError("bench_map_watch did not start")
        t0 = time.monotonic()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            mapped = float(watch.communicate(timeout=30)[0].strip())
        except subprocess.TimeoutExpired:
            watch.kill()
            proc.kill()
            raise RuntimeError(f"{argv[0]}: no window named {name!r} within 30 s")
        return proc, mapped - t0, cpu_seconds(proc.pid)

    def startup_run(self):
        folder = tempfile.mkdtemp(prefix="ternwick-start.", dir=self.scratch)
        shutil.copy(h.TEMPLATE, os.path.join(folder, "p1108s.wav"))
        env = os.environ.copy()
        env.pop("QT_QPA_PLATFORM", None)
        env["LANG"] = "ja_JP.UTF-8"
        try:
            self.measure_start("ternwick", [os.environ["TERNWICK_BINARY"]], "Ternwick ", folder, env)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        self.measure_start("bare", [self.bare], "bare window", self.scratch)
        self.measure_start("faces", [self.bare, "--faces"], "bare window", self.scratch, env)

    def measure_start(self, who, argv, name, cwd, env=None):
        proc, seconds, cpu = self.start_watched(argv, name, cwd, env)
        try:
            time.sleep(1.0)
            self.add(f"start {who}", seconds)
            self.add(f"start cpu {who}", cpu * 1000)
            self.add(f"rss {who}", rss_kb(proc.pid) / 1024)
            self.add(f"idle {who}", cpu_per_minute(proc.pid, self.args.span))
        finally:
            stop_process(proc, signal.SIGKILL)

    # -- recording and playing ---------------------------------------------------------------------

    def ternwick(self, template=h.TEMPLATE):
        app = h.Ternwick(template=template).start()
        app.wait_window()
        time.sleep(0.5)
        return app

    def recording_run(self):
        app = self.ternwick()
        try:
            app.click(h.RECORD)
            time.sleep(1.0)
            self.add("rec ternwick", cpu_per_minute(app.proc.pid, self.args.span))
        finally:
            app.cleanup()
        out = os.path.join(self.scratch, "parecord.wav")
        proc = parecord(out)
        try:
            time.sleep(1.0)
            self.add("rec parecord", cpu_per_minute(proc.pid, self.args.span))
        finally:
            stop_process(proc, signal.SIGINT)
        if PIPEWIRE:
            proc = subprocess.Popen(["pw-record", f"--rate={RATE}", f"--channels={CHANNELS}", "--format=u8",
                                     os.path.join(self.scratch, "pw-record.wav")],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(1.0)
                self.add("rec pw-record", cpu_per_minute(proc.pid, self.args.span))
            finally:
                stop_process(proc, signal.SIGINT)

    def playing_run(self):
        span = min(self.args.span, 55)
        app = self.ternwick(self.minute)
        try:
            app.click(h.PLAY)
            time.sleep(1.0)
            threads = cpu_per_minute_by_thread(app.proc.pid, span)
            self.add("play ternwick", sum(threads.values()))
            self.add("window minute", threads.get("main", 0.0))
            self.add_threads("ternwick", threads)
        finally:
            app.cleanup()
        self.baseline_play("paplay", span)
        if PIPEWIRE:
            self.baseline_play("pw-play", span)
        # The floors of the window thread: a bare window with a 100 ms timer alone, with a box
        # repainted at each tick, with a label in the readout's style given a new number at each.
        for mode in ("--tick", "--tick-box", "--tick-label"):
            proc = subprocess.Popen([self.bare, mode], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(1.5)
                self.add_threads(f"bare window {mode}", cpu_per_minute_by_thread(proc.pid, span))
            finally:
                stop_process(proc, signal.SIGKILL)
        if self.hours:
            app = h.Ternwick(template=self.hours).start()
            try:
                app.wait_window(timeout=120)
                time.sleep(0.5)
                app.click(h.PLAY)
                time.sleep(1.0)
                self.add("window hours", cpu_per_minute(app.proc.pid, span, main_only=True))
            finally:
                app.cleanup()

    # -- a stopped process while recording ---------------------------------------------------------

    def baseline_play(self, player, span):
        proc = subprocess.Popen([player, self.minute], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(1.0)
            threads = cpu_per_minute_by_thread(proc.pid, span)
            self.add(f"play {player}", sum(threads.values()))
            self.add_threads(player, threads)
        finally:
            stop_process(proc)

    def sigstop_run(self):
        stopped = self.args.stop
        app = self.ternwick()
        try:
            app.click(h.RECORD)
            begun = time.monotonic()
            time.sleep(2.0)
            os.kill(app.proc.pid, signal.SIGSTOP)
            time.sleep(stopped)
            os.kill(app.proc.pid, signal.SIGCONT)
            time.sleep(3.0)
            # A loss the program noticed comes up as the error display; it is answered first, or
            # the stop button would not take the click.
            reported = False
            for wid in h.visible_windows("^Ternwick$"):
                reported = True
                app.key("Return", window=wid)
                time.sleep(0.3)
            app.click(h.STOP)
            ended = time.monotonic()
            saved = save_as_offered(app)
            self.add("lost ternwick", (ended - begun) * RATE - frames_in(saved))
            self.add("reported ternwick", 1 if reported else 0)
        finally:
            app.cleanup()
        out = os.path.join(self.scratch, "parecord-stopped.wav")
        begun = time.monotonic()
        proc = parecord(out)
        try:
            time.sleep(2.0)
            proc.send_signal(signal.SIGSTOP)
            time.sleep(stopped)
            proc.send_signal(signal.SIGCONT)
            time.sleep(3.0)
            ended = time.monotonic()
        finally:
            stop_process(proc, signal.SIGINT)
        self.add("lost parecord", (ended - begun) * RATE - frames_in(out))

    # -- seeks and steps ---------------------------------------------------------------------------

    def segments(self, reference, heard):
        """The stretches of `heard` that follow `reference`: (heard from, to, reference from, to,
        silence heard before it) in milliseconds (bench_heard_path)."""
        out = subprocess.run([self.heard_path, reference, heard], capture_output=True, text=True,
                             check=True).stdout
        return [tuple(map(float, line.split())) for line in out.splitlines()]

    def bar_end(self):
        """A point in the seek bar's channel near its right end, right of the thumb."""
        return h.CONTROLS["TrackBar1"][2] - 8

    def seek_run(self):
        """Plays noise, steps forward and back and clicks the seek bar's channel, and finds in what
        the speaker gave each jump: the silence at it, and how far it went."""
        heard = os.path.join(self.scratch, "heard.wav")
        app = self.ternwick(self.noise)
        ears = subprocess.Popen(["parecord", "--device=speaker.monitor", "--latency-msec=100",
                                 "--file-format=wav", "--format=s16le", f"--rate={RATE}", "--channels=1",
                                 heard])
        presses = ["forward", "back", "forward", "forward", "back", "bar", "bar", "bar"]
        begun = time.monotonic()
        pressed = []  # each press's moment, in ms from the start of the listening
        try:
            time.sleep(0.5)
            app.click(h.PLAY)
            time.sleep(1.5)
            for kind in presses:
                pressed.append((time.monotonic() - begun) * 1000)
                if kind == "forward":
                    app.click(h.FORWARD)
                elif kind == "back":
                    app.click(h.REWIND)
                else:
                    app.click("TrackBar1", dx=self.bar_end())
                time.sleep(1.0 + random.random() * 0.3)
            app.click(h.STOP)
            time.sleep(0.3)
        finally:
            stop_process(ears, signal.SIGINT)
            app.cleanup()
        segs = self.segments(self.noise, heard)
        seams = []
        for a, b in zip(segs, segs[1:]):
            # Of what lies between the two, only the silence is a gap: the rest is one place or
            # the other heard on, which the finder could not place, and part of the jump.
            gap = b[4]
            jump = b[2] - a[3] - (b[0] - a[1] - gap)
            seams.append((a[1], gap, jump))
        # Each press is matched with the seam heard after it, within the listening stream's start and
        # the server's buffer: a click that lands within a millisecond of its place makes a seam as
        # small as one the finder makes by itself, and only its moment tells the two apart.
        jumps = []
        for moment in pressed:
            near = [(gap, jump) for at, gap, jump in seams if moment - 200 <= at <= moment + 700]
            jumps.append(max(near, key=lambda gj: abs(gj[1]) + gj[0]) if near else None)
        # A step jumps a second and always leaves a seam; a click on the bar jumps 2 ms, and one
        # that lands within the finder's margin of its place leaves none: it was heard on without a
        # gap, so it is counted apart and the rest of the run still counts.
        if any(j is None for kind, j in zip(presses, jumps) if kind != "bar"):
            print(f"seek run: no seam heard after {jumps.count(None)} of {len(presses)} presses: {seams}",
                  file=sys.stderr)
            self.add("seek runs unclear", 1)
            return
        for kind, found in zip(presses, jumps):
            if found is None:
                self.add("bar clicks with no seam", 1)
                continue
            gap, jump = found
            self.add("seek gap", gap)
            if kind == "bar":
                # The click steps 2 ms on from where the sound is; less than that was heard again.
                self.add("bar replay", max(0.0, 2.0 - jump))
            else:
                self.add("step landing", jump - (1000 if kind == "forward" else -1000))

    def position_run(self):
        """The reported position against what is heard, over one play of clicks (bench_position_offset)."""
        out = subprocess.run([self.position_offset, "1"], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            if line.startswith("offset mean"):
                self.add("position mean", float(line.split()[2]))
            elif line.startswith("|offset| p95 / max"):
                p95, _, worst = line.split()[4:7]
                self.add("position p95", float(p95))
                self.add("position max", float(worst))

    def covered_ms(self, reference, recording):
        """How much of `reference` the recording holds, in whatever order, in milliseconds. A
        place where a take was cut leaves a few frames that cannot be placed (the 2 ms a page
        step went back, a frame at either end of a stretch); they are in the recording all the
        same and count as held: what is lost leaves the reference short, not the recording."""
        segs = self.segments(reference, recording)
        spans = sorted((a[2], a[3]) for a in segs)
        covered, end = 0.0, -1e9
        for lo, hi in spans:
            if hi > end:
                covered += hi - max(lo, end)
                end = hi
        unplaced = sum(b[0] - a[1] for a, b in zip(segs, segs[1:]) if 0 < b[0] - a[1] < 20)
        return covered + unplaced

    def record_seek_run(self):
        """Records noise fed into the microphone while stepping, clicking and holding the seek bar;
        what of the noise the saved take lacks is lost. parecord records the same feed alone."""
        with wave.open(self.feed, "rb") as w:
            fed_ms = w.getnframes() * 1000 / w.getframerate()
        app = self.ternwick()
        try:
            app.click(h.RECORD)
            time.sleep(0.8)
            feed = h.Feed(self.feed)
            time.sleep(1.5)
            for action in ("back", "forward", "bar", "hold"):
                if action == "back":
                    app.click(h.REWIND)
                elif action == "forward":
                    app.click(h.FORWARD)
                elif action == "bar":
                    app.click("TrackBar1", dx=self.bar_end())
                else:
                    app.hold("TrackBar1", 1.5, dx=self.bar_end())
                time.sleep(1.0)
            feed.proc.wait(timeout=60)
            time.sleep(0.8)
            for wid in h.visible_windows("^Ternwick$"):
                self.add("record seek notices", 1)
                app.key("Return", window=wid)
                time.sleep(0.3)
            app.click(h.STOP)
            saved = save_as_offered(app)
            self.add("record seek lost ternwick", fed_ms - self.covered_ms(self.feed, saved))
        finally:
            app.cleanup()
        out = os.path.join(self.scratch, "parecord-fed.wav")
        proc = subprocess.Popen(["parecord", f"--rate={RATE}", f"--channels={CHANNELS}", "--format=u8",
                                 "--file-format=wav", out])
        try:
            time.sleep(0.8)
            feed = h.Feed(self.feed)
            feed.proc.wait(timeout=60)
            time.sleep(0.8)
        finally:
            stop_process(proc, signal.SIGINT)
        self.add("record seek lost parecord", fed_ms - self.covered_ms(self.feed, out))

    # -- the table ---------------------------------------------------------------------------------

    def run(self):
        steps = [self.startup_run, self.recording_run, self.playing_run, self.seek_run, self.position_run,
                 self.record_seek_run, self.sigstop_run]
        if self.args.only:
            steps = [step for step in steps if step.__name__ in self.args.only.split(",")]
        for n in range(self.args.runs):
            for step in steps:
                print(f"run {n + 1}/{self.args.runs}: {step.__name__}", file=sys.stderr, flush=True)
                step()
        self.print_table()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def print_table(self):
        def mmm(key, fmt):
            v = self.results.get(key)
            if not v:
                return "—"
            return "/".join(fmt.format(x) for x in (min(v), statistics.median(v), max(v)))

        def ratio(a, b):
            va, vb = self.results.get(a), self.results.get(b)
            if not va or not vb:
                return "—"
            rs = sorted(x / y for x, y in zip(va, vb) if y > 0)
            if not rs:
                return "—"
            return f"{rs[0]:.2f}/{statistics.median(rs):.2f}/{rs[-1]:.2f}"

        a = self.args
        rows = [
            ("CPU recording, s/min", "rec ternwick", "rec parecord", "parecord", "{:.3f}", "≤ 1.0"),
            ("CPU recording, s/min", "rec ternwick", "rec pw-record", "pw-record", "{:.3f}", "≤ 1.0"),
            ("CPU playing a minute, s/min", "play ternwick", "play paplay", "paplay", "{:.3f}",
             "≤ 1.5" if PIPEWIRE else "≤ 1.2"),
            ("CPU playing a minute, s/min", "play ternwick", "play pw-play", "pw-play", "{:.3f}", ""),
            ("CPU idle, s/min", "idle ternwick", "idle bare", "bare Qt window", "{:.3f}", ""),
            ("window thread playing 10 h vs 1 min, s/min", "window hours", "window minute",
             "the same, 1 min", "{:.3f}", "≤ 1.1"),
            ("start-up to the mapped window, s", "start ternwick", "start bare", "bare Qt window",
             "{:.3f}", "≤ 1.2"),
            ("start-up to the mapped window, s", "start ternwick", "start faces",
             "bare window with the same faces", "{:.3f}", "≤ 1.05"),
            ("CPU to the mapped window, ms", "start cpu ternwick", "start cpu faces",
             "bare window with the same faces", "{:.1f}", ""),
            ("RSS after start, MB", "rss ternwick", "rss bare", "bare Qt window", "{:.1f}", ""),
            ("RSS after start, MB", "rss ternwick", "rss faces", "bare window with the same faces",
             "{:.1f}", ""),
            (f"frames lost over a {a.stop:g} s SIGSTOP", "lost ternwick", "lost parecord", "parecord",
             "{:.0f}", "equal"),
            ("silence at a ±1 s step or a seek-bar click while playing, ms", "seek gap", None, "", "{:.1f}",
             "≤ 5"),
            ("step landing minus ±1000 ms, ms", "step landing", None, "", "{:+.1f}", "±10"),
            ("audio replayed by a seek-bar click, ms", "bar replay", None, "", "{:.1f}", "≤ 10"),
            ("reported − heard position, mean, ms", "position mean", None, "", "{:+.1f}", ""),
            ("reported − heard position, \\|offset\\| p95, ms", "position p95", None, "", "{:.1f}", "≤ 10"),
            ("reported − heard position, \\|offset\\| max, ms", "position max", None, "", "{:.1f}", "≤ 20"),
            ("noise lost by steps, a click and the bar held 1.5 s while recording, ms",
             "record seek lost ternwick", "record seek lost parecord", "parecord, no seeks", "{:.1f}", "0"),
        ]
        print(f"\n{a.runs} interleaved runs, {a.span:g} s spans; each cell min/median/max; "
              "ratio = Ternwick / baseline per run\n")
        print("| figure | Ternwick | baseline | baseline is | ratio | goal |")
        print("|---|---|---|---|---|---|")
        for label, mine, theirs, who, fmt, goal in rows:
            if mine not in self.results or (theirs and theirs not in self.results):
                continue
            r = ratio(mine, theirs) if theirs else "—"
            if theirs is None:
                print(f"| {label} | {mmm(mine, fmt)} | — | {who} | {r} | {goal} |")
                continue
            if mine.startswith("lost") or mine.startswith("record seek lost"):
                # Both lose next to nothing when all is well: the difference says more than a ratio.
                diffs = sorted(x - y for x, y in zip(self.results[mine], self.results[theirs]))
                r = "difference " + "/".join(f"{d:+.0f}" for d in (diffs[0], statistics.median(diffs), diffs[-1]))
            print(f"| {label} | {mmm(mine, fmt)} | {mmm(theirs, fmt)} | {who} | {r} | {goal} |")
        if self.threads:
            print("\nCPU playing a minute by thread, s/min (min/median/max; \"main\" is the window thread):\n")
            print("| program | thread | s/min |")
            print("|---|---|---|")
            for who, runs in self.threads.items():
                names = sorted({n for run in runs for n in run}, key=lambda n: (n != "main", n))
                for name in names:
                    v = [run.get(name, 0.0) for run in runs]
                    cell = "/".join(f"{x:.3f}" for x in (min(v), statistics.median(v), max(v)))
                    print(f"| {who} | {name} | {cell} |")
        if "seek runs unclear" in self.results:
            print(f"\n{len(self.results['seek runs unclear'])} seek runs heard another number of jumps "
                  "than presses and were left out.")
        if "bar clicks with no seam" in self.results:
            print(f"\n{len(self.results['bar clicks with no seam'])} clicks on the bar were heard on without a seam "
                  "(landed within the finder's margin) and are left out of the bar's rows.")
        if "reported ternwick" in self.results:
            print(f"\nTernwick showed its loss notice in {sum(self.results['reported ternwick'])} "
                  f"of {len(self.results['reported ternwick'])} SIGSTOP runs.")


def parse():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--short", action="store_true", help="a quick look: fewer, shorter runs")
    p.add_argument("--runs", type=int, help="runs of each figure (5 by default, 2 with --short)")
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    p.add_argument("--only", help="the runs to make, by name, comma-separated (seek_run,record_seek_run)")
    args = p.parse_args()
    if args.runs is None:
        args.runs = 2 if args.short else 5
    args.span = 5.0 if args.short else 20.0
    args.stop = 10.0 if args.short else 40.0
    return args


if __name__ == "__main__":
    if not (os.environ.get("PULSE_SERVER") and os.environ.get("DISPLAY")):
        os.execv(os.path.join(ROOT, "scripts", "with_services.sh"),
                 [os.path.join(ROOT, "scripts", "with_services.sh"), sys.executable, *sys.argv])
    Bench(parse()).run()
