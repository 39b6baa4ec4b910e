#pragma once
// The voice-activity detector's speech model through the embedded
// interpreter: the package "silero_vad" with its functions
// "load_silero_vad", "read_audio" and "get_speech_timestamps". Every call
// takes the interpreter lock itself, so any thread may make it.
//
// Compiled into the Python module (and its tests) only, like the rest of
// the interpreter's side; the engine sees the model through
// VoiceActivityModel.
#include <string>

#include "audio/voiceactivitymodel.h"

struct _object;
typedef _object PyObject;

namespace Pyvelquor {

class SileroVoiceActivityModel : public VoiceActivityModel {
 public:
  SileroVoiceActivityModel() = default;
  // Releases the module and the model under the interpreter lock.
  ~SileroVoiceActivityModel() override;
  SileroVoiceActivityModel(const SileroVoiceActivityModel&) = delete;
  SileroVoiceActivityModel& operator=(const SileroVoiceActivityModel&) = delete;

  bool Import() override;
  bool Load() override;
  bool HasSpeech(const std::string& wavePath) override;

 private:
  PyObject* m_module = nullptr;
  PyObject* m_model = nullptr;
};

// Makes every new voice-activity detector use this model.
void RegisterVoiceActivityModel();

}  // namespace Pyvelquor
