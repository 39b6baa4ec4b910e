"""velquor convert and render as a user meets them.

usage: velquor_cli_test.py VELQUOR MAKE_INPUT_FIXTURES ND2_STANDIN SLIDEBOOK_STANDIN PYVELQUOR_DIR READ_VOXELS...

READ_VOXELS is the command that writes the voxels of projects to NumPy files
(project_voxels.py in the binding's host), given PROJECT.vqg OUT.npy pairs.
"""
import csv
import gzip
import hashlib
import importlib.util
import json
import os
import pty
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import numpy as np
import tifffile

VELQUOR = None
FIXTURES = None
ND2_STANDIN = None
SLIDEBOOK_STANDIN = None
PYVELQUOR_DIR = None
READ_VOXELS = None
SETPRIV = "/usr/bin/setpriv"
UNSHARE = "/usr/bin/unshare"
DCMCJPEG = "/usr/bin/dcmcjpeg"
PYDICOM_TEST_FILES = "/usr/lib/python3/dist-packages/pydicom/data/test_files"
NOBODY = ["--reuid=65534", "--regid=65534", "--clear-groups"]
# A mesh file from Debian's assimp-testmodels.
SPIDER = "/usr/share/assimp/models/OBJ/spider.obj"


def tree(folder):
    """Every file under folder, relative path to SHA-256."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as data:
                files[os.path.relpath(path, folder)] = hashlib.sha256(data.read()).hexdigest()
    return files


def cpu_seconds(usage):
    """User and system CPU seconds of a resource usage."""
    return usage.ru_utime + usage.ru_stime


def in_project_order(array, axes):
    """`array`, whose axes `axes` names in order with letters of TZCYX, as a
    project holds it: (frames, z, y, x, channels); a missing axis has length 1."""
    if len(set(axes)) != len(axes) or not set(axes) <= set("TZCYX") or len(axes) != array.ndim:
        raise ValueError("axes %r do not name the %d axes of the array" % (axes, array.ndim))
    for axis in "TZCYX":
        if axis not in axes:
            array, axes = array[..., None], axes + axis
    return np.transpose(array, [axes.index(axis) for axis in "TZYXC"])


TWELVE_BIT_STRETCH = np.float32(65535) / np.float32(4095)


def dicom_values(stored, bits_stored):
    """The unsigned values the DICOM reader gives the `stored` samples of one
    file, one image (y, x) or frames (z, y, x): signed ones of one image shift
    by their smallest when it is negative, so that they start at 0, and of
    several frames by the lowest value of their stored bits; 12-bit ones are
    stretched to 16 bits, truncated."""
    signed = np.asarray(stored).dtype.kind == "i"
    stored = np.asarray(stored).astype(np.int64)
    frames = stored.ndim == 3 and stored.shape[0] > 1
    shift = -(1 << (bits_stored - 1)) if frames and signed else min(int(stored.min()), 0)
    values = stored - shift
    if bits_stored == 12:
        return (values.astype(np.float32) * TWELVE_BIT_STRETCH).astype(np.uint16)
    return values.astype(np.uint16 if bits_stored > 8 else np.uint8)


def write_pydicom_image(path, pixels, bits_stored, z=0.0, instance=1, rescale=None):
    """A DICOM file as pydicom writes it: the (frames, rows, columns) array
    `pixels` (uint8, uint16 or int16) uncompressed in explicit VR little
    endian, at slice position `z`; `rescale`: its (Rescale Intercept, Rescale
    Slope), a CT's."""
    import pydicom
    from pydicom.dataset import FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
    frames, rows, columns = pixels.shape
    storage = "1.2.840.10008.5.1.4.1.1.7" + (".3" if frames > 1 else "")
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = storage
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    image = pydicom.Dataset()
    image.file_meta = meta
    image.is_little_endian, image.is_implicit_VR = True, False
    image.SOPClassUID, image.SOPInstanceUID = storage, meta.MediaStorageSOPInstanceUID
    image.Modality, image.PatientName, image.InstanceNumber = "OT", "Cut^Short", instance
    image.ImagePositionPatient, image.ImageOrientationPatient = [0, 0, z], [1, 0, 0, 0, 1, 0]
    image.PixelSpacing, image.SliceThickness = [0.5, 0.5], 2.5
    image.Rows, image.Columns, image.SamplesPerPixel = rows, columns, 1
    image.PhotometricInterpretation = "MONOCHROME2"
    image.BitsAllocated, image.BitsStored, image.HighBit = pixels.itemsize * 8, bits_stored, bits_stored - 1
    image.PixelRepresentation = int(pixels.dtype.kind == "i")
    if frames > 1:
        image.NumberOfFrames = frames
    if rescale:
        image.RescaleIntercept, image.RescaleSlope = rescale
    image.PixelData = pixels.tobytes()
    image.save_as(path, write_like_original=False)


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

    def velquor(self, *args, timeout=600, **kwargs):
        return subprocess.run([VELQUOR, *args], capture_output=True, text=True, timeout=timeout, **kwargs)

    def input(self, name):
        return os.path.join(self.inputs, name)

    def test_help_prints_every_commands_usage_on_standard_output(self):
        commands = ("velquor [run]", "velquor convert", "velquor info", "velquor open", "velquor render",
                    "velquor stream", "velquor serve", "velquor mesh import",
                    "velquor mesh extract", "velquor swc import", "velquor swc export", "velquor annotations export",
                    "velquor annotations import", "velquor launch")
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                result = self.velquor(flag)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertTrue(result.stdout.endswith("\n"))
                for command in commands:
                    self.assertIn("usage: " + command, result.stdout)
        for args in (["bogus"], ["--bogus"], ["run", "--seconds"]):
            with self.subTest(args):
                result = self.velquor(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                for command in commands:
                    self.assertIn("usage: " + command, result.stderr)

    def test_a_launch_link_without_a_running_engine_fails_with_one_line(self):
        # The engine's own side of the link is tested through its socket in
        # the engine's tests; here only the command's answer when nobody
        # listens.
        with tempfile.TemporaryDirectory() as runtime:
            result = self.velquor("launch", "a:b:abc123", env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "velquor: no running engine of this user took the link\n")

    def test_a_launch_link_the_engine_would_not_act_on_whole_is_refused_before_it_is_sent(self):
        # The engine acknowledges every text; one it would ignore or cut
        # short must not be reported as taken.
        neither = "it is neither a room link (A:B:CODE) nor a shared-item link (A::kelvarn::ITEM)"
        cases = {"velquor:join:" + "c" * 300: "it is 313 bytes long; the engine reads at most 255",
                 "velquor:join:": "its access code (after the second colon) is empty",
                 "velquor://a:b:c:d": neither, "": neither}
        with tempfile.TemporaryDirectory() as runtime:
            for link, cause in cases.items():
                with self.subTest(link):
                    result = self.velquor("launch", link, env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr, "velquor: the link was not handed on: %s\n" % cause)

    def test_a_server_whose_port_is_taken_says_so_instead_of_serving(self):
        # Its UDP port held here: the server would only print a line for
        # each port it cannot bind and serve nobody.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as held:
            held.bind(("", 0))
            port = held.getsockname()[1]
            result = self.velquor("serve", "--name", "taken", "--port", str(port), "--seconds", "1")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr, "velquor: the server cannot take the UDP port %d: Address already in use "
                                        "(--port P moves its ports)\n" % port)

    def test_missing_arguments_show_the_usage(self):
        stack = self.input("zcyx.tif")
        # A name that is no plain file name would put the project, or its
        # staging folder, outside the output folder.
        for args, told in ((["convert", stack], "the output folder is missing"), (["convert"], ""),
                           (["convert", "a", "b", "c"], ""), (["convert", "--bogus", "a", "b"], ""),
                           (["convert", stack, self.out, "--name", "a/b"],
                            '--name takes one plain file name, not "a/b"'),
                           (["convert", stack, self.out, "--name", "..", "--force"], "not \"..\""),
                           (["convert", "--sample", self.out, "--name", "."], "not \".\""),
                           (["convert", "/", self.out], "no project name comes from /; give one with --name")):
            with self.subTest(args):
                result = self.velquor(*args)
                self.assertEqual(result.returncode, 2, args)
                self.assertIn("usage: velquor convert", result.stderr)
                self.assertIn(told, result.stderr)
        self.assertEqual(os.listdir(self.out), [])
        # An extraction needs ids of 1 to 65535; nothing opens without them.
        for args in (["mesh"], ["mesh", "extract"], ["mesh", "extract", "p.vqg"],
                     ["mesh", "extract", "p.vqg", "--ids", "0"], ["mesh", "extract", "p.vqg", "--ids", "1,x"],
                     ["mesh", "extract", "p.vqg", "--ids", "70000"], ["mesh", "cut", "p.vqg", "--ids", "1"],
                     ["mesh", "extract", "p.vqg", "--ids", "1", "--level", "-1"]):
            result = self.velquor(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn("usage: velquor mesh extract", result.stderr)

    def test_help_after_a_command_prints_that_commands_usage(self):
        usages = {("run",): "usage: velquor [run]", ("convert",): "usage: velquor convert",
                  ("info",): "usage: velquor info", ("open", "p.vqg"): "usage: velquor open",
                  ("render",): "usage: velquor render", ("stream",): "usage: velquor stream",
                  ("serve", "--name", "r"): "usage: velquor serve", ("mesh", "import"): "usage: velquor mesh import",
                  ("mesh", "extract", "p.vqg"): "usage: velquor mesh import", ("swc", "export"): "usage: velquor swc",
                  ("annotations",): "usage: velquor annotations", ("launch",): "usage: velquor launch"}
        for words, usage in usages.items():
            for flag in ("--help", "-h"):
                with self.subTest(words + (flag,)):
                    result = self.velquor(*words, flag, cwd=self.out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                    self.assertTrue(result.stdout.startswith(usage), result.stdout)
        # After "--" it is a path.
        result = self.velquor("convert", "--", "--help", "out", cwd=self.out)
        self.assertEqual((result.returncode, result.stderr), (1, "velquor: --help: no such file or folder\n"))
        self.assertEqual(os.listdir(self.out), [])

    def test_a_wrong_command_line_is_named_in_one_line_before_the_usage(self):
        # p.vqg is never looked at: the command line is refused first.
        cases = [(["--seconds", "1", "--sedonds"], "unknown option --sedonds", "velquor [run]"),
                 (["frobnicate"], "unknown command frobnicate", "velquor [run]"),
                 (["run", "--seconds", "inf"], "--seconds takes a number of 0 or more, not inf", "velquor [run]"),
                 (["convert", "a.tif", "out", "--name"], "--name needs a name", "velquor convert"),
                 (["convert", "a.tif", "out", "--name", "a", "--name", "b"], "--name is given twice",
                  "velquor convert"),
                 (["info"], "the project file is missing", "velquor info"),
                 (["info", "p.vqg", "q.vqg"], "one argument too many: q.vqg", "velquor info"),
                 (["open", "p.vqg", "--size", "800", "--out", "x.png"], "--size needs a width and a height",
                  "velquor open"),
                 (["open", "p.vqg", "--out", "--size", "8", "8"], "--out needs a file name", "velquor open"),
                 # Pixels are whole, and a count past the integers would wrap round to a negative one.
                 (["open", "p.vqg", "--out", "x.png", "--size", "1.5", "2"],
                  "--size takes a width and a height in whole pixels, 1 or more, not 1.5 2", "velquor open"),
                 (["render", "--out", "x.png", "--size", "1e10", "8"],
                  "--size takes a width and a height in whole pixels, 1 or more, not 1e10 8", "velquor render"),
                 (["open", "p.vqg", "--out", "x.png", "--seconds", "5"], "--seconds is for the window",
                  "velquor open"),
                 (["open", "--out", "x.png", "p.vqg"], "the project file comes before the options", "velquor open"),
                 (["render", "--out"], "--out needs a file name", "velquor render"),
                 (["render", "p.vqg", "--size", "8", "8"], "--out FILE is missing", "velquor render"),
                 # A picture's name says how it is encoded: PNG, or JPEG but for a project's render.
                 (["render", "p.vqg", "--out", "x.JPG"], "a project's picture is written as PNG: name the file "
                  ".png, not x.JPG", "velquor render"),
                 (["render", "--out", "x.bmp"], "the picture is written as PNG or JPEG: name the file .png, .jpg "
                  "or .jpeg, not x.bmp", "velquor render"),
                 (["open", "p.vqg", "--out", "view.tif"], "the picture is written as PNG or JPEG: name the file "
                  ".png, .jpg or .jpeg, not view.tif", "velquor open"),
                 (["stream", "p.vqg", "--frames", "0"], "--frames takes a whole number of 1 to 100000, not 0",
                  "velquor stream"),
                 # A path file sets the frames itself: --frames would go unused.
                 (["stream", "p.vqg", "--path", "head.txt", "--frames", "5"],
                  "--frames is for the orbit; with --path the head takes one frame a position", "velquor stream"),
                 (["serve", "--name"], "--name needs a room name", "velquor serve"),
                 (["serve", "--name", "r", "--port", "0"], "--port takes a port of 1 to 65503, not 0",
                  "velquor serve"),
                 # What one datagram carries: a longer name would leave discovery unanswered, a longer code
                 # no join the server reads.
                 (["serve", "--name", "n" * 1025], "--name takes a room name of at most 1024 bytes, not 1025",
                  "velquor serve"),
                 (["serve", "--name", "r", "--code", "c" * 1359],
                  "--code takes an access code of at most 1358 bytes, not 1359", "velquor serve"),
                 (["mesh", "import", "p.vqg"], "no mesh file to import", "velquor mesh"),
                 (["mesh", "export", "p.vqg", "a.obj"], "--out DIR is missing", "velquor mesh"),
                 (["mesh", "extract", "p.vqg", "--ids", "1", "--lables"], "unknown option --lables",
                  "velquor mesh extract"),
                 (["swc", "exprot", "p.vqg"], "swc exprot is no command", "velquor swc"),
                 (["swc", "export", "p.vqg", "--out", "a.swc", "--frame", "pixels"],
                  "--frame takes voxels or physical, not pixels", "velquor swc"),
                 (["annotations", "export", "p.vqg", "countng", "--out", "a.csv"],
                  "countng is no kind of annotation", "velquor annotations"),
                 (["annotations", "export", "p.vqg", "--out", "a.csv", "counting"], "KIND comes before the options",
                  "velquor annotations"),
                 (["launch", "a:b:c", "d"], "one argument too many: d", "velquor launch")]
        for args, cause, usage in cases:
            with self.subTest(args):
                result = self.velquor(*args, cwd=self.out)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertTrue(lines[0].startswith("velquor: " + cause), result.stderr)
                self.assertIn("usage: " + usage, result.stderr)
                self.assertTrue(lines[1].startswith("usage: "), result.stderr)
        self.assertEqual(os.listdir(self.out), [])

    def test_a_path_naming_no_project_file_is_refused_before_anything_is_made(self):
        converted = self.velquor("convert", self.input("zcyx.tif"), self.out)
        self.assertEqual(converted.returncode, 0, converted.stderr)
        folder = os.path.join(self.out, "zcyx")
        image = os.path.join(self.out, "zcyx.tif")
        shutil.copy(self.input("zcyx.tif"), image)
        paths = {os.path.join(self.out, "none.vqg"): "there is no project file " + os.path.join(self.out, "none.vqg"),
                 folder: "%s is a folder, not a project file; the project file in it is %s/zcyx.vqg" % (folder, folder),
                 image: image + ' is not a project file: it does not start with "velq"'}
        commands = [["info"], ["open", "{}", "--out", "x.png"], ["render", "{}", "--out", "x.png"], ["stream"],
                    ["mesh", "import", "{}", image], ["mesh", "export", "{}", "a.obj", "--out", "meshes"],
                    ["mesh", "extract", "{}", "--ids", "1"], ["swc", "import", "{}", image],
                    ["swc", "export", "{}", "--out", "a.swc"], ["annotations", "export", "{}", "counting", "--out",
                                                               "a.csv"],
                    ["annotations", "import", "{}", "counting", image]]
        before = tree(self.out)
        for path, cause in paths.items():
            for command in commands:
                args = [path if word == "{}" else word for word in command] + ([] if "{}" in command else [path])
                with self.subTest(args):
                    result = self.velquor(*args, cwd=self.out)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].endswith(": " + cause), lines[0])
                    self.assertEqual(tree(self.out), before, "nothing made beside the path")

    def test_a_camera_path_that_is_not_all_positions_is_refused_naming_the_line(self):
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        project = os.path.join(self.out, "zcyx", "zcyx.vqg")
        paths = os.path.join(self.out, "paths")
        os.mkdir(paths)
        os.mkfifo(os.path.join(paths, "fifo.txt"))
        os.mkdir(os.path.join(paths, "folder.txt"))
        with open(os.path.join(paths, "huge.txt"), "wb") as huge:
            huge.truncate((16 << 20) + 1)
        words = 'words, not the three numbers of "x y z"'
        refused = {"missing.txt": None, "fifo.txt": None, "folder.txt": None, "huge.txt": None,
                   "empty.txt": "", "comment.txt": "# only a comment\n\n",
                   "few.txt": "0 0 1.5\n0.5 0.5\n0 1 1\n", "cut.txt": "0 0 1.5\n0.5 0.",
                   "extra.txt": "0 0 1.5 7\n", "nan.txt": "0 0 1.5\r\nnan 0 1\r\n", "inf.txt": "0 0 1.5\n1 -inf 0\n",
                   "range.txt": "1e39 0 0\n", "word.txt": "x y z\n"}
        causes = {"missing.txt": "No such file or directory",
                  "fifo.txt": "it is no regular file (a FIFO, a socket or a device)",
                  "folder.txt": "it is a folder", "huge.txt": "it is 16777217 bytes; a path file holds at most 16 MiB",
                  "empty.txt": "it holds no position", "comment.txt": "it holds no position",
                  "few.txt": "line 2 holds 2 " + words, "cut.txt": "line 2 holds 2 " + words,
                  "extra.txt": "line 1 holds 4 " + words, "nan.txt": 'line 2: "nan" is not a finite number',
                  "inf.txt": 'line 2: "-inf" is not a finite number',
                  "range.txt": 'line 1: "1e39" is not a finite number',
                  "word.txt": 'line 1: "x" is not a finite number'}
        headless = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
        for name, text in refused.items():
            path = os.path.join(paths, name)
            if text is not None:
                with open(path, "w", newline="") as file:
                    file.write(text)
            with self.subTest(name):
                result = self.velquor("stream", project, "--path", path, env=headless, timeout=60)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stderr,
                                 "velquor: %s: Could not read the camera path: %s.\n" % (path, causes[name]))
        # Line ends, blank lines and comments are no positions: the path is
        # taken, and the run goes on to need its display.
        path = os.path.join(paths, "good.txt")
        with open(path, "w", newline="") as file:
            file.write("# heads\r\n\r\n0 0 1.5\r\n\t+0.5 0.5  1e-1\r\n")
        result = self.velquor("stream", project, "--path", path, env=headless, timeout=60)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("No GL context for streaming.", result.stderr)

    def test_a_project_another_program_has_open_is_refused_in_one_line(self):
        """The viewer holds a project's metadata database while it shows it:
        each command that reads or writes the metadata (a picture reads its
        stored meshes) says so in one line naming the project, and changes
        nothing."""
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        folder = os.path.join(self.out, "zcyx")
        project = os.path.join(folder, "zcyx.vqg")
        files = tempfile.mkdtemp(dir=self.work)
        counting = os.path.join(files, "points.csv")
        with open(counting, "w") as f:
            f.write("color,x,y,z\nRed,1,2,3\n")
        cell = os.path.join(files, "cell.swc")
        with open(cell, "w") as f:
            f.write("1 1 0 0 0 2 -1\n2 3 3 0 0 1 1\n")
        # Those that start the engine are refused before it starts: no display is needed for that.
        commands = [["info", project], ["open", project, "--out", os.path.join(files, "o.png")],
                    ["render", project, "--out", os.path.join(files, "r.png")],
                    ["mesh", "extract", project, "--ids", "1"], ["mesh", "import", project, SPIDER],
                    ["mesh", "export", project, "spider.obj", "--out", files], ["swc", "import", project, cell],
                    ["swc", "export", project, "--out", os.path.join(files, "cell.swc")],
                    ["annotations", "import", project, "counting", counting],
                    ["annotations", "export", project, "counting", "--out", os.path.join(files, "out.csv")]]
        before = tree(folder)
        # The lock the metadata database takes, held by another process as
        # another program's open database holds it (a lock of this one would
        # go when tree() closes the file).
        holder = ("import fcntl, sys\nlock = open(sys.argv[1], 'r+')\nfcntl.lockf(lock, fcntl.LOCK_EX)\n"
                  "print('held', flush=True)\nsys.stdin.read()\n")
        with subprocess.Popen([sys.executable, "-c", holder, os.path.join(folder, "zcyx_metadata", "LOCK")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True) as other:
            self.assertEqual(other.stdout.readline(), "held\n")
            for args in commands:
                with self.subTest(args[:2]):
                    result = self.velquor(*args)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertIn(project, lines[0])
                    self.assertTrue(lines[0].endswith(": its metadata database is in use by another program"),
                                    lines[0])
                    self.assertEqual(tree(folder), before)
            other.stdin.close()
        self.assertEqual(sorted(os.listdir(files)), ["cell.swc", "points.csv"])

    def test_the_off_screen_commands_without_a_display_say_how_to_get_one(self):
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        project = os.path.join(self.out, "zcyx", "zcyx.vqg")
        headless = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
        for args, cause in ((["render", project, "--out", os.path.join(self.out, "x.png")],
                             "velquor: No GL context for rendering."),
                            (["stream", project, "--frames", "2"],
                             "velquor: %s: No GL context for streaming." % project)):
            with self.subTest(args[0]):
                result = self.velquor(*args, env=headless)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stderr, cause + " DISPLAY is not set: run the command under xvfb-run -a.\n")
        self.assertFalse(os.path.exists(os.path.join(self.out, "x.png")))

    def test_paths_starting_with_a_dash_follow_a_double_dash(self):
        shutil.copy(self.input("zcyx.tif"), os.path.join(self.out, "-in.tif"))
        refused = self.velquor("convert", "-in.tif", "-out", cwd=self.out)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("unknown option -in.tif", refused.stderr)
        self.assertEqual(os.listdir(self.out), ["-in.tif"])
        result = self.velquor("convert", "--force", "--", "-in.tif", "-out", cwd=self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.out, "-out", "-in", "-in.vqg")))

    def test_each_failure_is_one_line_naming_the_file_and_the_cause(self):
        cases = [("empty.tif", "the file is empty"),
                 ("text.tif", "not a readable TIFF file"),
                 ("truncated.tif", "truncated"),
                 ("uint64.tif", "64-bit unsigned samples are not supported"),
                 ("scan.czi", "Missing subblock position."),
                 ("scan.nd2", "the ND2 (Nd2ReadSdk) library is not configured"),
                 ("scan.vsi", "Olympus VSI files are not supported yet"),
                 ("notes.xyz", "the format is not known"),
                 ("missing.tif", "no such file or folder"),
                 ("mixed", "slice_2.tif: 5 x 4 pixels of 1 16-bit unsigned"),
                 ("odd", "slice_2.tif: 6 x 4 pixels"),
                 ("odd_png", "slice_2.png: 16 x 8 pixels"),
                 ("odd_jpg", "slice_2.jpg: 16 x 8 pixels"),
                 ("odd_bmp", "slice_2.bmp: 16 x 8 pixels")]
        for name, cause in cases:
            with self.subTest(name):
                result = self.velquor("convert", self.input(name), self.out)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(self.input(name), lines[0])
                self.assertIn(cause, lines[0])
        self.assertEqual(os.listdir(self.out), [])

    def test_image_chooses_the_image_of_a_tcf_file_holding_both(self):
        path = os.path.join(self.work, "both.tcf")
        script = os.path.join(os.path.dirname(FIXTURES), "make_tcf_fixture.py")
        subprocess.run(["/usr/bin/python3", script, path,
                        '{"3D": {"size": [6, 5, 4], "scalar_type": 0},'
                        ' "3DFL": {"size": [6, 5, 4], "scalar_type": 1, "dtype": "u1", "channels": 2,'
                        ' "groups": [0, 1]}}'], check=True)
        for args, described in ((["--image", "ri"], "TCF, 16-bit integer samples, 1 channel"),
                                ([], "TCF, 8-bit integer samples, 2 channels")):
            with self.subTest(args):
                out = tempfile.mkdtemp(dir=self.work)
                result = self.velquor("convert", path, out, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("velquor: read " + described, result.stdout)
        result = self.velquor("convert", path, self.out, "--image", "both")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--image takes ri or fl", result.stderr)

    def test_library_names_the_vendor_library_of_a_format(self):
        import json
        frames = struct.pack("<8H", *range(8))  # 2 x 2 pixels, 2 slices, 16-bit
        with open(os.path.join(self.work, "frames.raw"), "wb") as raw:
            raw.write(frames)
        path = os.path.join(self.work, "scan.nd2")
        with open(path, "w") as nd2:
            json.dump({"attributes": {"widthPx": 2, "heightPx": 2, "componentCount": 1,
                                      "bitsPerComponentInMemory": 16},
                       "loops": [["ZStackLoop", 2]], "planes": "frames.raw"}, nd2)
        result = self.velquor("convert", path, self.out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("the ND2 (Nd2ReadSdk) library is not configured", result.stderr)
        result = self.velquor("convert", path, self.out, "--library", "nd2=" + ND2_STANDIN)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("velquor: read Nikon ND2, 16-bit integer samples, 1 channel", result.stdout)
        result = self.velquor("convert", path, self.out, "--library", "lsm=/x.so")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--library takes nd2=PATH", result.stderr)

    def source_display(self, source, *options):
        """The "Source display: " line velquor info gives of the project
        that `source` converts into, and the conversion's standard error."""
        result = self.velquor("convert", source, self.out, "--force", *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        name = os.path.splitext(os.path.basename(source.rstrip("/")))[0]
        info = self.velquor("info", os.path.join(self.out, name, name + ".vqg"))
        self.assertEqual(info.returncode, 0, info.stderr)
        lines = [line for line in info.stdout.splitlines() if line.startswith("Source display: ")]
        self.assertEqual(len(lines), 1, info.stdout)
        return lines[0][len("Source display: "):], result.stderr

    def test_a_sources_window_contrast_and_optical_model_are_kept(self):
        import json
        data = (np.arange(512).reshape(4, 2, 8, 8) * 100).astype(np.uint16)
        hyperstack = os.path.join(self.work, "hyperstack.tif")
        tifffile.imwrite(hyperstack, data, imagej=True,
                         metadata={"axes": "ZCYX", "Ranges": (655.35, 6553.5, 13107.0, 52428.0)})
        lying = os.path.join(self.work, "lying.tif")
        tifffile.imwrite(lying, data, imagej=True,
                         metadata={"axes": "ZCYX", "Ranges": (float("nan"), 6553.5, 52428.0, 13107.0)})
        series = os.path.join(self.work, "series")
        os.makedirs(series, exist_ok=True)
        for index in range(3):
            write_pydicom_image(os.path.join(series, "slice_%d.dcm" % index),
                                (np.arange(64).reshape(1, 8, 8) * 500 + index).astype(np.uint16), 16,
                                z=2.5 * index, instance=index + 1)
        # Float maps as registration tools and mrcfile write them, NaN and
        # infinities among the samples, with the header's display range:
        # NIfTI's cal_min and cal_max, MRC's DMIN and DMAX (set by hand, as
        # mrcfile takes them from samples holding NaN as NaN).
        import mrcfile
        import nibabel
        scan = np.arange(4 * 8 * 8, dtype=np.float32).reshape(4, 8, 8) * np.float32(2000 / 255) - np.float32(50)
        scan[2, 4, 1:4] = (np.nan, np.inf, -np.inf)
        fractions = np.arange(4 * 8 * 8, dtype=np.float32).reshape(4, 8, 8) / np.float32(255)
        floats = {}
        for name, samples, window in (("scan.nii", scan, (150, 950)), ("fractions.nii", fractions, (0.2, 0.6))):
            image = nibabel.Nifti1Image(samples.transpose(2, 1, 0).copy(), np.eye(4))
            image.header["cal_min"], image.header["cal_max"] = window
            floats[name] = os.path.join(self.work, name)
            nibabel.save(image, floats[name])
        floats["scan.mrc"] = os.path.join(self.work, "scan.mrc")
        with mrcfile.new(floats["scan.mrc"], overwrite=True) as volume, warnings.catch_warnings():
            warnings.simplefilter("ignore")  # "Data array contains NaN values": it does
            volume.set_data(scan)
            volume.header.dmin, volume.header.dmax = 450, 1450
        with open(os.path.join(self.work, "capture.raw"), "wb") as raw:
            raw.write(np.arange(2 * 2 * 2 * 2, dtype="<u2").tobytes())
        slidebook = os.path.join(self.work, "capture.sld")
        channels = [{"name": "a", "window": [0, 65535], "contrast": 0.5},
                    {"name": "b", "window": [100, 4000], "contrast": 2.0}]
        with open(slidebook, "w") as sld:
            json.dump({"captures": [{"name": "one", "comments": "", "date": "", "size": [2, 2, 2], "timePoints": 1,
                                     "planeSets": 1, "voxel": [1, 1, 1], "offset": 0, "channels": channels}],
                       "planes": "capture.raw"}, sld)
        cases = (
            ((hyperstack,), "window 0.0100-0.1000, 0.2000-0.8000; contrast none; optical model none", ""),
            # Its ranges are refused: the range each channel's samples span, 0 to 44700 and 6400 to 51100.
            ((lying,), "window 0.0000-0.6821, 0.0977-0.7797; contrast none; optical model none",
             "not rising pairs of finite numbers"),
            # No window in the files: the range their 16-bit samples span, 0 to 31502.
            ((series,), "window 0.0000-0.4807; contrast none; optical model absorption", ""),
            ((slidebook, "--library", "slidebook=" + SLIDEBOOK_STANDIN),
             "window 0.0000-1.0000, 0.0015-0.0610; contrast 0.500000 2.000000; "
             "optical model maximum intensity projection", ""),
            # The scan's finite samples span -50 to 1950, stored mapped onto 0 to 1.
            ((floats["scan.nii"],), "window 0.1000-0.5000; contrast none; optical model none", ""),
            ((floats["scan.mrc"],), "window 0.2500-0.7500; contrast none; optical model none", ""),
            ((floats["fractions.nii"],), "window 0.2000-0.6000; contrast none; optical model none", ""),
        )
        for arguments, shown, warning in cases:
            with self.subTest(arguments[0]):
                display, errors = self.source_display(*arguments)
                self.assertEqual(display, shown)
                if warning:
                    self.assertIn(warning, errors)

    def test_odd_planes_when_allowed_are_a_warning_of_the_summary(self):
        for name, extension in (("odd", "tif"), ("odd_png", "png"), ("odd_jpg", "jpg"), ("odd_bmp", "bmp")):
            with self.subTest(name):
                result = self.velquor("convert", self.input(name), self.out, "--allow-odd-planes")
                self.assertEqual(result.returncode, 0, result.stderr)
                odd = os.path.join(self.input(name), "slice_2." + extension)
                self.assertIn("frame 0, plane 1: " + odd, result.stdout)
                self.assertIn("warning: " + odd + ": 16 x 8" if extension != "tif" else "warning: " + odd,
                              result.stdout)
                self.assertIn("cropped or padded with zeros", result.stdout)

    def test_info_changes_no_file(self):
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        notes = os.path.join(self.out, "notes.txt")
        with open(notes, "w") as text:
            text.write("not a project\n")
        before = tree(self.out)
        for path, code in ((notes, 1), (os.path.join(self.out, "zcyx", "zcyx.vqg"), 0)):
            with self.subTest(path):
                result = self.velquor("info", path)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertEqual(tree(self.out), before)

    def as_nobody(self, *args):
        """velquor run by an unprivileged user; skips when that cannot be done."""
        if os.geteuid() != 0 or not os.access(SETPRIV, os.X_OK):
            self.skipTest("dropping to another user needs root and setpriv")
        if subprocess.run([SETPRIV, *NOBODY, VELQUOR, "info"], capture_output=True).returncode != 2:
            self.skipTest("the program cannot be run by another user from where it is built")
        return subprocess.run([SETPRIV, *NOBODY, VELQUOR, *args], capture_output=True, text=True, timeout=600)

    def test_permissions_are_named_with_the_file(self):
        os.chmod(self.work, 0o755)
        os.chmod(self.out, 0o755)
        os.chmod(self.inputs, 0o755)
        secret = os.path.join(self.out, "secret.tif")
        shutil.copy(self.input("zcyx.tif"), secret)
        os.chmod(secret, 0o600)
        private = os.path.join(self.out, "private")
        os.makedirs(private, mode=0o700)
        shutil.copy(self.input("zcyx.tif"), private)
        for args, named in (([self.input("zcyx.tif"), self.out], os.path.join(self.out, ".zcyx.converting")),
                            ([secret, self.out + "/free"], secret),
                            ([private, self.out + "/free"], private)):
            with self.subTest(named):
                before = tree(self.out)
                result = self.as_nobody("convert", *args)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(named, lines[0])
                self.assertIn("Permission denied", lines[0])
                self.assertEqual(tree(self.out), before)

    def in_tmpfs(self, options, script):
        """Runs a shell script in a mount namespace of its own where self.out
        is a new tmpfs mounted with `options`; skips where that is refused."""
        command = "mount -t tmpfs -o %s tmpfs '%s' || exit 99\n%s" % (options, self.out, script)
        result = subprocess.run([UNSHARE, "-rm", "/bin/sh", "-c", command], capture_output=True, text=True,
                                timeout=600)
        if result.returncode == 99 or "unshare:" in result.stderr:
            self.skipTest("no tmpfs can be mounted here: " + result.stderr)
        return result

    def test_a_read_only_file_system_is_named(self):
        result = self.in_tmpfs("size=1m", "mount -o remount,ro '%s' && exec '%s' convert '%s' '%s'"
                               % (self.out, VELQUOR, self.input("zcyx.tif"), self.out))
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(self.out, lines[0])
        self.assertIn("Read-only file system", lines[0])

    def test_a_full_disk_says_the_space_needed_and_keeps_the_old_project(self):
        big = os.path.join(self.work, "noise.tif")
        tifffile.imwrite(big, np.random.default_rng(7).integers(0, 65535, (8, 256, 256), np.uint16),
                         photometric="minisblack")
        listing = os.path.join(self.work, "listing")
        hashes = "(cd '%s' && find . -type f -exec sha256sum {} + | sort)" % self.out
        script = ("'{v}' convert '{small}' '{out}' --name scan > /dev/null || exit 98\n"
                  "{hashes} > '{listing}.before'\n"
                  "'{v}' convert '{big}' '{out}' --name scan --force > /dev/null 2> '{listing}.error'\n"
                  "echo $? > '{listing}.code'\n"
                  "{hashes} > '{listing}.after'\n").format(
            v=VELQUOR, small=self.input("zcyx.tif"), out=self.out, big=big, hashes=hashes, listing=listing)
        result = self.in_tmpfs("size=512k", script)
        self.assertEqual(result.returncode, 0, result.stderr)
        def read(suffix):
            with open(listing + suffix) as text:
                return text.read()
        self.assertEqual(read(".code").strip(), "1")
        lines = read(".error").splitlines()
        self.assertEqual(len(lines), 1, read(".error"))
        self.assertIn("No space left for " + self.out + "/.scan.converting/scan/scan.vqg: the project needs up to ",
                      lines[0])
        self.assertIn(" bytes were free at the start", lines[0])
        needed = int(lines[0].split("needs up to ")[1].split(" ")[0])
        self.assertGreater(needed, 8 * 256 * 256 * 2)
        self.assertIn("scan/scan.vqg", read(".before"))
        self.assertEqual(read(".after"), read(".before"))

    def test_hostile_claimed_sizes_are_refused_at_once_in_little_memory(self):
        def tiff(entries):
            """One directory of LONG entries; 0 stands for the offset of the bytes after it."""
            data = 8 + 2 + 12 * len(entries) + 4
            head = b"II*\0" + struct.pack("<IH", 8, len(entries))
            body = b"".join(struct.pack("<HHII", tag, 4, 1, value or data) for tag, value in entries)
            return head + body + struct.pack("<I", 0) + b"\x55" * 64
        jpeg = bytearray(subprocess.run(["/usr/bin/cjpeg"], input=b"P5 8 8 255\n" + bytes(64),
                                        capture_output=True, check=True).stdout)
        frame = jpeg.find(b"\xff\xc0")
        jpeg[frame + 5:frame + 9] = struct.pack(">HH", 65535, 65535)
        big = 100000
        inputs = {"wide.tif": tiff([(256, big), (257, big), (258, 8), (259, 1), (262, 1), (273, 0), (277, 1),
                                    (278, big), (279, 64)]),
                  "tiles.tif": tiff([(256, 1 << 20), (257, 1 << 20), (258, 8), (259, 1), (262, 1), (277, 1),
                                     (322, 16), (323, 16), (324, 0), (325, 64)]),
                  "huge.jpg": bytes(jpeg)}
        def convert(path):
            """Exit code, last line of errors, seconds and peak resident KiB."""
            start = time.monotonic()
            process = subprocess.Popen([VELQUOR, "convert", path, os.path.join(self.out, "projects")],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            errors = process.stderr.read().decode()
            process.stderr.close()
            _, status, usage = os.wait4(process.pid, 0)
            seconds = time.monotonic() - start
            process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
            return process.returncode, errors, seconds, usage.ru_maxrss
        # The program's own size (sanitizer shadow included): refusing a missing file.
        baseline = convert(os.path.join(self.out, "missing.tif"))[3]
        for name, data in inputs.items():
            with self.subTest(name):
                path = os.path.join(self.out, name)
                with open(path, "wb") as hostile:
                    hostile.write(data)
                code, errors, seconds, peak = convert(path)
                self.assertEqual(code, 1, errors)
                self.assertIn(path, errors.splitlines()[-1])
                self.assertLess(seconds, 10)
                self.assertLess(peak - baseline, 100 * 1024, "KiB beyond start-up")
                self.assertFalse(os.path.exists(os.path.join(self.out, "projects")))

    def cut_short_inputs(self, folder):
        """Files that other programs wrote, by name: (path, file to cut, the
        voxels they hold, the axes of those voxels as in_project_order names them)."""
        planes = (np.arange(60 * 32 * 40) % 251).astype(np.uint8).reshape(60, 32, 40)
        samples16 = (np.arange(6 * 2 * 32 * 40) * 7 % 65521).astype(np.uint16)
        hyperstack = samples16.reshape(3, 2, 2, 32, 40)  # TZCYX
        made = {}
        def path(name):
            return os.path.join(folder, name)
        tifffile.imwrite(path("single.tif"), planes[0])
        tifffile.imwrite(path("pages.tif"), planes)
        tifffile.imwrite(path("hyperstack.tif"), hyperstack, imagej=True, metadata={"axes": "TZCYX"})
        tifffile.imwrite(path("cells.ome.tif"), samples16.reshape(6, 2, 32, 40), ome=True,
                         metadata={"axes": "ZCYX"})
        # How ImageJ saves a stack of more than 4 GiB: one page header, its
        # image, then every other image right behind it, in either byte order.
        for name, order in (("imagej-big.tif", "<"), ("imagej-big-be.tif", ">")):
            tifffile.imwrite(path(name), samples16.reshape(12, 32, 40)[0], byteorder=order, metadata=None,
                             description="ImageJ=1.53t\nimages=12\nslices=12\nloop=false\n")
            with open(path(name), "ab") as stack:
                stack.write(samples16.reshape(12, 32, 40)[1:].astype(order + "u2").tobytes())
            made[name] = (path(name), path(name), samples16.reshape(12, 32, 40), "ZYX")
        for name, voxels, axes in (("single.tif", planes[0], "YX"), ("pages.tif", planes, "ZYX"),
                                   ("hyperstack.tif", hyperstack, "TZCYX"),
                                   ("cells.ome.tif", samples16.reshape(6, 2, 32, 40), "ZCYX")):
            made[name] = (path(name), path(name), voxels, axes)
        import mrcfile
        signed16 = samples16.reshape(12, 32, 40).astype(np.int16)
        with mrcfile.new(path("volume.mrc")) as volume:
            volume.set_data(signed16)
        # Signed samples map in order onto the unsigned range.
        made["volume.mrc"] = (path("volume.mrc"), path("volume.mrc"),
                              signed16.view(np.uint16) ^ 0x8000, "ZYX")
        import nibabel
        nibabel.save(nibabel.Nifti1Image(planes.transpose(2, 1, 0).copy(), np.eye(4)), path("head.nii"))
        made["head.nii"] = (path("head.nii"), path("head.nii"), planes, "ZYX")
        # Float samples as registration and statistics tools write them, in
        # big-endian order, NaN and infinities among them.
        floats = planes.astype(np.float32) * np.float32(0.25) - np.float32(10)
        floats[0, 0, :3] = (np.nan, np.inf, -np.inf)
        nibabel.save(nibabel.Nifti1Image(floats.transpose(2, 1, 0).copy(), np.eye(4),
                                         header=nibabel.Nifti1Header(endianness=">")), path("stats.nii"))
        # They leave 0 to 1, so the project stores them mapped onto it, the
        # least finite sample to 0 and the greatest to 1; NaN stays NaN.
        finite = floats[np.isfinite(floats)].astype(np.float64)
        mapped = np.clip((floats - finite.min()) / (finite.max() - finite.min()), 0, 1)
        made["stats.nii"] = (path("stats.nii"), path("stats.nii"), mapped.astype(np.float32), "ZYX")
        header = "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 40 32 60\nencoding: %s\n"
        with open(path("raw.nrrd"), "wb") as nrrd:
            nrrd.write((header % "raw" + "\n").encode() + planes.tobytes())
        with open(path("packed.nrrd"), "wb") as nrrd:
            nrrd.write((header % "gzip" + "\n").encode() + gzip.compress(planes.tobytes()))
        with open(path("detached.nhdr"), "w") as nrrd:
            nrrd.write(header % "raw" + "data file: detached.raw\n\n")
        with open(path("detached.raw"), "wb") as data:
            data.write(planes.tobytes())
        made["raw.nrrd"] = (path("raw.nrrd"), path("raw.nrrd"), planes, "ZYX")
        made["packed.nrrd"] = (path("packed.nrrd"), path("packed.nrrd"), planes, "ZYX")
        made["detached.nhdr"] = (path("detached.nhdr"), path("detached.raw"), planes, "ZYX")
        return made

    def dicom_cut_short_inputs(self, folder):
        """DICOM images pydicom wrote, as cut_short_inputs gives them: a series
        of single-frame files (its middle slice cut; the slices are listed
        out of order), multi-frame files of 16 and of 12 bits stored, and the
        12-bit one as dcmtk compresses it (lossless JPEG, a frame an item)."""
        series = os.path.join(folder, "series")
        os.makedirs(series)
        # Rows of an odd length: the project pads them, the slices do not.
        slices = (np.arange(5 * 31 * 37) * 13 % 65521).astype(np.uint16).reshape(5, 31, 37)
        for index, plane in enumerate(slices):
            write_pydicom_image(os.path.join(series, "slice_%d.dcm" % (4 - index)), plane[None], 16,
                                z=2.5 * index, instance=index + 1)
        frames16 = (np.arange(6 * 32 * 40) * 7 % 65521).astype(np.uint16).reshape(6, 32, 40)
        frames12 = (np.arange(6 * 32 * 40) * 5 % 4096 - 2048).astype(np.int16).reshape(6, 32, 40)
        made = {"series": (series, os.path.join(series, "slice_2.dcm"), slices, "ZYX")}
        for name, frames, bits_stored in (("frames16.dcm", frames16, 16), ("frames12.dcm", frames12, 12)):
            path = os.path.join(folder, name)
            write_pydicom_image(path, frames, bits_stored)
            made[name] = (path, path, dicom_values(frames, bits_stored), "ZYX")
        compressed = os.path.join(folder, "frames12.jpeg.dcm")
        subprocess.run([DCMCJPEG, "+e1", made["frames12.dcm"][0], compressed], check=True)
        made["frames12.jpeg.dcm"] = (compressed, compressed) + made["frames12.dcm"][2:]
        return made

    def series_cut_short_inputs(self, folder):
        """PNG, JPEG and BMP series that PIL wrote, by name: (folder, its last
        file to cut, samples, axes)."""
        from PIL import Image
        planes = (np.arange(6 * 48 * 64) * 5 % 251).astype(np.uint8).reshape(6, 48, 64)
        made = {}
        for extension in ("png", "jpg", "bmp"):
            series = os.path.join(folder, extension + "-series")
            os.makedirs(series)
            files = [os.path.join(series, "plane%03d.%s" % (z, extension)) for z in range(len(planes))]
            for plane, path in zip(planes, files):
                Image.fromarray(plane).save(path)
            # JPEG is lossy: the samples are what libjpeg decodes through PIL.
            samples = np.stack([np.asarray(Image.open(path)) for path in files])
            made[extension + " series"] = (series, files[-1], samples, "ZYX")
        return made

    def hdf5_cut_short_inputs(self, folder):
        """Imaris and TCF files that h5py wrote, by name: (path, file to cut)."""
        import h5py
        samples = (np.arange(2 * 2 * 12 * 32 * 40) * 7 % 65521).astype(np.uint16).reshape(2, 2, 12, 32, 40)
        text = lambda value: np.frombuffer(str(value).encode(), dtype="S1")
        made = {}
        imaris = os.path.join(folder, "cells.ims")
        with h5py.File(imaris, "w") as f:
            for frame in range(2):
                for channel in range(2):
                    f.create_dataset("DataSet/ResolutionLevel 0/TimePoint %d/Channel %d/Data" % (frame, channel),
                                     data=samples[frame, channel], chunks=(4, 32, 40), compression="gzip")
            image = f.require_group("DataSetInfo/Image")
            for key, value in {"X": 40, "Y": 32, "Z": 12, "Unit": "um", "ExtMin0": 0, "ExtMin1": 0,
                               "ExtMin2": 0, "ExtMax0": 20, "ExtMax1": 16, "ExtMax2": 24}.items():
                image.attrs.create(key, text(value))
            f.require_group("DataSetInfo/TimeInfo").attrs.create("FileTimePoints", text(2))
        made["cells.ims"] = (imaris, imaris, samples, "TCZYX")
        for name, group in (("index.tcf", "3D"), ("fluorescence.tcf", "3DFL")):
            tcf = os.path.join(folder, name)
            with h5py.File(tcf, "w") as f:
                image = f.create_group("Data/" + group)
                for axis, size in zip("XYZ", (40, 32, 12)):
                    image.attrs.create("Size" + axis, size, dtype="i4")
                    image.attrs.create("Resolution" + axis, 0.5, dtype="f4")
                image.attrs.create("DataCount", 2, dtype="i4")
                channels = [image] if group == "3D" else [image.create_group("CH%d" % c) for c in range(2)]
                if group == "3DFL":
                    image.attrs.create("Channels", 2, dtype="i4")
                for channel, holder in enumerate(channels):
                    for frame in range(2):
                        data = holder.create_dataset("%06d" % frame, data=samples[frame, channel])
                        if frame == 0:
                            data.attrs.create("ScalarType", 0, dtype="i4")
            made[name] = (tcf, tcf)
        return made

    def microscopy_cut_short_inputs(self, folder):
        """The CZI and LIF files of the input fixtures, copied to be cut."""
        made = {}
        for name in ("cells.czi", "cells.lif"):
            source = shutil.copy(self.input(os.path.join("formats", name)), folder)
            made[name] = (source, source)
        return made

    def zarr_fixture_writer(self):
        """The tests' format-3 encoder and sample pattern (make_zarr_fixture.py):
        zarr-python here writes format 2 only."""
        path = os.path.join(os.path.dirname(FIXTURES), "make_zarr_fixture.py")
        spec = importlib.util.spec_from_file_location("make_zarr_fixture", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        return module

    def write_zarr_python_image(self, folder, data, axes, chunks, compressor):
        """An OME-Zarr image of data (axes "czyx" or "tczyx") as zarr-python writes it."""
        import zarr
        os.makedirs(folder)
        zarr.open_array(os.path.join(folder, "0"), mode="w", shape=data.shape, chunks=chunks,
                        dtype=data.dtype, compressor=compressor)[...] = data
        kinds = {"t": "time", "c": "channel"}
        with open(os.path.join(folder, ".zgroup"), "w") as f:
            json.dump({"zarr_format": 2}, f)
        with open(os.path.join(folder, ".zattrs"), "w") as f:
            json.dump({"multiscales": [{"version": "0.4", "datasets": [{"path": "0"}], "axes": [
                {"name": axis, "type": kinds.get(axis, "space")} for axis in axes]}]}, f)
        return folder

    def zarr_images_spanning_channels_and_time(self, folder):
        """Images whose chunks span channels and time: name to (image folder,
        TCZYX samples); format 2 by zarr-python, format 3 by the tests' encoder."""
        import numcodecs
        writer = self.zarr_fixture_writer()
        czyx = {"format": 2, "axes": ["c", "z", "y", "x"], "shape": [2, 12, 40, 50], "dtype": "<u2"}
        tczyx = {"format": 2, "axes": ["t", "c", "z", "y", "x"], "shape": [3, 2, 7, 20, 30],
                 "dtype": "<u2"}
        images = {}
        for name, recipe, chunks, compressor in (
                ("czyx-blosc", czyx, (2, 12, 32, 32), numcodecs.Blosc("lz4", 5, 1)),
                ("czyx-zstd", czyx, (2, 4, 16, 32), numcodecs.Zstd(3)),
                ("tczyx-gzip", tczyx, (2, 2, 7, 16, 16), numcodecs.GZip(6)),
                ("tczyx-blosc", tczyx, (3, 1, 4, 20, 30), numcodecs.Blosc("zstd", 5, 2))):
            data = writer.sample_values(recipe)
            self.write_zarr_python_image(os.path.join(folder, name + ".zarr"), data,
                                         recipe["axes"], chunks, compressor)
            images[name] = (os.path.join(folder, name + ".zarr"), data)
        inner = lambda shape, location, codec: [{"name": "sharding_indexed", "configuration": {
            "chunk_shape": shape, "index_location": location,
            "codecs": [{"name": "bytes"}, codec],
            "index_codecs": [{"name": "bytes"}, {"name": "crc32c"}]}}]
        zstd = {"name": "zstd", "configuration": {"level": 3}}
        gzip_codec = {"name": "gzip", "configuration": {"level": 5}}
        blosc = {"name": "blosc", "configuration": {"cname": "lz4", "shuffle": "shuffle"}}
        for name, recipe in (
                ("tczyx-v3-zstd", dict(tczyx, chunks=[2, 2, 4, 16, 16],
                                       codecs=[{"name": "bytes"}, zstd])),
                ("czyx-v3-sharded-gzip", dict(czyx, chunks=[2, 12, 32, 32],
                                              codecs=inner([2, 4, 16, 16], "end", gzip_codec))),
                ("tczyx-v3-sharded-blosc", dict(tczyx, chunks=[2, 2, 8, 32, 32],
                                                codecs=inner([2, 1, 4, 16, 32], "start", blosc)))):
            recipe = dict(recipe, format=3, dtype="uint16")
            path = os.path.join(folder, name + ".zarr")
            subprocess.run(["/usr/bin/python3", writer.__file__, path, json.dumps(recipe)], check=True)
            images[name] = (path, writer.sample_values(recipe))
        for name, (path, data) in list(images.items()):
            if data.ndim == 4:
                images[name] = (path, data[np.newaxis])
        return images

    def zarr_cut_short_inputs(self, folder):
        """OME-Zarr images cut short, by name: (image folder, file to cut): a
        chunk of each compressor, a shard, and each metadata file."""
        images = self.zarr_images_spanning_channels_and_time(folder)
        made = {}
        for name, chunk in (("czyx-blosc", "0/0.0.0.1"), ("czyx-zstd", "0/0.2.1.0"),
                            ("tczyx-gzip", "0/1.0.0.1.1"), ("tczyx-v3-zstd", "0/c/1/0/1/1/1"),
                            ("tczyx-v3-sharded-blosc", "0/c/0/0/0/0/0")):
            made[name + " chunk"] = (images[name][0], os.path.join(images[name][0], chunk), images[name][1],
                                     "TCZYX")
        for name, metadata in (("czyx-blosc", ".zattrs"), ("tczyx-gzip", "0/.zarray"),
                               ("tczyx-v3-zstd", "zarr.json"), ("czyx-v3-sharded-gzip", "0/zarr.json")):
            made[name + " " + metadata] = (images[name][0], os.path.join(images[name][0], metadata))
        return made

    def block_hash(self, result):
        """The block hash line of the summary a conversion printed (the
        summary velquor info prints, of the project as written)."""
        return [line for line in result.stdout.splitlines() if line.startswith("Block hash: ")][0]

    def test_zarr_chunks_spanning_channels_and_time_convert_voxel_for_voxel(self):
        """Each image's project holds the blocks of the same samples written as an
        ImageJ hyperstack by tifffile."""
        folder = tempfile.mkdtemp(dir=self.work)
        for name, (source, tczyx) in self.zarr_images_spanning_channels_and_time(folder).items():
            with self.subTest(name):
                frames, channels = tczyx.shape[:2]
                stack = os.path.join(folder, name + ".tif")
                tifffile.imwrite(stack, np.ascontiguousarray(tczyx.transpose(0, 2, 1, 3, 4)),
                                 imagej=True, metadata={"axes": "TZCYX"})
                results = []
                for path in (source, stack):
                    results.append(self.velquor("convert", path, tempfile.mkdtemp(dir=self.work)))
                    self.assertEqual(results[-1].returncode, 0, results[-1].stderr)
                    self.assertEqual(results[-1].stderr, "")
                self.assertIn("%d channels" % channels, results[-1].stdout)
                self.assertEqual(self.block_hash(results[0]), self.block_hash(results[1]))

    def test_files_cut_short_are_refused_naming_the_truncation(self):
        folder = tempfile.mkdtemp(dir=self.work)
        inputs = {**self.cut_short_inputs(folder), **self.dicom_cut_short_inputs(folder),
                  **self.series_cut_short_inputs(folder), **self.hdf5_cut_short_inputs(folder),
                  **self.microscopy_cut_short_inputs(folder), **self.zarr_cut_short_inputs(folder)}
        # An entry is (source, file to cut) or, where the test knows the
        # samples, (source, file to cut, samples, their axes).
        checks = []
        for name, (source, cut, *voxels) in inputs.items():
            with open(cut, "rb") as whole:
                original = whole.read()
            for kept in (0.25, 0.5, 0.99):
                with self.subTest(name, kept=kept):
                    with open(cut, "wb") as short:
                        short.write(original[:int(len(original) * kept)])
                    out = tempfile.mkdtemp(dir=self.work)
                    result = self.velquor("convert", source, out)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertIn(source, lines[0])
                    self.assertRegex(lines[0], r"truncated: it ends at byte \d+"
                                               r"(; the header promises \d+"
                                               r"| before (the stream's end|its end-of-image marker|its JSON document's end))")
                    self.assertEqual(os.listdir(out), [])
            with open(cut, "wb") as whole:
                whole.write(original)
            with self.subTest(name, kept=1.0):
                out = self.assert_converts_cleanly(source)
                if voxels:
                    checks.append(({"msg": name, "kept": 1.0}, self.project_in(out), *voxels))
        self.assert_projects_hold(checks)

    def test_compressed_dicom_files_convert_to_pydicoms_decode(self):
        # pydicom's own JPEG (12-bit extended, colour baseline), JPEG-LS and
        # JPEG 2000 files, and dcmtk's 12-bit lossless and extended codings
        # of a pydicom image: each equals pydicom's decode (through GDCM, a
        # decoder of its own) after the reader's value mapping, with no
        # word on standard error for what the decoders tolerate.
        folder = tempfile.mkdtemp(dir=self.work)
        plain = os.path.join(folder, "plain12.dcm")
        ramp = np.add.outer(np.arange(48) * 40, np.arange(64) * 23)
        noise = np.random.default_rng(12).integers(0, 400, (48, 64))
        write_pydicom_image(plain, ((ramp + noise) % 4096).astype(np.uint16)[None], 12)
        files = {name: os.path.join(PYDICOM_TEST_FILES, name + ".dcm")
                 for name in ("JPEG-lossy", "JPEG2000", "MR_small_jp2klossless", "MR_small_jpeg_ls_lossless",
                              "GDCMJ2K_TextGBR", "SC_rgb_jpeg_dcmtk", "SC_rgb_small_odd_jpeg")}
        for name, process in (("lossless-sv1", "+e1"), ("lossless", "+el"), ("extended", "+ee")):
            files[name] = os.path.join(folder, name + ".dcm")
            subprocess.run([DCMCJPEG, process, plain, files[name]], check=True)
        import pydicom
        from pydicom.pixel_data_handlers.util import convert_color_space
        checks = []
        for name, path in files.items():
            with self.subTest(name):
                image = pydicom.dcmread(path)
                decoded = image.pixel_array
                # pydicom gives JPEG's YBR samples as decoded; the reader
                # gives them as RGB, as the JPEG colour transform defines.
                if image.PhotometricInterpretation == "YBR_FULL":
                    decoded = convert_color_space(decoded, "YBR_FULL", "RGB")
                axes = "YXC" if image.SamplesPerPixel == 3 else "YX"
                project = self.project_in(self.assert_converts_cleanly(path))
                checks.append(({"msg": name}, project, dicom_values(decoded, image.BitsStored), axes))
        self.assert_projects_hold(checks)

    def test_a_dicom_series_mixing_bits_stored_maps_every_plane_back_to_its_values(self):
        # 12-bit planes were stretched by 16 and 16-bit ones not, under the
        # one mapping of the first file: one kind came back sixteen times off.
        for first in (12, 16):
            with self.subTest(first_bits_stored=first):
                series = tempfile.mkdtemp(dir=self.work)
                bits = [first, 28 - first, first, 28 - first]
                planes = []
                for index, stored in enumerate(bits):
                    plane = (np.arange(20 * 24).reshape(20, 24) * (index + 3) + 1) % (1 << stored)
                    planes.append(plane.astype(np.uint16))
                    write_pydicom_image(os.path.join(series, "slice_%d.dcm" % index), planes[-1][None], stored,
                                        z=2.5 * index, instance=index + 1)
                out = tempfile.mkdtemp(dir=self.work)
                result = self.velquor("convert", series, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("mixes files of 12 and 16 bits stored", result.stderr)
                project = self.project_in(out)
                info = self.velquor("info", project)
                self.assertNotIn("Stored samples:", info.stdout, "the samples are the files' values")
                voxels, read = self.projects_voxels([project])
                self.assertEqual(read.returncode, 0, read.stderr)
                np.testing.assert_array_equal(voxels[0][0, ..., 0], np.stack(planes))

    def assert_projects_hold(self, checks):
        """Each check, (subtest keywords, PROJECT, expected, axes), passes in
        a subtest of its own when the project holds `expected` voxel for
        voxel: an array of the project's sample type (after the reader's
        value mapping) whose axes `axes` names with letters of TZCYX ("ZYX",
        "CZYX", "TZCYX"; see in_project_order). One host process reads every
        project back."""
        if not checks:
            return
        arrays, result = self.projects_voxels([project for _, project, _, _ in checks])
        for (keywords, _, expected, axes), voxels in zip(checks, arrays):
            with self.subTest(**keywords):
                self.assertIsNotNone(voxels, result.stderr)
                wanted = in_project_order(expected, axes)
                self.assertEqual((voxels.dtype, voxels.shape), (wanted.dtype, wanted.shape))
                np.testing.assert_array_equal(voxels, wanted)
        self.assertEqual(result.returncode, 0, result.stderr)

    def assert_converts_cleanly(self, source, *options):
        """`velquor convert source OUT options...` succeeds without a word on
        standard error; answers OUT."""
        out = tempfile.mkdtemp(dir=self.work)
        result = self.velquor("convert", source, out, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "", "a valid file gives no warning")
        return out

    def project_in(self, out):
        """The one project converted into `out`."""
        projects = [os.path.join(root, name) for root, _, names in os.walk(out) for name in names
                    if name.endswith(".vqg")]
        self.assertEqual(len(projects), 1, projects)
        return projects[0]

    def projects_voxels(self, projects):
        """Every voxel of each project as the binding reads it, (frames, z,
        y, x, channels), or None for a project the host could not read; and
        the host's completed process, whose standard error names those."""
        folder = tempfile.mkdtemp(dir=self.work)
        arrays = [os.path.join(folder, "voxels%d.npy" % index) for index in range(len(projects))]
        environment = dict(os.environ, PYTHONPATH=PYVELQUOR_DIR, DISPLAY="")
        pairs = [path for pair in zip(projects, arrays) for path in pair]
        result = subprocess.run([*READ_VOXELS, *pairs], capture_output=True, text=True,
                                env=environment, timeout=600)
        return [np.load(array) if os.path.exists(array) else None for array in arrays], result

    def host_mask_statistics(self, project, labels):
        """The rows of the mask statistics CSV the binding writes once the
        label image `labels` is the project's mask, as lists of texts (the
        header first); and the host's completed process."""
        csv_path = os.path.join(tempfile.mkdtemp(dir=self.work), "statistics.csv")
        script = os.path.join(os.path.dirname(READ_VOXELS[-1]), "project_mask_statistics.py")
        environment = dict(os.environ, PYTHONPATH=PYVELQUOR_DIR, DISPLAY="")
        result = subprocess.run([*READ_VOXELS[:-1], script, project, labels, csv_path], capture_output=True,
                                text=True, env=environment, timeout=600)
        if not os.path.exists(csv_path):
            return [], result
        with open(csv_path, encoding="cp1252") as written:
            return [line.split(",") for line in written.read().split("\n")], result

    def test_nan_samples_of_a_float_file_hold_no_value_in_its_mask_statistics(self):
        """A float NIfTI image with NaN and infinities, converted by velquor and
        measured under a label image: each mask's minimum, maximum, sum, mean and
        standard deviation are numpy's NaN-aware ones of the samples as stored
        (infinities at the finite ends), its volume counts the NaN voxels too,
        and a mask of NaN alone has no intensity (NaN, a sum of 0)."""
        import nibabel
        folder = tempfile.mkdtemp(dir=self.work)
        z, y, x = np.mgrid[0:12, 0:16, 0:20]
        scan = ((x * 7 + y * 13 + z * 29) % 101 * 12.5 - 80).astype(np.float32)  # -80 to 1170
        labels = np.zeros(scan.shape, np.uint8)
        labels[2:6, 3:9, 4:12] = 1
        labels[7:10, 10:14, 2:7] = 2
        labels[8:11, 2:4, 14:17] = 3
        scan[labels == 3] = np.nan
        scan[2:6, 3:9, 4] = np.nan  # a face of mask 1
        scan[0, 0, :4] = (np.nan, np.inf, -np.inf, np.inf)  # unmasked
        for name, image in (("scan.nii", scan), ("labels.nii", labels)):
            nibabel.save(nibabel.Nifti1Image(image.transpose(2, 1, 0).copy(), np.eye(4)), os.path.join(folder, name))
        project = self.project_in(self.assert_converts_cleanly(os.path.join(folder, "scan.nii")))
        rows, result = self.host_mask_statistics(project, os.path.join(folder, "labels.nii"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rows[0][7:], ["Min Intensity", "Max Intensity", "Sum Intensity", "Mean Intensity",
                                       "Standard Deviation Intensity"])
        finite = scan[np.isfinite(scan)]
        stored = np.clip(scan.astype(np.float64), finite.min(), finite.max())
        self.assertEqual([int(row[0]) for row in rows[1:]], [0, 1, 2, 3])
        for row in rows[1:]:
            with self.subTest(mask=row[0]):
                values = stored[labels == int(row[0])]
                self.assertEqual(float(row[1]), values.size, "NaN voxels are the mask's")
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")  # mask 3 is all NaN: no minimum, no mean
                    expected = [np.nanmin(values), np.nanmax(values), np.nansum(values), np.nanmean(values),
                                np.nanstd(values, ddof=1)]
                np.testing.assert_allclose([float(value) for value in row[7:]], expected, rtol=1e-5, atol=1e-3)
        self.assertEqual(rows[4][7:], ["nan", "nan", "0", "nan", "nan"])

    def test_signed_and_rescaled_sources_report_the_files_values(self):
        """Signed samples are stored shifted onto the unsigned range, a CT's
        before its Rescale Slope and Intercept: `velquor info` says what a
        stored sample stands for, and so mapped the project's samples are the
        file's values as NumPy and pydicom give them. An unsigned source keeps
        its samples and no mapping."""
        folder = tempfile.mkdtemp(dir=self.work)
        generator = np.random.default_rng(5)
        ct = generator.integers(-1000, 3001, size=(6, 20, 24)).astype(np.int16)
        sources = {"int16.nrrd": ("int16", ct), "int8.nrrd": ("int8", ct.astype(np.int8)),
                   "uint16.nrrd": ("uint16", ct.view(np.uint16))}
        values = {}
        for name, (kind, samples) in sources.items():
            with open(os.path.join(folder, name), "wb") as nrrd:
                nrrd.write(("NRRD0004\ntype: %s\ndimension: 3\nsizes: 24 20 6\nendian: little\nencoding: raw\n\n"
                            % kind).encode() + samples.tobytes())
            values[name] = samples.astype(np.float64)
        write_pydicom_image(os.path.join(folder, "ct.dcm"), ct, 16, rescale=(-1024, 0.5))
        values["ct.dcm"] = ct.astype(np.float64) * 0.5 - 1024
        projects, mappings = [], []
        for name in values:
            project = self.project_in(self.assert_converts_cleanly(os.path.join(folder, name)))
            info = self.velquor("info", project)
            self.assertEqual(info.returncode, 0, info.stderr)
            line = [text for text in info.stdout.splitlines() if text.startswith("Stored samples:")]
            projects.append(project)
            mapping = line[0].split("channel 1 offset ")[1].split(", scale ") if line else (0, 1)
            mappings.append(tuple(map(float, mapping)))
        self.assertEqual(mappings[:3], [(-32768, 1), (-128, 1), (0, 1)])
        self.assertEqual(mappings[3], (-32768 * 0.5 - 1024, 0.5), "a multi-frame file shifts by its bits' least")
        voxels, result = self.projects_voxels(projects)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, stored, (offset, scale) in zip(values, voxels, mappings):
            with self.subTest(name):
                np.testing.assert_array_equal(offset + stored[0, ..., 0] * scale, values[name])

    def test_lying_headers_are_refused_at_once_under_an_address_space_cap(self):
        folder = tempfile.mkdtemp(dir=self.work)
        mrc = bytearray(1024) + bytes(1800)
        struct.pack_into("<4i", mrc, 0, 128, 128, 65536, 0)
        struct.pack_into("<3i", mrc, 28, 128, 128, 65536)
        mrc[208:214] = b"MAP DA"
        nrrd = b"NRRD0004\ntype: uint8\ndimension: 3\nsizes: 65536 65536 65536\nencoding: raw\n\n"
        strip = 8 + 2 + 9 * 12 + 4
        entries = [(256, 4, 64), (257, 4, 1000000), (258, 3, 8), (259, 3, 1), (262, 3, 1),
                   (273, 4, strip), (277, 3, 1), (278, 4, 1000000), (279, 4, 64000000)]
        tiff = b"II*\0" + struct.pack("<IH", 8, len(entries)) + b"".join(
            struct.pack("<HHII", tag, kind, 1, value) for tag, kind, value in entries) + bytes(4)
        inputs = {"planes.mrc": bytes(mrc), "cube.nrrd": nrrd + bytes(34000),
                  "tall.tif": tiff + bytes(16000)}
        # A sanitizer build reserves its shadow memory at start, which no
        # address-space cap leaves room for, and runs slower: there the cost
        # is measured against the same program refusing an empty file. Sizing
        # or filling a buffer for what a header claims costs seconds of CPU
        # time and hundreds of megabytes; refusing costs what a start costs.
        # CPU time, unlike the wall clock, hardly grows when the machine is
        # loaded, so it carries the bound; the wall clock shows that nothing
        # waits. The outcome once changed from run to run (a worker thread
        # that failed to allocate, or to start, could abort or hang the
        # conversion), so each file runs twenty times in a row.
        sanitized = "libasan" in subprocess.run(["/usr/bin/ldd", VELQUOR], capture_output=True,
                                                text=True).stdout
        limit = [] if sanitized else ["/usr/bin/prlimit", "--as=3000000000"]
        empty = os.path.join(folder, "empty.mrc")
        open(empty, "wb").close()
        _, _, start_usage, _ = self.convert_cost(limit, empty)
        baseline = start_usage.ru_maxrss if sanitized else 0
        for name, data in inputs.items():
            source = os.path.join(folder, name)
            with open(source, "wb") as lying:
                lying.write(data)
            for run in range(20):
                with self.subTest(name, run=run):
                    status, errors, usage, seconds = self.convert_cost(limit, source)
                    self.assertEqual(os.waitstatus_to_exitcode(status), 1, errors)
                    self.assertIn(source, errors.splitlines()[-1])
                    self.assertIn("truncated", errors.splitlines()[-1])
                    self.assertLess(cpu_seconds(usage) - cpu_seconds(start_usage), 1.0 if sanitized else 0.5,
                                    "CPU seconds beyond refusing an empty file")
                    self.assertLess(seconds, 30.0 if sanitized else 1.0, "seconds on the wall clock")
                    self.assertLess(usage.ru_maxrss - baseline, 200 * 1024, "KiB")
                    self.assertFalse(os.path.exists(os.path.join(self.out, "projects")))

    def convert_cost(self, limit, source):
        """Converts `source` under `limit`: the wait status, standard error,
        resource usage and wall-clock seconds."""
        start = time.monotonic()
        process = subprocess.Popen(limit + [VELQUOR, "convert", source, os.path.join(self.out, "projects")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        errors = process.stderr.read().decode()
        process.stderr.close()
        _, status, usage = os.wait4(process.pid, 0)
        return status, errors, usage, time.monotonic() - start

    def test_progress_on_a_terminal_is_one_updating_line(self):
        master, slave = pty.openpty()
        process = subprocess.Popen([VELQUOR, "convert", "--sample", self.out], stdout=slave,
                                   stderr=subprocess.PIPE)
        os.close(slave)
        output = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other side closed
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        errors = process.stderr.read()
        process.stderr.close()
        self.assertEqual(process.wait(timeout=600), 0, errors)
        progress = [line for line in output.decode().split("\n") if "%" in line]
        self.assertEqual(len(progress), 1, output)
        updates = [update for update in progress[0].split("\r") if update.strip()]
        self.assertIn("100.0%", updates[-1])
        self.assertIn("MB/s", updates[-1])

    def test_a_skeleton_goes_into_a_project_and_out_again_per_component(self):
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        project = os.path.join(self.out, "zcyx", "zcyx.vqg")
        # Before any import there is nothing to export: said, and exit 1.
        # Before, "exported the skeleton" with exit 0 and no file written.
        for args in ([], ["--hoc"]):
            with self.subTest(args=args):
                empty = self.velquor("swc", "export", project, "--out", os.path.join(self.out, "none.swc"), *args)
                self.assertEqual(empty.returncode, 1, empty.stdout + empty.stderr)
                self.assertIn("holds no skeleton; nothing was written", empty.stderr)
                self.assertEqual(empty.stdout, "")
        cells = os.path.join(self.out, "cells.swc")
        with open(cells, "w") as f:
            f.write("# two trees\n1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n3 3 5 5 5 1 -1\n")
        imported = self.velquor("swc", "import", project, cells)
        self.assertEqual(imported.returncode, 0, imported.stderr)
        exports = os.path.join(self.out, "exports")
        os.makedirs(exports)
        exported = self.velquor("swc", "export", project, "--out", os.path.join(exports, "cell.swc"))
        self.assertEqual(exported.returncode, 0, exported.stderr)
        self.assertEqual(sorted(os.listdir(exports)), ["cell00000.swc", "cell00001.swc"])
        with open(os.path.join(exports, "cell00000.swc")) as f:
            samples = [line.split() for line in f if line.strip() and not line.startswith("#")]
        self.assertEqual([(s[0], s[1], s[6]) for s in samples], [("1", "1", "-1"), ("2", "3", "1")])
        # A folder, given with a "/" or existing, gets files named after the
        # project; nothing else lands in the current folder.
        # A missing one ending in "/" is made.
        for out, name in (("traced/", "zcyx00000.swc"), ("exports", "zcyx00000.swc"), ("hocs/", "zcyx.hoc")):
            with self.subTest(out):
                before = set(os.listdir(self.out)) | {out.rstrip("/")}
                args = ["--hoc"] if name.endswith(".hoc") else []
                into = self.velquor("swc", "export", project, "--out", out, *args, cwd=self.out)
                self.assertEqual(into.returncode, 0, into.stderr)
                self.assertEqual(set(os.listdir(self.out)), before)
                self.assertIn(name, os.listdir(os.path.join(self.out, out)))

        bad = os.path.join(self.out, "bad.swc")
        with open(bad, "w") as f:
            f.write("1 1 0 0 0 1 -1\n2 3 x 0 0 1 1\n")
        refused = self.velquor("swc", "import", project, bad)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("bad.swc", refused.stderr)
        absent = os.path.join(self.out, "absent.swc")
        missing = self.velquor("swc", "import", project, absent)
        self.assertEqual(missing.returncode, 1)
        self.assertEqual(missing.stderr, "E: The skeleton file %s cannot be opened\n" % absent)
        nowhere = os.path.join(self.out, "nowhere", "zcyx.vqg")
        os.makedirs(os.path.dirname(nowhere))
        for args in (["import", nowhere, cells], ["export", nowhere, "--out", os.path.join(self.out, "n.swc")]):
            with self.subTest(args):
                missing = self.velquor("swc", *args)
                self.assertEqual(missing.returncode, 1)
                self.assertIn("there is no project file " + nowhere, missing.stderr)
        self.assertEqual(os.listdir(os.path.dirname(nowhere)), [], "no metadata made beside a missing project")
        hoc = os.path.join(exports, "cells.hoc")
        kept = self.velquor("swc", "export", project, "--out", hoc, "--hoc", "--frame", "voxels", "--origin", "corner")
        self.assertEqual(kept.returncode, 0, kept.stderr)
        with open(hoc, newline="") as f:
            # Soma, dendrite (starting at the soma's point) and the lone sample.
            self.assertEqual(f.read().count("pt3dadd("), 4, "the skeleton stored before the refused import")
        for args in (["swc"], ["swc", "export", project], ["swc", "export", project, "--out", hoc, "--frame", "km"],
                     ["swc", "import", project, cells, "--origin", "top"], ["swc", "import", project, cells, hoc],
                     ["swc", "move", project, cells]):
            with self.subTest(args):
                result = self.velquor(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: velquor swc", result.stderr)

    def test_a_skeleton_exported_in_any_frame_comes_back_in_place_when_imported_in_it(self):
        # Voxels of 500 x 500 x 2000 nm (the project's unit), so each axis
        # and the radius tell a wrong frame from the right one; positions go
        # through single precision, good to a few thousandths here.
        image = os.path.join(self.out, "aniso.tif")
        tifffile.imwrite(image, np.zeros((10, 40, 60), np.uint16), imagej=True, resolution=(2.0, 2.0),
                         metadata={"spacing": 2.0, "unit": "um", "axes": "ZYX"})
        self.assertEqual(self.velquor("convert", image, self.out).returncode, 0)
        project = os.path.join(self.out, "aniso", "aniso.vqg")
        cell = os.path.join(self.out, "cell.swc")
        with open(cell, "w") as f:
            f.write("1 1 0 0 0 2000 -1\n2 3 3500.25 -2500.5 4000 750 1\n")

        def samples(path):
            with open(path) as f:
                return [[float(v) for v in line.split()] for line in f if line.strip() and line[0] != "#"]

        self.assertEqual(self.velquor("swc", "import", project, cell).returncode, 0)
        stored = os.path.join(self.out, "stored.swc")
        self.assertEqual(self.velquor("swc", "export", project, "--out", stored).returncode, 0)
        expected = samples(os.path.join(self.out, "stored00000.swc"))
        for frame in (["--frame", "voxels"], ["--origin", "corner"], ["--frame", "voxels", "--origin", "corner"]):
            with self.subTest(frame=frame):
                moved = os.path.join(self.out, "moved.swc")
                self.assertEqual(self.velquor("swc", "export", project, "--out", moved, *frame).returncode, 0)
                self.assertNotEqual(samples(os.path.join(self.out, "moved00000.swc")), expected)
                back = self.velquor("swc", "import", project, os.path.join(self.out, "moved00000.swc"), *frame)
                self.assertEqual(back.returncode, 0, back.stderr)
                self.assertEqual(self.velquor("swc", "export", project, "--out", stored).returncode, 0)
                again = samples(os.path.join(self.out, "stored00000.swc"))
                self.assertEqual(len(again), len(expected))
                for got, want in zip(again, expected):
                    self.assertEqual(got[:2] + got[6:], want[:2] + want[6:])
                    for value, original in zip(got[2:6], want[2:6]):
                        self.assertAlmostEqual(value, original, places=2)

    def test_a_refused_mesh_import_says_so_in_one_line_naming_the_file(self):
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        project = os.path.join(self.out, "zcyx", "zcyx.vqg")
        notes = os.path.join(self.out, "notes.txt")
        with open(notes, "w") as f:
            f.write("not a mesh\n")
        absent = os.path.join(self.out, "absent.obj")
        for path, cause in ((absent, "Cannot open file [%s]" % absent), (notes, "not a mesh file the import reads")):
            with self.subTest(path):
                refused = self.velquor("mesh", "import", project, path)
                self.assertEqual(refused.returncode, 1)
                lines = refused.stderr.splitlines()
                self.assertEqual(len(lines), 1, refused.stderr)
                self.assertIn(path + " is not imported: ", lines[0])
                self.assertIn(cause, lines[0])
                self.assertIn("import failed", refused.stdout)

    def test_annotation_files_go_into_a_project_and_out_again_unchanged(self):
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        project = os.path.join(self.out, "zcyx", "zcyx.vqg")
        files = {
            "counting": ("points.csv", "color,x,y,z\nRed,1.000000,2.000000,3.000000\nCyan,-1.500000,0.000000,2.000000\n",
                         "2 counting points"),
            "measurement": ("lengths.csv",
                            "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n",
                            "1 measurements"),
            "trace": ("traces.csv", "series,frame,x,y,z\nOrange,3,1.000000,0.000000,-2.000000\n", "1 trace points"),
            "onion": ("series.csv", "SERIES,COLOR,FRAME,X,Y,Z\n4,Violet,0,1.000000,1.000000,1.000000\n",
                      "1 onion series points"),
            "label": ("labels.csv", "Dendrite,\nSoma,\n", "2 label texts"),
        }
        for kind, (name, text, told) in files.items():
            for frame in ([], ["--frame", "voxels", "--origin", "corner"]):
                with self.subTest(kind=kind, frame=frame):
                    source = os.path.join(self.out, name)
                    with open(source, "w") as f:
                        f.write(text)
                    imported = self.velquor("annotations", "import", project, kind, source, *frame)
                    self.assertEqual(imported.returncode, 0, imported.stderr)
                    # Label texts are added: the second import finds them all there.
                    added = "0 label texts" if kind == "label" and frame else told
                    self.assertIn("imported %s from %s" % (added, source), imported.stdout)
                    out = os.path.join(self.out, "out_" + name)
                    exported = self.velquor("annotations", "export", project, kind, "--out", out, *frame)
                    self.assertEqual(exported.returncode, 0, exported.stderr)
                    self.assertEqual(exported.stdout, "velquor annotations: wrote %s to %s\n" % (told, out))
                    with open(out, newline="") as f:
                        self.assertEqual(f.read(), text)
        counted = os.path.join(self.out, "counted.json")
        self.assertEqual(self.velquor("annotations", "export", project, "counting", "--out", counted).returncode, 0)
        with open(counted) as f:
            self.assertEqual([p["color"] for p in json.load(f)["countingPoints"]], ["Red", "Cyan"])

        stored = os.path.join(self.out, "stored.csv")
        self.assertEqual(self.velquor("annotations", "export", project, "counting", "--out", stored).returncode, 0)
        for kind, name, text, cause in (
                ("counting", "bad.csv", "color,x,y,z\nRed,1,x,3\n", "does not read as counting points"),
                ("counting", "none.csv", "color,x,y,z\n", "holds no counting points"),
                ("counting", "missing.csv", None, ": the file does not exist;"),
                ("measurement", "word.csv", "h\n1,2,3,4,5,6\n1,x,3,4,5,6\n",
                 "does not read as measurements: line 3: a value is not a number"),
                ("onion", "series.json", "{}", "JSON files do not carry onion annotations")):
            with self.subTest(refused=name):
                path = os.path.join(self.out, name)
                if text is not None:
                    with open(path, "w") as f:
                        f.write(text)
                refused = self.velquor("annotations", "import", project, kind, path)
                self.assertEqual(refused.returncode, 1)
                # The engine's line names the file and the cause and says that
                # nothing changed; the command does not say it again.
                last = refused.stderr.splitlines()[-1]
                self.assertIn(path, last)
                self.assertIn(cause, last)
                self.assertIn("were left as they were", last)
                self.assertNotIn("velquor annotations:", refused.stderr)
        kept = os.path.join(self.out, "kept.csv")
        self.assertEqual(self.velquor("annotations", "export", project, "counting", "--out", kept).returncode, 0)
        with open(kept) as f, open(stored) as g:
            self.assertEqual(f.read(), g.read(), "the points stored before the refused imports")
        plain = self.velquor("annotations", "export", project, "label", "--out", "/dev/full")
        self.assertEqual(plain.returncode, 1)
        self.assertIn("/dev/full: the name ends in none of .csv, .json and .marker; nothing was written", plain.stderr)
        unwritable = self.velquor("annotations", "export", project, "label", "--out", "/dev/full/labels.csv")
        self.assertEqual(unwritable.returncode, 1)
        self.assertIn("/dev/full/labels.csv: the file could not be written", unwritable.stderr)
        empty = os.path.join(self.out, "empty")
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), empty).returncode, 0)
        nothing = self.velquor("annotations", "export", os.path.join(empty, "zcyx", "zcyx.vqg"), "trace", "--out",
                               os.path.join(self.out, "nothing.csv"))
        self.assertEqual(nothing.returncode, 1)
        self.assertIn("holds no trace points", nothing.stderr)
        # Over an earlier export (of a project whose metadata was lost, say) nothing is written.
        again = self.velquor("annotations", "export", os.path.join(empty, "zcyx", "zcyx.vqg"), "counting", "--out",
                             stored)
        self.assertEqual(again.returncode, 1)
        self.assertIn("holds no counting points; %s was left as it was" % stored, again.stderr)
        with open(kept) as f, open(stored) as g:
            self.assertEqual(f.read(), g.read())
        missing = self.velquor("annotations", "export", os.path.join(self.out, "none.vqg"), "label", "--out", kept)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("there is no project file", missing.stderr)
        for args in (["annotations"], ["annotations", "export", project, "label"],
                     ["annotations", "export", project, "cells", "--out", kept],
                     ["annotations", "import", project, "label", "--out", kept],
                     ["annotations", "import", project, "label", kept, kept],
                     ["annotations", "export", project, "label", "--out", kept, "--frame", "km"],
                     ["annotations", "move", project, "label", kept]):
            with self.subTest(args):
                result = self.velquor(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: velquor annotations", result.stderr)

    def test_tables_pythons_csv_module_writes_import_every_value(self):
        """Counting points, traces, onion series and measurements as Python's
        csv module writes them in its excel and excel-tab dialects, notes in
        further columns holding separators, quotes and line breaks, and as a
        spreadsheet writing decimal commas saves them, come back value for
        value (the tab files and the notes' second lines were refused)."""
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        project = os.path.join(self.out, "zcyx", "zcyx.vqg")
        note = 'cell, "bright";\ttwo\nlines'
        tables = {
            "counting": (["Colour", "X", "Y", "Z", "Note"],
                         [["Red", 1.5, -0.001, 1e-3, note], ["Cyan", -0.0, 2.0, 3.25, ""]], [0, 1, 2, 3]),
            "trace": (["series", "frame", "x", "y", "z", "note"],
                      [["Red", 0, 1.5, 0.5, 1e-3, note], ["Blue", 2, 3.0, -0.0, 3.0, ""]], [0, 1, 2, 3, 4]),
            "onion": (["SERIES", "COLOR", "FRAME", "X", "Y", "Z"],
                      [[4, "Violet", 0, 1.5, 1.0, 1e-3], [4, "Violet", 1, 2.5, -2.0, 3.0]], [0, 1, 2, 3, 4, 5]),
            "measurement": (["x1", "y1", "z1", "x2", "y2", "z2"], [[1.0, 2.0, 3.0, 4.0, 6.0, 1e-3]], list(range(6))),
        }

        def same(got, want):
            for value, meant in zip(got, want):
                if isinstance(meant, float):
                    self.assertAlmostEqual(float(value), meant, places=5)
                else:
                    self.assertEqual(value, str(meant))

        for kind, (header, rows, kept) in tables.items():
            for dialect in ("excel", "excel-tab", "europe"):
                with self.subTest(kind=kind, dialect=dialect):
                    source = os.path.join(self.out, "%s_%s.csv" % (kind, dialect))
                    with open(source, "w", newline="", encoding="utf-8-sig") as f:
                        if dialect == "europe":
                            # As a spreadsheet set to write decimal commas saves it.
                            for row in [header] + rows:
                                f.write(";".join(str(v).replace(".", ",") if isinstance(v, float) else
                                                 '"%s"' % v.replace('"', '""') if isinstance(v, str) and v else
                                                 str(v) for v in row) + "\r\n")
                        else:
                            csv.writer(f, dialect=dialect).writerows([header] + rows)
                    imported = self.velquor("annotations", "import", project, kind, source)
                    self.assertEqual(imported.returncode, 0, imported.stderr)
                    out = os.path.join(self.out, "out_%s_%s.csv" % (kind, dialect))
                    self.assertEqual(self.velquor("annotations", "export", project, kind, "--out", out).returncode, 0)
                    with open(out, newline="") as f:
                        exported = list(csv.reader(f))[1:]
                    self.assertEqual(len(exported), len(rows))
                    for got, want in zip(exported, rows):
                        same(got, [want[i] for i in kept])

    def damaged_copy(self, whole, name, damage):
        """A copy of the project folder `whole` beside it, damaged by
        damage(data file, metadata folder); the copy's data file."""
        stem = os.path.basename(whole)
        copy = os.path.join(self.out, name, stem)
        shutil.copytree(whole, copy)
        damage(os.path.join(copy, stem + ".vqg"), os.path.join(copy, stem + "_metadata"))
        return os.path.join(copy, stem + ".vqg")

    def test_a_damaged_project_is_refused_in_one_line_or_read_saying_what_was_damaged(self):
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), self.out).returncode, 0)
        whole = os.path.join(self.out, "zcyx")
        points = os.path.join(self.out, "points.csv")
        with open(points, "w") as f:
            f.write("color,x,y,z\nRed,1.000000,2.000000,3.000000\n")
        self.assertEqual(self.velquor("annotations", "import", os.path.join(whole, "zcyx.vqg"), "counting",
                                      points).returncode, 0)
        size = os.path.getsize(os.path.join(whole, "zcyx.vqg"))

        def cut(length):
            return lambda data, _: os.truncate(data, length)

        def poke(offset, value):
            def write(data, _):
                with open(data, "r+b") as f:
                    f.seek(offset)
                    f.write(value)
            return write

        def flip(offset):
            def write(data, _):
                with open(data, "r+b") as f:
                    f.seek(offset)
                    byte = f.read(1)[0]
                    f.seek(offset)
                    f.write(bytes([byte ^ 0xFF]))
            return write

        def database(suffix, length):
            """Cuts the database's files ending in `suffix` to length(their size)."""
            def write(_, metadata):
                for name in os.listdir(metadata):
                    if name.endswith(suffix):
                        path = os.path.join(metadata, name)
                        os.truncate(path, length(os.path.getsize(path)))
            return write

        # (damage, exit code of info, of an export, what info says: its
        # refusal's cause, or a warning or a line of the summary; the last
        # line on standard error of a project that no longer holds all its
        # blocks)
        cases = {
            "cut in the header": (cut(40), 1, 1, "it is shorter than a project header"),
            "cut before the index": (cut(100), 1, 1, "it is too short for the index its header implies"),
            "cut in the blocks": (cut(size // 2), 1, 0, "had lost its index; rebuilt it from",
                                  "blocks lost (frame 0 level "),
            "magic": (flip(0), 1, 1, 'it does not start with "velq"'),
            "version": (flip(4), 1, 1, "unknown version"),
            "channel count": (poke(28, struct.pack("<i", 9)), 1, 1, "channel count outside 1 to 4"),
            "frame count": (poke(20, struct.pack("<i", 0x7FFFFFFF)), 1, 1, "index too big"),
            "index offset": (flip(size - 10), 1, 1, "the index offset lies outside the file"),
            "a block": (flip(72 + 30), 1, 0, "Damaged blocks: 1 (0 lost, 1 failing their checks)",
                        "1 block failing its checks (frame 0 level "),
            "metadata folder missing": (lambda _, metadata: shutil.rmtree(metadata), 0, 0,
                                        "Rebuilt the metadata database"),
            "metadata folder emptied": (database("", lambda _: 0), 0, 0, "Rebuilt the metadata database"),
            "database log emptied": (database(".log", lambda _: 0), 0, 0,
                                     "has lost its project id; rebuilding it from the pack"),
            "database log cut": (database(".log", lambda length: length // 2), 0, 0,
                                 "has lost the end of its conversion; rebuilding it from the pack"),
            "database CURRENT emptied": (database("CURRENT", lambda _: 0), 0, 0, "Rebuilt the metadata database"),
        }
        for name, (damage, code, export_code, told, *missing) in cases.items():
            with self.subTest(name):
                project = self.damaged_copy(whole, name, damage)
                before = tree(os.path.dirname(project))
                info = self.velquor("info", project)
                self.assertEqual(info.returncode, code, info.stdout + info.stderr)
                lines = info.stderr.splitlines()
                if missing:
                    # The summary, and a last line naming the project and what it lost.
                    self.assertIn(told, info.stdout + info.stderr)
                    self.assertIn(missing[0], info.stdout.splitlines()[-1])
                    self.assertTrue(info.stdout.splitlines()[-1].startswith("Missing: "), info.stdout)
                    self.assertTrue(lines[-1].startswith("velquor: %s does not hold all it stored: " % project),
                                    info.stderr)
                    self.assertIn(missing[0], lines[-1])
                    self.assertTrue(all(line.startswith("W: ") for line in lines[:-1]), info.stderr)
                elif code:
                    self.assertEqual(info.stdout, "")
                    self.assertEqual(len(lines), 1, info.stderr)
                    self.assertIn(project, lines[0])
                    self.assertIn(told, lines[0])
                else:
                    self.assertIn(told, info.stdout + info.stderr)
                    self.assertNotIn("Missing: ", info.stdout)
                    self.assertTrue(all(line.startswith("W: ") for line in lines), info.stderr)
                after = tree(os.path.dirname(project))
                changed = {path for path in set(before) | set(after) if before.get(path) != after.get(path)}
                # A database rebuilt from the pack, as a warning says; the pack itself stays. One
                # refused for its checksums that still holds records is kept aside, not removed.
                aside = {path for path in changed if path.startswith("zcyx_metadata.damaged/")}
                self.assertTrue(all(path.startswith("zcyx_metadata/") for path in changed - aside), changed)
                self.assertTrue(all(path not in before for path in aside), changed)
                self.assertEqual(any(path.endswith(".log") for path in aside), name == "database CURRENT emptied",
                                 changed)
                if changed:
                    self.assertIn("Rebuilt the metadata database", info.stderr)
                earlier = os.path.join(self.out, name, "earlier.csv")
                with open(earlier, "w") as f:
                    f.write("an earlier export\n")
                exported = self.velquor("annotations", "export", project, "counting", "--out", earlier)
                self.assertEqual(exported.returncode, export_code, exported.stderr)
                with open(earlier) as f:
                    self.assertEqual(f.read(), "an earlier export\n" if export_code else
                                     "color,x,y,z\nRed,1.000000,2.000000,3.000000\n")
                if export_code:
                    self.assertEqual(len(exported.stderr.splitlines()), 1, exported.stderr)
                    self.assertIn(project, exported.stderr)

    def test_an_annotation_export_that_cannot_be_stored_leaves_the_earlier_file_whole(self):
        projects = tempfile.mkdtemp(dir=self.work)
        self.assertEqual(self.velquor("convert", self.input("zcyx.tif"), projects).returncode, 0)
        project = os.path.join(projects, "zcyx", "zcyx.vqg")
        points = os.path.join(projects, "points.csv")
        with open(points, "w") as f:
            f.write("color,x,y,z\n" + "Red,1.000000,2.000000,3.000000\n" * 4000)
        self.assertEqual(self.velquor("annotations", "import", project, "counting", points).returncode, 0)
        earlier = os.path.join(self.out, "points.csv")
        log = os.path.join(projects, "export")
        for what, remount, cause in (("a full disk", "", "No space left on device"),
                                     ("a read-only file system", "mount -o remount,ro '%s'\n" % self.out,
                                      "Read-only file system")):
            with self.subTest(what):
                script = ("printf 'an earlier export\\n' > '{earlier}'\n{remount}"
                          "'{v}' annotations export '{project}' counting --out '{earlier}' 2> '{log}.error'\n"
                          "echo $? > '{log}.code'\ncat '{earlier}' > '{log}.after'\nls -A '{out}' > '{log}.listing'\n"
                          ).format(earlier=earlier, remount=remount, v=VELQUOR, project=project, log=log,
                                   out=self.out)
                result = self.in_tmpfs("size=64k", script)
                self.assertEqual(result.returncode, 0, result.stderr)
                outcome = {}
                for part in ("code", "error", "after", "listing"):
                    with open(log + "." + part) as f:
                        outcome[part] = f.read()
                self.assertEqual(outcome["code"], "1\n")
                self.assertEqual(outcome["after"], "an earlier export\n")
                self.assertEqual(outcome["listing"], "points.csv\n")
                lines = outcome["error"].splitlines()
                self.assertEqual(len(lines), 1, outcome["error"])
                self.assertIn(earlier + ": the file could not be written: " + cause, lines[0])

    def test_a_project_is_replaced_only_when_asked(self):
        result = self.velquor("convert", self.input("zcyx.tif"), self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("frame 0, planes 0-2: " + self.input("zcyx.tif"), result.stdout)
        self.assertEqual(result.stderr, "")
        before = tree(self.out)
        again = self.velquor("convert", self.input("nm.ome.tif"), self.out, "--name", "zcyx")
        self.assertEqual(again.returncode, 1)
        self.assertIn("already exists; add --force", again.stderr)
        self.assertEqual(tree(self.out), before)
        # Said before the input is read (looking through a large one takes long).
        unread = self.velquor("convert", self.input("missing.tif"), self.out, "--name", "zcyx")
        self.assertEqual((unread.returncode, unread.stdout), (1, ""))
        self.assertEqual(unread.stderr, "velquor: %s/zcyx already exists; add --force to replace it\n" % self.out)
        named = self.velquor("convert", self.input("nm.ome.tif"), self.out)
        self.assertIn("converting %s into %s/nm\n" % (self.input("nm.ome.tif"), self.out), named.stdout)
        shutil.rmtree(os.path.join(self.out, "nm"))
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
        # Progress lines may skip steps on a fast machine: stop at the first one
        # past the start that is not the end.
        def midway(line):
            return line[:1].isdigit() and "%" in line and 0 < int(line.split("%")[0]) < 100
        for stop in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(stop.name):
                process = subprocess.Popen([VELQUOR, "convert", big, self.out, "--force"],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                lines = []
                for line in process.stdout:
                    lines.append(line)
                    if midway(line):
                        process.send_signal(stop)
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
        program = os.path.join(folder, "velquor")
        try:
            # A second name for the program costs no space (a sanitised build is 300 MB).
            os.link(VELQUOR, program)
        except OSError:
            shutil.copy(VELQUOR, program)
        environment = {key: value for key, value in os.environ.items() if key != "VELQUOR_DATA_ARCHIVE"}
        result = subprocess.run([program, "render", "--out", os.path.join(self.out, "x.png")],
                                capture_output=True, text=True, cwd=self.out, env=environment, timeout=600)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("Missing data.nq", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "x.png")))


class BossDBConvertTest(unittest.TestCase):
    """bossdb: sources against the loopback stand-in of the service."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        server = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "foundation",
                              "voxels", "bossdb_fixture_server.py")
        cls.server = subprocess.Popen(["/usr/bin/python3", server, cls.work], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
        cls.port = int(cls.server.stdout.readline())

    @classmethod
    def tearDownClass(cls):
        cls.server.stdin.close()
        cls.server.wait(timeout=10)
        shutil.rmtree(cls.work)

    def setUp(self):
        self.out = tempfile.mkdtemp(dir=self.work)

    def convert(self, *args, control="{}"):
        """velquor convert with a home of its own whose settings name the stand-in."""
        with open(os.path.join(self.work, "control.json"), "w") as f:
            f.write(control)
        home = tempfile.mkdtemp(dir=self.work)
        os.makedirs(os.path.join(home, "data", "Velquor"))
        with open(os.path.join(home, "data", "Velquor", "config.xml"), "w") as f:
            f.write('<config><string name="bossDBBaseUrl" value="http://127.0.0.1:%d/v1" />'
                    '<string name="bossDBToken" value="cli-secret-token" />'
                    '<int name="bossDBRetries" value="1" />'
                    '<int name="bossDBRetryPauseSeconds" value="0" /></config>' % self.port)
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"))
        return subprocess.run([VELQUOR, "convert", *args], capture_output=True, text=True,
                              env=environment, timeout=600)

    def test_a_region_converts_with_the_channels_voxel_size(self):
        result = self.convert("bossdb:col/exp/em", self.out, "--region", "100,200,10,40,30,8")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("read BossDB, 8-bit integer samples, 1 channel, voxel 4 x 4.5 x 40 \u00b5m",
                      result.stdout)
        self.assertIn("Volume: 40 x 30 x 8 voxels", result.stdout)
        self.assertEqual(os.listdir(self.out), ["em"])
        self.assertNotIn("cli-secret-token", result.stdout + result.stderr)

    def test_a_service_that_keeps_failing_fails_the_conversion(self):
        result = self.convert("bossdb:col/exp/em", self.out, "--region", "0,0,5,16,16,4",
                              control='{"fail": -1}')
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("the conversion of bossdb:col/exp/em failed", result.stderr)
        # The failure line says why: the service's answer to the last attempt.
        self.assertIn("failed after 2 attempts: the server answered 503: Service briefly away",
                      result.stderr.splitlines()[-1])
        self.assertNotIn("100%", result.stdout)
        self.assertEqual(os.listdir(self.out), [])

    def test_sources_and_regions_that_cannot_be_read_are_named(self):
        cases = [(["bossdb:col/exp/em", self.out], 2, "a bossdb: input needs --region"),
                 (["bossdb:col/exp/em", self.out, "--region", "0,0,0,4,4"], 2, "--region takes"),
                 (["bossdb:col/exp/em", self.out, "--region", "0,0,0,4,0,4"], 2, "--region takes"),
                 (["bossdb:col/exp", self.out, "--region", "0,0,0,4,4,4"], 1,
                  "bossdb:COLLECTION/EXPERIMENT/CHANNEL"),
                 (["bossdb:col/exp/em", self.out, "--region", "990,0,0,20,4,4"], 1,
                  "does not lie inside the coordinate frame of extent (1000, 800, 50)"),
                 (["bossdb:col/wide/labels", self.out, "--region", "0,0,0,4,4,4"], 1,
                  "UINT64 data is not supported."),
                 (["bossdb:col/nowhere/em", self.out, "--region", "0,0,0,4,4,4"], 1,
                  "velquor: bossdb:col/nowhere/em: The BossDB experiment col/nowhere cannot be read: "
                  "the server answered 404: No such resource")]
        for args, code, message in cases:
            with self.subTest(args):
                result = self.convert(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)
        self.assertEqual(os.listdir(self.out), [])


def chosen_tests(names, exclude):
    """The tests of this file whose method names are in `names` or, with
    `exclude`, all the others."""
    chosen = unittest.TestSuite()
    for case in (VelquorCliTest, BossDBConvertTest):
        for test in unittest.defaultTestLoader.loadTestsFromTestCase(case):
            if (test._testMethodName in names) != exclude:
                chosen.addTest(test)
    return chosen


if __name__ == "__main__":
    # --only or --except NAME,... runs a part of the tests, so that the
    # longest ones run as ctest entries of their own beside the others.
    selection = None
    if sys.argv[1] in ("--only", "--except"):
        selection = (set(sys.argv[2].split(",")), sys.argv[1] == "--except")
        del sys.argv[1:3]
    VELQUOR, FIXTURES, ND2_STANDIN, SLIDEBOOK_STANDIN, PYVELQUOR_DIR = sys.argv[1:6]
    READ_VOXELS = sys.argv[6:]
    if selection is None:
        unittest.main(argv=sys.argv[:1])
    result = unittest.TextTestRunner().run(chosen_tests(*selection))
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
