"""The real program under the X server and the sound server: the window maps where the form puts
it, and closing it ends the program cleanly. Needs DISPLAY and PULSE_SERVER
(scripts/with_services.sh) and TERNWICK_BINARY, TERNWICK_BUILD_DIR, TERNWICK_TEMPLATE.

With TERNWICK_SCREENSHOT=PATH the first case also keeps a picture of the window there.
"""
import ctypes
import ctypes.util
import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

BINARY = os.environ.get("TERNWICK_BINARY", "")
BUILD_DIR = os.environ.get("TERNWICK_BUILD_DIR", "")
TEMPLATE = os.environ.get("TERNWICK_TEMPLATE", "")
CAPTION = "Ternwick "


def wait_for(predicate, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out after {timeout} s waiting for {what}")


def windows_named(caption):
    # xdotool matches a regular expression; anchor it so that "Ternwick" (an error display) differs.
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{caption}$"],
                         capture_output=True, text=True).stdout
    return out.split()


def geometry(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def close_window(window):
    """Asks the window to close as a window manager does (WM_DELETE_WINDOW): there is none here."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    sent = x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XCloseDisplay(display)  # flushes the request
    if not sent:
        raise AssertionError("the close request was not sent")


class RealWindow(unittest.TestCase):
    def setUp(self):
        for name in ("DISPLAY", "PULSE_SERVER"):
            if not os.environ.get(name):
                self.fail(f"{name} is not set: run under scripts/with_services.sh")
        self.folder = tempfile.mkdtemp(prefix="ternwick-window-")
        self.process = None

    def tearDown(self):
        if self.process:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, command, cwd, env=None):
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        return wait_for(lambda: windows_named(CAPTION) or self.process.poll() is not None,
                        what=f"a window named {CAPTION!r}")

    def close_and_wait(self, window):
        close_window(window)
        try:
            code = self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end when its window was closed")
        output = self.process.stdout.read()
        self.assertEqual(code, 0, output)

    def test_window_maps_where_designed_and_closing_it_ends_the_program(self):
        shutil.copy(TEMPLATE, os.path.join(self.folder, "p1108s.wav"))
        found = self.start([BINARY], cwd=self.folder)
        self.assertIsNone(self.process.poll(), "the program ended before its window mapped")
        self.assertEqual(len(found), 1)
        window = found[0]
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                              text=True, check=True).stdout.rstrip("\n")
        self.assertEqual(name, CAPTION)
        # No window manager: the client area sits exactly where the window was placed.
        self.assertEqual(geometry(window), (341, 409, 151, 227))
        self.assertEqual(windows_named("Ternwick"), [], "an error display is up")
        shot = os.environ.get("TERNWICK_SCREENSHOT")
        if shot:
            time.sleep(0.5)  # the first paint
            subprocess.run(["import", "-window", window, shot], check=True)
        self.close_and_wait(window)

    def test_window_doubled_by_the_scale_factor_is_moved_up_just_enough_to_fit(self):
        # At QT_SCALE_FACTOR=2 the form's 341, 409 is 682, 818 on this 1280 x 1024 screen, and the
        # 302 x 454 window would end 248 pixels below its bottom edge.
        shutil.copy(TEMPLATE, os.path.join(self.folder, "p1108s.wav"))
        found = self.start([BINARY], cwd=self.folder, env=dict(os.environ, QT_SCALE_FACTOR="2"))
        self.assertIsNone(self.process.poll(), "the program ended before its window mapped")
        screen = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                                check=True).stdout.split()
        self.assertEqual(screen, ["1280", "1024"])
        time.sleep(0.5)  # the second placement, once the window is up
        self.assertEqual(geometry(found[0]), (682, 1024 - 454, 302, 454))
        self.close_and_wait(found[0])

    def test_desktop_entry_starts_it_in_a_folder_holding_the_template(self):
        prefix = os.path.join(self.folder, "prefix")
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       capture_output=True)
        entry = {}
        with open(os.path.join(prefix, "share", "applications", "org.ternwick.Ternwick.desktop"), encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep:
                    entry[key] = value
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Ternwick")
        self.assertTrue(os.path.isfile(os.path.join(
            prefix, "share", "icons", "hicolor", "16x16", "apps", entry["Icon"] + ".png")))

        env = dict(os.environ, HOME=home, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"])
        found = self.start(shlex.split(entry["Exec"]), cwd=home, env=env)
        self.assertIsNone(self.process.poll(), "the program ended before its window mapped")
        self.assertEqual(windows_named("Ternwick"), [], "an error display is up")
        with open(TEMPLATE, "rb") as shipped, open(os.path.join(home, "Ternwick", "p1108s.wav"), "rb") as kept:
            self.assertEqual(kept.read(), shipped.read())
        self.close_and_wait(found[0])


if __name__ == "__main__":
    unittest.main()
