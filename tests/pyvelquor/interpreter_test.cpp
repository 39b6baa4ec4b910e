/*
 * Checks the embedded Python interpreter from C++: its output streams must land in the application
 * log, and rasters must survive a round trip through numpy arrays. Both tests first make sure the
 * interpreter runs, then hold the GIL around direct Python C API calls and release it around the
 * raster conversions, which take it themselves.
 */
#include <Python.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqbase/applog.h"
#include "nqframework/nqbase/nqlog.h"
#include "pyvelquor/pyvelquor.h"
#include "pyvelquor/testinterpreter.h"

namespace {

void StartInterpreter() { ASSERT_NE(pyvelquor_test::StartInterpreter(), nullptr); }

// The caller must hold the GIL. A missing attribute or failed repr gives "<error>", so a
// comparison fails with readable text instead of dereferencing null.
std::string Repr(PyObject* object, const char* attribute) {
  PyObject* value = PyObject_GetAttrString(object, attribute);
  PyObject* text = value ? PyObject_Repr(value) : nullptr;
  std::string result = text ? PyUnicode_AsUTF8(text) : "<error>";
  Py_XDECREF(text);
  Py_XDECREF(value);
  return result;
}

TEST(PyvelquorInterpreter, StartsOnceAndSendsEachWriteToTheLog) {
  StartInterpreter();
  EXPECT_EQ(Pyvelquor::InitThreads(), nullptr);  // joins the running one
  ClearAppLog();
  PyGILState_STATE state = PyGILState_Ensure();
  EXPECT_EQ(PyRun_SimpleString("import sys\n"
                               "sys.stdout.write('a')\n"
                               "sys.stderr.write('b')\n"
                               "print('line')\n"),
            0);
  PyGILState_Release(state);
  // Each write gets its own "P: " prefix; print makes two writes, the text and then the newline.
  EXPECT_EQ(AppLog::GetInstance().GetText(), "P: aP: bP: lineP: \n");
}

TEST(PyvelquorInterpreter, ConvertsRastersFromAnyThreadTakingTheLockItself) {
  StartInterpreter();
  std::thread worker([] {
    Raster raster = Raster::ConstructEmpty(Raster::RGB16, glm::ivec3(5, 4, 3));
    // The last sample of every padded row.
    for (int z = 0; z < 3; ++z) {
      for (int y = 0; y < 4; ++y) {
        // Five RGB pixels make 15 samples, so index 14 is the last before the padding; a
        // conversion that ignored the row stride would misplace it. The value encodes its
        // position: z = 2, y = 3 gives 23.
        reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(y, z))[14] = static_cast<uint16_t>(10 * z + y);
      }
    }
    PyObject* array = Pyvelquor::GetRasterAsNumpyArray(raster);
    PyObject* planes = Pyvelquor::GetRasterAsNumpyArray(raster, false);
    PyGILState_STATE state = PyGILState_Ensure();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Repr(array, "shape"), "(3, 4, 5, 3)");
    EXPECT_EQ(Repr(array, "dtype"), "dtype('uint16')");
    EXPECT_EQ(Repr(planes, "shape"), "(3, 4, 15)");
    PyGILState_Release(state);
    Raster back = Pyvelquor::GetRasterFromNumpyArray(array);
    EXPECT_EQ(back.GetDataType(), Raster::RGB16);
    EXPECT_EQ(back.GetSize(), glm::ivec3(5, 4, 3));
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(back.GetScanLinePtr(3, 2))[14], 23);
    state = PyGILState_Ensure();
    Py_DECREF(array);
    Py_DECREF(planes);
    PyGILState_Release(state);
  });
  worker.join();
}

}  // namespace
