/*
 * Both runners hold the interpreter lock from first to last line, so any thread may call them once
 * StartInterpreter has run.
 */
#include "pyvelquor/testinterpreter.h"

#include <gtest/gtest.h>

#include "pyvelquor/pyvelquor.h"

namespace pyvelquor_test {

PyThreadState* StartInterpreter() {
  // The local static makes InitThreads run on the first call only; later calls return the stored
  // pointer.
  static PyThreadState* const saved = Pyvelquor::InitThreads();
  return saved;
}

std::string Evaluate(const std::string& code) {
  PyGILState_STATE state = PyGILState_Ensure();
  // The module and its dict are borrowed references, so only value and text are released.
  PyObject* main = PyImport_AddModule("__main__");
  PyObject* globals = PyModule_GetDict(main);
  PyObject* value = PyRun_String(code.c_str(), Py_eval_input, globals, globals);
  PyObject* text = value ? PyObject_Str(value) : nullptr;
  std::string result = text ? PyUnicode_AsUTF8(text) : "<error>";
  if (!value) PyErr_Clear();
  Py_XDECREF(text);
  Py_XDECREF(value);
  PyGILState_Release(state);
  return result;
}

void RunPython(const std::string& code) {
  PyGILState_STATE state = PyGILState_Ensure();
  EXPECT_EQ(PyRun_SimpleString(code.c_str()), 0) << code;
  PyGILState_Release(state);
}

}  // namespace pyvelquor_test
