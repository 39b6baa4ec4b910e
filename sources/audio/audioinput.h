#pragma once
// The microphone side of the audio devices, behind an interface because
// OpenAL back ends without capture (null, wave, loopback) are all a test
// machine has: an opened capture device, and the back end that lists and
// opens them. OpenAL's is the engine's (openalinput.h); tests script one.
//
// Render thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  virtual void Start() = 0;
  // Samples captured and not yet read.
  virtual int GetAvailableSamples() = 0;
  // Reads `samples` mono signed 16-bit samples; only what is available.
  virtual void ReadSamples(int16_t* destination, int samples) = 0;
  virtual std::string GetName() const = 0;
};

class AudioInputBackend {
 public:
  virtual ~AudioInputBackend() = default;
  // The devices offered, in the back end's order.
  virtual std::vector<std::string> GetDeviceNames() = 0;
  virtual std::string GetDefaultDeviceName() = 0;
  // Opens the named device (the default for an empty name) for mono signed
  // 16-bit samples at `rate` Hz with room for `bufferSamples`; null when it
  // cannot be opened.
  virtual std::unique_ptr<AudioInput> Open(const std::string& name, uint32_t rate, int bufferSamples) = 0;
};
