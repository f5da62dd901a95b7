"""The real program under the X server and the sound server: the window maps where the form puts
it, and closing it ends the program cleanly. Needs DISPLAY and PULSE_SERVER
(scripts/with_services.sh), TERNWICK_BINARY, TERNWICK_XCLOSE and TERNWICK_BUILD_DIR; it drives the
program through the end-to-end harness.

With TERNWICK_SCREENSHOT=PATH the first case also keeps a picture of the window there.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import harness as h  # noqa: E402

BINARY = os.environ.get("TERNWICK_BINARY", "")
BUILD_DIR = os.environ.get("TERNWICK_BUILD_DIR", "")
CAPTION = "Ternwick "


def windows_named(caption):
    # Anchored, so that "Ternwick" (an error display) differs from the main window's name.
    return h.visible_windows(f"^{caption}$")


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
        return h.wait_for(lambda: windows_named(CAPTION) or self.process.poll() is not None, 20,
                          what=f"a window named {CAPTION!r}")

    def close_and_wait(self, window):
        h.close_window(window)
        try:
            code = self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end when its window was closed")
        output = self.process.stdout.read()
        self.assertEqual(code, 0, output)

    def test_window_maps_where_designed_and_closing_it_ends_the_program(self):
        shutil.copy(h.TEMPLATE, os.path.join(self.folder, "p1108s.wav"))
        found = self.start([BINARY], cwd=self.folder)
        self.assertIsNone(self.process.poll(), "the program ended before its window mapped")
        self.assertEqual(len(found), 1)
        window = found[0]
        self.assertEqual(h.window_name(window), CAPTION)
        # No window manager: the client area sits exactly where the form places the window.
        self.assertEqual(h.window_geometry(window), h.WINDOW)
        self.assertEqual(windows_named("Ternwick"), [], "an error display is up")
        shot = os.environ.get("TERNWICK_SCREENSHOT")
        if shot:
            time.sleep(0.5)  # the first paint
            subprocess.run(["import", "-window", window, shot], check=True)
        self.close_and_wait(window)

    def test_window_doubled_by_the_scale_factor_is_moved_up_just_enough_to_fit(self):
        # At QT_SCALE_FACTOR=2 the form's 341, 409 is 682, 818 on this 1280 x 1024 screen, and the
        # 302 x 454 window would end 248 pixels below its bottom edge.
        shutil.copy(h.TEMPLATE, os.path.join(self.folder, "p1108s.wav"))
        found = self.start([BINARY], cwd=self.folder, env=dict(os.environ, QT_SCALE_FACTOR="2"))
        self.assertIsNone(self.process.poll(), "the program ended before its window mapped")
        screen = h.xdo("getdisplaygeometry").split()
        self.assertEqual(screen, ["1280", "1024"])
        left, _, width, height = h.WINDOW
        time.sleep(0.5)  # the second placement, once the window is up
        self.assertEqual(h.window_geometry(found[0]), (2 * left, 1024 - 2 * height, 2 * width, 2 * height))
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
        # As a desktop starts it from its menu, with no file: the file field code expands to nothing.
        command = [arg for arg in shlex.split(entry["Exec"]) if arg not in ("%f", "%F", "%u", "%U")]
        self.assertEqual(shlex.split(entry["Exec"]), command + ["%F"])
        found = self.start(command, cwd=home, env=env)
        self.assertIsNone(self.process.poll(), "the program ended before its window mapped")
        self.assertEqual(windows_named("Ternwick"), [], "an error display is up")
        with open(h.TEMPLATE, "rb") as shipped, open(os.path.join(home, "Ternwick", "p1108s.wav"), "rb") as kept:
            self.assertEqual(kept.read(), shipped.read())
        self.close_and_wait(found[0])


if __name__ == "__main__":
    unittest.main()
