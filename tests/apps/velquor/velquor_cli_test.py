"""velquor convert and render as a user meets them.

usage: velquor_cli_test.py VELQUOR MAKE_INPUT_FIXTURES
"""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import tifffile

VELQUOR = None
FIXTURES = None


def tree(folder):
    """Every file under folder, relative path to SHA-256."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as data:
                files[os.path.relpath(path, folder)] = hashlib.sha256(data.read()).hexdigest()
    return files


class VelquorCliTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.inputs = os.path.join(cls.work, "inputs")
        os.makedirs(cls.inputs)
        subprocess.run(["/usr/bin/python3", FIXTURES, cls.inputs], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def setUp(self):
        self.out = tempfile.mkdtemp(dir=self.work)

    def velquor(self, *args, **kwargs):
        return subprocess.run([VELQUOR, *args], capture_output=True, text=True, timeout=600, **kwargs)

    def input(self, name):
        return os.path.join(self.inputs, name)

    def test_missing_arguments_show_the_usage(self):
        for args in (["convert", self.input("zcyx.tif")], ["convert"], ["convert", "a", "b", "c"],
                     ["convert", "--bogus", "a", "b"]):
            result = self.velquor(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn("usage: velquor convert", result.stderr)
        self.assertIn("the output folder is missing",
                      self.velquor("convert", self.input("zcyx.tif")).stderr)
        self.assertEqual(os.listdir(self.out), [])

    def test_each_failure_is_one_line_naming_the_file_and_the_cause(self):
        cases = [("empty.tif", "the file is empty"),
                 ("text.tif", "not a readable TIFF file"),
                 ("truncated.tif", "truncated"),
                 ("float64.tif", "64-bit floating-point samples are not supported"),
                 ("scan.czi", "Zeiss CZI files are not supported yet"),
                 ("notes.xyz", "the format is not known"),
                 ("missing.tif", "no such file or folder"),
                 ("mixed", "slice_2.tif: 5 x 4 pixels of 1 16-bit unsigned"),
                 ("odd", "slice_2.tif: 6 x 4 pixels")]
        for name, cause in cases:
            with self.subTest(name):
                result = self.velquor("convert", self.input(name), self.out)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(self.input(name), lines[0])
                self.assertIn(cause, lines[0])
        self.assertEqual(os.listdir(self.out), [])

    def test_a_project_is_replaced_only_when_asked(self):
        result = self.velquor("convert", self.input("zcyx.tif"), self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("frame 0, planes 0-2: " + self.input("zcyx.tif"), result.stdout)
        self.assertTrue(all(line.startswith("W: ") for line in result.stderr.splitlines()), result.stderr)
        before = tree(self.out)
        again = self.velquor("convert", self.input("nm.ome.tif"), self.out, "--name", "zcyx")
        self.assertEqual(again.returncode, 1)
        self.assertIn("already exists; add --force", again.stderr)
        self.assertEqual(tree(self.out), before)
        forced = self.velquor("convert", self.input("nm.ome.tif"), self.out, "--name", "zcyx", "--force")
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertEqual(os.listdir(self.out), ["zcyx"])
        self.assertNotEqual(tree(self.out), before)

    def test_an_interrupted_conversion_leaves_the_old_project_and_the_source(self):
        big = os.path.join(tempfile.mkdtemp(dir=self.work), "big.tif")
        ramp = np.arange(512 * 512, dtype=np.uint32).reshape(512, 512).astype(np.uint16)
        tifffile.imwrite(big, np.stack([ramp + z for z in range(160)]), photometric="minisblack")
        source = tree(os.path.dirname(big))
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out, "--name", "big").returncode, 0)
        before = tree(self.out)
        process = subprocess.Popen([VELQUOR, "convert", big, self.out, "--force"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Progress lines may skip steps on a fast machine: interrupt at the first one
        # past the start that is not the end.
        def midway(line):
            return line[:1].isdigit() and "%" in line and 0 < int(line.split("%")[0]) < 100
        lines = []
        for line in process.stdout:
            lines.append(line)
            if midway(line):
                process.send_signal(signal.SIGINT)
                break
        rest, errors = process.communicate(timeout=600)
        self.assertTrue(any(midway(line) for line in lines), "".join(lines) + rest)
        self.assertEqual(process.returncode, 130, errors)
        self.assertIn("cancelled", errors)
        self.assertEqual(tree(self.out), before)
        self.assertEqual(sorted(os.listdir(self.out)), ["big"])
        self.assertEqual(tree(os.path.dirname(big)), source)

    def test_omezarr_images_and_imaris_files_convert(self):
        zarr = self.input(os.path.join("formats", "cells.zarr"))
        cases = [(zarr, "OME-Zarr"), (os.path.join(zarr, ".zattrs"), "OME-Zarr"),
                 (self.input(os.path.join("formats", "cells.ims")), "Imaris")]
        for source, format_name in cases:
            with self.subTest(source):
                out = tempfile.mkdtemp(dir=self.work)
                result = self.velquor("convert", source, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("read %s, 16-bit integer samples, 2 channels, voxel 0.5 x 0.5 x 2 \u00b5m"
                              % format_name, result.stdout)
                self.assertEqual(os.listdir(out), ["cells"])

    def test_progress_on_a_pipe_is_a_line_every_ten_percent(self):
        result = self.velquor("convert", "--sample", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        steps = [line.split("%")[0] for line in result.stdout.splitlines() if line[:1].isdigit() and "%" in line]
        self.assertEqual(steps[-1], "100")
        self.assertEqual(len(steps), len(set(steps)))
        self.assertTrue(all(int(step) % 10 == 0 for step in steps))

    def test_render_without_the_resources_fails_in_one_line(self):
        folder = os.path.join(self.work, "a", "b")
        os.makedirs(folder)
        program = shutil.copy(VELQUOR, folder)
        environment = {key: value for key, value in os.environ.items() if key != "VELQUOR_DATA_ARCHIVE"}
        result = subprocess.run([program, "render", "--out", os.path.join(self.out, "x.png")],
                                capture_output=True, text=True, cwd=self.out, env=environment, timeout=600)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("Missing data.nq", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "x.png")))


if __name__ == "__main__":
    VELQUOR, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
