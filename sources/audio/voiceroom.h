#pragma once
// What the audio scene needs of the multiplayer room: the client's state,
// the taken slots and the local slot, where the local microphone's blocks
// go, the key of the voice stream, and per slot what the shared world state
// holds (the last voice block, its sender's loudness, the head). Core
// adapts its multiplayer client and world state (multiplayervoiceroom.h);
// tests script a room. Render thread.
#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>

#include "audio/audiobuffer.h"

class VoiceRoom {
 public:
  static constexpr int kConnected = 2;

  virtual ~VoiceRoom() = default;
  // 0 offline, 2 in a room, 3 recording a narration, others transitional.
  virtual int GetState() const = 0;
  // In a room or recording a narration.
  virtual bool IsActiveState() const = 0;
  // Bit j set while slot j is taken.
  virtual uint32_t GetClientSlots() const = 0;
  virtual int GetUserId() const = 0;
  // One captured block (`bytes` bytes) and its capture time.
  virtual void UpdateAudioBuffer(const int16_t* samples, uint32_t bytes, double time) = 0;
  // The key the voice blocks of slots 1 to 31 travel scrambled with.
  virtual std::string GetVoiceKey() const = 0;
  virtual AudioBuffer GetUserAudioBuffer(int slot) const = 0;
  // The sender's mean absolute sample of that block.
  virtual int32_t GetUserAudioBufferMean(int slot) const = 0;
  // Column 2 the head's backward axis, column 3 its position.
  virtual glm::mat4 GetHeadTransform(int slot) const = 0;
  virtual bool IsMirrorModeEnabled() const = 0;
};
