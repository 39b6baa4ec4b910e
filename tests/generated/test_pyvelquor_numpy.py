"""Rasters, project boxes and the interpreter's output, as a scientist's script
sees them from the system interpreter."""
import contextlib
import ctypes
import io
import os
import sys
import tempfile
import time
import unittest

import numpy as np

import _pyvelquor
import pyvelquor


class RasterArrayTest(unittest.TestCase):
    def test_rgb16_raster_keeps_its_padded_rows_both_ways(self):
        # 5 voxels of 6 bytes make 30-byte rows, padded to 32 in the raster.
        source = np.arange(3 * 4 * 5 * 3, dtype=np.uint16).reshape(3, 4, 5, 3)
        raster = pyvelquor.Raster.FromNumpy(source)
        self.assertEqual(raster.GetDataType(), pyvelquor.Raster.RGB16)
        self.assertEqual(tuple(raster.GetSize()), (5, 4, 3))
        self.assertEqual(len(raster.GetBytes()), 32 * 4 * 3)
        back = raster.ToNumpy()
        self.assertEqual((back.shape, back.dtype), ((3, 4, 5, 3), np.uint16))
        np.testing.assert_array_equal(back, source)
        flat = raster.ToNumpy(False)
        np.testing.assert_array_equal(flat, source.reshape(3, 4, 15))
        np.testing.assert_array_equal(np.asarray(raster), source)

    def test_element_types_and_channels_pick_the_raster_type(self):
        R = pyvelquor.Raster
        cases = [(np.uint8, 1, R.R8), (np.uint8, 4, R.RGBA8), (np.uint16, 2, R.RG16),
                 (np.uint32, 1, R.R32), (np.uint32, 3, R.RGB32), (np.float32, 1, R.RF),
                 (np.float32, 4, R.RGBAF), (np.float16, 1, R.RHF), (np.float16, 3, R.RGBHF)]
        for dtype, channels, expected in cases:
            with self.subTest(dtype=dtype, channels=channels):
                source = (np.arange(2 * 3 * 7 * channels) % 200).astype(dtype).reshape(2, 3, 7, channels)
                raster = R.FromNumpy(source)
                self.assertEqual(raster.GetDataType(), expected)
                back = raster.ToNumpy()
                self.assertEqual(back.dtype, dtype)
                np.testing.assert_array_equal(back, source)

    def test_three_and_two_dimensional_arrays_are_one_channel(self):
        raster = pyvelquor.Raster.FromNumpy(np.zeros((2, 3, 4), np.float32))
        self.assertEqual(raster.GetDataType(), pyvelquor.Raster.RF)
        self.assertEqual(tuple(raster.GetSize()), (4, 3, 2))
        plane = pyvelquor.Raster.FromNumpy(np.ones((3, 5), np.uint8))
        self.assertEqual(tuple(plane.GetSize()), (5, 3, 1))
        self.assertEqual(plane.ToNumpy(False).shape, (1, 3, 5))

    def test_views_are_copied_in_their_logical_order(self):
        source = np.arange(4 * 6 * 8, dtype=np.uint8).reshape(4, 6, 8)
        wide = np.arange(2 * 3 * 5 * 4, dtype=np.uint16).reshape(2, 3, 5, 4)
        read_only = source.copy()
        read_only.setflags(write=False)
        # An odd start leaves the 16-bit elements off their alignment.
        unaligned = np.ndarray((2, 3, 5), np.uint16, buffer=np.arange(61, dtype=np.uint8).tobytes(), offset=1)
        cases = {"sliced and reversed": source[::2, 1:5, ::-1], "Fortran order": np.asfortranarray(source),
                 "transposed": source.T, "a plane of a transposed volume": source.T[1],
                 "channels of a transposed volume": wide.transpose(1, 0, 2, 3),
                 "every other channel": wide[..., ::2], "read-only": read_only, "unaligned": unaligned,
                 "one row repeated by a zero stride": np.lib.stride_tricks.as_strided(
                     source[0, 0], shape=(3, 4, 8), strides=(0, 0, 1))}
        for name, view in cases.items():
            with self.subTest(name):
                back = pyvelquor.Raster.FromNumpy(view).ToNumpy()
                np.testing.assert_array_equal(back, view.reshape(back.shape))

    def test_byte_swapped_and_boolean_arrays_keep_their_values(self):
        source = np.arange(3 * 4 * 5, dtype=np.uint16).reshape(3, 4, 5) * 1000
        cases = [(source.astype(">u2"), np.uint16, source), (source.astype(">f4"), np.float32, source),
                 (source[..., None].astype(">u4"), np.uint32, source[..., None]),
                 (source % 3 == 0, np.uint8, (source % 3 == 0).astype(np.uint8))]
        for array, dtype, expected in cases:
            with self.subTest(dtype=array.dtype):
                back = pyvelquor.Raster.FromNumpy(array).ToNumpy(False)
                self.assertEqual(back.dtype, dtype)
                np.testing.assert_array_equal(back, expected.reshape(back.shape))

    def test_arrays_without_a_raster_type_are_refused_naming_what_they_hold(self):
        cases = [(np.zeros((2, 2, 2), np.int16), TypeError, "got int16"),
                 (np.zeros((2, 2, 2), np.int8), TypeError, "got int8"),
                 (np.zeros((2, 2, 2), np.int64), TypeError, "got int64"),
                 (np.zeros((2, 2, 2), np.float64), TypeError, "got float64"),
                 (np.zeros((2, 2, 2), np.uint64), TypeError, "got uint64"),
                 (np.zeros((2, 2, 2), np.complex64), TypeError, "got complex64"),
                 (np.zeros((2, 2), object), TypeError, "got object"),
                 (np.zeros((2, 2, 2, 5), np.uint8), ValueError, r"got shape \(2, 2, 2, 5\)"),
                 (np.zeros((2, 2, 2, 0), np.uint8), ValueError, r"got shape \(2, 2, 2, 0\)"),
                 (np.zeros(4, np.uint8), ValueError, r"got shape \(4,\)"),
                 (np.zeros((1, 2, 2, 2, 1), np.uint8), ValueError, r"got shape \(1, 2, 2, 2, 1\)"),
                 (np.zeros((0, 3, 4), np.uint8), ValueError, "holds no voxels"),
                 (np.zeros((3, 4, 0), np.uint16), ValueError, "holds no voxels"),
                 (np.zeros((0, 4), np.float32), ValueError, "holds no voxels"),
                 ([[1, 2]], TypeError, "got list")]
        for array, error, message in cases:
            with self.subTest(array=getattr(array, "shape", array), dtype=getattr(array, "dtype", None)):
                with self.assertRaisesRegex(error, message):
                    pyvelquor.Raster.FromNumpy(array)

    def test_shapes_beyond_a_raster_are_refused_before_anything_is_allocated(self):
        # Zero strides make shapes of any size over one element.
        def lying(shape, dtype):
            return np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=shape, strides=(0,) * len(shape))

        cases = [(lying((1, 1, 2**31), np.uint8), ValueError, "longer than a raster's"),
                 (lying((2**31, 1, 1), np.uint8), ValueError, "longer than a raster's"),
                 (lying((2**20, 2**20, 2**20), np.uint8), MemoryError, "larger than the"),
                 (lying((2**16, 2**16, 2**16, 4), np.float32), MemoryError, "larger than the")]
        for array, error, message in cases:
            with self.subTest(shape=array.shape), self.assertRaisesRegex(error, message):
                pyvelquor.Raster.FromNumpy(array)

    def test_an_empty_raster_is_no_array(self):
        with self.assertRaises(ValueError):
            pyvelquor.Raster().ToNumpy()

    def test_values_print_their_key_fields_and_docstrings_give_signatures(self):
        raster = pyvelquor.Raster.ConstructEmpty(pyvelquor.Raster.RG16, pyvelquor.IVec3(3, 2, 1))
        self.assertEqual(repr(raster), "Raster(RG16, x=3, y=2, z=1)")
        self.assertEqual(repr(pyvelquor.IVec3(1, 2, 3)), "IVec3(1, 2, 3)")
        self.assertEqual(repr(pyvelquor.Project()), "Project(not opened)")
        self.assertIn("Raster", pyvelquor.GetRasterAsNumpyArray.__doc__)
        self.assertIn("GetCustomBlock", pyvelquor.GetCustomBlock.__doc__)


class ProjectBoxTest(unittest.TestCase):
    def test_a_converted_folder_reads_back_as_the_source_array(self):
        import tifffile
        source = (np.arange(40 * 36 * 6, dtype=np.uint32) * 7 % 65521).astype(np.uint16).reshape(6, 36, 40)
        progress = []
        with tempfile.TemporaryDirectory() as folder:
            images = os.path.join(folder, "images")
            os.mkdir(images)
            for z, plane in enumerate(source):
                tifffile.imwrite(os.path.join(images, "plane_%02d.tif" % z), plane)
            stack = pyvelquor.VolumeInput()
            self.assertTrue(stack.Open(images, False, False), stack.GetError())
            path = pyvelquor.ConvertToProject(stack.GetProvider(), folder, "planes", progress.append)
            self.assertEqual(progress[-1], 100.0)
            project = pyvelquor.OpenProject(path)
            self.assertIn("planes.vqg", repr(project))
            np.testing.assert_array_equal(project.ReadBox((0, 0, 0), (40, 36, 6)), source[..., None])
            np.testing.assert_array_equal(project.ReadBox((3, 5, 1), (10, 7, 2), with_channels=False),
                                          source[1:3, 5:12, 3:13])

    def test_readers_and_projects_give_the_micrometre_as_text(self):
        # Readers state it with the code page 1252 micro sign: a script got
        # '\udcb5m', which prints as mojibake or raises.
        import tifffile
        with tempfile.TemporaryDirectory() as folder:
            stack_path = os.path.join(folder, "stack.tif")
            tifffile.imwrite(stack_path, np.zeros((2, 4, 4), np.uint8), imagej=True, resolution=(0.5, 0.5),
                             metadata={"spacing": 3.0, "unit": "um"})
            stack = pyvelquor.VolumeInput()
            self.assertTrue(stack.Open(stack_path, False, False), stack.GetError())
            provider = stack.GetProvider()
            self.assertEqual(provider.GetVoxelUnit(), "\u03bcm")
            self.assertEqual(provider.GetVoxelUnit().encode("utf-8"), b"\xce\xbcm")
            path = pyvelquor.ConvertToProject(provider, folder, "stack", None)
            project = pyvelquor.OpenProject(path)
            self.assertEqual(project.GetVoxelUnit(), provider.GetVoxelUnit())
            project.Close()

    def test_the_example_converts_a_folder_and_measures_a_box(self):
        import runpy
        import tifffile
        example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "convert_and_measure.py")
        with tempfile.TemporaryDirectory() as folder:
            images = os.path.join(folder, "cells")
            os.mkdir(images)
            for z in range(3):
                tifffile.imwrite(os.path.join(images, "c%d.png.tif" % z), np.full((8, 10), z * 10, np.uint8))
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                runpy.run_path(example)["main"](images, folder, "cells")
        self.assertIn("box 10x8x3: min 0, max 20, mean 10.000, std 8.165", output.getvalue())

    def test_the_example_exits_with_the_cause_when_it_converts_nothing(self):
        import runpy
        import tifffile
        example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "convert_and_measure.py")
        main = runpy.run_path(example)["main"]
        with tempfile.TemporaryDirectory() as folder:
            whole = os.path.join(folder, "whole.tif")
            tifffile.imwrite(whole, np.ones((3, 40, 50), np.uint16), photometric="minisblack")
            cut = os.path.join(folder, "cut.tif")
            with open(whole, "rb") as complete, open(cut, "wb") as half:
                half.write(complete.read()[:5000])
            a_file = os.path.join(folder, "file")
            open(a_file, "w").close()
            cases = [(cut, folder, "truncated"), (os.path.join(folder, "missing"), folder, "no such file"),
                     (whole, a_file, "cannot create the project")]
            for images, output, cause in cases:
                with self.subTest(images=images, output=output):
                    with self.assertRaises(SystemExit) as exit, contextlib.redirect_stdout(io.StringIO()):
                        main(images, output, "volume")
                    self.assertIsInstance(exit.exception.code, str)
                    self.assertIn(cause, exit.exception.code)

    def test_an_array_converts_into_a_project(self):
        source = np.random.default_rng(5).random((5, 33, 70, 2), np.float32)
        with tempfile.TemporaryDirectory() as folder:
            path = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(source), folder, "array")
            project = pyvelquor.OpenProject(path)
            self.assertEqual(project.GetChannelCount(), pyvelquor.TwoChannels)
            np.testing.assert_array_equal(project.ReadBox((0, 0, 0), (70, 33, 5)), source)
            np.testing.assert_array_equal(project.ReadBox((60, 30, 4), (20, 5, 2))[:1, :3, :10], source[4:, 30:, 60:])

    def test_tables_pythons_csv_module_writes_import_into_a_project(self):
        # A table in the excel-tab dialect was refused for its tabs, and a
        # one-column label file in it split "Dendrite, apical" in two and
        # stored its header as a label.
        import csv
        rows = [["cell", "x", "y", "z"], ["Dendrite, apical", 1.5, 2, 3], ["Axon", -0.25, 4, 0.005]]
        with tempfile.TemporaryDirectory() as folder:
            project = pyvelquor.OpenProject(pyvelquor.ConvertToProject(
                pyvelquor.ReaderFromNumpy(np.zeros((2, 4, 4), np.uint8)), folder, "cells"))
            for dialect, name in (("excel", "excel.csv"), ("excel-tab", "tabs.tsv")):
                with self.subTest(dialect):
                    path = os.path.join(folder, name)
                    with open(path, "w", newline="") as table:
                        csv.writer(table, dialect=dialect).writerows(rows)
                    self.assertTrue(project.ImportMultivariateDataCSV(project.GetCurrentExperiment(), path))
                    self.assertEqual(project.GetNumberOfMVDPoints(project.GetCurrentExperiment()), 2)
            labels = os.path.join(folder, "labels.csv")
            with open(labels, "w", newline="") as table:
                csv.writer(table, dialect="excel-tab").writerows([["label"], ["Dendrite, apical"], ["Axon"]])
            self.assertEqual(project.ImportAnnotations("label", labels, 0, 0), 2)
            back = os.path.join(folder, "back.csv")
            self.assertEqual(project.ExportAnnotations("label", back, 0, 0), 2)
            with open(back, newline="") as written:
                self.assertEqual(sorted(row[0] for row in csv.reader(written)), ["Axon", "Dendrite, apical"])

    def test_boxes_reaching_outside_the_volume_read_zeros_there(self):
        # 40 x 30 x 20 voxels in blocks of 20 x 15 x 10: two levels.
        source = (np.arange(20 * 30 * 40, dtype=np.uint32) * 13 % 65521).astype(np.uint16).reshape(20, 30, 40)
        margin = 64
        padded = np.pad(source, margin)
        cases = [((0, 0, 0), (40, 30, 20)), ((30, 20, 10), (20, 20, 20)), ((-5, -6, -7), (10, 12, 14)),
                 ((-50, 0, 0), (10, 10, 10)), ((45, 35, 25), (5, 5, 5)), ((19, 14, 9), (2, 2, 2)),
                 ((np.int64(3), np.int32(4), 5), (np.uint8(6), 7.0, 8))]
        with tempfile.TemporaryDirectory() as folder:
            project = pyvelquor.OpenProject(
                pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(source), folder, "volume"))
            self.assertEqual(project.GetPyramidHeight(), 1)
            for offset, size in cases:
                with self.subTest(offset=offset, size=size):
                    x, y, z = (int(value) + margin for value in offset)
                    w, h, d = (int(value) for value in size)
                    np.testing.assert_array_equal(project.ReadBox(offset, size, with_channels=False),
                                                  padded[z:z + d, y:y + h, x:x + w])
            self.assertEqual(project.ReadBox((0, 0, 0), (20, 15, 10), level=0).shape, (10, 15, 20, 1))

    def test_volumes_one_or_two_voxels_across_read_back(self):
        # Narrow volumes make blocks a voxel or two wide, whose rows the store pads.
        cases = [(5, 6, 1, np.uint8), (100, 3, 2, np.uint8), (4, 4, 2, np.uint8), (6, 1, 9, np.uint8),
                 (3, 2, 1, np.uint16), (7, 5, 2, np.float32)]
        for z, y, x, dtype in cases:
            source = (np.arange(z * y * x) % 250 + 1).astype(dtype).reshape(z, y, x)
            with self.subTest(shape=source.shape, dtype=dtype), tempfile.TemporaryDirectory() as folder:
                project = pyvelquor.OpenProject(
                    pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(source), folder, "narrow"))
                voxels = project.ReadBox((0, 0, 0), (x, y, z), with_channels=False)
                if dtype != np.float32:
                    np.testing.assert_array_equal(voxels, source)
                    continue
                # Float samples beyond 0 to 1 are stored mapped onto it, 1 to 0 and 250 to 1; the
                # project says what they stand for.
                mapping = project.GetFloatSampleMapping()
                self.assertEqual((mapping.ToSource(0.0, 0), mapping.ToSource(1.0, 0)), (1.0, 70.0))
                np.testing.assert_allclose(mapping.ToSource(0.0, 0) + voxels * mapping.Scale(0), source, rtol=1e-6)

    def test_boxes_levels_and_frames_the_project_lacks_raise_saying_why(self):
        cases = [({"level": -1}, ValueError, "level -1 is not in the pyramid"),
                 ({"level": 2}, ValueError, "level 2 is not in the pyramid"),
                 ({"level": 40}, ValueError, "level 40 is not in the pyramid"),
                 ({"frame": 1}, ValueError, "frame 1 is not in the project"),
                 ({"frame": -1}, ValueError, "frame -1 is not in the project"),
                 ({"size": (0, 5, 5)}, ValueError, "at least one voxel"),
                 ({"size": (5, -1, 5)}, ValueError, "at least one voxel"),
                 ({"offset": (1.5, 0, 0)}, TypeError, "whole number"),
                 ({"size": (4.9, 3, 3)}, TypeError, "whole number"),
                 ({"offset": (0, 0)}, ValueError, r"must be \(x, y, z\)"),
                 ({"size": (2**31, 1, 1)}, ValueError, "beyond 32-bit"),
                 ({"offset": (2**40, 0, 0)}, ValueError, "beyond 32-bit"),
                 ({"size": (2**24 + 1, 1, 1)}, ValueError, "reaches past 16777216 voxels"),
                 ({"offset": (-2**24 - 1, 0, 0)}, ValueError, "reaches past 16777216 voxels"),
                 ({"size": (100000, 100000, 1000)}, MemoryError, "larger than the")]
        source = np.ones((4, 6, 8), np.uint8)
        with tempfile.TemporaryDirectory() as folder:
            project = pyvelquor.OpenProject(
                pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(source), folder, "small"))
            for arguments, error, message in cases:
                box = dict({"offset": (0, 0, 0), "size": (4, 4, 4)}, **arguments)
                with self.subTest(**arguments), self.assertRaisesRegex(error, message):
                    project.ReadBox(**box)
        with self.assertRaisesRegex(ValueError, "not open"):
            pyvelquor.Project().ReadBox((0, 0, 0), (1, 1, 1), level=0)

    def test_a_damaged_project_raises_instead_of_reading_zeros(self):
        source = (np.arange(40 * 64 * 64, dtype=np.uint32) * 7 % 60000).astype(np.uint16).reshape(40, 64, 64)
        with tempfile.TemporaryDirectory() as folder:
            path = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(source), folder, "damaged")
            with open(path, "rb") as stored:
                data = stored.read()
            middle = len(data) // 2
            cases = {"flipped bytes": data[:middle] + bytes(b ^ 0xFF for b in data[middle:middle + 64]) +
                     data[middle + 64:], "cut at three quarters": data[:len(data) * 3 // 4]}
            for name, damaged in cases.items():
                with self.subTest(name):
                    with open(path, "wb") as stored:
                        stored.write(damaged)
                    project = pyvelquor.OpenProject(path)
                    # The blocks are written as the pool finishes them, so the
                    # middle of the file holds a block of one level or another:
                    # the box is read at every level.
                    causes = []
                    for level in range(project.GetPyramidHeight() + 1):
                        try:
                            project.ReadBox((0, 0, 0), (64, 64, 40), level=level)
                        except OSError as error:
                            causes.append(str(error))
                    self.assertTrue(causes, "no level's read raised")
                    for cause in causes:
                        self.assertIn("cannot be read: the project file is damaged", cause)
                    del project

    def test_a_project_that_cannot_be_created_raises_before_converting(self):
        with tempfile.TemporaryDirectory() as folder:
            not_a_folder = os.path.join(folder, "file")
            open(not_a_folder, "w").close()
            for place, name in [(folder, "a/b"), (folder, ".."), (folder, ""), (not_a_folder, "volume")]:
                with self.subTest(place=place, name=name), self.assertRaisesRegex(RuntimeError, "cannot create"):
                    pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(np.ones((2, 2), np.uint8)), place, name)

    def test_a_failed_conversion_raises_the_drivers_error(self):
        with tempfile.TemporaryDirectory() as folder:
            empty = pyvelquor.OpenEmptyReader(pyvelquor.IVec3(0, 0, 0), pyvelquor.SingleChannel, pyvelquor.UINT8)
            with self.assertRaises(RuntimeError):
                pyvelquor.ConvertToProject(empty, folder, "nothing")

    def test_a_conversion_that_fails_or_is_interrupted_keeps_the_older_project(self):
        # Ctrl-C while the script waits, or a progress callback that fails,
        # must not leave the conversion finishing in the background either.
        def interrupt(percent):
            raise KeyboardInterrupt

        def fail(percent):
            raise ZeroDivisionError("callback failed")

        older = np.full((3, 4, 5), 9, np.uint8)
        large = pyvelquor.ReaderFromNumpy(np.ones((96, 256, 256), np.uint8))
        empty = pyvelquor.OpenEmptyReader(pyvelquor.IVec3(0, 0, 0), pyvelquor.SingleChannel, pyvelquor.UINT8)
        for source, progress, error in [(large, interrupt, KeyboardInterrupt), (large, fail, ZeroDivisionError),
                                        (empty, None, RuntimeError)]:
            with self.subTest(error=error.__name__), tempfile.TemporaryDirectory() as folder:
                path = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(older), folder, "volume")
                with self.assertRaises(error):
                    pyvelquor.ConvertToProject(source, folder, "volume", progress)
                time.sleep(1)  # what a conversion left running would finish meanwhile
                self.assertEqual(os.listdir(folder), ["volume"])
                project = pyvelquor.OpenProject(path)
                self.assertEqual(tuple(project.GetUnpaddedImageDimensions()), (5, 4, 3))
                np.testing.assert_array_equal(project.ReadBox((0, 0, 0), (5, 4, 3), with_channels=False), older)
                del project

    def test_a_project_the_script_has_open_is_not_replaced(self):
        with tempfile.TemporaryDirectory() as folder:
            path = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(np.ones((2, 3, 4), np.uint8)), folder, "x")
            project = pyvelquor.OpenProject(path)
            with self.assertRaisesRegex(RuntimeError, "cannot create the project 'x'.*is open"):
                pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(np.zeros((2, 3, 4), np.uint8)), folder, "x")
            self.assertEqual(int(project.ReadBox((0, 0, 0), (4, 3, 2)).min()), 1)


class MaskBoxTest(unittest.TestCase):
    def test_a_mask_painted_from_an_array_reads_back_repaints_and_converts_as_ids(self):
        # 12-voxel blocks: the mask file's blocks are the image's, unpadded.
        ids = np.zeros((12, 24, 24), np.uint16)
        ids[2:6, 3:9, 4:10] = 3
        ids[7:11, 12:18, 14:22] = 9
        image = (np.arange(ids.size) * 7 % 251).astype(np.uint16).reshape(ids.shape)
        whole = (pyvelquor.Vec3(0, 0, 0), pyvelquor.Vec3(24, 24, 12))
        with tempfile.TemporaryDirectory() as folder:
            path = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(image), folder, "cells")
            pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(ids), os.path.join(folder, "cells"), "cells",
                                       as_mask=True)
            project = pyvelquor.OpenProject(path)
            level = project.GetPyramidHeight()
            extractor = pyvelquor.MaskOctreeRasterExtractor(None)
            painted = extractor.GetCustomBlock(project, 0, level, *whole).ToNumpy(False)
            np.testing.assert_array_equal(painted, ids)
            # What a script measures: the image under each id.
            voxels = project.ReadBox((0, 0, 0), (24, 24, 12), with_channels=False)
            for mask_id in (3, 9):
                self.assertEqual(voxels[painted == mask_id].tolist(), image[ids == mask_id].tolist())

            repaint = pyvelquor.Raster.FromNumpy(np.full((2, 3, 4), 5, np.uint16))
            self.assertTrue(extractor.PutCustomBlock(project, 0, level, pyvelquor.Vec3(4, 3, 2), repaint))
            expected = ids.copy()
            expected[2:4, 3:6, 4:8] = 5
            repainted = pyvelquor.MaskOctreeRasterExtractor(None).GetCustomBlock(project, 0, level, *whole)
            np.testing.assert_array_equal(repainted.ToNumpy(False), expected)
            # The ids as a volume of their own.
            copy = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(repainted.ToNumpy(False)), folder, "ids")
            np.testing.assert_array_equal(
                pyvelquor.OpenProject(copy).ReadBox((0, 0, 0), (24, 24, 12), with_channels=False), expected)

    def test_an_export_lands_voxel_for_voxel_and_says_when_it_is_not_whole(self):
        # Sides no multiple of the blocks, ids on the box's edges: a flip or a
        # shift of a voxel shows.
        ids = np.zeros((29, 37, 13), np.uint16)
        ids[:, :, 0] = 7
        ids[-1] = 9
        ids[5:20, 4:30, 2:10] = 4
        image = (np.arange(ids.size) * 7 % 251).astype(np.uint16).reshape(ids.shape)
        import glob
        import tifffile
        with tempfile.TemporaryDirectory() as folder:
            path = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(image), folder, "cells")
            pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(ids), os.path.join(folder, "cells"), "cells",
                                       as_mask=True)
            project = pyvelquor.OpenProject(path)
            extractor = pyvelquor.MaskOctreeRasterExtractor(None)

            def export(name, offset=(0, 0, 0), size=(0, 0, 0)):
                out = os.path.join(folder, name) + "/"
                started = extractor.ExportTiffFile(project, out, [0], True, pyvelquor.IVec3(*offset),
                                                   pyvelquor.IVec3(*size))
                whole = extractor.WaitForBackgroundWork()
                read = [np.stack([tifffile.imread(f) for f in sorted(glob.glob(out + kind + "/*.tiff"))])
                        if glob.glob(out + kind + "/*.tiff") else None for kind in ("Mask", "Image")]
                return started, whole, read[0], read[1]

            started, whole, masks, images = export("whole")
            self.assertEqual((started, whole), (True, True))
            np.testing.assert_array_equal(masks, ids)
            np.testing.assert_array_equal(images, image)
            started, whole, masks, images = export("box", (3, 30, 20), (12, 10, 9))
            self.assertTrue(whole)
            expected = np.zeros((9, 10, 12), np.uint16)
            expected[:, :7, :10] = ids[20:29, 30:37, 3:13]
            np.testing.assert_array_equal(masks, expected)
            self.assertEqual(export("flat", (0, 0, 0), (4, 4, 0))[:2], (True, False))
            self.assertFalse(extractor.ExportTiffFile(project, os.path.join(folder, "no") + "/", [1]))
            mask_file = path[:-len(".vqg")] + ".vqk"
            os.truncate(mask_file, os.path.getsize(mask_file) // 2)
            started, whole, masks, images = export("broken")
            self.assertEqual((started, whole, masks), (True, False, None))
            np.testing.assert_array_equal(images, image)
            del project


class LoggerModuleTest(unittest.TestCase):
    def test_each_write_is_one_script_log_entry(self):
        saved = sys.stdout, sys.stderr
        self.addCleanup(lambda: (setattr(sys, "stdout", saved[0]), setattr(sys, "stderr", saved[1])))
        init = ctypes.PyDLL(_pyvelquor.__file__).PyInit_logger
        init.restype = ctypes.py_object
        pyvelquor.ClearAppLog()
        logger = init()
        self.assertIs(sys.stdout, logger)
        self.assertIs(sys.stderr, logger)
        print("hello 42")
        sys.stderr.write("oops")
        logger.flush()
        with self.assertRaises(TypeError):
            logger.write(3)
        text = pyvelquor.AppLog.GetInstance().GetText()
        self.assertEqual(text, "P: hello 42P: \nP: oops")

    def test_a_running_interpreter_is_joined_not_restarted(self):
        self.assertIsNone(pyvelquor.InitThreads())
        pyvelquor.InitSkimage()
        self.assertEqual(sys.path[-1], pyvelquor.PythonHomePath())
        self.assertTrue(pyvelquor.PythonHomePath().endswith("python"))


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
