#pragma once
// VoicePrompt: short text entered by speaking, on the machine's voice page
// ("VoicePrompt.xml"). A caller sets the prompt text, the two button texts,
// an accept callback (and optionally a decline callback, a silence
// time-out and a text filter) and shows it. The record button
// ("promptRecord") starts the dictation into the wave writer; while the
// microphone hears speech the growing recording is transcribed again, at
// most every 0.3 s, and the box shows the latest text; after the silence
// time-out the recording stops. The accept callback reads GetText.
//
// The dictation file is the speech-to-text runner's utterance file of the
// request "voicePrompt", in the user-only audio folder.
// Transcriptions run on task-manager workers and carry the request they
// started under: one that finishes after its request ended (Reset, a new
// Show) touches neither the pending count, the page nor the text. A Show
// the machine refuses (another prompt holds view 7) leaves the dialog idle
// and lays out nothing. Answers are wrapped as ConfirmationPrompt's are
// (DialogRequests): the callback may read GetText, and a request shown
// from inside it stays.
//
// Links: what the dialog reads of the engine, given when it is made (from
// Core by the Core constructor). A missing link reads as silence, no
// speech, an empty transcription and no voice command.
//
// Ownership: Core owns one; the linked objects are borrowed and must
// outlive it. Thread: render thread, except the transcribe link, which a
// task worker calls.
#include <cstdint>
#include <functional>
#include <string>

#include "virtualdisplay/dialogrequests.h"

class Core;
class GUIElement;
class MenuStateMachine;
class VirtualDisplay;
class WaveWriter;

class VoicePrompt {
 public:
  using Callback = std::function<void()>;
  using Filter = std::function<std::string(const std::string&)>;

  struct Links {
    MenuStateMachine* machine = nullptr;
    VirtualDisplay* display = nullptr;
    WaveWriter* waveWriter = nullptr;
    // Mean absolute 16-bit sample of the microphone's last captured block.
    std::function<int()> amplitude;
    // Whether the voice-activity detector hears speech now.
    std::function<bool()> voiceDetected;
    // Task worker: writes `recording` (a copy of the wave writer taken when
    // the transcription started) to the dictation file and answers its
    // transcription; empty when busy or unavailable.
    std::function<std::string(const WaveWriter& recording)> transcribe;
    // Whether a voice command is being recorded (Show does nothing then).
    std::function<bool()> voiceCommandRecording;
  };

  static constexpr const char* kPlaceholder = "Press mic to start";
  static constexpr const char* kRequestName = "voicePrompt";
  static constexpr float kDefaultSilenceTimeout = 3.0f;
  static constexpr float kMinimumTranscriptionInterval = 0.3f;

  explicit VoicePrompt(Core* core);
  explicit VoicePrompt(Links links);
  VoicePrompt(const VoicePrompt&) = delete;
  VoicePrompt& operator=(const VoicePrompt&) = delete;

  // Wrapped to 733 pixels in the "Large" style at 72 dpi.
  void SetPromptText(const std::string& text);
  const std::string& GetPromptText() const { return m_promptText; }
  void SetAcceptText(const std::string& text) { m_acceptText = text; }
  void SetDefaultText(const std::string& text) { m_declineText = text; }
  void SetAcceptCallback(Callback callback);
  void SetDeclineCallback(Callback callback);
  void SetSilenceTimeout(float seconds) { m_silenceTimeout = seconds; }
  // Applied to every non-empty transcription before it is shown.
  void SetTranscriptionFilter(Filter filter) { m_filter = std::move(filter); }
  const Filter& GetTranscriptionFilter() const { return m_filter; }

  // Shows the page once; `unused` has no effect.
  void Show(bool unused = false);
  bool IsShowing() const { return m_showing; }
  bool IsRecording() const { return m_recording; }
  int32_t GetPendingTranscriptions() const { return m_pending; }
  // The box's text with every "<n>" read as one space; empty without a
  // page or while the box shows the placeholder.
  std::string GetText() const;
  static std::wstring GetRecordingPath();
  // The text (wrapped to 850 pixels, one trailing space dropped) into the
  // box, and the page laid out again.
  void SetStatusText(const std::string& text);
  // Per frame: the record button's pulse, the silence time-out and the
  // transcriptions.
  void Update(float dt);
  // "promptRecord": starts the dictation (the folder made when missing).
  void OnGUIEvent();
  // "prompt_remove_voice_text": the box back to the placeholder and the
  // record button usable again.
  void InitPage();
  // Ends the request; the text top keeps its value.
  void Reset();

 private:
  static Links LinksOf(Core* core);
  Callback Wrap(Callback callback);
  void LayOutPage();
  void PulseRecordButton(float pulse);
  void StopRecording();
  void StartTranscription();
  void FinishTranscription(std::string text);
  void ShowRemoveButton(bool shown);

  Links m_links;
  bool m_showing = false;
  Callback m_accept;
  Callback m_decline;
  std::string m_promptText;
  std::string m_acceptText;
  std::string m_declineText;
  // Transcriptions of the current request started and not yet finished.
  int32_t m_pending = 0;
  bool m_recording = false;
  float m_silence = 0.0f;
  float m_silenceTimeout = kDefaultSilenceTimeout;
  float m_minimumInterval = kMinimumTranscriptionInterval;
  // Seconds since the last transcription started.
  float m_transcriptionTimer = 0.0f;
  Filter m_filter;
  // The prompt root while this request is shown.
  GUIElement* m_page = nullptr;
  int32_t m_textTop = 80;
  DialogRequests m_requests;
};
