/*
 * Plays the part of a microphone backend whose devices are plain records in memory. The backend
 * and each input it opens share a ScriptedMicrophone, so a test can queue samples with Speak
 * before or after the opening and read back the rate, the open count and the flags. Samples flow
 * from Speak through the waiting queue to ReadSamples, which removes them in order.
 */
#include "audio/scriptedinput.h"

#include <algorithm>

namespace audio_fixtures {

namespace {

class ScriptedInput : public AudioInput {
 public:
  explicit ScriptedInput(std::shared_ptr<ScriptedMicrophone> microphone) : m_microphone(std::move(microphone)) {
    m_microphone->open = true;
    // Reopening clears the started flag but not the queue: samples left from an earlier input are
    // still there for the next one.
    m_microphone->started = false;
  }
  ~ScriptedInput() override { m_microphone->open = false; }
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;
  void Start() override { m_microphone->started = true; }
  int GetAvailableSamples() override {
    // Samples queued before Start stay waiting and are reported as none until then.
    return m_microphone->started ? static_cast<int>(m_microphone->waiting.size()) : 0;
  }
  void ReadSamples(int16_t* destination, int samples) override {
    // When the queue runs dry early, the rest of the destination is left untouched.
    for (int i = 0; i < samples && !m_microphone->waiting.empty(); ++i) {
      destination[i] = m_microphone->waiting.front();
      m_microphone->waiting.pop_front();
    }
  }
  std::string GetName() const override { return m_microphone->name; }

 private:
  std::shared_ptr<ScriptedMicrophone> m_microphone;
};

}  // namespace

void ScriptedMicrophone::Speak(int count, int16_t value) { waiting.insert(waiting.end(), count, value); }

ScriptedInputBackend::ScriptedInputBackend(std::vector<std::string> names, std::vector<std::string> refused)
    : m_refused(std::move(refused)) {
  for (std::string& name : names) {
    auto microphone = std::make_shared<ScriptedMicrophone>();
    microphone->name = std::move(name);
    m_microphones.push_back(microphone);
  }
}

void ScriptedInputBackend::Add(const std::string& name) {
  auto microphone = std::make_shared<ScriptedMicrophone>();
  microphone->name = name;
  m_microphones.push_back(microphone);
}

std::vector<std::string> ScriptedInputBackend::GetDeviceNames() {
  std::vector<std::string> names;
  for (const auto& microphone : m_microphones) names.push_back(microphone->name);
  return names;
}

std::string ScriptedInputBackend::GetDefaultDeviceName() {
  return m_microphones.empty() ? "" : m_microphones.front()->name;
}

std::unique_ptr<AudioInput> ScriptedInputBackend::Open(const std::string& name, uint32_t rate, int) {
  // The empty name is resolved first, so refusing the default device also refuses an opening that
  // names none. A refused or unknown name leaves the open count alone.
  const std::string wanted = name.empty() ? GetDefaultDeviceName() : name;
  if (std::find(m_refused.begin(), m_refused.end(), wanted) != m_refused.end()) return nullptr;
  for (const auto& microphone : m_microphones) {
    if (microphone->name != wanted) continue;
    microphone->openedRate = rate;
    ++microphone->opens;
    return std::make_unique<ScriptedInput>(microphone);
  }
  return nullptr;
}

ScriptedMicrophone& ScriptedInputBackend::Microphone(const std::string& name) {
  for (const auto& microphone : m_microphones) {
    if (microphone->name == name) return *microphone;
  }
  // An unknown name yields the default device, not an error.
  return *m_microphones.front();
}

}  // namespace audio_fixtures
