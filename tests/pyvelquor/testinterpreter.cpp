#include "pyvelquor/testinterpreter.h"

#include "pyvelquor/pyvelquor.h"

namespace pyvelquor_test {

PyThreadState* StartInterpreter() {
  static PyThreadState* const saved = Pyvelquor::InitThreads();
  return saved;
}

}  // namespace pyvelquor_test
