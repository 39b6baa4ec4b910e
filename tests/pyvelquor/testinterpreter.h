#pragma once
// The embedded interpreter of the whole test process. Pyvelquor::InitThreads
// starts it once per process and answers null to every later call, so the
// tests ask here instead: the first one to ask starts it, whichever that is,
// and every one gets the same answer.
#include <Python.h>

#include <string>

namespace pyvelquor_test {

// The thread state InitThreads saved when it started the interpreter; null
// when the interpreter did not start.
PyThreadState* StartInterpreter();

// Runs `code` under the interpreter lock; its value as text ("<error>"
// when it raised).
std::string Evaluate(const std::string& code);
// Runs the statements under the interpreter lock; a failure fails the test.
void RunPython(const std::string& code);

}  // namespace pyvelquor_test
