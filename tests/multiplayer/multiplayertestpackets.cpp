/*
 * Turns world states into the raw bytes a test server sends: one function copies the fixed-size
 * global record, one serialises the state buffer, and one makes a bdelta patch between two byte
 * strings. Each returns a vector with its own copy, so the result outlives the state, file or
 * patch it was read from. The avatar helper is separate and only changes settings.
 */
#include "multiplayer/multiplayertestpackets.h"

#include <cstdlib>

#include "configsettings/configmanager.h"
#include "multiplayer/bdelta.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "statesync/globalstaterecord.h"

namespace multiplayer_test {

std::vector<uint8_t> StateRecordOf(StateSync::WorldState& state) {
  const auto* bytes = static_cast<const uint8_t*>(state.GlobalBytes());
  return std::vector<uint8_t>(bytes, bytes + StateSync::GlobalStateRecord::kSize);
}

std::vector<uint8_t> BufferOf(const StateSync::WorldState& state) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(file);
  NQSerialisation::WriteStateBuffer(s, state.GetStateBuffer());
  // The pointer and size are taken only after the write, because the length is known only once the
  // buffer has been serialised.
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
  return std::vector<uint8_t>(bytes, bytes + file.GetSize());
}

std::vector<uint8_t> Patch(const std::vector<uint8_t>& oldBytes,
                           const std::vector<uint8_t>& newBytes) {
  void* patch = nullptr;
  uint64_t size = 0;
  bdelta_create(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(), &patch, &size);
  const auto* bytes = static_cast<const uint8_t*>(patch);
  // The patch is copied out before it is freed, since `bytes` points into the same allocation.
  std::vector<uint8_t> result(bytes, bytes + size);
  std::free(patch);
  return result;
}

void UseTestAvatar() {
  ConfigManager::Init();
  ConfigManager::SetStringVariable("avatarName", "Ada");
  ConfigManager::SetStringVariable("avatarAffiliation", "Lab");
  ConfigManager::SetIntVariable("avatarColorARGB", 7);
  ConfigManager::SetStringVariable("avatarGlbURL", "");
  ConfigManager::SetIntVariable("avatarGlbVersion", 1);
  ConfigManager::SetIntVariable("avatarEmotion", 2);
}

}  // namespace multiplayer_test
