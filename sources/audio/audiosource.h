#pragma once
// One OpenAL streaming source with its eight buffers: data is queued into
// free buffers and played in order; processed buffers are taken back by
// UnqueueProcessed. Every buffer is either free or queued on the source.
//
// Lives in the OpenAL context current at construction; a replaced context
// needs new sources. Render thread only; owned by its user.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

class AudioSource {
 public:
  static constexpr int kBufferCount = 8;

  // Gain 1, max gain 1, no distance attenuation.
  AudioSource();
  // Takes back processed buffers, deletes the free ones and the source.
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Fills the first free buffer with the data and queues it; starts the
  // source when it is not playing. False, with nothing queued, when every
  // buffer is queued. `format` is AL_FORMAT_MONO16 or AL_FORMAT_STEREO16.
  bool QueueBuffer(const void* data, int bytes, int frequency, int format);
  // Moves processed buffers back to the free list.
  void UnqueueProcessed();

  void SetGain(float gain);
  float GetGain() const;
  // The point when the setting "useSpatialAudio" is true, else the origin.
  void SetPosition(const glm::vec3& position);
  void SetDirection(const glm::vec3& direction);

  uint32_t GetSourceName() const { return m_source; }
  size_t GetFreeBufferCount() const { return m_freeBuffers.size(); }

 private:
  std::vector<uint32_t> m_freeBuffers;
  uint32_t m_source = 0;
};
