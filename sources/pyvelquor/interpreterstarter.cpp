// Linked into libVelquor.so only: a host of that library gets the embedded
// interpreter started by the application's Init, while the engine's own
// executables (which do not link the interpreter) start none, and the
// Python module finds its interpreter already running.
#include "pyvelquor/pyvelquor.h"
#include "vqapplication.h"

namespace {

// The interpreter is never finalised, so its saved thread state is not kept.
void StartInterpreter() { Pyvelquor::InitThreads(); }

const bool kStarterSet = [] {
  vqApplication::SetInterpreterStarter(&StartInterpreter);
  return true;
}();

}  // namespace
