#pragma once
// The live side of the engine's audio: owns the device selector; captures
// the microphone in blocks of 1354 samples, measures each and hands it to
// whoever needs it now (the multiplayer room, a narration re-dub, the
// recorder, the wave writer, the voice-activity detector); plays the other
// users' voices from the shared world state on 32 spatial sources, one per
// slot; sounds the join, leave and command tones; and sets the listener.
//
// Core owns it and the application's frame update calls Update. What it
// reaches of the rest of the engine comes in its Links: the room (null:
// never connected), the recorder and wave writer (may be null), the
// narration player, the studio state and the capture sink (null until those
// exist), and two helpers of the room's geometry.
//
// The capture rate follows the room: 12000 Hz while connected, 48000 Hz
// otherwise (captureSampleRate), the capture device reopened at each change.
//
// Render thread only. No lock.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "audio/audiobuffer.h"

class AudioCaptureSink;
class AudioDeviceSelector;
class AudioInputBackend;
class AudioRecorder;
class AudioSource;
class NarrationAudio;
class StudioState;
class VoiceActivityDetector;
class VoiceRoom;
class WaveWriter;

class AudioScene {
 public:
  using AudioBuffer = ::AudioBuffer;
  static constexpr int kSlots = 32;
  static constexpr int kVoiceRate = 12000;
  static constexpr int kToneSamples = 6000;
  static constexpr int kCommandToneSamples = 4500;

#ifndef SWIG
  struct Links {
    VoiceRoom* room = nullptr;
    AudioRecorder* recorder = nullptr;
    WaveWriter* waveWriter = nullptr;
    NarrationAudio* narration = nullptr;
    StudioState* studio = nullptr;
    AudioCaptureSink* capture = nullptr;
    // The local user's head in world space (the origin when unset).
    std::function<glm::vec3()> headPosition;
    // Re-places a head transform for mirror mode: (transform, slot, local slot).
    std::function<void(glm::mat4&, int, int)> placeHeadForMirror;
    // Capture devices; OpenAL's when null.
    std::shared_ptr<AudioInputBackend> inputs;
    // Makes the voice-activity detector (the engine listens for speech).
    bool torchMode = false;
  };

  explicit AudioScene(Links links);
#endif
  ~AudioScene();
  AudioScene(const AudioScene&) = delete;
  AudioScene& operator=(const AudioScene&) = delete;

  void Update(float dt);

  float GetGlobalGain() const;
  // Listener gain; stored in "globalAudioGain" and saved.
  void SetGlobalGain(float gain);
  // Each voice slot's gain and loudness. A slot outside 0 to kSlots - 1 has
  // gain 1 and loudness 0; a gain set for it, or one that is not a finite
  // number of 0 or more, is refused in one logged line.
  float GetUserGain(int slot) const;
  void SetUserGain(int slot, float gain);
  int GetUserAmplitude(int slot) const;
  int GetCaptureAmplitude() const { return m_captureAmplitude; }
#ifndef SWIG
  // For level meters that read it live.
  const int* GetCaptureAmplitudePtr() const { return &m_captureAmplitude; }
  VoiceActivityDetector* GetVoiceActivityDetector() const { return m_detector.get(); }
  AudioSource* GetToneSource() const { return m_toneSource.get(); }
  // Null for a slot outside 0 to kSlots - 1.
  AudioSource* GetVoiceSource(int slot) const;
  // Links that come into being after the scene (the narration player, the
  // studio, the capture manager).
  void SetNarration(NarrationAudio* narration) { m_links.narration = narration; }
  void SetStudio(StudioState* studio) { m_links.studio = studio; }
  void SetCaptureSink(AudioCaptureSink* capture) { m_links.capture = capture; }
#endif
  bool GetIsVoiceDetected() const;
  std::shared_ptr<AudioDeviceSelector> GetDeviceSelector() const { return m_deviceSelector; }
  double GetSceneTime() const { return m_sceneTime; }

  // The point when "useSpatialAudio" is true, else the origin.
  void SetListenerPosition(const glm::vec3& position);
  // (at, up) when "useSpatialAudio" is true, else six zeros.
  void SetListenerOrientation(const glm::vec3& at, const glm::vec3& up);

  // Join (rising) and leave (falling) tones and the command tone, queued on
  // the tone source wherever it was last placed, 12000 Hz mono.
  void QueueTone(bool falling);
  void QueueCommandTone();
  static std::vector<int16_t> MakeTone(bool falling);
  static std::vector<int16_t> MakeCommandTone();

 private:
  void MakeSources();
  void Capture();
  void CaptureBlock(bool connected);
  void PlayVoices();
  void ProcessSlot(int slot, int mySlot, bool suppressed);
  // Places the tone source at the slot's head and queues a tone.
  void SoundAtHead(int slot, bool falling);
  bool NarrationActive() const;

  Links m_links;
  double m_sceneTime = 0.0;
  std::shared_ptr<AudioDeviceSelector> m_deviceSelector;
  AudioBuffer m_captureBlock;
  std::array<std::unique_ptr<AudioSource>, kSlots> m_voiceSources;
  std::unique_ptr<AudioSource> m_toneSource;
  std::array<int32_t, kSlots> m_userAmplitudes{};
  std::array<double, kSlots> m_lastPlayedTimestamps{};
  int m_captureAmplitude = 0;
  uint32_t m_lastSlotMask = 0;
  bool m_lastConnected = false;
  std::unique_ptr<VoiceActivityDetector> m_detector;
};
