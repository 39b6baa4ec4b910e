/*
 * Runs one frame of live sound at a time: Update advances the scene clock, remakes the sources if
 * the output context was replaced, drains the microphone, then plays what the room holds. Captured
 * blocks go out to the linked consumers in CaptureBlock, while PlayVoices compares the room's slot
 * mask with the last frame's to choose tones and runs ProcessSlot for the slots to be heard or
 * measured. The room's voice path depends on m_lastSlotMask and the per-slot timestamps, which
 * carry over between frames. Tones go through one source of their own, so they never take a
 * voice's buffers.
 */
#include "audio/audioscene.h"

#include <AL/al.h>

#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

#include "audio/audiocapturesink.h"
#include "audio/audiodeviceselector.h"
#include "audio/audioinput.h"
#include "audio/audiorecorder.h"
#include "audio/audiosource.h"
#include "audio/capturesamplerate.h"
#include "audio/narrationaudio.h"
#include "audio/studiostate.h"
#include "audio/voiceactivitydetector.h"
#include "audio/voiceroom.h"
#include "audio/wavewriter.h"
#include "configsettings/configmanager.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"

namespace {

// Equal to kVoiceRate, at which ProcessSlot queues the users' blocks. If the two differed, voices
// captured here would play at the wrong speed and pitch.
constexpr uint32_t kConnectedRate = 12000;
// A block of 1354 samples lasts about 28 ms at this rate and about 113 ms at the connected one.
constexpr uint32_t kOfflineRate = 48000;
// A voice closer than this to the listener's head plays at the head.
constexpr float kAtHeadDistance = 0.1f;

// Each sample is widened before abs, because 32768, the magnitude of the lowest sample, does not
// fit in 16 bits. The division drops the fraction, so a nearly silent block can measure 0.
int32_t MeanAbsolute(const int16_t* samples) {
  int64_t sum = 0;
  for (int i = 0; i < AudioBuffer::kSamples; ++i) sum += std::abs(static_cast<int32_t>(samples[i]));
  return static_cast<int32_t>(sum / AudioBuffer::kSamples);
}

// Truncates toward zero and keeps the low 16 bits.
int16_t Trunc16(double value) { return static_cast<int16_t>(static_cast<int32_t>(value)); }

// glm matrices are column-major: column 3 holds the translation.
glm::vec3 Position(const glm::mat4& head) { return glm::vec3(head[3]); }
// The head looks along its negative z axis, hence the minus sign on column 2.
glm::vec3 Facing(const glm::mat4& head) { return -glm::vec3(head[2]); }

}  // namespace

// The selector comes before the sources because AudioSource takes its names from whichever OpenAL
// context is current when it is made.
AudioScene::AudioScene(Links links) : m_links(std::move(links)) {
  m_deviceSelector = std::make_shared<AudioDeviceSelector>(m_links.inputs);
  MakeSources();
  if (AudioInput* input = m_deviceSelector->GetCurrentInputDevice()) input->Start();
  if (m_links.torchMode) m_detector = std::make_unique<VoiceActivityDetector>();
}

// The sources are released here, while m_deviceSelector is still held by this object.
AudioScene::~AudioScene() {
  m_detector.reset();
  m_toneSource.reset();
  for (auto& source : m_voiceSources) source.reset();
}

void AudioScene::MakeSources() {
  for (auto& source : m_voiceSources) source = std::make_unique<AudioSource>();
  m_toneSource = std::make_unique<AudioSource>();
}

// Recording does not count as active; CaptureBlock and PlayVoices treat that state apart from
// replay.
bool AudioScene::NarrationActive() const {
  if (!m_links.narration) return false;
  const int state = m_links.narration->GetState();
  return state == NarrationAudio::Playing || state == NarrationAudio::Paused;
}

void AudioScene::Update(float dt) {
  m_sceneTime += dt;
  if (m_deviceSelector->GetIsContextDirty()) {
    // The old sources belonged to the replaced context.
    MakeSources();
    if (m_links.narration) m_links.narration->ResetAudioSource();
    m_deviceSelector->SetIsContextDirty(false);
  }
  Capture();
  m_toneSource->UnqueueProcessed();
  PlayVoices();
}

// A change of connection must set captureSampleRate before SetInputDevice, since the selector
// reads the rate when it reopens the device. The device is fetched again on each pass of the loop
// because reopening may leave none. With 3000 samples waiting, two blocks of 1354 are read and 292
// stay for a later frame.
void AudioScene::Capture() {
  if (!m_deviceSelector->GetCurrentInputDevice()) {
    m_captureAmplitude = 0;
    return;
  }
  const bool connected = m_links.room && m_links.room->GetState() == VoiceRoom::kConnected;
  if (connected != m_lastConnected) {
    m_lastConnected = connected;
    captureSampleRate = connected ? kConnectedRate : kOfflineRate;
    m_deviceSelector->SetInputDevice(m_deviceSelector->GetCurrentInputDeviceName());
  }
  // Exactly one block waiting waits for the next frame.
  while (AudioInput* input = m_deviceSelector->GetCurrentInputDevice()) {
    if (input->GetAvailableSamples() <= AudioBuffer::kSamples) break;
    input->ReadSamples(m_captureBlock.buffer.data(), AudioBuffer::kSamples);
    CaptureBlock(connected);
  }
  if (!m_deviceSelector->GetCurrentInputDevice()) m_captureAmplitude = 0;
}

// The room and the narration re-dub exclude each other, with the room first; the recorder and the
// wave writer each get the block as well, whatever the first choice was. Every block read in one
// frame carries the same time, because m_sceneTime moves only in Update.
void AudioScene::CaptureBlock(bool connected) {
  const int16_t* samples = m_captureBlock.buffer.data();
  const auto bytes = static_cast<uint32_t>(AudioBuffer::kBytes);
  const bool recording = m_links.narration && m_links.narration->GetState() == NarrationAudio::Recording;
  const bool drone = m_links.studio && m_links.studio->GetIsDroneEnabled();
  m_captureAmplitude = MeanAbsolute(samples);
  m_captureBlock.timestamp = m_sceneTime;
  if (m_detector) m_detector->Detect(samples, static_cast<float>(m_sceneTime));
  if ((connected || recording || drone) && m_links.room) {
    m_links.room->UpdateAudioBuffer(samples, bytes, m_sceneTime);
  } else if (NarrationActive() && m_links.narration->GetIsRedubbingAudio()) {
    m_links.narration->UpdateAudioBuffer(samples, static_cast<int>(bytes), m_sceneTime);
  }
  if (m_links.recorder && m_links.recorder->GetState() == AudioRecorder::Recording) {
    m_links.recorder->EncodeSamples(samples, static_cast<int>(bytes));
  }
  if (m_links.waveWriter && m_links.waveWriter->IsAccepting()) {
    m_links.waveWriter->AppendSamples(samples, static_cast<int>(bytes));
  }
}

// Finds joins and leaves by XOR of the slot masks. If the last mask was 0011 and the new one is
// 0101, changed is 0110: slot 1 gets the falling tone and slot 2 the rising one, unless slot 2 is
// the local user's and the drone is off. During a narration no slot counts as absent, so no leave
// tone sounds.
void AudioScene::PlayVoices() {
  const bool narrationActive = NarrationActive();
  const bool drone = m_links.studio && m_links.studio->GetIsDroneEnabled();
  VoiceRoom* room = m_links.room;
  if (!room || (!room->IsActiveState() && !narrationActive)) {
    // Clearing the mask makes the next active frame start afresh. A drone in an inactive room
    // passes here every frame, so it never sounds a tone.
    m_lastSlotMask = 0;
    if (!drone || !room) return;
  }
  const uint32_t slots = room->GetClientSlots();
  // A zero mask means there is nothing to compare with, so previous becomes slots and changed
  // becomes 0. Users already present when the room is entered therefore make no join tones.
  const uint32_t previous = m_lastSlotMask != 0 ? m_lastSlotMask : slots;
  const uint32_t changed = previous ^ slots;
  // Stored before the early return below, so that joins during a narration with its own track do
  // not all sound once it ends.
  m_lastSlotMask = slots;
  // The narration's voice plays from its own audio track.
  if ((m_links.narration && m_links.narration->GetIsRedubbingAudio()) ||
      (narrationActive && m_links.narration->GetNarrationFormatVersion() > 1)) {
    m_userAmplitudes[0] = room->GetUserAudioBufferMean(0);
    return;
  }
  const int mySlot = room->GetUserId();
  const int state = room->GetState();
  for (int j = 0; j < kSlots; ++j) {
    const uint32_t bit = 1u << j;
    const bool absent = !narrationActive && !(slots & bit);
    // Replaying a narration outside a room plays only the narrator.
    const bool skip = state != VoiceRoom::kConnected && narrationActive && j != 0;
    if (absent && (changed & bit)) SoundAtHead(j, true);
    const bool ownOrAbsentOrSkipped = j == mySlot || absent || skip;
    if (!ownOrAbsentOrSkipped) {
      // The voice is placed and queued before any join tone for the same slot.
      ProcessSlot(j, mySlot, false);
      if ((changed & bit) && !(previous & bit)) SoundAtHead(j, false);
    } else if (drone) {
      // The studio camera tracks every user's pose and loudness.
      ProcessSlot(j, mySlot, true);
      if ((changed & bit) && !(previous & bit)) SoundAtHead(j, false);
    }
  }
}

// Places one slot's source at its head and plays its newest block at most once. With suppressed
// set it still updates position and loudness but queues nothing. The caller must have checked that
// the room exists and the slot is in range.
void AudioScene::ProcessSlot(int slot, int mySlot, bool suppressed) {
  VoiceRoom* room = m_links.room;
  AudioSource& source = *m_voiceSources[static_cast<size_t>(slot)];
  // Frees played buffers first, so that QueueBuffer below can find one.
  source.UnqueueProcessed();
  glm::mat4 head = room->GetHeadTransform(slot);
  if (room->IsMirrorModeEnabled() && m_links.placeHeadForMirror) m_links.placeHeadForMirror(head, slot, mySlot);
  source.SetPosition(Position(head));
  source.SetDirection(Facing(head));
  const glm::vec3 listener = m_links.headPosition ? m_links.headPosition() : glm::vec3(0.0f);
  // A source almost on top of the listener would swing from side to side with tiny head movements.
  // A zero direction makes an OpenAL source non-directional.
  if (glm::distance(listener, Position(head)) < kAtHeadDistance) {
    source.SetPosition(listener);
    source.SetDirection(glm::vec3(0.0f));
  }
  AudioBuffer voice = room->GetUserAudioBuffer(slot);
  // The room may hold the same block for several frames. The test is for equality, not for a later
  // time, so a block with an earlier stamp than the last still plays. The stored times start at 0,
  // so a block stamped 0 is skipped until another has played.
  if (voice.timestamp == m_lastPlayedTimestamps[static_cast<size_t>(slot)]) return;
  // Has to run before the block is measured, queued or captured, since all three read this local
  // copy. Slot 0 is used as it stands.
  if (slot != 0) NQ::ScrambleBuffer(voice.buffer.data(), AudioBuffer::kBytes, room->GetVoiceKey().c_str());
  const int32_t mean = room->GetUserAudioBufferMean(slot);
  // A mean of 0 from the room is taken as not given, and the block is measured here instead.
  m_userAmplitudes[static_cast<size_t>(slot)] = mean != 0 ? mean : MeanAbsolute(voice.buffer.data());
  // Returns before the timestamp is stored, so a block seen while suppressed can still play if the
  // slot becomes audible.
  if (suppressed) return;
  m_lastPlayedTimestamps[static_cast<size_t>(slot)] = voice.timestamp;
  // While the studio is capturing, the block skips the speakers, but the capture sink below gets
  // it either way.
  if (!m_links.studio || !m_links.studio->GetIsCapturing()) {
    source.QueueBuffer(voice.buffer.data(), static_cast<int>(AudioBuffer::kBytes), kVoiceRate, AL_FORMAT_MONO16);
  }
  if (m_links.capture) m_links.capture->PushAudioBuffer(voice.buffer.data(), static_cast<int>(AudioBuffer::kBytes));
}

// All tones share one source, so placing it also moves a tone that is still playing. Needs a room,
// which PlayVoices has checked.
void AudioScene::SoundAtHead(int slot, bool falling) {
  const glm::mat4 head = m_links.room->GetHeadTransform(slot);
  m_toneSource->SetPosition(Position(head));
  m_toneSource->SetDirection(Facing(head));
  QueueTone(falling);
}

float AudioScene::GetGlobalGain() const {
  ALfloat gain = 0.0f;
  alGetListenerf(AL_GAIN, &gain);
  return gain;
}

void AudioScene::SetGlobalGain(float gain) {
  alListenerf(AL_GAIN, gain);
  // Stores, saves and tells the variable-changed callback.
  ConfigManager::SetFloatVariable("globalAudioGain", gain);
}

// The pointer lasts only until MakeSources replaces the sources after a context change, so callers
// should fetch it again rather than keep it.
AudioSource* AudioScene::GetVoiceSource(int slot) const {
  return slot >= 0 && slot < kSlots ? m_voiceSources[static_cast<size_t>(slot)].get() : nullptr;
}

float AudioScene::GetUserGain(int slot) const {
  const AudioSource* source = GetVoiceSource(slot);
  return source != nullptr ? source->GetGain() : 1.0f;
}

// The isfinite test is needed besides the comparison, since NaN < 0 is false. The gain lives only
// in the OpenAL source, so a source made anew starts again at 1.
void AudioScene::SetUserGain(int slot, float gain) {
  AudioSource* source = GetVoiceSource(slot);
  if (source == nullptr || !std::isfinite(gain) || gain < 0.0f) {
    LOG_ERROR("A gain of %g for voice slot %d is refused: the slots are 0 to %d and a gain is 0 or more",
              static_cast<double>(gain), slot, kSlots - 1);
    return;
  }
  source->SetGain(gain);
}

int AudioScene::GetUserAmplitude(int slot) const {
  return slot >= 0 && slot < kSlots ? m_userAmplitudes[static_cast<size_t>(slot)] : 0;
}

bool AudioScene::GetIsVoiceDetected() const { return m_detector && m_detector->GetIsVoiceDetected(); }

// AudioSource::SetPosition makes the same choice from the same setting. With both at the origin a
// voice has no offset from the listener; if only one moved there, voices would pan wrongly.
void AudioScene::SetListenerPosition(const glm::vec3& position) {
  const glm::vec3 at = ConfigManager::GetBoolVariable("useSpatialAudio") ? position : glm::vec3(0.0f);
  alListener3f(AL_POSITION, at.x, at.y, at.z);
}

void AudioScene::SetListenerOrientation(const glm::vec3& at, const glm::vec3& up) {
  const bool spatial = ConfigManager::GetBoolVariable("useSpatialAudio");
  const ALfloat orientation[6] = {spatial ? at.x : 0.0f, spatial ? at.y : 0.0f, spatial ? at.z : 0.0f,
                                  spatial ? up.x : 0.0f, spatial ? up.y : 0.0f, spatial ? up.z : 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
}

// The phase is k * x * i with x itself moving, so the pitch changes twice as fast as x. At 12000
// Hz the rising tone glides from about 300 to 600 Hz in half a second, and the falling one, with k
// doubled, from about 600 Hz down towards 0.
std::vector<int16_t> AudioScene::MakeTone(bool falling) {
  std::vector<int16_t> samples(kToneSamples);
  const float k = (falling ? 2.0f : 1.0f) * 0.00026179940f;
  float x = 600.0f;
  int16_t amplitude = 8192;
  for (int i = 0; i < kToneSamples; ++i) {
    samples[static_cast<size_t>(i)] =
        static_cast<int16_t>(static_cast<int32_t>(std::sin(k * x * static_cast<float>(i)) * amplitude));
    // Over 6000 steps the amplitude ends at 14192 rising or 2192 falling. A tone longer than 24575
    // samples would push the rising one past 16 bits.
    amplitude = static_cast<int16_t>(amplitude + (falling ? -1 : 1));
    x += falling ? -0.05f : 0.05f;
  }
  return samples;
}

// Two strikes of 1500 and 3000 samples, which must add up to kCommandToneSamples. Each restarts i,
// and with it the decay: the first is cut at about 8% of its level, the second fades below 1%. The
// three partials lie near 523, 1047 and 2093 Hz at 12000 Hz and peak at 1312 together, far from
// clipping.
std::vector<int16_t> AudioScene::MakeCommandTone() {
  std::vector<int16_t> samples;
  samples.reserve(kCommandToneSamples);
  for (const int part : {1500, 3000}) {
    for (int i = 0; i < part; ++i) {
      const double e = std::exp(i * -0.0016438698483418558);
      const float f = static_cast<float>(i);
      const float s1 = std::sin(f * 0.27397832f) * 750.0f;
      const float s2 = std::sin(f * 0.54795665f) * 375.0f;
      const float s3 = std::sin(f * 1.0959133f) * 187.0f;
      // Truncating after each partial affects the result: 10.7 and then 0.6 give 10, where
      // truncating their sum would give 11.
      int16_t t = Trunc16(static_cast<double>(s1) * e);
      t = Trunc16(t + static_cast<double>(s2) * e);
      samples.push_back(Trunc16(t + static_cast<double>(s3) * e));
    }
  }
  return samples;
}

// The local vector may go once this returns, because alBufferData copies the samples.
void AudioScene::QueueTone(bool falling) {
  const std::vector<int16_t> tone = MakeTone(falling);
  m_toneSource->QueueBuffer(tone.data(), static_cast<int>(tone.size() * sizeof(int16_t)), kVoiceRate,
                            AL_FORMAT_MONO16);
}

void AudioScene::QueueCommandTone() {
  const std::vector<int16_t> tone = MakeCommandTone();
  m_toneSource->QueueBuffer(tone.data(), static_cast<int>(tone.size() * sizeof(int16_t)), kVoiceRate,
                            AL_FORMAT_MONO16);
}
