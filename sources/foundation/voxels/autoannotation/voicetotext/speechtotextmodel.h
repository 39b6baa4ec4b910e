#pragma once
// What the speech-to-text runner asks of a recogniser. The engine's layers
// link no interpreter: the Python module registers its model behind this
// (WhisperRunner::SetModelFactory); without one nothing is ever transcribed.
//
// Every call comes from the runner's inference loop, one at a time.
#include <string>

class SpeechToTextModel {
 public:
  virtual ~SpeechToTextModel() = default;
  // Imports the recogniser and loads the model `name`, downloading and
  // caching into `downloadRoot` where the recogniser does. False when
  // either fails.
  virtual bool Load(const std::string& name, const std::string& downloadRoot) = 0;
  // Why the last Load failed, in a few words for the one line that says
  // spoken commands are off ("" when it did not fail or cannot tell).
  virtual std::string LoadProblem() const { return {}; }
  // The words of the utterance in the wave file (UTF-8). The file's stem is
  // the request name ("voiceCommand", "voicePrompt"), which a recogniser
  // may use to narrow what it listens for. False, with the error logged,
  // when the recogniser fails or gives no text.
  virtual bool Transcribe(const std::string& wavePath, std::string& text) = 0;
  // Drops the recogniser's objects; Load and Transcribe are not called again.
  virtual void Release() = 0;
};
