#pragma once
// The interpreter's pending error, taken or logged after `what`. For the
// Python module's own files, with the interpreter lock held.
#include <Python.h>

#include <string>

#include "nqframework/nqbase/nqlog.h"

namespace Pyvelquor {

// The pending error's message ("unknown error" without one), cleared.
inline std::string TakePythonError() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* text = value ? PyObject_Str(value) : nullptr;
  const char* message = text ? PyUnicode_AsUTF8(text) : nullptr;
  std::string taken = message ? message : "unknown error";
  Py_XDECREF(text);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();
  return taken;
}

inline void ReportPythonError(const char* what) { LOG_ERROR("%s: %s", what, TakePythonError().c_str()); }

}  // namespace Pyvelquor
