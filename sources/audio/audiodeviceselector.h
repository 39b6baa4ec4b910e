#pragma once
// Opens and switches the engine's audio devices: the OpenAL playback device
// with its context (where every source lives) and the capture device of the
// microphone (through an AudioInputBackend, OpenAL's by default). Lists the
// devices, names the current and default ones, and remembers that the
// playback context was replaced so that the audio scene rebuilds its
// sources. Applies the settings "defaultAudioInput" and
// "defaultAudioOutput" at construction; "globalAudioGain" is the listener
// gain of every new context. The audio scene owns it (shared).
//
// Capture: captureSampleRate, mono 16-bit, room for 1354 samples; every
// switch of device or rate reopens it. Render thread only.
#include <memory>
#include <string>
#include <vector>

// OpenAL's handle types (ALCcontext is this struct), kept out of the header.
struct ALCcontext_struct;
class AudioInput;
class AudioInputBackend;

class AudioDeviceSelector {
 public:
  static constexpr int kCaptureBufferSamples = 1354;

  // Default devices first; then the configured ones where offered. The
  // default capture device is opened but not started (the scene starts it).
  // Without `inputs`, the default input back end's devices.
  explicit AudioDeviceSelector(std::shared_ptr<AudioInputBackend> inputs = nullptr);
  ~AudioDeviceSelector();
  AudioDeviceSelector(const AudioDeviceSelector&) = delete;
  AudioDeviceSelector& operator=(const AudioDeviceSelector&) = delete;

  std::vector<std::string> GetAvailableInputDeviceNames() const;
  std::vector<std::string> GetAvailableOutputDeviceNames() const;
  std::string GetCurrentInputDeviceName() const;
  std::string GetCurrentOutputDeviceName() const;
  std::string GetDefaultInputDeviceName() const;
  std::string GetDefaultOutputDeviceName() const;
#ifndef SWIG
  // Null when no capture device could be opened.
  AudioInput* GetCurrentInputDevice() const { return m_capture.get(); }
  ALCcontext_struct* GetCurrentOutputContext() const { return m_context; }
#endif
#ifndef SWIG
  // The capture back end of the selectors made without one from now on
  // (OpenAL's when null): for hosts and tests whose microphone is not
  // OpenAL's, set before the Core that captures is made.
  static void SetDefaultInputBackend(std::shared_ptr<AudioInputBackend> inputs);
#endif

  bool GetIsContextDirty() const { return m_contextDirty; }
  void SetIsContextDirty(bool dirty) { m_contextDirty = dirty; }

  // Closes the capture device and opens the named one at the current
  // capture rate, started. False, with no capture device, when it fails.
  bool SetInputDevice(const std::string& name);
  // Replaces the playback context by one on the named device. False, with
  // nothing changed, when the device cannot be opened.
  bool SetOutputDevice(const std::string& name);
  // The devices the settings "defaultAudioInput" and "defaultAudioOutput"
  // name, each where it is offered and not already in use.
  void ApplyConfiguredDevices();

 private:
  static bool Offers(const std::vector<std::string>& names, const std::string& name);

  std::shared_ptr<AudioInputBackend> m_inputs;
  ALCcontext_struct* m_context = nullptr;
  std::unique_ptr<AudioInput> m_capture;
  bool m_contextDirty = false;
};
