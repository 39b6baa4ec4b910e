#pragma once
// The engine's side of Python: the interpreter it embeds, the "logger"
// module that sends the interpreter's output to the engine log, and the
// copies between rasters and NumPy arrays.
//
// Compiled into the Python module only, so that neither the C# library nor
// the engine's layers link the interpreter; Python.h stays out of this
// header.
//
// Threads: after InitThreads no thread holds the interpreter lock; the
// conversions take it for their own duration, so any thread may call them.
// The arrays made are dense and C-ordered: (z, y, x) or (z, y, x,
// channels); the arrays taken may have any strides and byte order. A
// raster's rows are padded to 4 bytes, so each copy goes through a strided
// view of the raster.
#include <string>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/project.h"
#include "velquorexport.h"

#ifndef SWIG
struct _object;
typedef _object PyObject;
struct _ts;
typedef _ts PyThreadState;
#endif

namespace Pyvelquor {

// The interpreter's home: "python" under the installation folder.
std::string PythonHomePath();

// Starts the interpreter with "logger" as its standard output and error
// and releases the lock; returns the saved thread state. The home folder,
// when the installation has one, heads sys.path, and it is the
// interpreter's home when it holds a standard library of the interpreter's
// version (lib/python3.N); otherwise the system's interpreter runs as
// installed. When an
// interpreter already runs (the module was imported from Python) nothing
// is started and the result is null.
PyThreadState* InitThreads();

// Appends the interpreter's home to sys.path. REQUIRES: the interpreter
// lock is held (it is when called from Python).
void InitSkimage();

// A new array holding a copy of the raster's voxels: shape (z, y, x,
// channels), or (z, y, x) without channels. Element types: uint8, uint16,
// uint32, float32, float16. Null, with the Python error set, for an
// invalid raster or when NumPy cannot be imported. New reference.
PyObject* GetRasterAsNumpyArray(const Raster& raster, bool withChannels = true);

// A new raster holding a copy of the array's data: (y, x) is one plane,
// (z, y, x) one channel, (z, y, x, c) c channels (1 to 4). Element types
// as above, and bool as uint8 0 and 1, in either byte order. Any other
// type or shape, an array without elements or with an axis beyond 2^31 - 1
// gives an empty raster with the Python error set (TypeError, ValueError),
// as does one larger than MemoryBudget::Bytes (MemoryError): a shape that
// lies with stride-0 axes is refused before anything is allocated.
Raster GetRasterFromNumpyArray(PyObject* array);

// A new array (as GetRasterAsNumpyArray's) of the box of `project` at
// `level` and `frame`, offset and size in voxels of the level; parts
// outside the volume are zero. Null, with OSError set, when a block of the
// box cannot be read (GetCustomBlockOrError); with ValueError, for an unopened
// project, a level outside 0 to GetPyramidHeight, a frame the project
// lacks, a size below one voxel on an axis or a box reaching past 2^24
// voxels from the origin (the box functions address voxels as floats);
// with MemoryError for a box larger than MemoryBudget::Bytes. The
// interpreter lock is released while the blocks are read.
PyObject* GetProjectBoxAsNumpyArray(const ProjectIO::Project& project, int frame, int level,
                                    const glm::ivec3& offset, const glm::ivec3& size, bool withChannels = true);

}  // namespace Pyvelquor

#ifndef SWIG
// The initialiser of the built-in module "logger": installs it as
// sys.stdout and sys.stderr; each write becomes one log entry of level 4.
// Exported under the interpreter's name for module initialisers.
VQ_EXPORT PyObject* PyInit_logger();
#endif
