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
// Arrays are dense and C-ordered: (z, y, x) or (z, y, x, channels); a
// raster's rows are padded to 4 bytes, so every copy goes row by row.
#include <string>

#include "foundation/voxels/raster/raster.h"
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
// as above; any other type or shape gives an empty raster with the Python
// error set (TypeError, ValueError). Non-contiguous arrays are copied.
Raster GetRasterFromNumpyArray(PyObject* array);

}  // namespace Pyvelquor

#ifndef SWIG
// The initialiser of the built-in module "logger": installs it as
// sys.stdout and sys.stderr; each write becomes one log entry of level 4.
// Exported under the interpreter's name for module initialisers.
VQ_EXPORT PyObject* PyInit_logger();
#endif
