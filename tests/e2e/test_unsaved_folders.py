"""The real program against hostile unsaved-audio folders: for each of the three folders (the
working folder's 未保存, the state folder's, ours in the temporary folder) a file, a link, another
user's folder, a world-writable one and a read-only one are put where it goes. A take is recorded,
the program killed (SIGKILL) and started again: the take is then kept in a folder of ours, or a
box said it could not be, and nothing in the hostile place changed, by name or by byte."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402
from test_ternwick import E2E, tone_file  # noqa: E402

NOBODY = 65534
UID = os.geteuid()
# The folder each set-up replaces, from the working folder, and where "未保存" is below it. The
# state and temporary folders are the ones the program adds below XDG_STATE_HOME and TMPDIR: a
# link or another user's folder there is what someone else can plant.
FOLDERS = {
    "working": ("未保存", ""),
    "state": (".state/ternwick", "未保存"),
    "temporary": (f".tmp/ternwick-{UID}", "未保存"),
}
NO_SPOOL_TEXTS = ("録音をﾃﾞｨｽｸに書けません", "ﾃﾞｨｽｸがいっぱいです")


def plant_spool(folder):
    """A spool someone else left: a wave file with the 44-byte header earlier versions spooled."""
    os.makedirs(folder, exist_ok=True)
    h.write_wave(os.path.join(folder, "2026-01-01 00-00-00.spool"), 11025, 2, 1, h.tone(440, 0.5, rate=11025))
    with open(os.path.join(folder, "note.txt"), "wb") as f:
        f.write(b"not yours to touch\n")


def snapshot(top):
    """Every name below `top` (links not followed) with its kind, owner, mode and bytes."""
    seen = {}
    if not os.path.lexists(top):
        return seen
    st = os.lstat(top)
    seen["."] = (st.st_mode, st.st_uid, os.readlink(top) if os.path.islink(top) else None)
    if os.path.islink(top) or not os.path.isdir(top):
        if os.path.isfile(top) and not os.path.islink(top):
            seen["."] += (open(top, "rb").read(),)
        return seen
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            data = open(path, "rb").read() if os.path.isfile(path) and not os.path.islink(path) else None
            seen[os.path.relpath(path, top)] = (st.st_mode, st.st_uid, data)
    return seen


class UnsavedFolders(E2E):
    def setUp(self):
        super().setUp()
        self.mounts = []
        self.cleanups.append(self.unmount)

    def unmount(self):
        for m in reversed(self.mounts):
            subprocess.run(["umount", "-l", m], check=False)
        self.mounts = []

    def make_read_only(self, path):
        os.makedirs(path, exist_ok=True)
        for args in (["mount", "--bind", path, path], ["mount", "-o", "remount,bind,ro", path, path]):
            done = subprocess.run(args, capture_output=True, text=True)
            if done.returncode != 0:
                self.skipTest(f"Cannot run on this machine: a read-only folder needs a bind mount ({done.stderr.strip()})")
            if args[1] == "--bind":
                self.mounts.append(path)

    def set_up(self, kind, top, inner, scratch):
        """Puts `kind` at `top`; returns the places to hold unchanged."""
        os.makedirs(os.path.dirname(top), exist_ok=True)
        if kind == "a file":
            with open(top, "wb") as f:
                f.write(b"a file where a folder goes\n")
            return [top]
        if kind == "a link":
            victim = os.path.join(scratch, "victim")
            plant_spool(os.path.join(victim, inner))
            os.symlink(victim, top)
            return [top, victim]
        plant_spool(os.path.join(top, inner))
        if kind == "another user's folder":
            if UID != 0:
                self.skipTest("Cannot run on this machine: a folder of another user needs root to chown")
            for root, dirs, files in os.walk(top):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.lchown(name, NOBODY, NOBODY)
                    os.chmod(name, 0o777 if os.path.isdir(name) else 0o666)
        elif kind == "world-writable":
            for root, dirs, _ in os.walk(top):
                for name in [root] + [os.path.join(root, n) for n in dirs]:
                    os.chmod(name, 0o777)
        elif kind == "read-only":
            self.make_read_only(top)
        return [top]

    def kill_mid_take(self, app):
        """Records three seconds and kills the program; returns the text of a box shown meanwhile."""
        app.wait_window()
        feed = h.Feed(tone_file(self.scratch, 8))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        app.click(h.RECORD)
        box = None
        deadline = time.monotonic() + 3.5
        while time.monotonic() < deadline and box is None:
            others = app.windows_other_than_main()
            if others:
                box = app.message_text(others[0])
            time.sleep(0.1)
        if box is None:
            time.sleep(max(0.0, deadline - time.monotonic()))
        app.kill()
        feed.stop()
        return box

    def kept_waves(self, app, refused):
        """The wave files in the folders of ours the take may go to."""
        found = []
        for name, (top, inner) in FOLDERS.items():
            if name in refused:
                continue
            folder = os.path.join(app.dir, top, inner)
            if os.path.isdir(folder) and not os.path.islink(folder):
                found += [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".wav")]
        return found

    def check_row(self, kind, folders):
        app = h.Ternwick()
        self.apps.append(app)
        app.env["TMPDIR"] = app.path(".tmp")
        os.makedirs(app.path(".tmp"), mode=0o700)
        held = []
        for folder in folders:
            top, inner = FOLDERS[folder]
            held += self.set_up(kind, app.path(top), inner, tempfile.mkdtemp(dir=self.scratch))
        before = {place: snapshot(place) for place in held}
        box = self.kill_mid_take(app.start())
        again = h.Ternwick(folder=app.dir)
        again.env = app.env
        self.apps.append(again)
        again.start().wait_window()
        if box is None:
            h.wait_for(lambda: self.kept_waves(app, folders), 10, what="the take kept in a folder of ours")
            kept = self.kept_waves(app, folders)
            self.assertEqual(len(kept), 1, kept)
            self.assert_recorded_tone(kept[0], seconds=2.5, at_least=True)
        else:
            self.assertTrue(any(text in box for text in NO_SPOOL_TEXTS), box)
            for folder in folders:
                self.assertIn(os.path.join(app.dir, FOLDERS[folder][0]), box, "the box names the folder tried")
        time.sleep(1.0)  # recovery runs beside the window: give it time to touch what it should not
        self.assertEqual(again.close(), 0)
        for place in held:
            self.assertEqual(snapshot(place), before[place], f"{place} changed")
        self.unmount()

    def check_folder(self, folder):
        for kind in ("a file", "a link", "another user's folder", "world-writable", "read-only"):
            with self.subTest(kind):
                self.check_row(kind, [folder])

    def test_a_hostile_working_unsaved_folder_is_refused_and_the_take_kept_elsewhere(self):
        self.check_folder("working")

    def test_a_hostile_state_folder_is_refused_and_the_take_kept_elsewhere(self):
        self.check_folder("state")

    def test_a_hostile_temporary_folder_is_refused_and_left_as_it_was(self):
        self.check_folder("temporary")

    def test_no_folder_of_ours_for_the_spool_gives_the_box_naming_each(self):
        for kind in ("a file", "a link", "another user's folder", "world-writable", "read-only"):
            with self.subTest(kind):
                self.check_row(kind, ["working", "state"])


    def test_the_click_after_a_box_that_came_up_mid_take_stops_the_take(self):
        """No folder of ours takes the spool: the box says so while the take runs, and the very
        next click, on Stop, stops it then; the saved take runs from the press to that click."""
        app = h.Ternwick()
        self.apps.append(app)
        for folder in ("working", "state"):
            top, inner = FOLDERS[folder]
            self.set_up("a file", app.path(top), inner, self.scratch)
        app.start().wait_window()
        feed = h.Feed(tone_file(self.scratch, 7))
        self.cleanups.append(feed.stop)
        time.sleep(0.5)
        pressed = app.click(h.RECORD)
        box = app.dialog("^Ternwick$", timeout=2.5)
        app.click(h.STOP, at=pressed + 3)
        feed.stop()
        self.assertIn(box, app.windows_other_than_main(), "the click went to the box")
        self.assertTrue(any(text in app.message_text(box) for text in NO_SPOOL_TEXTS))
        app.key("Return", window=box)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the box to close")
        self.save_three_seconds_of_tone(app)

if __name__ == "__main__":
    unittest.main()
