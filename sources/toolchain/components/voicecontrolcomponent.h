#pragma once
// VoiceControlComponent: push-to-talk for spoken commands. While the Enter
// button (5) is held, or the Menu button (0) has been held for more than
// kMenuHoldSeconds on a SteamVR headset, the microphone is recorded into the
// Core's wave writer; on release a task transcribes the recording on a
// worker and hands the cleaned text to the voice command manager on the
// render thread. Only while the engine listens (WhisperRunner::ListensFor:
// torch mode, or a registered recogniser); otherwise buttons are answered
// the same way but nothing is recorded.
//
// The recording flag is one for the whole program (both hands' tools share
// it): the HUD shows its microphone panel and the voice prompt stays shut
// while it is set.
//
// Links: Core's speech-to-text runner and voice command manager (a Core
// without them transcribes nothing and runs no command); tests give their
// own through SetSpeechLinks. The recording goes to the runner's utterance
// path in the user-only audio folder.
//
// Thread: render thread only, but for the transcription, which runs on a
// TaskManager worker over a copy of the recording taken at the stop, so a
// new recording cannot change the samples being transcribed.
#include <functional>
#include <string>

#include "toolchain/toolcomponent.h"

class Core;
class WaveWriter;

class VoiceControlComponent : public ToolComponent {
 public:
  struct SpeechLinks {
    // Worker thread: writes `recording` and answers its transcription,
    // "" on any failure.
    std::function<std::string(const WaveWriter& recording, const std::string& requestName)> transcribe;
    // Render thread: runs the command a cleaned transcription names.
    std::function<void(const std::string& command)> handleCommand;
  };

  static constexpr float kMenuHoldSeconds = 0.35f;
  static constexpr const char* kRequestName = "voiceCommand";
  static constexpr const char* kPromptOpenText = "To use voice commands, close the prompt window";
  static constexpr const char* kQuietText =
      "Are you speaking? Your audio is very quiet.\n\nCheck mic settings and make sure a headset mic is selected.";
  static constexpr int kPromptOpenMilliseconds = 4000;
  static constexpr int kQuietMilliseconds = 5000;
  static constexpr int kWrapPixels = 1200;

  explicit VoiceControlComponent(Tool* tool);
  static int TypeId();

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;

  // Refused with a HUD message while the voice prompt shows.
  void StartRecording();
  // Queues the transcription when speech was heard, else shows the
  // quiet-audio message and transcribes nothing.
  void StopRecording();

  void SetSpeechLinks(SpeechLinks links) { m_links = std::move(links); }
  // The links to `core`'s runner and manager.
  static SpeechLinks LinksOf(Core* core);

  // Whether a voice command is being recorded, by any tool.
  static bool IsListening() { return s_recording; }
  // The text as the command manager reads it: A-Z lowered byte by byte and
  // \ / : * ? " < > | and , removed.
  static std::string CleanTranscription(const std::string& text);

 private:
  bool IsSteamVR() const;
  bool Listens() const;
  void ShowWrapped(const std::string& text, int milliseconds) const;
  void QueueTranscription() const;

  float m_holdSeconds = 0.0f;
  bool m_menuHeld = false;
  SpeechLinks m_links;

  static inline bool s_recording = false;
  static inline bool s_voiceHeard = false;
};
