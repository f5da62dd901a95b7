"""End-to-end tests of the real program: real X input, real sound, the files it writes."""
import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402

TONE_HZ = 440.0
NOT_A_REGULAR_FILE = "通常のﾌｧｲﾙではありません"
CONTROLS_RIGHT_ARROW = h.CONTROLS["ScrollBar1"][2] - 6  # the rate bar's right arrow, from its left


def tone_file(directory, seconds, freq=TONE_HZ):
    path = os.path.join(directory, f"tone{freq:.0f}.wav")
    h.write_wave(path, 44100, 2, 2, h.tone(freq, seconds))
    return path


class E2E(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="ternwick-e2e-scratch.")
        self.apps = []
        self.cleanups = []

    def tearDown(self):
        for app in self.apps:
            app.cleanup()
        for fn in reversed(self.cleanups):
            fn()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def launch(self, *args, **kw):
        app = h.Ternwick(**kw).start(*args)
        self.apps.append(app)
        return app

    def record(self, app, seconds, env=None):
        """Records `seconds` of the 440 Hz tone fed into the microphone, then stops."""
        feed = h.Feed(tone_file(self.scratch, seconds + 4), env=env)
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        # The stop comes `seconds` after the record press, on a loaded machine too.
        pressed = app.click(h.RECORD)
        app.click(h.STOP, at=pressed + seconds)
        feed.stop()

    def save_offered_name(self, app):
        """ファイル > ファイルを保存 from the popup menu, and Enter in the dialog."""
        app.popup("save")
        dialog = app.dialog(".")  # the save dialog is up
        time.sleep(0.5)
        app.key("Return", window=dialog)

    def save_three_seconds_of_tone(self, app):
        """Saves under the offered name; the file holds 3 s of the tone in the template's format.
        Returns its name."""
        self.save_offered_name(app)
        saved = app.path("新規.wav")
        self.wait_file(saved)
        time.sleep(0.5)
        self.assert_recorded_tone(saved)
        return saved

    def assert_tone(self, data, rate, seconds, tolerance, freq=TONE_HZ):
        span = h.loud_span(data, rate)
        self.assertIsNotNone(span, f"no sound at all in {len(data) / rate:.2f} s heard")
        start, end = span
        self.assertAlmostEqual(end - start, seconds, delta=tolerance)
        middle = data[int(start * rate) + rate // 10:int(end * rate) - rate // 10]
        self.assertAlmostEqual(h.dominant_frequency(middle, rate), freq, delta=5)

    def wait_file(self, path, timeout=10):
        return h.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) >= 44, timeout,
                          what=path)

    # -- recording, saving, playing ----------------------------------------------------------------

    def test_record_three_seconds_and_save_under_the_offered_name(self):
        app = self.launch()
        app.wait_window()
        self.record(app, 3)
        saved = self.save_three_seconds_of_tone(app)
        info = h.run("soxi", saved).stdout  # another program reads it as a wave file
        self.assertIn("11025", info)
        self.assertEqual(app.close(), 0)

    def test_playback_is_heard_on_the_speaker(self):
        app = self.launch()
        app.wait_window()
        self.record(app, 3)
        ears = h.Ears(os.path.join(self.scratch, "heard.wav"))
        app.click(h.PLAY)  # at the end of the recording: plays from the start
        time.sleep(4.5)
        data, rate, _, _ = ears.stop()
        self.assert_tone(data, rate, 3.0, 0.35)

    # -- audio never lost by surprise --------------------------------------------------------------

    def assert_kept_tone(self, app, seconds=3.0, tolerance=0.3, at_least=False):
        kept = app.unsaved()
        self.assertEqual(len(kept), 1, f"未保存 holds {kept}")
        self.assertTrue(kept[0].endswith(".wav"), kept[0])
        self.assert_recorded_tone(os.path.join(app.path("未保存"), kept[0]), seconds, tolerance, at_least)

    def assert_recorded_tone(self, path, seconds=3.0, tolerance=0.3, at_least=False):
        """A recording in the template's format holding `seconds` of the tone (or at least that)."""
        data, rate, channels, width = h.read_mono(path)
        self.assertEqual((rate, channels, width), (11025, 2, 1))
        if at_least:
            span = h.loud_span(data, rate)
            self.assertIsNotNone(span, "the kept file holds no sound")
            self.assertGreaterEqual(span[1] - span[0], seconds)
        else:
            self.assertAlmostEqual(len(data) / rate, seconds, delta=tolerance)
        self.assert_mostly_tone(data, rate, seconds - tolerance)

    def assert_mostly_tone(self, data, rate, seconds):
        """At least `seconds` of sound, the tone in most of it. Piece by piece: on a loaded machine
        the feed itself stutters (parecord on the microphone's monitor hears the same jumps in
        phase at the same moments), which a frequency over the whole file takes for another tone."""
        pieces = [f for f in h.segment_frequencies(data, rate, 0.1) if f]
        self.assertGreaterEqual(len(pieces) * 0.1, seconds, "too little of the tone")
        on_tone = [f for f in pieces if abs(f - TONE_HZ) <= 5]
        self.assertGreaterEqual(len(on_tone), 2 / 3 * len(pieces), f"not 440 Hz: {pieces}")

    def test_an_unsaved_recording_is_kept_when_the_window_closes_new_file_or_a_signal_drops_it(self):
        for drop in ("close", "new file", "SIGTERM"):
            with self.subTest(drop):
                app = self.launch()
                app.wait_window()
                self.record(app, 3)
                if drop == "new file":
                    app.click("Button1")
                    h.wait_for(lambda: app.unsaved(".wav"), 10, what="a kept file")
                    self.assertEqual(app.windows_other_than_main(), [], "a box came up")
                if drop == "SIGTERM":
                    app.proc.terminate()
                    self.assertEqual(app.proc.wait(timeout=10), 0)
                else:
                    self.assertEqual(app.close(), 0)
                self.assert_kept_tone(app)

    def test_a_recording_killed_midway_is_playable_at_the_next_start(self):
        app = self.launch()
        app.wait_window()
        feed = h.Feed(tone_file(self.scratch, 10))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        app.click(h.RECORD)
        time.sleep(4)
        app.kill()  # SIGKILL: nothing of the program runs any more
        feed.stop()
        self.assertEqual(len(app.unsaved(".spool")), 1, f"未保存 holds {app.unsaved()}")
        again = self.launch(folder=app.dir)
        again.wait_window()
        self.assertEqual(again.windows_other_than_main(), [], "a box came up at start")
        self.assert_kept_tone(again, seconds=3.0, at_least=True)
        self.assertEqual(again.close(), 0)
        self.assertEqual(len(again.unsaved()), 1, "the second run kept something of its own")

    def test_a_saved_recording_leaves_nothing_in_the_unsaved_folder(self):
        app = self.launch()
        app.wait_window()
        self.record(app, 2)
        self.save_offered_name(app)
        self.wait_file(app.path("新規.wav"))
        time.sleep(0.5)
        self.assertEqual(app.close(), 0)
        self.assertEqual(app.unsaved(), [])

    # -- the keyboard and files from outside -------------------------------------------------------

    def close_other_windows(self, app):
        for wid in app.windows_other_than_main():
            app.key("Escape", window=wid)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the other windows to close")

    def test_ctrl_o_ctrl_s_and_shift_f10_each_open_their_window(self):
        app = self.launch()
        app.wait_window()
        for keys, what in (("ctrl+o", "the open dialog"), ("ctrl+s", "the save dialog"),
                           ("shift+F10", "the popup menu")):
            with self.subTest(keys):
                app.key(keys, window=app.wid)
                h.wait_for(app.windows_other_than_main, 10, what=f"{what} after {keys}")
                self.close_other_windows(app)
        # The popup that Shift+F10 opened is the file menu: its second item saves.
        app.key("shift+F10", window=app.wid)
        h.wait_for(app.windows_other_than_main, 10, what="the popup menu")
        time.sleep(0.3)
        self.record_nothing_and_save_from_the_keyboard(app)
        self.assertEqual(app.close(), 0)

    def test_ctrl_r_records_and_escape_stops_from_the_keyboard(self):
        app = self.launch()
        app.wait_window()
        feed = h.Feed(tone_file(self.scratch, 6))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        app.key("ctrl+r", window=app.wid)
        pressed = time.monotonic()
        time.sleep(max(0.0, pressed + 3 - time.monotonic()))
        app.key("Escape", window=app.wid)
        feed.stop()
        self.save_three_seconds_of_tone(app)
        self.assertEqual(app.close(), 0)

    def record_nothing_and_save_from_the_keyboard(self, app):
        app.key("Down", "Right", "Down", "Return")
        dialog = app.dialog(".")
        time.sleep(0.5)
        app.key("Return", window=dialog)
        self.wait_file(app.path("新規.wav"))

    def test_ctrl_q_and_ctrl_w_close_the_window_and_keep_the_recording(self):
        for keys in ("ctrl+q", "ctrl+w"):
            with self.subTest(keys):
                app = self.launch()
                app.wait_window()
                self.record(app, 2)
                app.key(keys, window=app.wid)
                self.assertEqual(app.proc.wait(timeout=10), 0)
                self.assert_kept_tone(app, seconds=2.0)

    def test_a_file_named_on_the_command_line_opens_in_place_of_the_template(self):
        tone = h.tone(660.0, 2.0, rate=11025)
        named = os.path.join(self.scratch, "named 660.wav")
        h.write_wave(named, 11025, 2, 1, tone)
        app = self.launch(named, os.path.join(self.scratch, "second.wav"))
        app.wait_window()
        self.assertEqual(app.windows_other_than_main(), [], "a box came up at start")
        ears = h.Ears(os.path.join(self.scratch, "heard.wav"))
        app.click(h.PLAY)
        time.sleep(3.0)
        data, rate, _, _ = ears.stop()
        self.assert_tone(data, rate, 2.0, 0.35, freq=660.0)
        # The second file is named on standard error, and the next save offers the opened file.
        self.assertTrue([l for l in app.stderr_lines() if "second.wav" in l], app.stderr_lines())
        self.assertEqual(app.close(), 0)

    def test_flac_and_mp3_files_named_on_the_command_line_open_and_play(self):
        source = os.path.join(self.scratch, "source.wav")
        h.write_wave(source, 44100, 2, 2, h.tone(660.0, 2.0, rate=44100))
        flac = os.path.join(self.scratch, "named.flac")
        mp3 = os.path.join(self.scratch, "named.mp3")
        for made, command in ((flac, ["flac", "--silent", "-f", "-o", flac, source]),
                              (mp3, ["lame", "--quiet", source, mp3])):
            with self.subTest(os.path.basename(made)):
                subprocess.run(command, check=True)
                app = self.launch(made)
                app.wait_window()
                self.assertEqual(app.windows_other_than_main(), [], "a box came up at start")
                ears = h.Ears(os.path.join(self.scratch, "heard.wav"))
                app.click(h.PLAY)
                time.sleep(3.0)
                data, rate, _, _ = ears.stop()
                self.assert_tone(data, rate, 2.0, 0.35, freq=660.0)
                self.assertEqual(app.close(), 0)

    def test_a_file_on_the_command_line_that_does_not_open_shows_the_error_and_the_template(self):
        fifo = os.path.join(self.scratch, "fifo.wav")
        os.mkfifo(fifo)
        folder = os.path.join(self.scratch, "a folder")
        os.mkdir(folder)
        for name, cause in ((os.path.join(self.scratch, "missing.wav"), "ﾌｧｲﾙが見つかりません"),
                            (folder, "ﾌｫﾙﾀﾞはﾌｧｲﾙとして開けません"), (fifo, NOT_A_REGULAR_FILE)):
            with self.subTest(cause):
                app = self.launch(name)
                display = app.dialog("^Ternwick$", timeout=20)
                self.assertIn(cause, app.message_text(display))
                app.key("Return", window=display)
                app.wait_window()
                time.sleep(0.5)
                self.assertEqual(app.windows_other_than_main(), [], "more followed the error display")
                # The template is open: a recording is made and saved in its format.
                self.record(app, 1)
                self.save_offered_name(app)
                self.wait_file(app.path("新規.wav"))
                time.sleep(0.5)
                self.assertEqual(h.read_mono(app.path("新規.wav"))[1:], (11025, 2, 1))
                self.assertEqual(app.close(), 0)

    def test_a_name_without_an_extension_is_saved_with_wav(self):
        app = self.launch()
        app.wait_window()
        self.record(app, 2)
        app.key("ctrl+s", window=app.wid)
        dialog = app.dialog(".")
        time.sleep(0.5)
        app.paste_text(app.path("テスト"), window=dialog)
        app.key("Return")
        saved = app.path("テスト.wav")
        self.wait_file(saved)
        time.sleep(0.5)
        self.assertFalse(os.path.exists(app.path("テスト")))
        self.assert_recorded_tone(saved, seconds=2.0)

    def test_a_wave_file_dropped_on_the_window_opens(self):
        app = self.launch()
        app.wait_window()
        long_file = os.path.join(self.scratch, "dropped ten seconds.wav")
        h.write_wave(long_file, 11025, 2, 1, [0.0] * (11025 * 10))
        self.assertTrue(app.drop("Label2", "https://example.org/x.wav", "file://" + urllib.parse.quote(long_file)))
        time.sleep(0.5)
        self.assertEqual(app.windows_other_than_main(), [])
        # The element is the dropped file: the end of the seek bar is its ten seconds.
        app.click("TrackBar1", dx=3)
        app.key("End")
        h.wait_for(lambda: (lambda r: r if len(r) == 5 else None)(app.ink_runs("Label4")), 5,
                   what="the readout at 10000 ms")
        # A drop with no local file opens nothing and says so on standard error.
        self.assertTrue(app.drop("Label2", "https://example.org/y.wav"))
        time.sleep(0.3)
        self.assertEqual(len([l for l in app.stderr_lines() if "example.org/y.wav" in l]), 1, app.stderr_lines())
        self.assertEqual(app.close(), 0)

    # -- a command ----------------------------------------------------------------------------------

    def test_help_and_version_print_and_exit_without_a_display_and_no_display_is_one_line(self):
        env = os.environ.copy()
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        binary = os.environ["TERNWICK_BINARY"]
        for option, expected in (("--help", "使い方: ternwick"), ("--version", "ternwick 0.1")):
            with self.subTest(option):
                done = subprocess.run([binary, option], env=env, capture_output=True, text=True, timeout=10)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(expected, done.stdout)
                self.assertEqual(done.stderr, "")
        for display in (None, ":4321"):
            with self.subTest(display=display):
                if display:
                    env["DISPLAY"] = display
                done = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=20,
                                      cwd=self.scratch)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn("画面", done.stderr)

    def test_format_starts_an_empty_cd_quality_recording_and_a_bad_value_exits_2(self):
        binary = os.environ["TERNWICK_BINARY"]
        for value in ("44100,16", "500000,16,2", "44100,12,2", "44100,16,9"):
            with self.subTest(value):
                done = subprocess.run([binary, "--format", value], capture_output=True, text=True,
                                      timeout=20, cwd=self.scratch)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn("--format " + value, done.stderr)
        app = self.launch("--format", "44100,16,2")
        app.wait_window()
        self.record(app, 2)
        self.save_offered_name(app)
        saved = app.path("新規.wav")
        self.wait_file(saved)
        time.sleep(0.5)
        data, rate, channels, width = h.read_mono(saved)
        self.assertEqual((rate, channels, width), (44100, 2, 2))
        self.assertAlmostEqual(len(data) / rate, 2.0, delta=0.3)
        self.assert_mostly_tone(data, rate, 1.7)
        self.assertEqual(app.close(), 0)

    def test_kept_and_recovered_audio_is_announced_in_a_desktop_notification(self):
        bus = h.PrivateSessionBus().start()
        self.cleanups.append(bus.stop)
        bus.serve_notifications()
        app = self.launch(env=bus.env)
        app.wait_window()
        self.record(app, 2)
        app.click("Button1")  # 新規作成 drops the recording: it is kept
        notes = h.wait_for(bus.notifications, 10, what="a notification")
        self.assertEqual(len(notes), 1, notes)
        kept = app.unsaved(".wav")
        self.assertEqual(len(kept), 1)
        self.assertEqual((notes[0]["app_name"], notes[0]["summary"], notes[0]["desktop_entry"]),
                         ("Ternwick", "保存していない録音を残しました", "org.ternwick.Ternwick"))
        self.assertIn(kept[0], notes[0]["body"])
        self.assertIn(os.path.realpath(app.path("未保存")), notes[0]["body"])
        # A recording cut short by a kill is made playable at the next start, and that is said too.
        feed = h.Feed(tone_file(self.scratch, 6))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        app.click(h.RECORD)
        time.sleep(2)
        app.kill()
        feed.stop()
        again = self.launch(env=bus.env, folder=app.dir)
        again.wait_window()
        notes = h.wait_for(lambda: bus.notifications()[1:], 10, what="the second notification")
        self.assertEqual(notes[0]["summary"], "前回の録音を取り戻しました")
        self.assertEqual(again.close(), 0)
        self.assertEqual(len(bus.notifications()), 2, "a notification without audio kept")

    def test_a_recording_from_a_silent_microphone_is_told_once_and_a_loud_one_not(self):
        bus = h.PrivateSessionBus().start()
        self.cleanups.append(bus.stop)
        bus.serve_notifications()
        app = self.launch(env=bus.env)
        app.wait_window()
        # Nothing is fed to the microphone: the server sends digital silence.
        pressed = app.click(h.RECORD)
        app.click(h.STOP, at=pressed + 2)
        notes = h.wait_for(bus.notifications, 10, what="a notification")
        silent = [l for l in app.stderr_lines() if "the microphone gave only silence" in l]
        self.assertEqual(len(silent), 1, app.stderr_lines())
        self.assertIn("source=mic.monitor", silent[0])
        self.assertEqual(len(notes), 1, notes)
        self.assertEqual((notes[0]["summary"], notes[0]["desktop_entry"]),
                         ("録音に音が入っていません", "org.ternwick.Ternwick"))
        self.assertIn("mic.monitor", notes[0]["body"])
        # A take of the tone says nothing.
        self.record(app, 2)
        time.sleep(1)
        self.assertEqual(len(bus.notifications()), 1, bus.notifications())
        self.assertEqual(len([l for l in app.stderr_lines() if "the microphone gave only silence" in l]), 1)
        self.assertEqual(app.close(), 0)

    def test_with_no_notification_service_kept_audio_is_told_on_standard_error_alone(self):
        bus = h.PrivateSessionBus().start()  # a session bus, but nobody serves notifications
        self.cleanups.append(bus.stop)
        app = self.launch(env=bus.env)
        app.wait_window()
        self.record(app, 1)
        started = time.monotonic()
        self.assertEqual(app.close(), 0)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(len([l for l in app.stderr_lines() if "the unsaved recording was kept" in l]), 1, app.stderr_lines())

    # -- assistive technology ---------------------------------------------------------------------

    def accessible_tree(self, bus):
        done = h.run(h.GI_PYTHON, os.path.join(h.HERE, "atspi_tree.py"), "Ternwick", env=bus.env)
        return json.loads(done.stdout)

    def test_the_accessible_tree_names_every_control_in_japanese_with_its_role(self):
        bus = h.PrivateSessionBus().start()
        self.cleanups.append(bus.stop)
        app = self.launch(env=dict(bus.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        app.wait_window()
        tree = self.accessible_tree(bus)
        frames = [n for n in tree if n["depth"] == 1]
        self.assertEqual([(n["role"], n["name"]) for n in frames], [("frame", "Ternwick ")])
        controls = {(n["role"], n["name"]) for n in tree if n["depth"] >= 2 and n["role"] != "label"}
        expected = {("slider", "再生位置"), ("scroll bar", "サンプリング周波数 11.02kHz"),
                    ("panel", "チャンネル数"), ("panel", "ビット数"),
                    ("radio button", "ステレオ"), ("radio button", "モノラル"),
                    ("radio button", "16ビット"), ("radio button", "８ビット"),
                    ("push button", "新規作成")}
        expected |= {("push button", name) for name in ("録音", "再生", "巻き戻し", "早送り", "停止", "一時停止")}
        self.assertEqual(controls, expected)
        japanese = re.compile(r"[\u3040-\u30ff\u4e00-\u9fff\uff00-\uffef]")
        for node in tree:
            if node["depth"] >= 2:
                self.assertRegex(node["name"] + node["description"], japanese, node)
        # The rate bar speaks the rate it selects as it moves.
        app.click("ScrollBar1", dx=CONTROLS_RIGHT_ARROW)
        h.wait_for(lambda: [n for n in self.accessible_tree(bus) if n["name"] == "サンプリング周波数 22.05kHz"], 10,
                   what="the rate bar named by its new rate")
        self.assertEqual(app.close(), 0)

    # -- Wayland ----------------------------------------------------------------------------------

    def test_under_a_headless_wayland_compositor_the_window_maps_and_records(self):
        socket = os.environ.get("TERNWICK_WAYLAND_DISPLAY")
        if not socket:
            self.assertNotIn("wayland", os.environ.get("TERNWICK_SERVICES", "").split(),
                             "the run started weston but gave no socket")
            self.skipTest("Cannot run on this machine: no Wayland compositor was started for the run "
                          "(scripts/with_services.sh starts weston)")
        bus = h.PrivateSessionBus().start()
        self.cleanups.append(bus.stop)
        app = h.Ternwick(env=dict(bus.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        app.env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=socket)
        app.env.pop("DISPLAY", None)
        self.apps.append(app.start())
        # Mapped: the compositor's own screenshot shows the status label's aqua "PLAY".
        shots = os.path.join(self.scratch, "shots")
        os.mkdir(shots)

        def aqua_pixels():
            for old in os.listdir(shots):
                os.unlink(os.path.join(shots, old))
            h.run("weston-screenshooter", cwd=shots, env=dict(app.env), check=False)
            taken = [os.path.join(shots, n) for n in os.listdir(shots) if n.endswith(".png")]
            if not taken:
                return 0
            counted = h.run("convert", taken[0], "-fuzz", "8%", "-fill", "white", "-opaque", "rgb(0,255,255)",
                            "-fill", "black", "+opaque", "white", "-format", "%[fx:int(mean*w*h+0.5)]", "info:")
            return int(counted.stdout.strip() or 0)
        h.wait_for(lambda: aqua_pixels() > 30, 20, step=0.5, what="the window on the Wayland screen")
        # Records: no input reaches a headless compositor, so the buttons are pressed as a screen
        # reader's user presses them.
        def press(name):
            h.run(h.GI_PYTHON, os.path.join(h.HERE, "atspi_tree.py"), "Ternwick", "--press", name, env=bus.env)
        feed = h.Feed(tone_file(self.scratch, 6))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        press("録音")
        started = time.monotonic()
        time.sleep(2.0)
        press("停止")
        took = time.monotonic() - started
        feed.stop()
        app.proc.terminate()
        self.assertEqual(app.proc.wait(timeout=10), 0)
        self.assert_kept_tone(app, seconds=took, tolerance=0.4)

    # -- moving while playing ----------------------------------------------------------------------

    STEPS = (300.0, 500.0, 700.0, 900.0)  # one second each

    def choose_in_file_dialog(self, app, item, path):
        """ファイル > ファイルを開く ("open") or ファイルを保存 ("save"), the path typed into the dialog,
        and Enter; returns the dialog's window."""
        app.popup(item)
        dialog = app.dialog(".")
        time.sleep(0.5)
        app.type_text(path, window=dialog, replace=True)
        app.key("Return")
        time.sleep(0.5)
        return dialog

    def choose_to_open(self, app, path):
        self.choose_in_file_dialog(app, "open", path)

    def open_steps(self, app):
        """Opens a file of four one-second tones through ファイル > ファイルを開く."""
        path = os.path.join(self.scratch, "steps.wav")
        samples = []
        for f in self.STEPS:
            samples += h.tone(f, 1.0, rate=11025)
        h.write_wave(path, 11025, 2, 1, samples)
        self.choose_to_open(app, path)
        self.assertEqual(app.windows_other_than_main(), [], "the open dialog stayed up")

    def heard_steps(self, data, rate):
        """The sequence of step tones heard, as (step index, seconds heard) runs."""
        runs = []
        for f in h.segment_frequencies(data, rate, 0.05):
            if f == 0.0:
                continue
            index = min(range(len(self.STEPS)), key=lambda i: abs(self.STEPS[i] - f))
            if runs and runs[-1][0] == index:
                runs[-1][1] += 0.05
            else:
                runs.append([index, 0.05])
        # A tone is a second long; a run of one or two segments is the seam of a seek, where the
        # stream stops and starts again mid-segment and the period read there can name any tone.
        return [(i, round(s, 2)) for i, s in runs if s >= 0.15]

    def play_steps_and(self, after, move, listen):
        """Plays the four tones, does `move` `after` seconds in, and returns the tones heard over
        `listen` seconds more."""
        app = self.launch()
        app.wait_window()
        self.open_steps(app)
        ears = h.Ears(os.path.join(self.scratch, "heard.wav"))
        app.click(h.PLAY)
        time.sleep(after)
        move(app)
        time.sleep(listen)
        return self.heard_steps(*ears.stop()[:2])

    def test_fast_forward_while_playing_skips_a_second(self):
        # Each move lands mid-tone, so the tones on either side of it are heard for long enough
        # whether the click is taken a little early or late on a busy machine.
        runs = self.play_steps_and(0.5, lambda app: app.click(h.FORWARD), 4.0)
        self.assertEqual([i for i, _ in runs], [0, 1, 2, 3], runs)
        self.assertLess(runs[0][1] + runs[1][1], 1.5, runs)  # a second of the first two was skipped

    def test_rewind_while_playing_repeats_a_second(self):
        runs = self.play_steps_and(1.5, lambda app: app.click(h.REWIND), 4.5)
        self.assertEqual([i for i, _ in runs][:4], [0, 1, 0, 1], runs)

    def test_dragging_the_seek_bar_while_playing_moves_playback(self):
        # After a few polls the bar spans the 4 s element; the thumb is where it is seen.
        runs = self.play_steps_and(0.5, lambda app: app.drag("TrackBar1", app.thumb_dx(), 125), 3.0)
        self.assertEqual(runs[-1][0], 3, runs)  # ends on the last tone
        self.assertLess(sum(s for _, s in runs), 2.5, runs)  # much of the middle was never heard

    # -- new file and the format selectors ---------------------------------------------------------

    def test_new_file_after_a_recording_starts_from_the_empty_template(self):
        app = self.launch()
        app.wait_window()
        self.record(app, 2)
        app.click("Button1")
        self.save_offered_name(app)
        saved = app.path("新規.wav")
        self.wait_file(saved)
        time.sleep(0.5)
        data, rate, channels, width = h.read_mono(saved)
        self.assertEqual((len(data), rate, channels, width), (0, 11025, 2, 1))

    def test_a_rejected_selection_shows_the_notice(self):
        app = self.launch()
        app.wait_window()
        app.click("RadioGroup1", dx=12, dy=40)  # "モノラル"
        app.click("Button1")
        notice = app.dialog("^エラー$")
        self.assertEqual(h.window_name(notice), "エラー")
        app.key("Return", window=notice)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the notice to close")

    # -- how it looks -----------------------------------------------------------------------------

    # Fonts are pinned by the IPA fonts the scripts install, so the window renders the same on every
    # machine; the tolerance absorbs anti-aliasing differences, not a moved or missing control.
    SCREENSHOT_TOLERANCE = 0.01  # fraction of the pixels that may differ by more than 10 %

    def test_the_window_looks_like_the_reference_screenshot(self):
        app = self.launch()
        app.wait_window()
        time.sleep(1.0)  # a few polls: the readout shows the position
        shot = os.path.join(self.scratch, "window.png")
        h.run("import", "-window", app.wid, shot)
        reference = os.path.join(h.ROOT, "docs", "window.png")
        result = h.run("compare", "-metric", "AE", "-fuzz", "10%", shot, reference,
                       os.path.join(self.scratch, "diff.png"), check=False)
        different = float(result.stderr.split()[0])
        _, _, width, height = h.window_geometry(app.wid)
        self.assertEqual((width, height), (151, 227))
        self.assertLessEqual(different / (width * height), self.SCREENSHOT_TOLERANCE,
                             f"{different:.0f} pixels differ; see {shot}")

    # -- what goes wrong ---------------------------------------------------------------------------

    def check_error_then_window(self, template, cause):
        app = self.launch(template=template)
        display = app.dialog("^Ternwick$", timeout=20)
        self.assertEqual(h.window_name(display), "Ternwick")
        self.assertIn(cause, app.message_text(display))
        app.key("Return", window=display)
        # With no device open the poll reports that once more (before the window shows or after),
        # and then keeps quiet.
        second = h.wait_for(lambda: [w for w in h.visible_windows("^Ternwick$") if w != display], 10,
                            what="the poll's error display")[0]
        self.assertIn("MCI ﾃﾞﾊﾞｲｽがありません", app.message_text(second))
        app.key("Return", window=second)
        app.wait_window()
        time.sleep(1.0)
        self.assertEqual(app.windows_other_than_main(), [])
        # 新規作成 opens the template again, and meets the same cause again.
        app.click("Button1")
        again = app.dialog("^Ternwick$", timeout=10)
        self.assertIn(cause, app.message_text(again))
        app.key("Return", window=again)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the error display to close")
        self.assertEqual(app.close(), 0)

    def test_missing_template_shows_the_error_then_the_window(self):
        self.check_error_then_window(None, "ﾌｧｲﾙが見つかりません")

    def test_garbage_template_shows_the_error_then_the_window(self):
        garbage = os.path.join(self.scratch, "garbage.wav")
        with open(garbage, "wb") as f:
            f.write(b"this is not a wave file at all" * 10)
        self.check_error_then_window(garbage, "ｵｰﾃﾞｨｵﾌｧｲﾙではないか、読めない形式です")

    def test_fifo_template_shows_the_error_then_the_window(self):
        self.check_error_then_window(os.mkfifo, NOT_A_REGULAR_FILE)

    def test_a_fifo_chosen_to_open_is_refused_and_the_window_answers(self):
        fifo = os.path.join(self.scratch, "x.wav")
        os.mkfifo(fifo)
        app = self.launch()
        app.wait_window()
        app.popup("open")
        dialog = app.dialog(".")
        time.sleep(0.5)
        app.type_text(fifo, window=dialog, replace=True)
        app.key("Return")
        display = app.dialog("^Ternwick$", timeout=10)
        self.assertIn(NOT_A_REGULAR_FILE, app.message_text(display))
        app.key("Return", window=display)
        # Whatever follows from the failed open (the poll may find no device) is told and put away.
        while True:
            try:
                more = app.dialog("^Ternwick$", timeout=1.5)
            except AssertionError:
                break
            app.key("Return", window=more)
        self.assertFalse(app.label_blank("Label5"))
        app.click(h.STOP)
        h.wait_for(lambda: app.label_blank("Label5"), 1.0, what="stop to blank the status text")

    def test_no_sound_server_record_shows_the_error(self):
        env = os.environ.copy()
        env["PULSE_SERVER"] = "unix:" + os.path.join(self.scratch, "no-such-server")
        app = self.launch(env=env)
        app.wait_window()
        app.click(h.RECORD)
        display = app.dialog("^Ternwick$")
        app.key("Return", window=display)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the error display to close")
        self.assertEqual(app.close(), 0)
        # What the box leaves out, standard error keeps: one stamped line with the sound server's side of it.
        lines = app.stderr_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^\d{4}-\d\d-\d\dT[\d:.]{12}Z ternwick: ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません。.* \| "
                                   r"backend=\S+ call=pa_\w+ code=PA_ERR_\w+ \(\d+\) text=.+$")

    def mapped_objects(self, app):
        with open(f"/proc/{app.proc.pid}/maps", encoding="utf-8") as f:
            return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}

    def test_the_sound_and_codec_libraries_load_at_their_first_use(self):
        app = self.launch()
        app.wait_window()
        mapped = self.mapped_objects(app)
        for name in ("libpulse", "libsndfile", "ternwick-pulse", "ternwick-sndfile"):
            self.assertFalse([m for m in mapped if m.startswith(name)], f"{name} loaded before the first use")
        self.record(app, 1)
        self.assertIn("ternwick-pulse.so", self.mapped_objects(app))
        self.save_offered_name(app)
        self.wait_file(app.path("新規.wav"))
        self.assertIn("ternwick-sndfile.so", self.mapped_objects(app))
        self.assertEqual(h.read_mono(app.path("新規.wav"))[1:], (11025, 2, 1))
        self.assertEqual(app.close(), 0)

    def test_a_module_missing_or_broken_is_an_error_that_names_it(self):
        alaw = os.path.join(self.scratch, "alaw.wav")
        h.run("sox", "-n", "-r", "8000", "-e", "a-law", "-b", "8", "-c", "1", alaw, "synth", "1", "sine", "440")
        for row, content in (("missing", None), ("broken", b"not a shared object\n")):
            with self.subTest(row):
                # The program alone in a folder of its own, with its modules missing or not loadable.
                folder = os.path.join(self.scratch, row)
                os.mkdir(folder)
                shutil.copy(os.environ["TERNWICK_BINARY"], folder)
                for module in ("ternwick-pulse.so", "ternwick-sndfile.so"):
                    if content is not None:
                        with open(os.path.join(folder, module), "wb") as f:
                            f.write(content)
                app = h.Ternwick()
                app.binary = os.path.join(folder, os.path.basename(os.environ["TERNWICK_BINARY"]))
                self.apps.append(app)
                app.start(alaw)
                display = app.dialog("^Ternwick$", timeout=20)
                self.assertIn("圧縮されたｵｰﾃﾞｨｵを復号できません", app.message_text(display))
                app.key("Return", window=display)
                app.wait_window()
                app.click(h.RECORD)
                display = app.dialog("^Ternwick$")
                self.assertIn("ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません", app.message_text(display))
                app.key("Return", window=display)
                h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the error display to close")
                self.assertEqual(app.close(), 0)
                lines = app.stderr_lines()
                self.assertEqual(len(lines), 2, lines)
                for line, module in zip(lines, ("ternwick-sndfile.so", "ternwick-pulse.so")):
                    self.assertRegex(line, r" \| call=dlopen text=.+ path=\S*/" + re.escape(module) + r"\b")

    def test_server_killed_mid_recording_is_reported_once_and_the_audio_kept(self):
        server = h.PrivateServer()
        self.cleanups.append(server.stop)
        env = server.start()
        app = self.launch(env=env)
        app.wait_window()
        feed = h.Feed(tone_file(self.scratch, 8), env=env)
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        app.click(h.RECORD)
        time.sleep(2.5)
        server.kill()
        display = app.dialog("^Ternwick$", timeout=10)
        time.sleep(2.5)  # more polls: still one display, never a second
        self.assertEqual(len(app.windows_other_than_main()), 1)
        app.key("Return", window=display)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the error display to close")
        self.save_offered_name(app)
        saved = app.path("新規.wav")
        self.wait_file(saved)
        time.sleep(0.5)
        data, rate, _, _ = h.read_mono(saved)
        self.assertGreater(len(data) / rate, 1.5)
        self.assert_mostly_tone(data[rate // 5:-rate // 5], rate, 1.0)

    def answer_the_one_display(self, app, timeout=10):
        """Exactly one error display comes up and stays alone; Enter answers it, and no other
        follows."""
        display = app.dialog("^Ternwick$", timeout=timeout)
        time.sleep(1.0)
        self.assertEqual(app.windows_other_than_main(), [display], "more than one box came up")
        app.key("Return", window=display)
        time.sleep(1.5)  # a hold still going on would have raised again by now
        self.assertEqual(app.windows_other_than_main(), [], "another box came up after the answer")

    def test_a_held_press_in_the_seek_bars_channel_gives_one_error_display(self):
        # No template: every step of the seek bar raises, and the bar repeats its step every 50 ms
        # while the button is down; the box that comes up takes the release.
        app = self.launch(template=None)
        for _ in range(2):  # the failed open, then the poll's report of no device
            app.key("Return", window=app.dialog("^Ternwick$", timeout=20))
            time.sleep(0.3)
        app.wait_window()
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the reports to close")
        playing = app.pixels("Label5")
        app.hold("TrackBar1", 1.5, dx=120)
        self.answer_the_one_display(app)
        # The window is usable: record and stop each say no device once and change the status text.
        app.click(h.RECORD)
        self.answer_the_one_display(app, timeout=5)
        rec = app.pixels("Label5")
        self.assertNotEqual(rec, playing, "record did not change the status text")
        app.click(h.STOP)
        self.answer_the_one_display(app, timeout=5)
        self.assertEqual(app.ink_runs("Label5"), [], "stop did not blank the status text")
        self.assertEqual(app.close(), 0)

    def test_a_file_that_cannot_be_opened_leaves_the_recording_to_save(self):
        app = self.launch()
        app.wait_window()
        self.record(app, 3)
        junk = os.path.join(self.scratch, "junk.wav")
        with open(junk, "w") as f:
            f.write("This is a text file that only has the name of a wave file.\n")
        self.choose_to_open(app, junk)
        self.answer_the_one_display(app)
        self.save_three_seconds_of_tone(app)

    def test_a_24_bit_file_plays_records_and_is_kept_in_its_own_format(self):
        app = self.launch()
        app.wait_window()
        path = os.path.join(self.scratch, "field 24.wav")
        h.run("sox", "-n", "-r", "48000", "-b", "24", "-c", "2", path, "synth", "1", "sine", "440", "vol", "0.5")
        self.choose_to_open(app, path)
        time.sleep(0.5)
        self.assertEqual(app.windows_other_than_main(), [], "the 24-bit file was refused")
        ears = h.Ears(os.path.join(self.scratch, "heard.wav"))
        app.click(h.PLAY)
        time.sleep(2.5)
        data, rate, _, _ = ears.stop()
        self.assert_tone(data, rate, 1.0, 0.25)
        # Recorded at the end, in the file's format; dropped at close, kept as it is.
        self.record(app, 2)
        self.assertEqual(app.close(), 0)
        kept = app.unsaved(".wav")
        self.assertEqual(len(kept), 1, f"未保存 holds {kept}")
        data, rate, channels, width = h.read_mono(os.path.join(app.path("未保存"), kept[0]))
        self.assertEqual((rate, channels, width), (48000, 2, 3))
        self.assertAlmostEqual(len(data) / rate, 3.0, delta=0.3)
        self.assert_mostly_tone(data, rate, 2.5)

    def test_the_readout_shows_all_seven_digits_at_twenty_minutes(self):
        long_file = os.path.join(self.scratch, "twenty minutes.wav")
        with wave.open(long_file, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(1)
            w.setframerate(11025)
            w.writeframes(b"\x80" * (2 * 11025 * 1200))
        app = self.launch()
        app.wait_window()
        self.choose_to_open(app, long_file)
        h.wait_for(lambda: not app.windows_other_than_main(), 10,
                   what="the open dialog to close: " + ", ".join(map(h.window_name, app.windows_other_than_main())))
        time.sleep(0.5)  # polls: the bar spans the 1200000 ms
        app.click("TrackBar1", dx=3)  # on the thumb, at the start: the bar takes the focus
        app.key("End")
        time.sleep(0.5)
        runs = h.wait_for(lambda: (lambda r: r if len(r) == 7 else None)(app.ink_runs("Label4")), 5,
                          what="seven digits in the readout")
        _, _, width, _ = h.CONTROLS["Label4"]
        self.assertGreater(runs[0][0], 0, f"a digit is cut at the readout's left edge: {runs}")
        self.assertLess(runs[-1][1], width - 1, runs)

    def test_save_into_a_folder_that_takes_no_files_is_reported_and_the_old_file_stays(self):
        folder = os.path.join(self.scratch, "locked")
        os.mkdir(folder)
        old = os.path.join(folder, "keep.wav")
        with open(old, "wb") as f:
            f.write(b"RIFF-the-old-bytes")
        with read_only(folder):
            app = self.launch()
            app.wait_window()
            self.record(app, 1)
            dialog = self.choose_in_file_dialog(app, "save", old)
            # The dialog asks before overwriting (a second window of the same name): say yes, and
            # then the save itself must fail.
            question = h.wait_for(lambda: [w for w in app.windows_other_than_main() if w != dialog],
                                  10, what="the overwrite question")[0]
            app.key("alt+y", window=question)
            display = app.dialog("^Ternwick$")
            app.key("Return", window=display)
            with open(old, "rb") as f:
                self.assertEqual(f.read(), b"RIFF-the-old-bytes")
            self.assertEqual(sorted(os.listdir(folder)), ["keep.wav"])


    # -- the edges: a full disk, two windows, huge files ------------------------------------------

    DISK_FULL = "ﾃﾞｨｽｸがいっぱいです"

    def small_disk(self, size="160k"):
        """A tmpfs of its own holding the working folder, the home, the state folder and the
        temporary folder, as on a machine with one small disk. Returns the app, not started."""
        if os.geteuid() != 0:
            self.skipTest("Cannot run on this machine: a small disk is a tmpfs mount, and only root mounts")
        disk = os.path.join(self.scratch, "disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", disk],
                          capture_output=True).returncode != 0:
            self.skipTest("Cannot run on this machine: tmpfs cannot be mounted here")
        self.cleanups.append(lambda: subprocess.run(["umount", "-l", disk], check=False))
        work = os.path.join(disk, "work")
        os.mkdir(work)
        env = os.environ.copy()
        for name, folder in (("HOME", "home"), ("TMPDIR", "tmp"), ("XDG_CACHE_HOME", "home/.cache")):
            os.makedirs(os.path.join(disk, folder), exist_ok=True)
            env[name] = os.path.join(disk, folder)
        app = h.Ternwick(env=env, folder=work)
        shutil.copy(h.TEMPLATE, app.path("p1108s.wav"))
        app.env["XDG_STATE_HOME"] = os.path.join(disk, "home", ".local", "state")
        self.apps.append(app)
        return app

    def record_past_full(self, app, seconds=9):
        """Records the tone until the disk is full: the box says so once, and recording goes on
        until the stop `seconds` after the press, clicked with the box still up."""
        feed = h.Feed(tone_file(self.scratch, seconds + 4))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        pressed = app.click(h.RECORD)
        box = app.dialog("^Ternwick$", timeout=seconds)
        # The box leaves the window its clicks: Stop, clicked while it is still up, stops the take.
        app.click(h.STOP, at=pressed + seconds)
        feed.stop()
        self.assertIn(self.DISK_FULL, app.message_text(box))
        app.key("Return", window=box)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the box to close")
        time.sleep(0.5)
        self.assertEqual(app.windows_other_than_main(), [], "a second box came up")

    def test_a_full_disk_keeps_what_fit_and_a_close_asks_before_it_loses_the_rest(self):
        for answer in ("close", "save elsewhere"):
            with self.subTest(answer):
                app = self.small_disk()
                app.start()
                app.wait_window()
                self.record_past_full(app)
                h.close_window(app.wid)
                question = app.dialog("^Ternwick$", timeout=10)
                self.assertIn("ﾃﾞｨｽｸがいっぱい", app.message_text(question))
                elsewhere = os.path.join(self.scratch, "elsewhere.wav")
                if answer == "close":
                    app.key("Tab", "space", window=question)  # the second button
                else:
                    app.key("Return", window=question)  # the first: the save dialog
                    dialog = app.dialog(".")
                    time.sleep(0.5)
                    app.type_text(elsewhere, window=dialog, replace=True)
                    app.key("Return")
                self.assertEqual(app.proc.wait(timeout=15), 0)
                if answer == "save elsewhere":
                    # The whole take, and nothing of it kept besides: it is saved.
                    self.assert_recorded_tone(elsewhere, seconds=9.0, tolerance=0.5)
                    self.assertEqual(app.unsaved(), [])
                else:
                    # What fit is on the disk as a playable recording: the spool, made a wave file.
                    kept = app.unsaved()
                    self.assertEqual(len(kept), 1, f"未保存 holds {kept}")
                    self.assertTrue(kept[0].endswith(".wav"), kept[0])
                    data, rate, _, _ = h.read_mono(os.path.join(app.path("未保存"), kept[0]))
                    self.assertGreater(len(data) / rate, 1.0)
                    self.assertLess(len(data) / rate, 8.0)
                    self.assert_mostly_tone(data[rate // 5:], rate, 1.0)
                    self.assertIn("could not keep the unsaved recording", app.log_text())
                app.cleanup()
                self.apps.remove(app)
                for fn in reversed(self.cleanups):
                    fn()
                self.cleanups.clear()
                shutil.rmtree(os.path.join(self.scratch, "disk"), ignore_errors=True)
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(os.path.join(self.scratch, "elsewhere.wav"))

    def test_two_windows_ended_together_keep_a_recording_each(self):
        first = self.launch()
        first.wait_window()
        second = self.launch(folder=first.dir)
        second.wait_window()
        # Side by side: there is no window manager to keep them apart.
        x, y = first.origin()
        h.xdo("windowmove", "--sync", second.wid, x + 200, y)
        time.sleep(0.3)
        feed = h.Feed(tone_file(self.scratch, 8))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        first.click(h.RECORD)
        second.click(h.RECORD)
        time.sleep(3)
        # As at a logout: both at the same moment.
        first.proc.terminate()
        second.proc.terminate()
        self.assertEqual(first.proc.wait(timeout=10), 0)
        self.assertEqual(second.proc.wait(timeout=10), 0)
        feed.stop()
        kept = first.unsaved()
        self.assertEqual(len(kept), 2, f"未保存 holds {kept}")
        for name in kept:
            self.assertTrue(name.endswith(".wav"), name)
            self.assert_recorded_tone(os.path.join(first.path("未保存"), name), seconds=3.0, at_least=True)

    def test_an_open_larger_than_memory_opens_at_once_and_the_recording_is_kept(self):
        import resource
        huge = os.path.join(self.scratch, "huge.wav")
        data_bytes = 3 << 30
        with open(huge, "wb") as f:
            f.write(b"RIFF" + (36 + data_bytes).to_bytes(4, "little") + b"WAVEfmt " +
                    (16).to_bytes(4, "little") + (1).to_bytes(2, "little") + (2).to_bytes(2, "little") +
                    (44100).to_bytes(4, "little") + (44100 * 4).to_bytes(4, "little") +
                    (4).to_bytes(2, "little") + (16).to_bytes(2, "little") + b"data" +
                    data_bytes.to_bytes(4, "little"))
            f.truncate(44 + data_bytes)  # sparse: it takes no room on the disk
        app = h.Ternwick()
        self.apps.append(app)
        # Less address space than the file: it is played from where it is, never read into memory.
        limit = 2 << 30
        app.preexec = lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        app.start()
        app.wait_window()
        self.record(app, 3)
        self.choose_to_open(app, huge)
        # The recording it replaced is kept, and no box comes up.
        h.wait_for(lambda: app.unsaved(), 10, what="the recording to be kept")
        time.sleep(1)
        self.assertFalse(app.windows_other_than_main())
        kept = app.unsaved()
        self.assertEqual(len(kept), 1, f"未保存 holds {kept}")
        data, rate, _, _ = h.read_mono(os.path.join(app.path("未保存"), kept[0]))
        self.assertGreater(len(data) / rate, 2.0)
        self.assertEqual(app.close(), 0)


@contextlib.contextmanager
def read_only(folder):
    """Makes a folder refuse new files, also for root (who ignores permission bits): a read-only
    tmpfs holding its contents, or else the immutable attribute."""
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        try:
            yield
        finally:
            os.chmod(folder, 0o755)
        return
    keep = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder],
                      capture_output=True).returncode == 0:
        try:
            for name, data in keep.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
            yield
        finally:
            subprocess.run(["umount", "-l", folder], check=False)
    elif subprocess.run(["chattr", "+i", folder], capture_output=True).returncode == 0:
        try:
            yield
        finally:
            subprocess.run(["chattr", "-i", folder], check=False)
    else:
        raise unittest.SkipTest("Cannot run on this machine: root writes everywhere here (no tmpfs mount, no chattr)")


if __name__ == "__main__":
    unittest.main()
