"""velquor render <project.vqg>: a picture of a converted project's volume;
velquor open <project.vqg> --out: the same project opened through the
library and a card, as the front end opens it, and saved as the desktop
user sees it.

usage: velquor_render_test.py VELQUOR
Needs a display (Xvfb) for the GL context.
"""
import glob
import json
import math
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import numpy as np
import tifffile

VELQUOR = None
UNSHARE = "/usr/bin/unshare"
# A textured mesh from Debian's assimp-testmodels.
SPIDER = "/usr/share/assimp/models/OBJ/spider.obj"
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


def unfilter(filter_type, line, previous, stride):
    """One PNG scanline without its filter (RFC 2083, 6.3)."""
    out = bytearray(line)
    for i in range(len(out)):
        left = out[i - stride] if i >= stride else 0
        up = previous[i]
        corner = previous[i - stride] if i >= stride else 0
        if filter_type == 1:
            out[i] = (out[i] + left) & 255
        elif filter_type == 2:
            out[i] = (out[i] + up) & 255
        elif filter_type == 3:
            out[i] = (out[i] + (left + up) // 2) & 255
        elif filter_type == 4:
            estimate = left + up - corner
            nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                          (abs(estimate - corner), 2, corner))[2]
            out[i] = (out[i] + nearest) & 255
    return out


def png_pixels(path):
    """An 8-bit RGB PNG as an array of shape (height, width, 3), top row first."""
    width, height, data = png_rows(path)
    stride, row_bytes = 3, width * 3
    previous, rows = bytearray(row_bytes), []
    for y in range(height):
        start = y * (row_bytes + 1)
        previous = unfilter(data[start], data[start + 1:start + 1 + row_bytes], previous, stride)
        rows.append(bytes(previous))
    return np.frombuffer(b"".join(rows), np.uint8).reshape(height, width, 3)


class DesktopView:
    """Where the application puts what it opens for a desktop user: the
    viewer at (0, -1.5, 1.5) looking along +y with a vertical field of view
    of 60 degrees; a project's centre at (0, 0.25, 1.4) with its largest
    side 1 m long, an attached project 1.42 m further along x."""
    EYE = np.array([0.0, -1.5, 1.5])
    MAIN_CENTRE = np.array([0.0, 0.25, 1.4])
    ATTACHED_OFFSET = np.array([1.42, 0.0, 0.0])
    HALF_FIELD = math.tan(math.radians(30.0))

    def __init__(self, width, height):
        self.width, self.height = width, height

    def pixel(self, point):
        """(column, row from the top) of a room point in front of the viewer."""
        right, forward, up = point - self.EYE
        aspect = self.width / self.height
        ndc_x = right / (forward * self.HALF_FIELD * aspect)
        ndc_y = up / (forward * self.HALF_FIELD)
        return (ndc_x + 1.0) * 0.5 * self.width, (1.0 - ndc_y) * 0.5 * self.height

    def radius(self, point, room_radius):
        """Pixels across `room_radius` metres at `point`."""
        return room_radius / ((point - self.EYE)[1] * self.HALF_FIELD) * 0.5 * self.height


def ring_mean(pixels, centre, inner, outer):
    """Mean luminance of the pixels from `inner` to `outer` pixels off `centre`."""
    rows, columns = np.mgrid[0:pixels.shape[0], 0:pixels.shape[1]]
    distance = np.hypot(columns + 0.5 - centre[0], rows + 0.5 - centre[1])
    luminance = pixels @ np.array([0.2126, 0.7152, 0.0722])
    return float(luminance[(distance >= inner) & (distance < outer)].mean())


class VelquorRenderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        # What velquor writes in a home goes to one of the test's own.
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

    def test_a_twelve_bit_stack_renders_in_the_window_its_samples_span(self):
        """A camera's 12-bit samples in a 16-bit TIFF fill a sixteenth of the
        type's range: the picture shows them through the window the
        conversion stored, not almost black."""
        zz, yy, xx = np.mgrid[0:48, 0:48, 0:48]
        ball = np.hypot(np.hypot(xx - 24, yy - 24), zz - 24) < 16
        source = os.path.join(self.work, "camera.tif")
        tifffile.imwrite(source, np.where(ball, 4000, 100).astype(np.uint16), photometric="minisblack")
        result = self.velquor("convert", source, self.work, "--name", "camera")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = os.path.join(self.work, "camera.png")
        result = self.velquor("render", os.path.join(self.work, "camera", "camera.vqg"), "--out", out,
                              "--size", "320", "240")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        _, _, rows = png_rows(out)
        self.assertGreater(sum(1 for byte in rows if byte > 100), 1000)

    def test_an_imported_mesh_shows_in_the_projects_picture(self):
        """A mesh file brought in by velquor mesh import stands beside the
        volume in the project's picture."""
        project = os.path.join(self.work, "withmesh")
        shutil.copytree(os.path.dirname(self.project), project)
        copy = os.path.join(project, os.path.basename(self.project))
        result = self.velquor("mesh", "import", copy, SPIDER)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        pictures = []
        for path, name in ((self.project, "plain.png"), (copy, "withmesh.png")):
            out = os.path.join(self.work, name)
            result = self.velquor("render", path, "--out", out, "--size", "320", "240")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            pictures.append(png_pixels(out).astype(int))
        changed = int((np.abs(pictures[0] - pictures[1]).sum(axis=2) > 30).sum())
        self.assertGreater(changed, 500, "the spider does not show")

    def test_the_empty_scene_is_saved_as_png_or_jpeg_by_the_files_name(self):
        pictures = {}
        # An odd width: the rows of the render are padded in the picture.
        for name in ("scene.png", "scene.JPG"):
            out = os.path.join(self.work, name)
            result = self.velquor("render", "--out", out, "--size", "33", "17")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("saved %s (33x17)" % out, result.stdout)
            decoded = subprocess.run(["/usr/bin/ffmpeg", "-v", "error", "-i", out, "-f", "rawvideo", "-pix_fmt",
                                      "rgb24", "-"], capture_output=True, timeout=60).stdout
            self.assertEqual(len(decoded), 33 * 17 * 3, name)
            pictures[name] = np.frombuffer(decoded, np.uint8).astype(int)
        with open(os.path.join(self.work, "scene.JPG"), "rb") as picture:
            self.assertEqual(picture.read(3), b"\xff\xd8\xff", "a JPEG file")
        self.assertLess(np.abs(pictures["scene.png"] - pictures["scene.JPG"]).mean(), 8)

    def damaged_root_copy(self):
        """A copy of the project whose root block (node 0 of frame 0, which
        every view draws) fails its checksum: its data file and the record's
        offset."""
        copy = os.path.join(tempfile.mkdtemp(dir=self.work), "damaged")
        shutil.copytree(os.path.dirname(self.project), copy)
        damaged = os.path.join(copy, os.path.basename(self.project))
        with open(damaged, "r+b") as data:
            contents = data.read()
            # BlockStart, size, frame, node, kind, checksum, then the payload.
            start = contents.find(struct.pack("<I", 0x75677666), 72)
            while struct.unpack_from("<iii", contents, start + 4)[1:] != (0, 0):
                start = contents.find(struct.pack("<I", 0x75677666), start + 4)
            data.seek(start + 28 + 8)
            data.write(bytes([contents[start + 28 + 8] ^ 0xFF]))
        return damaged, start

    def test_a_picture_needing_a_damaged_block_is_saved_and_said_to_lack_it(self):
        damaged, start = self.damaged_root_copy()
        out = os.path.join(self.work, "damaged.png")
        result = self.velquor("render", damaged, "--out", out, "--size", "64", "48")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("saved " + out + "\n", result.stdout)
        self.assertTrue(result.stdout.endswith(" blocks the view needed are damaged in the file: coarser blocks "
                                               "stand in for them\n"), result.stdout)
        self.assertIn("Block 0 of frame 0: the record at offset %d is damaged" % start, result.stderr)
        self.assertEqual(png_rows(out)[:2], (64, 48))
        intact = os.path.join(self.work, "intact.png")
        whole = self.velquor("render", self.project, "--out", intact, "--size", "64", "48")
        self.assertEqual(whole.returncode, 0, whole.stdout + whole.stderr)
        self.assertTrue(whole.stdout.endswith("\nsaved " + intact + "\n"), whole.stdout)

    def test_a_head_at_the_boxs_centre_streams_the_blocks_about_it(self):
        """A head at the centre has no direction towards it: the view was
        NaN, only the root block streamed, and the summary said complete."""
        paths = tempfile.mkdtemp(dir=self.work)
        resident = {}
        for name, head in (("centre", "0 0 0"), ("inside", "0 0.01 0")):
            path = os.path.join(paths, name + ".txt")
            with open(path, "w") as file:
                file.write(head + "\n")
            result = self.velquor("stream", self.project, "--path", path)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("complete after", result.stdout)
            frames = [line for line in result.stdout.splitlines() if line.startswith("frame ")]
            resident[name] = int(frames[-1].split("resident ")[1].split(",")[0])
        self.assertGreater(resident["centre"], 1, "more than the root block")
        self.assertEqual(resident["centre"], resident["inside"])

    def test_a_missing_project_writes_nothing(self):
        out = os.path.join(self.work, "none.png")
        missing = os.path.join(self.work, "missing.vqg")
        result = self.velquor("render", missing, "--out", out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "velquor: there is no project file %s\n" % missing)
        self.assertFalse(os.path.exists(out))

    def test_a_picture_that_cannot_be_written_is_said_on_standard_error(self):
        out = os.path.join(self.work, "no-such-folder", "x.png")
        result = self.velquor("render", self.project, "--out", out, "--size", "64", "48")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        # Last, after any warnings of the start (a home without a Pictures folder).
        self.assertEqual(result.stderr.splitlines()[-1],
                         "velquor: Could not write %s: No such file or directory" % out, result.stderr)
        self.assertNotIn("Could not write", result.stdout)

    def test_a_picture_the_disk_cannot_take_leaves_the_earlier_one(self):
        """Under a file size limit (a disk that fills), every command that
        saves a picture says so in its last line, exits 1 and leaves the
        picture an earlier run saved, and nothing beside it."""
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, resource.RLIM_INFINITY))
        folder = tempfile.mkdtemp(dir=self.work)
        out = os.path.join(folder, "picture.png")
        earlier = b"an earlier picture\n" * 1000
        for what, command in (("the empty scene", ["render"]), ("a project", ["render", self.project]),
                              ("an opened project", ["open", self.project])):
            with self.subTest(what):
                with open(out, "wb") as picture:
                    picture.write(earlier)
                result = subprocess.run([VELQUOR, *command, "--out", out, "--size", "640", "480"],
                                        capture_output=True, text=True, timeout=600, env=self.env,
                                        preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertNotIn("saved " + out, result.stdout)
                self.assertEqual(result.stderr.splitlines()[-1],
                                 "velquor: Could not write %s: File too large" % out, result.stderr)
                with open(out, "rb") as picture:
                    self.assertEqual(picture.read(), earlier)
                self.assertEqual(os.listdir(folder), ["picture.png"])

    def ended_soon(self, process, failure):
        """The process's output once it has ended, which must be within 30
        seconds of now; `failure` when it is still running a minute on."""
        asked = time.monotonic()
        try:
            out, errors = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            self.fail(failure)
        self.assertLess(time.monotonic() - asked, 30, failure)
        return out, errors

    def test_ctrl_c_stops_each_command_running_the_engine_with_exit_code_130(self):
        """SIGINT, as Ctrl-C sends it, midway through each command that runs
        the engine for long: it stops within seconds, says so, exits 130 and
        saves no picture. The engine's Python must not take the signal."""
        picture = os.path.join(self.work, "interrupted.png")
        # The command, and a line it prints once the engine runs (None: it
        # prints nothing before its end, so it is given a few seconds).
        cases = [("run", ["run", "--seconds", "300"], "PushState"),
                 ("open", ["open", self.project, "--seconds", "300"], "PushState"),
                 ("render", ["render", "--out", picture, "--seconds", "300"], "PushState"),
                 ("stream", ["stream", self.project, "--frames", "100000"], None)]
        for name, args, started in cases:
            with self.subTest(name):
                process = subprocess.Popen([VELQUOR, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True, env=self.env)
                if started is None:
                    time.sleep(5)
                else:
                    for line in process.stdout:
                        if line.startswith(started):
                            break
                process.send_signal(signal.SIGINT)
                out, errors = self.ended_soon(process, "%s ran on after SIGINT" % name)
                self.assertEqual(process.returncode, 130, out + errors)
                self.assertTrue(errors.endswith("velquor: interrupted\n"), errors)
                self.assertFalse(os.path.exists(picture))

    def engine_on_a_display_of_its_own(self, args):
        """An X server of its own and the command running the engine on it,
        once its menu shows."""
        read, write = os.pipe()
        server = subprocess.Popen(["/usr/bin/Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        # The server writes its number, then a line break, and gives up if the
        # pipe has closed in between: the whole line is read before it closes.
        with os.fdopen(read) as numbers:
            display = ":" + numbers.readline().strip()
        process = subprocess.Popen([VELQUOR, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, env=dict(self.env, DISPLAY=display))
        if not any(line.startswith("PushState") for line in process.stdout):
            server.terminate()
            server.wait()
            self.fail("the engine did not start on %s: %s" % (display, process.communicate()[1]))
        return server, process, display

    def test_each_command_running_the_engine_ends_when_its_display_goes(self):
        """The X server stopping under a running engine (a remote session
        ending): each command ends within seconds with exit code 1, naming
        the lost display, where Xlib's own exit once hung for good in the
        task pool's teardown."""
        picture = os.path.join(self.work, "display-lost.png")
        cases = [("run", ["run", "--seconds", "300"]),
                 ("open", ["open", self.project, "--seconds", "300"]),
                 ("render", ["render", "--out", picture, "--seconds", "300"])]
        for name, args in cases:
            with self.subTest(name):
                server, process, display = self.engine_on_a_display_of_its_own(args)
                server.terminate()
                server.wait()
                out, errors = self.ended_soon(process, "%s ran on after its display had gone" % name)
                self.assertEqual(process.returncode, 1, out + errors)
                self.assertIn("The connection to the X display %s was lost" % display, errors)
                self.assertFalse(os.path.exists(picture))

    def test_a_picture_larger_than_the_gl_draws_is_refused_naming_the_largest(self):
        """A size past the GL's largest texture would be drawn into nothing:
        the command says so in its last line, exits 1 and saves no (black)
        picture."""
        out = os.path.join(self.work, "huge.png")
        for what, command in (("the empty scene", ["render"]), ("a project", ["render", self.project]),
                              ("an opened project", ["open", self.project])):
            with self.subTest(what):
                result = self.velquor(*command, "--out", out, "--size", "100000", "16")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertNotIn("saved", result.stdout)
                self.assertRegex(result.stderr.splitlines()[-1],
                                 r"^velquor: Could not write %s: the GL draws pictures of at most \d+ x \d+ pixels, "
                                 r"not 100000 x 16$" % re.escape(out), result.stderr)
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

    def test_an_opened_view_needing_a_damaged_block_is_saved_and_said_to_lack_it(self):
        damaged, start = self.damaged_root_copy()
        out = os.path.join(self.work, "opened-damaged.png")
        # A library of its own: the damaged entry would stay in the shared one.
        library = dict(self.env, VELQUOR_PROGRAM_DATA=tempfile.mkdtemp(dir=self.work))
        result = subprocess.run([VELQUOR, "open", damaged, "--out", out, "--size", "64", "48"],
                                capture_output=True, text=True, timeout=600, env=library)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("saved " + out, result.stdout)
        self.assertTrue(result.stderr.endswith(" blocks the view needed are damaged in the file: coarser blocks "
                                               "stand in for them\n"), result.stderr)
        self.assertIn("Block 0 of frame 0: the record at offset %d is damaged" % start, result.stderr)
        self.assertEqual(png_rows(out)[:2], (64, 48))

    def test_render_and_open_start_under_a_cluster_address_space_cap(self):
        """Cluster schedulers cap the address space (3 GiB here); the GL
        commands use about half a gigabyte and must start under it. A
        sanitizer build reserves terabytes of shadow memory at start, which no
        such cap leaves room for: there the test is skipped."""
        if "libasan" in subprocess.run(["/usr/bin/ldd", VELQUOR], capture_output=True, text=True).stdout:
            self.skipTest("a sanitizer build cannot start under an address-space cap")
        for command in ("render", "open"):
            out = os.path.join(self.work, "capped-%s.png" % command)
            result = subprocess.run(["/usr/bin/prlimit", "--as=3221225472", "--", VELQUOR, command, self.project,
                                     "--out", out, "--size", "64", "48"],
                                    capture_output=True, text=True, timeout=600, env=self.env)
            self.assertEqual(result.returncode, 0, command + ": " + result.stdout + result.stderr)
            self.assertEqual(png_rows(out)[:2], (64, 48), command)

    def test_a_cap_too_small_for_the_engine_is_refused_in_one_line(self):
        """Under a cap that leaves the GL driver no room to start (its shader
        compiler would die with a signal) or the worker pool no thread, the
        GL commands refuse: one line with the cause, exit 1, no picture."""
        if "libasan" in subprocess.run(["/usr/bin/ldd", VELQUOR], capture_output=True, text=True).stdout:
            self.skipTest("a sanitizer build cannot start under an address-space cap")
        for cap in (600000000, 700000000, 800000000):
            for command in ("render", "open"):
                out = os.path.join(self.work, "small-%s-%d.png" % (command, cap))
                result = subprocess.run(["/usr/bin/prlimit", "--as=%d" % cap, "--", VELQUOR, command, self.project,
                                         "--out", out, "--size", "64", "48"],
                                        capture_output=True, text=True, timeout=600, env=self.env)
                what = "%s under %d: %s%s" % (command, cap, result.stdout, result.stderr)
                self.assertEqual(result.returncode, 1, what)
                self.assertEqual((result.stdout + result.stderr).count("The engine cannot start: "), 1, what)
                self.assertFalse(os.path.exists(out), what)

    def test_open_fails_at_once_when_the_project_cannot_be_opened(self):
        broken = os.path.join(self.work, "broken.vqg")
        with open(broken, "wb") as data:
            data.write(b"velq" + bytes(200))
        started = time.monotonic()
        # A library of its own: the broken entry would stay in the shared one.
        program_data = tempfile.mkdtemp(dir=self.work)
        library = dict(self.env, VELQUOR_PROGRAM_DATA=program_data)
        # Named from its folder: the library keeps the path whole all the same.
        result = subprocess.run([VELQUOR, "open", "broken.vqg", "--out", "broken.png"], cwd=self.work,
                                capture_output=True, text=True, timeout=600, env=library)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertLess(time.monotonic() - started, 60.0, "no waiting for a view that cannot come")
        # The reader's refusal, once: the callers passing it on add nothing.
        errors = [line for line in result.stderr.splitlines() if line.startswith("E: ")]
        self.assertEqual(len(errors), 1, result.stderr)
        self.assertIn(broken + '" is refused: ', errors[0])
        self.assertFalse(os.path.exists(os.path.join(self.work, "broken.png")))
        with open(os.path.join(program_data, "Velquor", "VelquorProjectsLibrary.json")) as entries:
            self.assertEqual(json.load(entries)["Projects"]["broken"]["path"], broken)

    def test_open_refuses_what_is_not_a_project(self):
        text = os.path.join(self.work, "notes.vqg")
        with open(text, "w") as notes:
            notes.write("not a project")
        result = self.velquor("open", text, "--out", os.path.join(self.work, "never.png"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("not a project file", result.stderr)
        self.assertEqual(self.velquor("open").returncode, 2)


class OpenedDesktopViewTest(unittest.TestCase):
    """A bright ball in a dim box, converted and opened as a user does: the
    saved view shows the ball where the application puts it, bright against
    the dim box around it, in the room dimmed for the project."""
    SIZE = (128, 128, 96)  # x, y, z voxels
    BALL_RADIUS = 30.0     # voxels, about the volume's centre
    PICTURE = (640, 360)
    BRIGHT = 100.0
    CONTRAST = 1.8

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        home = os.path.join(cls.work, "home")
        cls.env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       VELQUOR_PROGRAM_DATA=os.path.join(cls.work, "programdata"))
        x, y, z = cls.SIZE
        zz, yy, xx = np.mgrid[0:z, 0:y, 0:x].astype(np.float32) + 0.5
        ball = np.hypot(np.hypot(xx - x / 2, yy - y / 2), zz - z / 2) < cls.BALL_RADIUS
        volume = np.where(ball, 60000, 1000).astype(np.uint16)
        source = os.path.join(cls.work, "ball.tif")
        tifffile.imwrite(source, volume, photometric="minisblack")
        # The ball as an MRI in float samples far outside 0 to 1, as nibabel
        # writes a scaled scan.
        import nibabel
        scan = os.path.join(cls.work, "scan.nii")
        nibabel.save(nibabel.Nifti1Image(np.where(ball, 900.0, -100.0).astype(np.float32).transpose(2, 1, 0).copy(),
                                         np.eye(4)), scan)
        cls.projects = {}
        for name, path in (("ball", source), ("other", source), ("scan", scan)):
            result = subprocess.run([VELQUOR, "convert", path, cls.work, "--name", name], capture_output=True,
                                    text=True, timeout=600, env=cls.env)
            assert result.returncode == 0, result.stderr
            cls.projects[name] = os.path.join(cls.work, name, name + ".vqg")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def open_view(self, *args, project="ball"):
        out = os.path.join(self.work, "view.png")
        width, height = self.PICTURE
        result = subprocess.run([VELQUOR, "open", self.projects[project], *args, "--out", out,
                                 "--size", str(width), str(height)],
                                capture_output=True, text=True, timeout=600, env=self.env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("saved " + out, result.stdout)
        pixels = png_pixels(out)
        self.assertEqual(pixels.shape, (height, width, 3))
        return pixels

    def assert_ball_shows(self, pixels, centre, what):
        view = DesktopView(self.PICTURE[0], self.PICTURE[1])
        middle = view.pixel(centre)
        radius = view.radius(centre, self.BALL_RADIUS / max(self.SIZE))
        ball = ring_mean(pixels, middle, 0.0, 0.5 * radius)
        around = ring_mean(pixels, middle, 1.3 * radius, 1.7 * radius)
        self.assertGreaterEqual(ball, self.BRIGHT, f"{what}: the ball at {middle} is dark (around it {around})")
        self.assertGreaterEqual(ball, self.CONTRAST * around, f"{what}: the ball {ball} against {around}")

    def test_the_saved_view_shows_the_opened_volume_where_it_lies(self):
        pixels = self.open_view()
        self.assert_ball_shows(pixels, DesktopView.MAIN_CENTRE, "main project")

    def test_a_float_scan_in_its_own_units_shows_as_the_integer_one_does(self):
        """Float samples in the hundreds are stored mapped onto the 0 to 1
        the engine draws, not drawn as one white box."""
        self.assert_ball_shows(self.open_view(project="scan"), DesktopView.MAIN_CENTRE, "float scan")
        info = subprocess.run([VELQUOR, "info", self.projects["scan"]], capture_output=True, text=True, timeout=600,
                              env=self.env)
        self.assertIn("Float samples: stored on 0 to 1, standing for source values channel 1 -100 to 900\n",
                      info.stdout)

    def test_mesh_extract_makes_and_saves_the_shown_volumes_mesh(self):
        project = os.path.join(self.work, "meshes")
        shutil.copytree(os.path.join(self.work, "ball"), project)
        result = subprocess.run([VELQUOR, "mesh", "extract", os.path.join(project, "ball.vqg"), "--ids", "1",
                                 "--save"], capture_output=True, text=True, timeout=600, env=self.env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("velquor: 1 new meshes at level 1", result.stdout)
        self.assertIn("velquor: saved 1 meshes", result.stdout)
        saved = glob.glob(os.path.join(project, "ball_meshes", "*", "ball_*_1.obj"))
        self.assertEqual(len(saved), 1, os.listdir(project))
        self.assertRegex(os.path.basename(saved[0]), r"^ball_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}_1\.obj$")

    def test_mesh_extract_says_so_when_a_mesh_could_not_be_saved(self):
        # A file where the mesh folder goes: nothing can be stored. Before,
        # the command printed "saved 1 meshes" and exited 0.
        project = os.path.join(self.work, "unsaved")
        shutil.copytree(os.path.join(self.work, "ball"), project)
        shutil.rmtree(os.path.join(project, "ball_meshes"), ignore_errors=True)
        with open(os.path.join(project, "ball_meshes"), "w") as blocker:
            blocker.write("not a folder")
        result = subprocess.run([VELQUOR, "mesh", "extract", os.path.join(project, "ball.vqg"), "--ids", "1",
                                 "--save"], capture_output=True, text=True, timeout=600, env=self.env)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("velquor: 1 new meshes at level 1", result.stdout)
        self.assertNotIn("saved", result.stdout)
        self.assertIn("velquor: 1 of the 1 new meshes could not be saved", result.stderr)

    def test_mesh_extract_refuses_a_level_the_project_lacks(self):
        # The ball's pyramid has levels 0 and 1; before, level 7 made the
        # finest level's mesh and the command said done.
        result = subprocess.run([VELQUOR, "mesh", "extract", self.projects["ball"], "--ids", "1", "--level", "7"],
                                capture_output=True, text=True, timeout=600, env=self.env)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("has pyramid levels 0 to 1; --level 7 is not one of them", result.stderr)
        self.assertNotIn("new meshes", result.stdout)

    def test_an_attached_project_shows_beside_the_main_one(self):
        pixels = self.open_view("--attach", self.projects["other"])
        self.assert_ball_shows(pixels, DesktopView.MAIN_CENTRE, "main project")
        self.assert_ball_shows(pixels, DesktopView.MAIN_CENTRE + DesktopView.ATTACHED_OFFSET, "attached project")


class QuietConsoleTest(unittest.TestCase):
    """What the console shows when things go well: nothing. Each command
    that succeeds on a fresh home leaves standard error empty (the settings
    come packed with the program, a good project opens without a warning,
    the engine goes down without a word); --verbose prints each entry on a
    line of its own."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.source = os.path.join(cls.work, "small.tif")
        zz, yy, xx = np.mgrid[0:16, 0:32, 0:32]
        tifffile.imwrite(cls.source, ((xx + yy + zz) * 500).astype(np.uint16), photometric="minisblack")
        result = cls.run_fresh(["convert", cls.source, cls.work])
        assert result.returncode == 0, result.stderr
        cls.project = os.path.join(cls.work, "small", "small.vqg")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    @classmethod
    def run_fresh(cls, args, wrapper=(), home=None):
        """velquor on a home of its own (fresh unless given)."""
        home = home or tempfile.mkdtemp(dir=cls.work)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), VELQUOR_PROGRAM_DATA=os.path.join(home, "data"))
        return subprocess.run([*wrapper, VELQUOR, *args], capture_output=True, text=True, timeout=600, env=env)

    @staticmethod
    def settings_folder(home):
        return os.path.join(home, ".local", "share", "Velquor")

    def edited_copy(self, name):
        """A copy of the project that a test may change."""
        edited = os.path.join(self.work, name)
        shutil.copytree(os.path.dirname(self.project), edited)
        return os.path.join(edited, os.path.basename(self.project))

    def test_every_command_that_succeeds_leaves_standard_error_empty(self):
        """Every command once, each on a home of its own: the engine's
        default settings are there for each without a word."""
        picture = os.path.join(self.work, "quiet.png")
        # The skeleton and the meshes go into a copy, so that the other
        # tests see the project as converted.
        copy = self.edited_copy("edited")
        cell = self.write_cell()
        exports = tempfile.mkdtemp(dir=self.work)
        cases = [("convert", ["convert", self.source, tempfile.mkdtemp(dir=self.work)]),
                 ("info", ["info", self.project]),
                 ("open", ["open", self.project, "--out", picture, "--size", "160", "90"]),
                 ("render", ["render", self.project, "--out", picture, "--size", "160", "90"]),
                 ("stream", ["stream", self.project, "--frames", "5"]),
                 ("mesh extract", ["mesh", "extract", self.project, "--ids", "1"]),
                 ("mesh import", ["mesh", "import", copy, SPIDER]),
                 ("swc import", ["swc", "import", copy, cell]),
                 ("swc export", ["swc", "export", copy, "--out", os.path.join(exports, "cell.swc")]),
                 ("swc export --hoc", ["swc", "export", copy, "--out", os.path.join(exports, "cell.hoc"), "--hoc"])]
        for command, args in cases:
            with self.subTest(command):
                home = tempfile.mkdtemp(dir=self.work)
                result = self.run_fresh(args, home=home)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertFalse(os.path.exists(os.path.join(self.settings_folder(home), "config.xml")),
                                 "a command writes no settings of its own")
        with open(os.path.join(exports, "cell.hoc")) as f:
            hoc = f.read()
        for name in ("soma", "axon", "dend"):
            self.assertIn(name + ".append()", hoc, "the type names of the default settings")
        self.assertNotIn("Unknown", hoc)
        # Without a running engine the link goes nowhere; the answer is that
        # alone.
        with tempfile.TemporaryDirectory() as runtime:
            home = tempfile.mkdtemp(dir=self.work)
            launch = subprocess.run([VELQUOR, "launch", "a:b:abc123"], capture_output=True, text=True, timeout=60,
                                    env=dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                                             XDG_DATA_HOME=os.path.join(home, ".local", "share")))
        self.assertEqual(launch.stderr, "velquor: no running engine of this user took the link\n")

    def write_cell(self):
        cell = os.path.join(self.work, "cell.swc")
        with open(cell, "w") as f:
            f.write("1 1 0 0 0 2 -1\n2 3 3 0 0 1 1\n3 3 6 1 0 1 2\n4 2 -3 0 0 1 1\n")
        return cell

    def test_every_command_reads_the_users_settings_and_leaves_them_as_they_are(self):
        """The user's config.xml (the application's, from an older version:
        it lacks most settings) is read over the defaults, without a word,
        by every command, and no command writes it."""
        home = tempfile.mkdtemp(dir=self.work)
        os.makedirs(self.settings_folder(home))
        users = os.path.join(self.settings_folder(home), "config.xml")
        saved = ('<?xml version="1.0"?>\n<config>\n'
                 '\t<string name="swcTypes" value="0:none;1:cellbody;2:output;3:basal;4:apical" />\n'
                 '\t<int name="remoteMaxMessageBytes" value="2048" />\n</config>\n')
        with open(users, "w") as f:
            f.write(saved)
        copy = self.edited_copy("user-edited")
        exports = tempfile.mkdtemp(dir=self.work)
        hoc = os.path.join(exports, "cell.hoc")
        picture = os.path.join(self.work, "user.png")
        cases = [("swc import", ["swc", "import", copy, self.write_cell()]),
                 ("swc export --hoc", ["swc", "export", copy, "--out", hoc, "--hoc"]),
                 ("convert", ["convert", self.source, tempfile.mkdtemp(dir=self.work)]),
                 ("info", ["info", self.project]),
                 ("render", ["render", self.project, "--out", picture, "--size", "160", "90"]),
                 ("open", ["open", self.project, "--out", picture, "--size", "160", "90"])]
        # A server's own port is that run's, never the application's.
        if subprocess.run([UNSHARE, "-rn", "/bin/true"], capture_output=True).returncode == 0:
            cases.append(("serve --port", ["serve", "--name", "mine", "--port", "47000", "--seconds", "1"]))
        for command, args in cases:
            with self.subTest(command):
                wrapper = (UNSHARE, "-rn") if command.startswith("serve") else ()
                result = self.run_fresh(args, wrapper=wrapper, home=home)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertEqual([name for name in os.listdir(self.settings_folder(home)) if "config" in name],
                                 ["config.xml"], "no temporary settings file or snapshot either")
                with open(users) as f:
                    self.assertEqual(f.read(), saved)
        with open(hoc) as f:
            written = f.read()
        for name in ("cellbody", "output", "basal"):
            self.assertIn(name + ".append()", written, "the type names of the user's settings")
        for name in ("soma", "axon", "dend", "Unknown"):
            self.assertNotIn(name, written)

    def test_a_server_reads_its_packed_default_ports_in_silence(self):
        # On its default ports, in a network namespace of its own so that
        # they are free whatever else runs.
        if subprocess.run([UNSHARE, "-rn", "/bin/true"], capture_output=True).returncode != 0:
            self.skipTest("this machine refuses new network namespaces")
        result = self.run_fresh(["serve", "--name", "quiet", "--seconds", "1"], wrapper=(UNSHARE, "-rn"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn('serving "quiet"', result.stdout)
        self.assertEqual(result.stderr, "")

    def test_verbose_prints_each_entry_on_one_line(self):
        picture = os.path.join(self.work, "verbose.png")
        result = self.run_fresh(["open", self.project, "--out", picture, "--size", "160", "90", "--verbose"])
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertTrue(lines)
        for line in lines:
            self.assertRegex(line, r"^(I|W|E|GL|P): .", "every line is an entry of its own")


if __name__ == "__main__":
    VELQUOR = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
