"""The Debian package as a user gets it: cpack makes the .deb from this build, it is unpacked into
a scratch root, and the installed launcher, typed by name from another folder, starts the recorder
in a fresh home; a recording made there is saved in the recorder's own folder."""
import glob
import os
import re
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402
from test_ternwick import E2E, TONE_HZ  # noqa: E402

BUILD_DIR = os.environ.get("TERNWICK_BUILD_DIR", "")


class Installed(h.Ternwick):
    """The launcher on the PATH of a user whose home has never seen the program."""

    def __init__(self, root, home, elsewhere):
        super().__init__(template=None)
        self.home, self.elsewhere = home, elsewhere
        self.env["HOME"] = home
        self.env["PATH"] = os.path.join(root, "usr", "bin") + os.pathsep + self.env["PATH"]

    def path(self, name):
        return os.path.join(self.home, "Ternwick", name)

    def start(self):
        self.log = open(os.path.join(self.elsewhere, "ternwick.log"), "wb")
        self.proc = subprocess.Popen(["ternwick"], cwd=self.elsewhere, env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        return self


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class Package(E2E):
    def build_and_unpack(self):
        out = os.path.join(self.scratch, "out")
        h.run("cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out)
        debs = glob.glob(os.path.join(out, "*.deb"))
        self.assertEqual(len(debs), 1, debs)
        root = os.path.join(self.scratch, "root")
        h.run("dpkg", "-x", debs[0], root)
        return debs[0], root

    def test_the_deb_declares_what_it_needs_and_installs_a_desktop_program(self):
        deb, root = self.build_and_unpack()
        def field(name):
            return [d.strip().split(" ")[0] for d in h.run("dpkg-deb", "-f", deb, name).stdout.split(",")]
        depends, recommends = field("Depends"), field("Recommends")
        # Depends: what it links (found by dpkg-shlibdeps), and nothing it starts without.
        for package in ("libqt6widgets6", "libqt6gui6", "libsndfile1", "libpulse0"):
            self.assertIn(package, depends)
        for package in ("fonts-ipafont-gothic", "fonts-ipafont-mincho", "qt6-translations-l10n", "qt6-wayland",
                        "xdg-user-dirs"):
            self.assertNotIn(package, depends)
            self.assertIn(package, recommends)
        self.assertNotIn("qt6-qpa-plugins", depends)
        # Debian's own checker finds nothing to warn of, let alone an error.
        checked = h.run("lintian", "--fail-on", "error,warning", deb, check=False)
        complaints = [l for l in checked.stdout.splitlines() if re.match(r"^[EW]: ", l)]
        self.assertEqual((checked.returncode, complaints), (0, []), checked.stdout + checked.stderr)

        program = os.path.join(root, "usr", "libexec", "ternwick", "ternwick")
        # The sound and codec libraries are its modules' to load at their first use, not the program's.
        needed = h.run("readelf", "-d", "-W", program).stdout
        self.assertNotIn("libpulse", needed)
        self.assertNotIn("libsndfile", needed)
        for module, library in (("ternwick-pulse.so", "libpulse.so"), ("ternwick-sndfile.so", "libsndfile.so")):
            self.assertIn(library, h.run("readelf", "-d", "-W", os.path.join(os.path.dirname(program), module)).stdout)
        sections = h.run("readelf", "-S", "-W", program).stdout
        self.assertNotIn(".debug_info", sections)
        self.assertNotIn(".symtab", sections)
        # Built with Debian's hardening flags: bound at start, fortified calls.
        self.assertIn("BIND_NOW", h.run("readelf", "-d", "-W", program).stdout)
        self.assertRegex(h.run("readelf", "--dyn-syms", "-W", program).stdout, r"__\w+_chk")

        share = os.path.join(root, "usr", "share")
        h.run("appstreamcli", "validate", "--no-net",
              os.path.join(share, "metainfo", "org.ternwick.Ternwick.metainfo.xml"))
        desktop = os.path.join(share, "applications", "org.ternwick.Ternwick.desktop")
        h.run("desktop-file-validate", desktop)
        with open(desktop, encoding="utf-8") as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        # A file manager hands it wave files, and the other kinds it opens.
        self.assertEqual(entry["Exec"], "ternwick %F")
        types = entry["MimeType"].rstrip(";").split(";")
        self.assertEqual(types[:3], ["audio/x-wav", "audio/wav", "audio/vnd.wave"])
        for kind in ("audio/flac", "audio/ogg", "audio/x-opus+ogg", "audio/mpeg", "audio/x-aiff"):
            self.assertIn(kind, types)
        manual = h.run("man", "-l", os.path.join(share, "man", "man1", "ternwick.1.gz"),
                       env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8")).stdout
        self.assertIn("ternwick - small sound recorder", manual)
        icons = os.path.join(share, "icons", "hicolor")
        for size in (16, 32, 48, 64, 128, 256):
            self.assertEqual(png_size(os.path.join(icons, f"{size}x{size}", "apps", entry["Icon"] + ".png")),
                             (size, size))
        with open(os.path.join(icons, "scalable", "apps", entry["Icon"] + ".svg"), encoding="utf-8") as f:
            self.assertIn("<svg", f.read())
        with open(os.path.join(share, "doc", "ternwick", "copyright"), encoding="utf-8") as f:
            self.assertIn("Copyright (c) 2026 the Ternwick developers", f.read())

    def test_the_installed_launcher_records_and_saves_in_a_fresh_home(self):
        _, root = self.build_and_unpack()
        home = os.path.join(self.scratch, "home")
        elsewhere = os.path.join(self.scratch, "elsewhere")
        os.makedirs(home)
        os.makedirs(elsewhere)
        app = Installed(root, home, elsewhere)
        # The launcher hands --format's value on as it is, not as a file of the folder it was typed in.
        done = subprocess.run(["ternwick", "--format", "44100,16"], cwd=elsewhere, env=app.env,
                              capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("--format 44100,16 (", done.stderr)
        app.start()
        self.apps.append(app)
        app.wait_window()
        with open(os.path.join(root, "usr", "share", "ternwick", "p1108s.wav"), "rb") as shipped, \
                open(app.path("p1108s.wav"), "rb") as copied:
            self.assertEqual(copied.read(), shipped.read())
        self.record(app, 2)
        self.save_offered_name(app)
        saved = app.path("新規.wav")
        self.wait_file(saved)
        data, rate, channels, width = h.read_mono(saved)
        self.assertEqual((rate, channels, width), (11025, 2, 1))
        self.assertAlmostEqual(len(data) / rate, 2.0, delta=0.3)
        self.assertAlmostEqual(h.dominant_frequency(data[rate // 10:-rate // 10], rate), TONE_HZ, delta=5)
        self.assertEqual(os.listdir(elsewhere), ["ternwick.log"], "the launcher wrote where it was typed")
        self.assertEqual(app.close(), 0)

    def test_the_installed_launcher_answers_help_and_version_without_a_folder_or_a_display(self):
        _, root = self.build_and_unpack()
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        env = {"HOME": home, "PATH": os.path.join(root, "usr", "bin") + os.pathsep + os.environ["PATH"]}
        for option, expected in (("--version", "ternwick 0.1"), ("--help", "使い方")):
            done = h.run("ternwick", option, env=env, cwd=self.scratch)
            self.assertIn(expected, done.stdout)
        self.assertEqual(os.listdir(home), [], "a question to the command made a working folder")


if __name__ == "__main__":
    unittest.main()
