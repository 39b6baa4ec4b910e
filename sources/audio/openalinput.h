#pragma once
// Capture through OpenAL: ALC capture devices as AudioInputs. Render thread.
#include "audio/audioinput.h"

class OpenALInputBackend : public AudioInputBackend {
 public:
  std::vector<std::string> GetDeviceNames() override;
  std::string GetDefaultDeviceName() override;
  std::unique_ptr<AudioInput> Open(const std::string& name, uint32_t rate, int bufferSamples) override;

  // A NUL-separated list ended by an empty name, as ALC gives it, as
  // names in order; empty for null.
  static std::vector<std::string> ParseDeviceList(const char* list);
};
