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

    def test_palette_reads_wrap_into_the_table(self):
        self.assertEqual(pyvelquor.GetHexString(2), "00ffffff")
        self.assertEqual(pyvelquor.GetHexString(26), "00ffffff")
        colour = pyvelquor.GetiVec4Color(0)
        self.assertEqual((colour.x, colour.y, colour.z, colour.w), (255, 0, 0, 255))
        self.assertEqual(pyvelquor.GetVec3Color(25).y, 255.0)
        self.assertEqual(pyvelquor.GetHexColor() >> 24, 0xFF)

    def test_driver_reports_failed_start_without_display(self):
        driver = pyvelquor.ExecutionDriver()
        self.assertEqual(driver.GetMode(), pyvelquor.ExecutionDriver.NotInitialized)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
