"""velquor render <project.vqg>: a picture of a converted project's volume;
velquor open <project.vqg> --out: the same project opened through the
library and a card, as the front end opens it.

usage: velquor_render_test.py VELQUOR
Needs a display (Xvfb) for the GL context.
"""
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

VELQUOR = None
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_rows(path):
    """(width, height, decompressed scanlines) of an 8-bit RGB PNG."""
    with open(path, "rb") as data:
        content = data.read()
    assert content[:8] == PNG_SIGNATURE
    offset, idat, size = 8, b"", None
    while offset < len(content):
        length, kind = struct.unpack(">I4s", content[offset:offset + 8])
        body = content[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    return size[0], size[1], zlib.decompress(idat)


class VelquorRenderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        # The settings velquor saves go to a home of the test's own.
        home = os.path.join(cls.work, "home")
        cls.program_data = os.path.join(cls.work, "programdata")
        cls.env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CONFIG_HOME=os.path.join(home, ".config"), VELQUOR_PROGRAM_DATA=cls.program_data)
        result = subprocess.run([VELQUOR, "convert", "--sample", cls.work], capture_output=True, text=True,
                                timeout=600, env=cls.env)
        assert result.returncode == 0, result.stderr
        cls.project = glob.glob(os.path.join(cls.work, "**", "*.vqg"), recursive=True)[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def velquor(self, *args):
        return subprocess.run([VELQUOR, *args], capture_output=True, text=True, timeout=600, env=self.env)

    def test_a_converted_project_renders_to_a_picture_with_its_frame_time(self):
        out = os.path.join(self.work, "frame.png")
        result = self.velquor("render", self.project, "--out", out, "--size", "320", "240", "--stats")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("streaming settled", result.stdout)
        self.assertIn("frame time", result.stdout)
        self.assertIn("CPU time", result.stdout)
        self.assertIn("saved " + out, result.stdout)
        width, height, rows = png_rows(out)
        self.assertEqual((width, height), (320, 240))
        # Something of the volume shows on the black background.
        self.assertGreater(sum(1 for byte in rows if byte > 40), 1000)

    def test_a_missing_project_writes_nothing(self):
        out = os.path.join(self.work, "none.png")
        result = self.velquor("render", os.path.join(self.work, "missing.vqg"), "--out", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Could not open the project.", result.stdout)
        self.assertFalse(os.path.exists(out))

    def test_a_project_picture_takes_no_seconds_option(self):
        result = self.velquor("render", self.project, "--out", "x.png", "--seconds", "2")
        self.assertEqual(result.returncode, 2)
        self.assertIn("velquor render <project.vqg>", result.stderr)

    def test_open_shows_the_project_through_its_library_entry(self):
        out = os.path.join(self.work, "opened.png")
        result = self.velquor("open", self.project, "--out", out, "--size", "320", "240")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("project shown after", result.stdout)
        self.assertIn("saved " + out, result.stdout)
        width, height, rows = png_rows(out)
        self.assertEqual((width, height), (320, 240))
        self.assertGreater(sum(1 for byte in rows if byte > 40), 100)
        with open(os.path.join(self.program_data, "Velquor", "VelquorProjectsLibrary.json")) as library:
            entries = json.load(library)["Projects"]
        stem = os.path.splitext(os.path.basename(self.project))[0]
        self.assertEqual(entries[stem]["path"], self.project)
        self.assertEqual(entries[stem]["dataType"], "16-Bit", "opening fills the entry from the file")

    def test_open_refuses_what_is_not_a_project(self):
        text = os.path.join(self.work, "notes.vqg")
        with open(text, "w") as notes:
            notes.write("not a project")
        result = self.velquor("open", text, "--out", os.path.join(self.work, "never.png"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("not a project file", result.stderr)
        self.assertEqual(self.velquor("open").returncode, 2)


if __name__ == "__main__":
    VELQUOR = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
