"""The Python module loads in the system interpreter and reaches the engine."""
import sys
import unittest

import _pyvelquor  # the extension module itself
import pyvelquor


class PyVelquorTest(unittest.TestCase):
    def test_extension_module_imports(self):
        self.assertTrue(hasattr(_pyvelquor, "ExecutionDriver_Initialize"))

    def test_log_reaches_the_in_memory_log(self):
        pyvelquor.ClearAppLog()
        pyvelquor.Log(2, "from Python %d%%")
        self.assertEqual(pyvelquor.AppLog.GetInstance().GetText(), "E: from Python %d%%\n")

    def test_question_box_answers_without_blocking(self):
        options = pyvelquor.StringList(["Keep", "Discard"])
        self.assertEqual(pyvelquor.Ask(options, "Keep changes?"), -1)

    def test_driver_reports_failed_start_without_display(self):
        driver = pyvelquor.ExecutionDriver()
        self.assertEqual(driver.GetMode(), pyvelquor.ExecutionDriver.NotInitialized)

    def test_raster_layout_and_bytes(self):
        raster = pyvelquor.Raster.ConstructEmpty(pyvelquor.Raster.RGB8, pyvelquor.IVec3(3, 2, 1))
        self.assertTrue(raster.Valid())
        self.assertEqual(raster.GetScanLineSizeAligned(), 12)
        self.assertEqual(len(raster.GetBytes()), 24)
        self.assertEqual(raster.size(), 40)

    def test_filters_over_an_empty_reader(self):
        provider = pyvelquor.OpenEmptyReader(pyvelquor.IVec3(16, 8, 4), pyvelquor.TwoChannels,
                                             pyvelquor.UINT8)
        converted = pyvelquor.ConvertTo16Bit(pyvelquor.Invert(provider))
        self.assertEqual(converted.GetDataType(), pyvelquor.UINT16)
        block = converted.ReadBlock(pyvelquor.IVec3(0, 0, 0), pyvelquor.IVec3(4, 4, 1), 0)
        self.assertEqual(block.GetDataType(), pyvelquor.Raster.RG16)
        self.assertEqual(list(block.GetBytes())[:4], [255, 0, 255, 0])
        self.assertEqual(converted.GetReader().GetChannelsCount(), 2)
        self.assertEqual(pyvelquor.IReader.MIP, 2)

    def test_folder_analysis_and_tiff_stack(self):
        try:
            import numpy
            import tifffile
        except ImportError:
            self.skipTest("tifffile is not installed")
        import os
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            for i in (1, 2, 10):
                plane = numpy.full((3, 5), i, dtype=numpy.uint16)
                tifffile.imwrite(os.path.join(folder, "img_%d.tif" % i), plane)
            description = pyvelquor.DirectoryDescription()
            description.InspectByReferenceFile(os.path.join(folder, "img_2.tif"), False)
            self.assertEqual(description.GetFileType(), pyvelquor.DirectoryDescription.TIFF)
            files = list(description.GetFileList())
            self.assertEqual([os.path.basename(f) for f in files], ["img_1.tif", "img_2.tif", "img_10.tif"])
            provider = pyvelquor.OpenTIFFs(pyvelquor.StringList(files), False)
            size = provider.GetSize()
            self.assertEqual((size.x, size.y, size.z), (5, 3, 3))
            plane = provider.ReadBlock(pyvelquor.IVec3(0, 0, 2), pyvelquor.IVec3(5, 3, 1), 0)
            self.assertEqual(list(plane.GetBytes())[:2], [10, 0])


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
