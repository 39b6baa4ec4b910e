#pragma once
// Everything the users of one multiplayer room share, and what narrations and
// learning modules record and replay: the fixed global record (8210 bytes,
// see globalstaterecord.h) in a memory stream, the users' voice samples in
// the user-audio stream (32 slots of 2720 bytes and a trailing int32), a
// named supplemental image, and the 32 variable-size sections of the
// StateBuffer. State items (stateprocessorregister.h) change it; the remote-
// state flag says that an item from outside has been applied since the last
// reset, and the frame loop clears it.
//
// Copies share the three streams with their source (a field written through
// either is seen by both) and get a state buffer of their own. A world state
// is usable only after ResetToDefaults; before that its streams hold no file,
// field reads give zero and field writes do nothing.
//
// Threads: no lock. One thread at a time: the render thread for the
// application's world state, the server thread for the server's.
#include <cstdint>
#include <cstring>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"

namespace StateSync {

class WorldState {
 public:
  WorldState() = default;
  WorldState(const WorldState&) = default;
  WorldState& operator=(const WorldState&) = default;
  WorldState(WorldState&&) noexcept = default;
  WorldState& operator=(WorldState&&) noexcept = default;
  void CopyFrom(const WorldState& other) { *this = other; }

  // New streams holding the default global record and a zeroed user-audio
  // record, a new state buffer, no supplemental image, the flag cleared.
  void ResetToDefaults();
  // A new state buffer and no supplemental image; the global record and the
  // voices stay. Those two are all an item can grow: a state that takes
  // items only to consume them stays bounded by clearing them.
  void ClearSections();

  // A field of the global record at its byte offset.
  template <typename T>
  T GetField(size_t offset) const {
    T value{};
    const auto* bytes = static_cast<const uint8_t*>(GlobalBytes());
    if (bytes && offset + sizeof(T) <= GlobalStateRecord::kSize) {
      std::memcpy(&value, bytes + offset, sizeof(T));
    }
    return value;
  }

  template <typename T>
  void SetField(size_t offset, const T& value) {
    auto* bytes = static_cast<uint8_t*>(MutableGlobalBytes());
    if (bytes && offset + sizeof(T) <= GlobalStateRecord::kSize) {
      std::memcpy(bytes + offset, &value, sizeof(T));
    }
  }

  // The 8210 bytes of the global record, or null before the first reset.
  const void* GlobalBytes() const;
  void* MutableGlobalBytes();

  NQ::FileHandle& GetGlobalStream() { return m_globalState; }
  NQ::FileHandle& GetUserAudioStream() { return m_userAudio; }
  const NQ::FileHandle& GetUserAudioStream() const { return m_userAudio; }
  const std::string& GetSupplementalImageName() const { return m_supplementalImageName; }
  void SetSupplementalImageName(const std::string& name) { m_supplementalImageName = name; }
  NQ::FileHandle& GetSupplementalImage() { return m_supplementalImage; }
  const NQ::FileHandle& GetSupplementalImage() const { return m_supplementalImage; }
  StateBuffer& GetStateBuffer() { return m_stateBuffer; }
  const StateBuffer& GetStateBuffer() const { return m_stateBuffer; }
  bool GetIsRemoteState() const { return m_isRemoteState; }
  void SetIsRemoteState(bool isRemoteState) { m_isRemoteState = isRemoteState; }
  bool GetIsMirrorModeEnabled() const {
    return GetField<uint8_t>(GlobalStateRecord::IsMirrorModeEnabled) != 0;
  }
  // The room's presenter (its teacher), whose menus the other users follow,
  // or kNoPresenter. The shared narration menu state names the presenter's
  // slot in its high byte; 0 there names nobody, as slot 0 is a recorded
  // narrator's and never a room user's.
  static constexpr int32_t kNoPresenter = -1;
  int32_t GetPresenterUserId() const {
    const int32_t owner = GetField<uint16_t>(GlobalStateRecord::NarrationMenuState) >> 8;
    return owner != 0 ? owner : kNoPresenter;
  }

 private:
  NQ::FileHandle m_globalState;
  NQ::FileHandle m_userAudio;
  std::string m_supplementalImageName;
  NQ::FileHandle m_supplementalImage;
  StateBuffer m_stateBuffer;
  bool m_isRemoteState = false;
};

}  // namespace StateSync
