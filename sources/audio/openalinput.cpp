/*
 * Wraps ALC capture devices: the backend lists and opens them, and each opened device is owned by
 * one input object that closes it when destroyed.
 */
#include "audio/openalinput.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>

namespace {

class OpenALInput : public AudioInput {
 public:
  explicit OpenALInput(ALCdevice* device) : m_device(device) {}
  ~OpenALInput() override { alcCaptureCloseDevice(m_device); }
  // A copy would close the same device a second time.
  OpenALInput(const OpenALInput&) = delete;
  OpenALInput& operator=(const OpenALInput&) = delete;

  void Start() override { alcCaptureStart(m_device); }
  int GetAvailableSamples() override {
    // Starts at zero so that a query that writes nothing reads as no samples.
    ALCint samples = 0;
    alcGetIntegerv(m_device, ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples;
  }
  // Samples are 16-bit mono, so `destination` needs two bytes for each. Ask for no more than
  // GetAvailableSamples reports: ALC treats a larger request as an error.
  void ReadSamples(int16_t* destination, int samples) override {
    alcCaptureSamples(m_device, destination, samples);
  }
  std::string GetName() const override {
    const ALCchar* name = alcGetString(m_device, ALC_CAPTURE_DEVICE_SPECIFIER);
    return name ? name : "";
  }

 private:
  ALCdevice* m_device;
};

}  // namespace

std::vector<std::string> OpenALInputBackend::ParseDeviceList(const char* list) {
  std::vector<std::string> names;
  if (!list) return names;
  // Each step skips a name and its NUL. For "A", NUL, "Bc", NUL, NUL the starts are 0 and 2, and
  // the NUL at 5 ends the loop.
  for (const char* at = list; *at; at += std::strlen(at) + 1) names.emplace_back(at);
  return names;
}

std::vector<std::string> OpenALInputBackend::GetDeviceNames() {
  return ParseDeviceList(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER));
}

std::string OpenALInputBackend::GetDefaultDeviceName() {
  const ALCchar* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
  return name ? name : "";
}

std::unique_ptr<AudioInput> OpenALInputBackend::Open(const std::string& name, uint32_t rate, int bufferSamples) {
  // A null name makes ALC open its default capture device.
  ALCdevice* device =
      alcCaptureOpenDevice(name.empty() ? nullptr : name.c_str(), rate, AL_FORMAT_MONO16, bufferSamples);
  if (!device) return nullptr;
  return std::make_unique<OpenALInput>(device);
}
