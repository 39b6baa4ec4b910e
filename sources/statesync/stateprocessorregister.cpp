#include "statesync/stateprocessorregister.h"

#include <utility>

#include "misc/filehelpers/sha256.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/itemrefusals.h"
#include "statesync/stateprocessors.h"
#include "statesync/worldstate.h"

std::map<uint32_t, std::unique_ptr<IStateProcessor>> StateProcessorRegister::m_processors;
std::string StateProcessorRegister::m_names;
std::string StateProcessorRegister::m_processorHash;

namespace {

// Receives the global items of callers that may not change the room. Reset
// when first used rather than when the register is built as the program
// loads: filling the defaults is a noticeable part of every start in the
// sanitised build, and most processes never restrict an item.
StateSync::WorldState& ScratchWorldState() {
  static StateSync::WorldState scratch;
  static const bool reset = (scratch.ResetToDefaults(), true);
  (void)reset;
  return scratch;
}

// Appended to the names before hashing: the version of the item set.
constexpr const char* kItemSetSuffix = "12";

}  // namespace

StateProcessorRegister::StateProcessorRegister() {
  m_names.clear();
  for (StateItemRegistration& item : CreateStateItemProcessors()) {
    m_processors[item.id] = std::move(item.processor);
    m_names += item.name;
  }
  m_names += kItemSetSuffix;
  m_processorHash = sha256(m_names);
}

void StateProcessorRegister::ProcessState(StateSync::WorldState* worldState, NQ::FileHandle stream,
                                          bool restrictGlobal) {
  ProcessState(worldState, std::move(stream), restrictGlobal, nullptr);
}

void StateProcessorRegister::ProcessState(StateSync::WorldState* worldState, NQ::FileHandle stream,
                                          bool restrictGlobal, Network::DroppedInput* refusals) {
  if (!worldState) {
    LOG_ERROR("State item applied to no world state");
    return;
  }
  const ItemRefusals::Scope counted(refusals);
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(stream);
  uint32_t type = 0;
  NQSerialisation::ReadUInt(s, type);
  const auto it = m_processors.find(type);
  if (it == m_processors.end()) {
    ItemRefusals::Refuse("Unknown state processor type");
    stream.Seek(stream.GetSize());
    return;
  }
  if (restrictGlobal && it->second->IsGlobalState()) {
    // It holds one item at most: appended items would grow it for ever.
    StateSync::WorldState& scratch = ScratchWorldState();
    scratch.ClearSections();
    it->second->UpdateState(&scratch, stream);
    return;
  }
  it->second->UpdateState(worldState, stream);
  worldState->SetIsRemoteState(true);
}

std::string StateProcessorRegister::GetProcessorHash() { return m_processorHash; }

bool StateProcessorRegister::StartsWithSlot(uint32_t type) {
  const auto it = m_processors.find(type);
  return it != m_processors.end() && it->second->StartsWithSlot();
}

std::string StateProcessorRegister::GetProcessorNames() { return m_names; }

namespace {
// Built while the library loads, so the table exists before any host call.
const StateProcessorRegister g_stateProcessorRegister;
}  // namespace
