#pragma once
// Takes the interpreter lock for the scope; callers from Python already hold
// it, which the lock allows. Only for files that include Python.h anyway
// (the Python module's own).
#include <Python.h>

namespace Pyvelquor {

class InterpreterLock {
 public:
  InterpreterLock() : m_state(PyGILState_Ensure()) {}
  ~InterpreterLock() { PyGILState_Release(m_state); }
  InterpreterLock(const InterpreterLock&) = delete;
  InterpreterLock& operator=(const InterpreterLock&) = delete;

 private:
  PyGILState_STATE m_state;
};

}  // namespace Pyvelquor
