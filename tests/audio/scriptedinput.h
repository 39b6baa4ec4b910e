#pragma once
// A microphone for tests: named devices that open as the test allows, and
// an input whose captured samples the test supplies. Remembers how each
// device was opened and whether it was started.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio/audioinput.h"

namespace audio_fixtures {

struct ScriptedMicrophone {
  std::string name;
  uint32_t openedRate = 0;
  int opens = 0;
  bool started = false;
  bool open = false;
  std::deque<int16_t> waiting;
  // Appends `count` samples of `value`.
  void Speak(int count, int16_t value);
};

class ScriptedInputBackend : public AudioInputBackend {
 public:
  // Devices by name; the first is the default. A name in `refused` fails
  // to open.
  explicit ScriptedInputBackend(std::vector<std::string> names, std::vector<std::string> refused = {});
  std::vector<std::string> GetDeviceNames() override;
  std::string GetDefaultDeviceName() override;
  std::unique_ptr<AudioInput> Open(const std::string& name, uint32_t rate, int bufferSamples) override;
  ScriptedMicrophone& Microphone(const std::string& name);
  // Plugs in one more device, listed last.
  void Add(const std::string& name);

 private:
  std::vector<std::shared_ptr<ScriptedMicrophone>> m_microphones;
  std::vector<std::string> m_refused;
};

}  // namespace audio_fixtures
