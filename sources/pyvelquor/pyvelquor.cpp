#include "pyvelquor/pyvelquor.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
// This file is the module's one user of NumPy's C interface.
#define PY_ARRAY_UNIQUE_SYMBOL velquor_numpy_api
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <boost/filesystem/operations.hpp>

#include "filesystemsetup.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "misc/memorybudget.h"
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

// A view of the raster's voxels over its padded rows: (y, x) for 2 axes,
// (z, y, x) for 3, (z, y, x, channels) for 4; `flags` 0 makes it read-only.
// It borrows the raster's buffer, so the raster outlives it. New reference;
// null with the error set.
PyArrayObject* RasterView(Raster& raster, int axes, int flags) {
  const glm::ivec3 size = raster.GetSize();
  const Raster::DataType type = raster.GetDataType();
  const npy_intp sample = Raster::GetSampleSize(type);
  const npy_intp row = static_cast<npy_intp>(raster.GetScanLineSizeAligned());
  const npy_intp shape[4] = {size.z, size.y, size.x, Raster::GetChannelCount(type)};
  const npy_intp strides[4] = {row * size.y, row, static_cast<npy_intp>(raster.GetBytesPerVoxel()), sample};
  const int first = axes == 2 ? 1 : 0;  // a plane has no z axis
  return reinterpret_cast<PyArrayObject*>(
      PyArray_New(&PyArray_Type, axes, const_cast<npy_intp*>(shape + first), NumpyTypeOf(type),
                  const_cast<npy_intp*>(strides + first), raster.GetData(), 0, flags, nullptr));
}

// Sets `error` to the message followed by the array's shape.
void SetShapeError(PyObject* error, const char* message, PyArrayObject* array) {
  PyObject* shape = PyArray_IntTupleFromIntp(PyArray_NDIM(array), PyArray_DIMS(array));
  if (shape) {
    PyErr_Format(error, "%s, got shape %S", message, shape);
    Py_DECREF(shape);
  }
}

// Sets MemoryError and answers false when a raster of `type` and `size`
// would take more than one decoded thing may (MemoryBudget), or more than
// 63 bits can count.
bool FitsTheBudget(Raster::DataType type, const glm::ivec3& size, const char* what) {
  const uint64_t bytes = Raster::GetLengthFor(type, size);
  const uint64_t budget = MemoryBudget::Bytes();
  if (bytes != 0 && bytes <= budget) return true;
  PyErr_Format(PyExc_MemoryError,
               "%s of %d x %d x %d voxels is larger than the %llu bytes one raster may take "
               "(half the memory this process can use)",
               what, size.x, size.y, size.z, static_cast<unsigned long long>(budget));
  return false;
}

// Positions reach the box functions as floats, exact for whole numbers up
// to 2^24.
constexpr int64_t kExactFloatRange = int64_t{1} << 24;

// Sets ValueError and answers false when the project cannot answer the
// box: an unopened project, a level or frame it lacks, a size below one
// voxel or a box reaching past the exact float range.
bool BoxIsReadable(const ProjectIO::Project& project, int frame, int level, const glm::ivec3& offset,
                   const glm::ivec3& size) {
  if (!project.Valid()) {
    PyErr_SetString(PyExc_ValueError, "the project is not open");
    return false;
  }
  if (level < 0 || level > project.GetPyramidHeight()) {
    PyErr_Format(PyExc_ValueError, "level %d is not in the pyramid (levels 0 to %d)", level,
                 project.GetPyramidHeight());
    return false;
  }
  if (frame < 0 || frame >= project.GetFrameCount()) {
    PyErr_Format(PyExc_ValueError, "frame %d is not in the project (frames 0 to %d)", frame,
                 project.GetFrameCount() - 1);
    return false;
  }
  if (glm::any(glm::lessThan(size, glm::ivec3(1)))) {
    PyErr_Format(PyExc_ValueError, "the size %d x %d x %d is not at least one voxel on each axis", size.x,
                 size.y, size.z);
    return false;
  }
  for (int axis = 0; axis < 3; ++axis) {
    const int64_t end = int64_t{offset[axis]} + size[axis];
    if (offset[axis] < -kExactFloatRange || end > kExactFloatRange) {
      PyErr_Format(PyExc_ValueError, "the box reaches past %lld voxels from the origin, beyond what boxes address",
                   static_cast<long long>(kExactFloatRange));
      return false;
    }
  }
  return true;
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
  if (!raster.Valid() || NumpyTypeOf(raster.GetDataType()) < 0) {
    PyErr_SetString(PyExc_ValueError, "the raster holds no voxels");
    return nullptr;
  }
  // A read-only view, so the raster stays as it was.
  PyArrayObject* view = RasterView(const_cast<Raster&>(raster), 4, 0);
  if (!view) {
    return nullptr;
  }
  PyObject* array = PyArray_NewCopy(view, NPY_CORDER);
  Py_DECREF(view);
  if (!array || withChannels) {
    return array;
  }
  // Without channels the last axis runs over x and the channels
  // interleaved, so a multi-channel raster still yields all its samples.
  const glm::ivec3 size = raster.GetSize();
  const int channels = Raster::GetChannelCount(raster.GetDataType());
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
    PyErr_Format(PyExc_TypeError, "expected a NumPy array, got %s", object ? Py_TYPE(object)->tp_name : "nothing");
    return Raster();
  }
  auto* array = reinterpret_cast<PyArrayObject*>(object);
  const int dims = PyArray_NDIM(array);
  const npy_intp* shape = PyArray_DIMS(array);
  const npy_intp channels = dims == 4 ? shape[3] : 1;
  if (dims < 2 || dims > 4 || channels < 1 || channels > 4) {
    SetShapeError(PyExc_ValueError,
                  "expected an array of shape (y, x), (z, y, x) or (z, y, x, channels) with 1 to 4 channels",
                  array);
    return Raster();
  }
  // Booleans are bytes of 0 and 1; other byte orders are swapped on the copy.
  const int numpyType = PyArray_TYPE(array) == NPY_BOOL ? NPY_UINT8 : PyArray_TYPE(array);
  Raster::DataType type = Raster::R8;
  if (!RasterTypeOf(numpyType, static_cast<int>(channels), type)) {
    PyErr_Format(PyExc_TypeError,
                 "expected elements of uint8, uint16, uint32, float32, float16 or bool, got %S "
                 "(astype converts them)",
                 reinterpret_cast<PyObject*>(PyArray_DESCR(array)));
    return Raster();
  }
  const npy_intp z = dims == 2 ? 1 : shape[0];
  const npy_intp y = shape[dims == 2 ? 0 : 1];
  const npy_intp x = shape[dims == 2 ? 1 : 2];
  if (PyArray_SIZE(array) == 0) {
    SetShapeError(PyExc_ValueError, "the array holds no voxels", array);
    return Raster();
  }
  if (x > INT32_MAX || y > INT32_MAX || z > INT32_MAX) {
    SetShapeError(PyExc_ValueError, "an axis of the array is longer than a raster's 2147483647 voxels", array);
    return Raster();
  }
  const glm::ivec3 size(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z));
  if (!FitsTheBudget(type, size, "the array")) {
    return Raster();
  }
  Raster raster = Raster::ConstructEmpty(type, size);
  if (!raster.Valid()) {
    PyErr_NoMemory();
    return Raster();
  }
  PyArrayObject* view = RasterView(raster, dims, NPY_ARRAY_WRITEABLE);
  const bool copied = view && PyArray_CopyInto(view, array) == 0;
  Py_XDECREF(view);
  return copied ? raster : Raster();
}

PyObject* GetProjectBoxAsNumpyArray(const ProjectIO::Project& project, int frame, int level, const glm::ivec3& offset,
                                    const glm::ivec3& size, bool withChannels) {
  InterpreterLock lock;
  if (!BoxIsReadable(project, frame, level, offset, size)) {
    return nullptr;
  }
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  if (!FitsTheBudget(type, size, "the box")) {
    return nullptr;
  }
  // The interpreter is free while the blocks are read: a reader's log lines
  // may reach a Python log sink, and other Python threads may run.
  Raster raster;
  std::string error;
  Py_BEGIN_ALLOW_THREADS
  raster = GetCustomBlockOrError(project, frame, level, glm::vec3(offset), glm::vec3(size), error);
  Py_END_ALLOW_THREADS
  if (!raster.Valid()) {
    PyErr_SetString(PyExc_OSError, error.c_str());
    return nullptr;
  }
  return GetRasterAsNumpyArray(raster, withChannels);
}

}  // namespace Pyvelquor
