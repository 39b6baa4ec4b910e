"""Rasters, project boxes and the interpreter's output, as a scientist's script
sees them from the system interpreter."""
import ctypes
import io
import os
import sys
import tempfile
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
        view = source[::2, 1:5, ::-1]
        np.testing.assert_array_equal(pyvelquor.Raster.FromNumpy(view).ToNumpy(False), view)

    def test_arrays_without_a_raster_type_are_refused(self):
        cases = [(np.zeros((2, 2, 2), np.int16), TypeError), (np.zeros((2, 2, 2), np.float64), TypeError),
                 (np.zeros((2, 2, 2), np.uint64), TypeError),
                 (np.zeros((2, 2, 2), np.dtype(">u2")), TypeError),
                 (np.zeros((2, 2, 2, 5), np.uint8), ValueError), (np.zeros(4, np.uint8), ValueError),
                 (np.zeros((1, 2, 2, 2, 1), np.uint8), ValueError), ([[1, 2]], TypeError)]
        for array, error in cases:
            with self.subTest(array=getattr(array, "dtype", array)), self.assertRaises(error):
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

    def test_the_example_converts_a_folder_and_measures_a_box(self):
        import contextlib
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

    def test_an_array_converts_into_a_project(self):
        source = np.random.default_rng(5).random((5, 33, 70, 2), np.float32)
        with tempfile.TemporaryDirectory() as folder:
            path = pyvelquor.ConvertToProject(pyvelquor.ReaderFromNumpy(source), folder, "array")
            project = pyvelquor.OpenProject(path)
            self.assertEqual(project.GetChannelCount(), pyvelquor.TwoChannels)
            np.testing.assert_array_equal(project.ReadBox((0, 0, 0), (70, 33, 5)), source)
            np.testing.assert_array_equal(project.ReadBox((60, 30, 4), (20, 5, 2))[:1, :3, :10], source[4:, 30:, 60:])

    def test_a_failed_conversion_raises_the_drivers_error(self):
        with tempfile.TemporaryDirectory() as folder:
            empty = pyvelquor.OpenEmptyReader(pyvelquor.IVec3(0, 0, 0), pyvelquor.SingleChannel, pyvelquor.UINT8)
            with self.assertRaises(RuntimeError):
                pyvelquor.ConvertToProject(empty, folder, "nothing")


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
