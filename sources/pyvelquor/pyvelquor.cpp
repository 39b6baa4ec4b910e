#include "pyvelquor/pyvelquor.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
// This file is the module's one user of NumPy's C interface.
#define PY_ARRAY_UNIQUE_SYMBOL velquor_numpy_api
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "filesystemsetup.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "pyvelquor/interpreterlock.h"
#include "pyvelquor/silerovadmodel.h"
#include "pyvelquor/whispermodel.h"

namespace {

// NumPy's interface is imported at the first conversion and never retried:
// a failed import leaves NumPy's own message printed once.
bool ImportNumpy() {
  static int state = 0;  // 0 not tried, 1 imported, -1 failed; under the lock
  if (state == 0) {
    if (_import_array() < 0) {
      PyErr_Print();
      state = -1;
    } else {
      state = 1;
    }
  }
  if (state < 0 && !PyErr_Occurred()) {
    PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
  }
  return state > 0;
}

int NumpyTypeOf(Raster::DataType type) {
  switch (Raster::GetSampleSize(type)) {
    case 1: return NPY_UINT8;
    case 2: return type >= Raster::RHF ? NPY_FLOAT16 : NPY_UINT16;
    case 4: return type >= Raster::RF ? NPY_FLOAT32 : NPY_UINT32;
    default: return -1;
  }
}

// The raster type of an element type and channel count; false for element
// types no raster holds (signed, 64-bit, double...).
bool RasterTypeOf(int numpyType, int channels, Raster::DataType& type) {
  int first = 0;
  int step = 3;  // the integer types interleave 8, 16, 32 bits per channel count
  switch (numpyType) {
    case NPY_UINT8: first = Raster::R8; break;
    case NPY_UINT16: first = Raster::R16; break;
    case NPY_UINT32: first = Raster::R32; break;
    case NPY_FLOAT32: first = Raster::RF; step = 1; break;
    case NPY_FLOAT16: first = Raster::RHF; step = 1; break;
    default: return false;
  }
  type = static_cast<Raster::DataType>(first + step * (channels - 1));
  return true;
}

// Copies rows between the padded raster and a dense buffer, in either
// direction.
void CopyRows(const Raster& raster, uint8_t* dense, bool toDense) {
  const glm::ivec3 size = raster.GetSize();
  const uint64_t row = raster.GetScanLineSize();
  auto& mutableRaster = const_cast<Raster&>(raster);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      uint8_t* rasterRow = mutableRaster.GetScanLinePtr(y, z, true);
      uint8_t* denseRow = dense + (static_cast<uint64_t>(z) * size.y + y) * row;
      if (toDense) {
        std::memcpy(denseRow, rasterRow, row);
      } else {
        std::memcpy(rasterRow, denseRow, row);
      }
    }
  }
}

// A folder every standard library of this interpreter's version has, under
// the installation folder.
std::string StandardLibraryMarker() {
  return "python/lib/python" + std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION) +
         "/encodings";
}

// "logger": the interpreter's standard streams.
PyObject* LoggerWrite(PyObject*, PyObject* args) {
  const char* text = nullptr;
  if (!PyArg_ParseTuple(args, "s", &text)) {
    return nullptr;
  }
  Log(4, "%s", text);
  Py_RETURN_NONE;
}

PyObject* LoggerFlush(PyObject*, PyObject*) { Py_RETURN_NONE; }

PyMethodDef loggerMethods[] = {
    {"write", LoggerWrite, METH_VARARGS, "doc for write"},
    {"flush", LoggerFlush, METH_VARARGS, "doc for flush"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef loggerModule = {PyModuleDef_HEAD_INIT, "logger", "doc for logger", -1, loggerMethods,
                            nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyObject* PyInit_logger() {
  PyObject* module = PyModule_Create(&loggerModule);
  if (module && (PySys_SetObject("stdout", module) < 0 || PySys_SetObject("stderr", module) < 0)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

namespace Pyvelquor {

std::string PythonHomePath() {
  return NQ::FileSystem::GetAbsolutePath("python", NQ::Location::InstallationDir).string();
}

PyThreadState* InitThreads() {
  RegisterVoiceActivityModel();
  RegisterSpeechToTextModel();
  // Imported from a running interpreter: its owner keeps its own streams.
  if (Py_IsInitialized()) {
    return nullptr;
  }
  const std::string home = PythonHomePath();
  const bool hasFolder = NQ::FileSystem::IsDirectory("python", NQ::Location::InstallationDir);
  // Only a folder holding a standard library of this interpreter's version
  // can be its home (a build's "python" folder holds just the module);
  // otherwise the system's interpreter runs as installed.
  const bool ownHome = hasFolder && NQ::FileSystem::IsDirectory(StandardLibraryMarker(), NQ::Location::InstallationDir);
  PyImport_AppendInittab("logger", &PyInit_logger);
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  if (ownHome) {
    PyConfig_SetBytesString(&config, &config.home, home.c_str());
  }
  PyWideStringList_Append(&config.warnoptions, L"ignore");
  PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    Log(2, "Python did not start: %s", status.err_msg ? status.err_msg : "unknown error");
    return nullptr;
  }
  PyObject* logger = PyImport_ImportModule("logger");
  if (!logger) {
    PyErr_Print();
  }
  Py_XDECREF(logger);
  // The home folder keeps the packages that ship with the engine; the
  // interpreter's own paths stay after it, so the system's modules are found.
  // A build tree keeps them in "python" beside the data archive instead.
  PyObject* path = PySys_GetObject("path");
  const boost::filesystem::path shipped = ShippedPythonFolder();
  boost::system::error_code error;
  PyObject* folder =
      boost::filesystem::is_directory(shipped, error) ? PyUnicode_DecodeFSDefault(shipped.c_str()) : nullptr;
  if (path && folder) {
    PyList_Insert(path, 0, folder);
  }
  Py_XDECREF(folder);
  return PyEval_SaveThread();
}

void InitSkimage() {
  PyObject* path = PySys_GetObject("path");
  PyObject* folder = PyUnicode_DecodeFSDefault(PythonHomePath().c_str());
  if (path && folder) {
    PyList_Append(path, folder);
  }
  Py_XDECREF(folder);
}

PyObject* GetRasterAsNumpyArray(const Raster& raster, bool withChannels) {
  InterpreterLock lock;
  if (!ImportNumpy()) {
    return nullptr;
  }
  const int type = NumpyTypeOf(raster.GetDataType());
  if (!raster.Valid() || type < 0) {
    PyErr_SetString(PyExc_ValueError, "the raster holds no voxels");
    return nullptr;
  }
  const glm::ivec3 size = raster.GetSize();
  const int channels = Raster::GetChannelCount(raster.GetDataType());
  npy_intp shape[4] = {size.z, size.y, size.x, channels};
  PyObject* array = PyArray_SimpleNew(4, shape, type);
  if (!array) {
    return nullptr;
  }
  CopyRows(raster, static_cast<uint8_t*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array))), true);
  if (withChannels) {
    return array;
  }
  // Without channels the last axis runs over x and the channels
  // interleaved, so a multi-channel raster still yields all its samples.
  npy_intp flat[3] = {size.z, size.y, static_cast<npy_intp>(size.x) * channels};
  PyArray_Dims dims = {flat, 3};
  PyObject* planes = PyArray_Newshape(reinterpret_cast<PyArrayObject*>(array), &dims, NPY_CORDER);
  Py_DECREF(array);
  return planes;
}

Raster GetRasterFromNumpyArray(PyObject* object) {
  InterpreterLock lock;
  if (!ImportNumpy()) {
    return Raster();
  }
  if (!object || !PyArray_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "expected a NumPy array");
    return Raster();
  }
  auto* array = reinterpret_cast<PyArrayObject*>(object);
  const int dims = PyArray_NDIM(array);
  const npy_intp* shape = PyArray_DIMS(array);
  const int channels = dims == 4 ? static_cast<int>(shape[3]) : 1;
  if (dims < 2 || dims > 4 || channels < 1 || channels > 4) {
    PyErr_Format(PyExc_ValueError,
                 "expected an array of shape (y, x), (z, y, x) or (z, y, x, channels) with 1 to 4 "
                 "channels, got %d dimensions",
                 dims);
    return Raster();
  }
  Raster::DataType type = Raster::R8;
  if (!RasterTypeOf(PyArray_TYPE(array), channels, type) || !PyArray_ISNOTSWAPPED(array)) {
    PyErr_SetString(PyExc_TypeError,
                    "expected elements of uint8, uint16, uint32, float32 or float16 in native byte order");
    return Raster();
  }
  const npy_intp z = dims == 2 ? 1 : shape[0];
  const npy_intp y = shape[dims == 2 ? 0 : 1];
  const npy_intp x = shape[dims == 2 ? 1 : 2];
  if (x > INT32_MAX || y > INT32_MAX || z > INT32_MAX) {
    PyErr_SetString(PyExc_ValueError, "the array is larger than a raster can be");
    return Raster();
  }
  Raster raster = Raster::ConstructEmpty(
      type, glm::ivec3(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)));
  if (!raster.Valid() && x * y * z > 0) {
    PyErr_NoMemory();
    return Raster();
  }
  PyArrayObject* dense = PyArray_GETCONTIGUOUS(array);
  if (!dense) {
    return Raster();
  }
  CopyRows(raster, static_cast<uint8_t*>(PyArray_DATA(dense)), false);
  Py_DECREF(dense);
  return raster;
}

}  // namespace Pyvelquor
