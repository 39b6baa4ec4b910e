#pragma once
// The registry of state items: one processor per type id, the names of all
// items in registration order and the processor hash, the SHA-256 of those
// names followed by "12", in lowercase hexadecimal. Peers compare hashes to
// learn whether they speak the same item set.
//
// All state is static. One register is constructed while the library loads,
// so the table exists before any host call; constructing another repeats the
// registration with the same result and resets the scratch world state.
//
// Threads: the table is written only during construction, which must not
// overlap item processing. ProcessState takes no lock; calls for one world
// state come from one thread at a time, and restricted calls share the one
// scratch world state.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "statesync/istateprocessor.h"

namespace StateSync {
class WorldState;
}
namespace Network {
class DroppedInput;
}

class StateProcessorRegister {
 public:
  StateProcessorRegister();

  // Reads one item (uint32 type id, then its payload) at the stream's
  // position and applies it to `worldState`, whose remote-state flag is then
  // set. With `restrictGlobal`, a global item goes to the scratch world state
  // instead (consumed, not applied; its sections are cleared before each
  // item, so that it holds one at most) and the flag stays as it was. An
  // unknown type id, which leaves the payload's extent unknown, warns
  // "Unknown state processor type" and moves the stream to its end so that
  // the caller drops the rest of the record. That warning and those of the
  // items that refuse their payload go to the log. A payload cut short
  // throws the serialisation error to the caller.
  static void ProcessState(StateSync::WorldState* worldState, NQ::FileHandle stream,
                           bool restrictGlobal);
  // The same for a peer's items: the warnings go to `refusals` (counted,
  // logged at most once a second; ItemRefusals) unless it is null.
  static void ProcessState(StateSync::WorldState* worldState, NQ::FileHandle stream,
                           bool restrictGlobal, Network::DroppedInput* refusals);
  static std::string GetProcessorHash();
  // Whether items of `type` begin with the slot of their user (false for an
  // unknown type).
  static bool StartsWithSlot(uint32_t type);
  // The names of all items in registration order.
  static std::string GetProcessorNames();

 private:
  static std::map<uint32_t, std::unique_ptr<IStateProcessor>> m_processors;
  static std::string m_names;
  static std::string m_processorHash;
};
