"""Drives the real Ternwick binary under an X server with real X input (xdotool), and listens to and
feeds the private sound server. Only what a person could see or hear, and the files written, count.

Needs DISPLAY and PULSE_SERVER (scripts/with_services.sh provides both) and TERNWICK_BINARY.
"""
import contextlib
import json
import math
import re
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TEMPLATE = os.path.join(ROOT, "templates", "p1108s.wav")
# A server of a test's own is of the kind the run uses (scripts/with_services.sh names its script).
SOUND_SERVER = os.environ.get("TERNWICK_SOUND_SERVER_SCRIPT") or os.path.join(ROOT, "scripts", "sound_server.sh")

FORM_FILE = os.path.join(ROOT, "recorder", "form1.ui")
# The helpers that speak D-Bus and AT-SPI use GObject introspection (python3-gi), which Debian
# installs for its own Python; the tests themselves may run under another.
GI_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def _numbers(widget, prop):
    """A rect's x, y, width, height or a point's x, y, as the form file gives them."""
    return [int(part.text) for part in widget.find(f"./property[@name='{prop}']/*")]


def _form_places():
    """The window's place and the controls' client-area rectangles (left, top, width, height), read
    from the form file the program is built from."""
    form = ElementTree.parse(FORM_FILE).getroot().find("widget")
    left, top = _numbers(form, "designedPosition")
    _, _, width, height = _numbers(form, "geometry")
    controls = {w.get("name"): tuple(_numbers(w, "geometry")) for w in form.findall("widget")
                if w.find("./property[@name='geometry']") is not None}
    return (left, top, width, height), controls


WINDOW, CONTROLS = _form_places()
RECORD, PLAY, REWIND, FORWARD, STOP = "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5"


def run(*args, check=True, **kw):
    done = subprocess.run(list(args), capture_output=True, text=True, **kw)
    if check and done.returncode != 0:
        # The command's own words, so a failure on another machine says what was missing.
        raise AssertionError(f"{args[0]} exited {done.returncode}:\n{done.stdout}{done.stderr}")
    return done


def xdo(*args, check=True):
    return run("xdotool", *map(str, args), check=check).stdout.strip()


def wait_for(predicate, timeout=15.0, step=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise AssertionError(f"timed out after {timeout} s waiting for {what}")


def visible_windows(name_regex):
    """Visible windows whose name matches; matched here, since xdotool's own regex stumbles on
    Japanese names."""
    out = run("xdotool", "search", "--onlyvisible", "--name", ".", check=False).stdout
    return [w for w in out.split() if w and re.search(name_regex, window_name(w))]


def window_name(wid):
    # Only the line end goes: the main window's name ends in a blank of its own.
    return run("xdotool", "getwindowname", str(wid), check=False).stdout.rstrip("\n")


def close_window(wid):
    """Asks a window to close the way a window manager would (there is none here)."""
    run(os.environ["TERNWICK_XCLOSE"], wid, check=False)


def window_geometry(wid):
    out = xdo("getwindowgeometry", "--shell", wid)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


# ---- signals -------------------------------------------------------------------------------------

def write_wave(path, rate, channels, sampwidth, samples):
    """samples: per-frame mono floats in [-1, 1], written to every channel."""
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(sampwidth)
        w.setframerate(rate)
        frames = bytearray()
        for s in samples:
            s = max(-1.0, min(1.0, s))
            if sampwidth == 1:
                frames += bytes([int(round(s * 127)) + 128]) * channels
            else:
                frames += struct.pack("<h", int(round(s * 32767))) * channels
        w.writeframes(bytes(frames))


def tone(freq, seconds, rate=44100, amplitude=0.5):
    return [amplitude * math.sin(2 * math.pi * freq * i / rate) for i in range(int(seconds * rate))]


def read_mono(path):
    """The first channel of a PCM wave file as floats, with its rate and format."""
    with wave.open(path, "rb") as w:
        rate, channels, width, n = w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()
        raw = w.readframes(n)
    step = channels * width
    if width == 1:
        data = [(raw[i] - 128) / 128.0 for i in range(0, len(raw), step)]
    elif width in (3, 4):
        data = [int.from_bytes(raw[i:i + width], "little", signed=True) / float(1 << (8 * width - 1))
                for i in range(0, len(raw), step)]
    else:
        data = [struct.unpack_from("<h", raw, i)[0] / 32768.0 for i in range(0, len(raw), step)]
    return data, rate, channels, width


def loud_span(data, rate, threshold=0.05, window=0.02):
    """(start, end) in seconds of the stretch whose short-time peak exceeds threshold."""
    w = max(1, int(rate * window))
    loud = [max(abs(x) for x in data[i:i + w]) > threshold for i in range(0, len(data), w)]
    if True not in loud:
        return None
    first = loud.index(True)
    last = len(loud) - 1 - loud[::-1].index(True)
    return first * w / rate, (last + 1) * w / rate


def dominant_frequency(data, rate):
    """Frequency of a steady tone from its rising zero crossings, interpolated between samples.

    Periods more than a fifth away from the median are left out: a few milliseconds of silence
    where the test's own feed ran dry under load put stray crossings in an otherwise steady tone,
    and they would read as a higher pitch. A program that plays or records at a wrong rate still
    shifts every period, so the median moves with it."""
    crossings = []
    for i in range(1, len(data)):
        a, b = data[i - 1], data[i]
        if a < 0 <= b and b != a:
            crossings.append(i - 1 + (-a) / (b - a))
    if len(crossings) < 3:
        return 0.0
    periods = [b - a for a, b in zip(crossings, crossings[1:])]
    median = sorted(periods)[len(periods) // 2]
    steady = [p for p in periods if abs(p - median) <= median / 5]
    return len(steady) * rate / sum(steady)


def segment_frequencies(data, rate, seconds=0.1):
    """The dominant frequency of each consecutive piece (0 for a silent piece)."""
    n = int(rate * seconds)
    out = []
    for i in range(0, len(data) - n + 1, n):
        piece = data[i:i + n]
        out.append(dominant_frequency(piece, rate) if max(abs(x) for x in piece) > 0.05 else 0.0)
    return out


# ---- the sound server ----------------------------------------------------------------------------

# What the feeding and the listening tool ask of the server. On PipeWire a stream's period is a
# quarter of that, and the whole graph runs at the shortest period asked: at 10 or 20 ms the tools
# forced periods of a few milliseconds, which ran dry on a loaded machine and put gaps into what the
# test heard. The sinks keep running in short blocks on PulseAudio anyway (sound_server.sh).
TOOL_LATENCY_MS = 100

class Feed:
    """Plays a file into the microphone for as long as it lasts."""

    def __init__(self, path, env=None):
        self.proc = subprocess.Popen(["paplay", "--device=mic", f"--latency-msec={TOOL_LATENCY_MS}", path],
                                     env=env or os.environ.copy(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(timeout=10)


class Ears:
    """Records what the speaker plays, from its monitor."""

    def __init__(self, path, env=None):
        self.path = path
        self.proc = subprocess.Popen(["parecord", "--device=speaker.monitor", f"--latency-msec={TOOL_LATENCY_MS}",
                                      "--file-format=wav", "--rate=44100", "--channels=1", path],
                                     env=env or os.environ.copy(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)  # let the recording stream settle before anything plays

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=10)
        return read_mono(self.path)


class PrivateServer:
    """A sound server of the test's own, for the cases that stop or kill it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="ternwick-e2e-pulse.")
        self.env = None

    def start(self):
        out = run(SOUND_SERVER, "start", self.dir).stdout
        self.env = os.environ.copy()
        for line in out.splitlines():
            key, value = line.split("=", 1)
            self.env[key] = value
        return self.env

    def kill(self):
        with open(os.path.join(self.dir, "pulse", "server.pid")) as f:
            os.kill(int(f.read()), signal.SIGKILL)

    def stop(self):
        run(SOUND_SERVER, "stop", self.dir, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


class PrivateSessionBus:
    """A session bus of the test's own (dbus-daemon), and on it, when asked, the stand-in
    notification service; the accessibility bus is started by this bus when a client asks for it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="ternwick-e2e-bus.")
        self.address = "unix:path=" + os.path.join(self.dir, "bus")
        self.env = os.environ.copy()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.procs = []
        self.notes = os.path.join(self.dir, "notifications.jsonl")

    def start(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + self.address],
                               env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        wait_for(lambda: os.path.exists(os.path.join(self.dir, "bus")), 10, what="the private session bus")
        return self

    def serve_notifications(self):
        server = subprocess.Popen([GI_PYTHON, os.path.join(HERE, "notification_server.py"), self.notes],
                                  env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(server)
        if server.stdout.readline().strip() != "ready":
            raise AssertionError("the stand-in notification service did not start")

    def notifications(self):
        if not os.path.exists(self.notes):
            return []
        with open(self.notes, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                proc.wait(timeout=5)
        # What the bus started by itself (the accessibility bus) ends with the bus; anything left
        # over is found by the folder it was told.
        shutil.rmtree(self.dir, ignore_errors=True)


# ---- the program ---------------------------------------------------------------------------------

class Ternwick:
    """The real binary in a fresh working folder, driven by real X input."""

    def __init__(self, template=TEMPLATE, env=None, folder=None):
        """template: a file to copy in as p1108s.wav, None for none, or a function that makes
        p1108s.wav at the path it is given (a FIFO cannot be copied). folder: a working folder to
        use again (a second run in the same place), where a template already there stays."""
        self.dir = folder or tempfile.mkdtemp(prefix="ternwick-e2e.")
        if os.path.lexists(os.path.join(self.dir, "p1108s.wav")):
            pass
        elif callable(template):
            template(os.path.join(self.dir, "p1108s.wav"))
        elif template is not None:
            shutil.copy(template, os.path.join(self.dir, "p1108s.wav"))
        self.env = (env or os.environ).copy()
        self.env.pop("QT_QPA_PLATFORM", None)
        # No session bus but the one a test starts: a notification never reaches the desktop of
        # whoever runs the tests.
        if env is None or "DBUS_SESSION_BUS_ADDRESS" not in env:
            self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env["LANG"] = "ja_JP.UTF-8"
        # Unsaved audio that the working folder cannot take goes here, never to a real home.
        self.env["XDG_STATE_HOME"] = os.path.join(self.dir, ".state")
        self.proc = None
        self.wid = None
        self.preexec = None  # runs in the child before the program: a limit a test sets
        self.binary = os.environ["TERNWICK_BINARY"]  # a copy elsewhere, for a test that needs one

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, *args):
        """args: the program's command line after its name."""
        self.log = open(os.path.join(tempfile.gettempdir(), f"ternwick-e2e-{os.getpid()}-{id(self)}.log"), "wb")
        self.proc = subprocess.Popen([self.binary, *args], cwd=self.dir, env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT, preexec_fn=self.preexec)
        return self

    def wait_window(self, timeout=20):
        def found():
            # This program's own window: another instance may have one of the same name.
            out = run("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), check=False).stdout
            for wid in out.split():
                if wid and window_name(wid) == "Ternwick ":
                    return wid
            return None
        self.wid = wait_for(found, timeout, what="the main window")
        time.sleep(0.3)
        return self.wid

    def origin(self):
        x, y, _, _ = window_geometry(self.wid)
        return x, y

    def point(self, control, dx=None, dy=None):
        left, top, width, height = CONTROLS[control]
        ox, oy = self.origin()
        return (ox + left + (width // 2 if dx is None else dx),
                oy + top + (height // 2 if dy is None else dy))

    def click(self, control, button=1, dx=None, dy=None, at=None):
        """Clicks the control; with `at` (a time.monotonic() value), the pointer is in place early
        and the press comes at that moment, however long the moves took. Returns the press's time."""
        x, y = self.point(control, dx, dy)
        # Arrive from beside the target: a pointer already resting where a new window appeared
        # (the previous program's last click) leaves Qt without the motion it expects first.
        xdo("mousemove", "--sync", x + 4, y + 4)
        xdo("mousemove", "--sync", x, y)
        if at is not None:
            time.sleep(max(0.0, at - time.monotonic()))
        xdo("click", button)
        pressed = time.monotonic()
        time.sleep(0.15)
        return pressed

    def hold(self, control, seconds, dx=None, dy=None):
        """Presses the left button on a control, keeps it down for `seconds`, then lets go."""
        x, y = self.point(control, dx, dy)
        xdo("mousemove", "--sync", x + 4, y + 4)
        xdo("mousemove", "--sync", x, y)
        xdo("mousedown", 1)
        time.sleep(seconds)
        xdo("mouseup", 1)
        time.sleep(0.15)

    def pixels(self, control):
        """The control's box on the screen, as rows of (red, green, blue) in 16-bit channels."""
        ox, oy = self.origin()
        left, top, width, height = CONTROLS[control]
        out = run("import", "-window", "root", "-crop", f"{width}x{height}+{ox + left}+{oy + top}",
                  "txt:-").stdout
        rows = [[None] * width for _ in range(height)]
        for line in out.splitlines()[1:]:
            at, colour = line.split(":", 1)
            x, y = map(int, at.split(","))
            rows[y][x] = tuple(int(v) for v in colour.split("(", 1)[1].split(")", 1)[0].split(",")[:3])
        return rows

    def ink_runs(self, control):
        """The runs [first, last] of the box's columns that carry ink (a pixel that stands out from
        the box's ground, read at its bottom-left corner): one per glyph where glyphs stand apart."""
        rows = self.pixels(control)
        ground = rows[-1][0]
        runs = []
        for x in range(len(rows[0])):
            if not any(max(abs(a - b) for a, b in zip(row[x], ground)) > 40 * 257 for row in rows):
                continue
            if runs and runs[-1][1] == x - 1:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        return runs

    def thumb_dx(self):
        """Where the seek bar's thumb is, found by looking: the run of near-white pixels across the
        bar's middle row (the groove and the window are greyer)."""
        ox, oy = self.origin()
        left, top, width, _ = CONTROLS["TrackBar1"]
        out = run("import", "-window", "root", "-crop", f"{width}x1+{ox + left}+{oy + top + 8}",
                  "txt:-").stdout
        white = []
        for line in out.splitlines()[1:]:
            x = int(line.split(",", 1)[0])
            level = int(line.split("(", 1)[1].split(",", 1)[0])
            if level >= 0xF800:  # 16-bit channel values
                white.append(x)
        if not white:
            raise AssertionError("the seek bar's thumb is not to be seen")
        return (white[0] + white[-1]) // 2

    def drag(self, control, from_dx, to_dx, dy=None):
        x0, y = self.point(control, from_dx, dy)
        x1, _ = self.point(control, to_dx, dy)
        xdo("mousemove", "--sync", x0, y)
        xdo("mousedown", 1)
        for i in range(1, 6):
            xdo("mousemove", "--sync", x0 + (x1 - x0) * i // 5, y)
            time.sleep(0.03)
        xdo("mouseup", 1)
        time.sleep(0.15)

    def key(self, *keys, window=None):
        """Types keys into the focused window, or into `window` after giving it the focus (there
        is no window manager to hand it over)."""
        if window is not None:
            xdo("windowfocus", "--sync", window, check=False)
        for k in keys:
            xdo("key", "--clearmodifiers", k)
            time.sleep(0.1)

    def type_text(self, text, window=None, replace=False):
        if window is not None:
            xdo("windowfocus", "--sync", window, check=False)
        if replace:
            self.key("ctrl+a")
        xdo("type", "--delay", "20", text)
        time.sleep(0.2)

    def paste_text(self, text, window=None):
        """Puts text into the focused field through the clipboard, whole: xdotool's typing of
        characters the keyboard map lacks loses all but the first of them."""
        holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        holder.stdin.write(text.encode("utf-8"))
        holder.stdin.close()
        time.sleep(0.2)
        try:
            self.key("ctrl+a", window=window)
            self.key("ctrl+v")
            time.sleep(0.2)
        finally:
            holder.kill()
            holder.wait()

    def popup(self, item):
        """Opens the popup menu with a right click and picks ファイル > item (the first or second)."""
        self.click("Label2", button=3)
        time.sleep(0.3)
        # The submenu "ファイル" is the only item: open it, then walk down to the wanted command.
        self.key("Down", "Right")
        time.sleep(0.2)
        if item == "save":
            self.key("Down")
        self.key("Return")

    def dialog(self, name_regex, timeout=10):
        """The id of a visible window (other than the main one) whose name matches."""
        def found():
            for wid in visible_windows(name_regex):
                if wid != self.wid:
                    return wid
            return None
        return wait_for(found, timeout, what=f"a window named {name_regex!r}")

    def message_text(self, wid):
        """The text of a message box as the user can take it: Ctrl+C copies it to the clipboard.
        An empty clipboard is held by xclip first, which ends once the box has taken it over, so
        the text read is the one this box copied."""
        holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i", "/dev/null"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            holder.stdout.readline()  # "Waiting for selection requests": it holds the clipboard
            self.key("ctrl+c", window=wid)
            holder.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise AssertionError("Ctrl+C in the message box copied nothing")
        finally:
            if holder.poll() is None:
                holder.kill()
                holder.wait()
        return run("xclip", "-selection", "clipboard", "-o").stdout

    def label_blank(self, control):
        """Whether a grey label shows no text: every pixel of its box is its grey background."""
        ox, oy = self.origin()
        left, top, width, height = CONTROLS[control]
        out = run("import", "-window", "root", "-crop", f"{width}x{height}+{ox + left}+{oy + top}",
                  "txt:-").stdout
        colours = {line.split(None, 2)[2].split()[0] for line in out.splitlines()[1:] if line.strip()}
        return len(colours) == 1

    def drop(self, control, *uris):
        """Drops URIs on a control by XDND, as a file manager does; true when the window took it."""
        x, y = self.point(control)
        done = run(os.environ["TERNWICK_XDROP"], self.wid, str(x), str(y), *uris, check=False)
        return done.returncode == 0

    def stderr_lines(self):
        """What the program said on standard error so far, as lines of the program's own."""
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return [l.rstrip("\n") for l in f if "ternwick: " in l]

    def windows_other_than_main(self):
        out = run("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), check=False).stdout
        return [w for w in out.split() if w and w != self.wid]

    def close(self, timeout=10):
        """Closes the main window the way a window manager would, and returns the exit code."""
        if self.proc.poll() is None and self.wid:
            close_window(self.wid)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the program did not end after its window was closed")

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def log_text(self):
        """What the program wrote to standard error so far."""
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def unsaved(self, ext=None):
        """The files in the working folder's "未保存", by name."""
        folder = self.path("未保存")
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        return [n for n in names if ext is None or n.endswith(ext)]

    def cleanup(self):
        self.kill()
        if self.proc:
            self.log.close()
            with contextlib.suppress(FileNotFoundError):  # a second run in the same folder shares it
                os.unlink(self.log.name)
        shutil.rmtree(self.dir, ignore_errors=True)
