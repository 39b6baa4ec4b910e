#pragma once
// The speech-to-text runner's recogniser through the embedded interpreter:
// the package "whisper" when it can be imported, else the engine's own
// "velquor_speech" (shipped in the interpreter's home, over Debian's
// pocketsphinx), both called alike: "load_model" (name, download_root),
// "load_audio" (path) and the model's "transcribe" (audio), whose result
// holds the words under "text". Every call takes the interpreter lock
// itself.
//
// Compiled into the Python module (and its tests) only; the engine sees the
// model through SpeechToTextModel.
#include <string>

#include "foundation/voxels/autoannotation/voicetotext/speechtotextmodel.h"

struct _object;
typedef _object PyObject;

namespace Pyvelquor {

class WhisperSpeechModel : public SpeechToTextModel {
 public:
  WhisperSpeechModel() = default;
  ~WhisperSpeechModel() override;
  WhisperSpeechModel(const WhisperSpeechModel&) = delete;
  WhisperSpeechModel& operator=(const WhisperSpeechModel&) = delete;

  bool Load(const std::string& name, const std::string& downloadRoot) override;
  bool Transcribe(const std::string& wavePath, std::string& text) override;
  void Release() override;
  std::string LoadProblem() const override { return m_loadProblem; }

 private:
  bool Import();

  PyObject* m_module = nullptr;
  PyObject* m_model = nullptr;
  std::string m_loadProblem;
  // The engine's own package stands in for whisper.
  bool m_ownPackage = false;
};

// Makes every new speech-to-text runner use this model.
void RegisterSpeechToTextModel();

}  // namespace Pyvelquor
