#pragma once
// Logs and clears the interpreter's pending error, after `what`. For the
// Python module's own files, with the interpreter lock held.
#include <Python.h>

#include "nqframework/nqbase/nqlog.h"

namespace Pyvelquor {

inline void ReportPythonError(const char* what) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* text = value ? PyObject_Str(value) : nullptr;
  const char* message = text ? PyUnicode_AsUTF8(text) : nullptr;
  LOG_ERROR("%s: %s", what, message ? message : "unknown error");
  Py_XDECREF(text);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();
}

}  // namespace Pyvelquor
