#pragma once
// The end of a script's callback that raised. The engine calls a host's
// override (a class the script derived from CSharpCallback,
// PromptActionCallback or FileDialogHost) in the middle of its own work: the
// error must neither unwind through the engine's frames (their state half
// changed, a worker thread ended) nor stay pending for the next call into
// the interpreter. It is logged, naming the script's class and the error,
// and handed to sys.unraisablehook (by default its traceback on standard
// error), and the engine goes on with the answer of a callback that did
// nothing.
//
// For the Python module's own files; called with the interpreter lock held,
// on the thread of the engine operation that ran the callback.
#include <Python.h>

#include <string>

#include "nqframework/nqbase/nqlog.h"

namespace Pyvelquor {

// str(object), or "" when that fails (its error cleared).
inline std::string TextOf(PyObject* object) {
  PyObject* text = object ? PyObject_Str(object) : nullptr;
  const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
  std::string taken = utf8 ? utf8 : "";
  Py_XDECREF(text);
  if (!utf8) PyErr_Clear();
  return taken;
}

// REQUIRES: an error is pending. Clears it.
inline void ReportHostCallbackError(PyObject* host, const char* method) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  const char* hostClass = host ? Py_TYPE(host)->tp_name : "(none)";
  const char* errorClass = type && PyType_Check(type) ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "an error";
  Log(2, "The host callback %s raised %s in %s: %s; the engine goes on as if it had done nothing", hostClass,
      errorClass, method, TextOf(value).c_str());
  PyErr_Restore(type, value, traceback);
  PyErr_WriteUnraisable(host);
}

// Logs an override's answer that is not of the type the engine asked for;
// the engine goes on as if the callback had done nothing.
inline void ReportHostCallbackAnswer(PyObject* host, const char* method, const char* expected, PyObject* answer) {
  const char* hostClass = host ? Py_TYPE(host)->tp_name : "(none)";
  Log(2, "The host callback %s answered %s from %s, not %s; the engine goes on as if it had done nothing",
      hostClass, answer ? Py_TYPE(answer)->tp_name : "nothing", method, expected);
}

}  // namespace Pyvelquor
