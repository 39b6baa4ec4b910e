/*
 * Streams sound by passing eight buffer names between m_freeBuffers and the OpenAL queue.
 * QueueBuffer takes from the front of the list and UnqueueProcessed appends to its end. Nothing is
 * reclaimed automatically, so the owner has to call UnqueueProcessed regularly or QueueBuffer runs
 * out.
 */
#include "audio/audiosource.h"

#include <AL/al.h>

#include "configsettings/configmanager.h"

AudioSource::AudioSource() {
  alGenSources(1, &m_source);
  m_freeBuffers.resize(kBufferCount);
  alGenBuffers(kBufferCount, m_freeBuffers.data());
  alSourcef(m_source, AL_GAIN, 1.0f);
  // SetGain accepts more than 1, but the source's output is still capped here, before the
  // listener's gain applies.
  alSourcef(m_source, AL_MAX_GAIN, 1.0f);
  // With no rolloff, position affects only the direction a voice comes from, not its loudness.
  alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
}

AudioSource::~AudioSource() {
  // Stopping marks every queued buffer processed, so all of them come back.
  alSourceStop(m_source);
  UnqueueProcessed();
  alDeleteSources(1, &m_source);
  if (!m_freeBuffers.empty()) alDeleteBuffers(static_cast<ALsizei>(m_freeBuffers.size()), m_freeBuffers.data());
}

bool AudioSource::QueueBuffer(const void* data, int bytes, int frequency, int format) {
  if (m_freeBuffers.empty()) return false;
  const ALuint buffer = m_freeBuffers.front();
  m_freeBuffers.erase(m_freeBuffers.begin());
  alBufferData(buffer, format, data, bytes, frequency);
  alSourceQueueBuffers(m_source, 1, &buffer);
  ALint state = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // A source that ran dry has stopped, and playing it starts at the head of its queue. Call
  // UnqueueProcessed beforehand, or buffers already heard play again.
  if (state != AL_PLAYING) alSourcePlay(m_source);
  return true;
}

void AudioSource::UnqueueProcessed() {
  // Clears any earlier error, so that the check below concerns this query alone.
  alGetError();
  ALint processed = 0;
  alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
  if (alGetError() != AL_NO_ERROR || processed < 1) return;
  std::vector<ALuint> buffers(static_cast<size_t>(processed));
  alSourceUnqueueBuffers(m_source, processed, buffers.data());
  m_freeBuffers.insert(m_freeBuffers.end(), buffers.begin(), buffers.end());
}

void AudioSource::SetGain(float gain) { alSourcef(m_source, AL_GAIN, gain); }

float AudioSource::GetGain() const {
  ALfloat gain = 0.0f;
  alGetSourcef(m_source, AL_GAIN, &gain);
  return gain;
}

void AudioSource::SetPosition(const glm::vec3& position) {
  const glm::vec3 at = ConfigManager::GetBoolVariable("useSpatialAudio") ? position : glm::vec3(0.0f);
  alSource3f(m_source, AL_POSITION, at.x, at.y, at.z);
}

void AudioSource::SetDirection(const glm::vec3& direction) {
  alSource3f(m_source, AL_DIRECTION, direction.x, direction.y, direction.z);
}
