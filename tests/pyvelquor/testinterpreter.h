#pragma once
// The embedded interpreter of the whole test process. Pyvelquor::InitThreads
// starts it once per process and answers null to every later call, so the
// tests ask here instead: the first one to ask starts it, whichever that is,
// and every one gets the same answer.
#include <Python.h>

namespace pyvelquor_test {

// The thread state InitThreads saved when it started the interpreter; null
// when the interpreter did not start.
PyThreadState* StartInterpreter();

}  // namespace pyvelquor_test
