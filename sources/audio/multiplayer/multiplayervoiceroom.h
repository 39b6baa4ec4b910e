#pragma once
// The audio scene's room: Core's multiplayer client and the shared world
// state it fills, both looked up at each call (Core makes them after the
// scene). Before they exist the room is offline and empty. Render thread.
#include "audio/voiceroom.h"

class Core;

class MultiplayerVoiceRoom : public VoiceRoom {
 public:
  explicit MultiplayerVoiceRoom(Core* core) : m_core(core) {}

  int GetState() const override;
  bool IsActiveState() const override;
  uint32_t GetClientSlots() const override;
  int GetUserId() const override;
  void UpdateAudioBuffer(const int16_t* samples, uint32_t bytes, double time) override;
  std::string GetVoiceKey() const override;
  AudioBuffer GetUserAudioBuffer(int slot) const override;
  int32_t GetUserAudioBufferMean(int slot) const override;
  glm::mat4 GetHeadTransform(int slot) const override;
  bool IsMirrorModeEnabled() const override;

 private:
  Core* m_core;
};
