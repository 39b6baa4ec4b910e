#pragma once
// What the audio scene needs of the narration player: its state, whether a
// re-dub records, the open narration's format, where re-dubbed blocks go,
// and a new source for its audio player after the playback context was
// replaced. Null (a Core without a player) means idle. Render thread.
#include <cstdint>

class NarrationAudio {
 public:
  enum State { Idle = 0, Recording = 1, Playing = 2, Paused = 3, AskingToSave = 4 };
  virtual ~NarrationAudio() = default;
  virtual int GetState() const = 0;
  virtual bool GetIsRedubbingAudio() const = 0;
  // While playing or paused; -1 otherwise.
  virtual int GetNarrationFormatVersion() const = 0;
  virtual void UpdateAudioBuffer(const int16_t* samples, int bytes, double time) = 0;
  virtual void ResetAudioSource() = 0;
};
