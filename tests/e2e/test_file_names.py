"""File names are bytes, on the real program: a name that is not UTF-8 opens and saves under its
own bytes (from the command line and from a drop), and a name with a NUL in it is refused with a
box, never cut at the NUL to open or overwrite another file."""
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402
from test_ternwick import E2E  # noqa: E402

LATIN1 = b"latin1-\xe9.wav"
REPLACE_QUESTION = "既にあります"


class FileNames(E2E):
    def make_named(self, name, seconds=2.0):
        path = os.path.join(os.fsencode(self.scratch), name)
        h.write_wave(os.fsdecode(path), 11025, 2, 1, h.tone(660.0, seconds, rate=11025))
        return path

    def save_and_replace(self, app):
        """Ctrl+S, Enter on the name offered, and 置き換える in the question that must follow."""
        app.key("ctrl+s", window=app.wid)
        dialog = app.dialog(".")
        time.sleep(0.5)
        app.key("Return", window=dialog)
        question = h.wait_for(lambda: (lambda w: w[0] if w else None)(app.windows_other_than_main()), 10,
                              what="the replace question")
        self.assertIn(REPLACE_QUESTION, app.message_text(question))
        app.key("Return", window=question)

    def assert_only_the_named_file(self, path, longer_than):
        """The save went to exactly these bytes: no file beside it under a name Qt made up."""
        h.wait_for(lambda: os.path.getsize(path) > longer_than, 10, what="the save to the file's own name")
        names = os.listdir(os.path.dirname(path))
        self.assertNotIn(b"latin1-\xef\xbf\xbd.wav", names)
        self.assertIn(os.path.basename(path), names)

    def test_a_name_that_is_not_utf8_opens_and_saves_under_its_own_bytes(self):
        named = self.make_named(LATIN1)
        before = os.path.getsize(named)
        app = self.launch(named)
        app.wait_window()
        self.assertEqual(app.windows_other_than_main(), [], "a box came up at start")
        self.record(app, 2)
        self.save_and_replace(app)
        self.assert_only_the_named_file(named, before)
        data, rate, _, _ = h.read_mono(os.fsdecode(named))
        self.assertGreater(len(data) / rate, 3.5, "the save holds the file and the recording")
        self.assertEqual(app.close(), 0)

    def test_a_dropped_name_is_its_own_bytes_and_one_with_nul_is_refused(self):
        original = self.make_named(b"orig.wav")
        kept = open(original, "rb").read()
        app = self.launch()
        app.wait_window()
        # %00: the name is refused with a box, orig.wav is neither opened nor offered to save over.
        self.assertTrue(app.drop("Label2", "file://" + urllib.parse.quote(original) + "%00.txt"))
        box = app.dialog("^Ternwick$", timeout=10)
        self.assertIn("NUL", app.message_text(box))
        app.key("Return", window=box)
        h.wait_for(lambda: not app.windows_other_than_main(), 5, what="the box to close")
        self.save_offered_name(app)
        self.wait_file(app.path("新規.wav"))
        self.assertEqual(open(original, "rb").read(), kept)
        # Not UTF-8: the drop opens the file itself, and the save offers and writes its own name.
        named = self.make_named(LATIN1)
        self.assertTrue(app.drop("Label2", "file://" + urllib.parse.quote(named)))
        time.sleep(0.5)
        self.assertEqual(app.windows_other_than_main(), [], "the drop of a name that is not UTF-8 failed")
        self.record(app, 1)
        before = os.path.getsize(named)
        self.save_and_replace(app)
        self.assert_only_the_named_file(named, before)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    import unittest
    unittest.main()
