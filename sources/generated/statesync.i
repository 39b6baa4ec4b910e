// The state item registry as the hosts reach it: they construct the
// register, apply received items to a world state and compare processor
// hashes. World states themselves reach the hosts through Core.
%{
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/worldstate.h"
%}

%include <exception.i>

// A short payload throws at the I/O boundary; the host gets its exception.
%exception StateProcessorRegister::ProcessState {
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}
%exception IStateProcessor::UpdateState {
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}

// The names behind the hash are the engine's business, and so are the
// counters of a peer's refused items.
%ignore StateProcessorRegister::GetProcessorNames;
%ignore StateProcessorRegister::ProcessState(StateSync::WorldState*, NQ::FileHandle, bool,
                                             Network::DroppedInput*);
// The type ids stay engine-side; hosts pass items as bytes.
%ignore IStateProcessor::Types;

namespace StateSync {
class WorldState;
}

%include "statesync/istateprocessor.h"
%include "statesync/stateprocessorregister.h"
