#include "statesync/worldstate.h"

#include <memory>
#include <string>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/staterecords.h"

namespace StateSync {

namespace {

NQ::FileHandle NewStream() { return NQ::FileHandle(new NQ::MemoryFileAppenable(), ""); }

// Every section at its initial value, built once: a copy costs one
// allocation and one copy of its bytes, where building one writes each
// section in turn. Only read after it is built, so any thread may copy it.
const StateBuffer& InitialSections() {
  static const StateBuffer initial;
  return initial;
}

// The record of every user's audio slot silent, serialised once: the same
// bytes each time, where serialising them writes 43,000 samples one by one.
const std::string& SilentUserAudio() {
  static const std::string bytes = [] {
    NQ::FileHandle stream = NewStream();
    // Heap: the record is 87 KB.
    const auto silence = std::make_unique<NQSerialisation::UserAudioBuffers>();
    NQSerialisation::SerialiseUserAudioBuffers(stream, *silence);
    return std::string(stream.GetPointerConst(), stream.GetSize());
  }();
  return bytes;
}

}  // namespace

void WorldState::ResetToDefaults() {
  m_globalState = NewStream();
  const auto record = GlobalStateRecord::Defaults();
  m_globalState.Write(reinterpret_cast<const char*>(record.data()), record.size());

  m_userAudio = NewStream();
  const std::string& silence = SilentUserAudio();
  m_userAudio.Write(silence.data(), silence.size());

  m_stateBuffer = StateBuffer();
  m_supplementalImageName.clear();
  m_supplementalImage = NewStream();
  m_isRemoteState = false;
}

void WorldState::ClearSections() {
  m_stateBuffer = InitialSections();
  m_supplementalImageName.clear();
  m_supplementalImage = NQ::FileHandle();
}

const void* WorldState::GlobalBytes() const {
  return m_globalState.Valid() ? m_globalState.GetPointerConst() : nullptr;
}

void* WorldState::MutableGlobalBytes() {
  return m_globalState.Valid() ? m_globalState.GetPointer() : nullptr;
}

}  // namespace StateSync
