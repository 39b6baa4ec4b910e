/*
 * Carries one spoken text entry from Show to its answer. Show hands the texts and wrapped
 * callbacks to the menu machine and keeps the page root it gets back; OnGUIEvent starts the wave
 * writer, and Update then drives the button's pulse, the silence count, the repeated
 * transcriptions and the stop. A transcription whose request is still current ends in
 * FinishTranscription, which fills the box through SetStatusText. The box's label is the only
 * store of the result: GetText reads it from there, so the text must be fetched before Reset drops
 * m_page.
 */
#include "virtualdisplay/voiceprompt.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <boost/filesystem/path.hpp>

#include "audio/audioscene.h"
#include "audio/wavewriter.h"
#include "core.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/voicecontrolcomponent.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr const char* kLineBreak = "<n>";
constexpr size_t kLineBreakLength = 3;
constexpr int kPromptWrapPixels = 733;
constexpr int kStatusWrapPixels = 850;
constexpr const char* kVoiceFontStyle = "Large";
// The record button at rest, in points; it grows about its centre by up
// to a tenth of twice its size with the loudness.
constexpr float kRecordButtonSizePt = 87.0f;
constexpr float kRecordButtonLeftPt = 66.0f;
constexpr float kPulsePerAmplitude = 0.0005f;
constexpr float kMaximumPulse = 0.1f;

// Counts breaks, not rows: "a<n>b<n>c" gives 2, and LayOutPage adds one to get 3 rows. The search
// resumes behind the whole marker.
int32_t CountLineBreaks(const std::string& text) {
  int32_t count = 0;
  for (size_t at = text.find(kLineBreak); at != std::string::npos; at = text.find(kLineBreak, at + kLineBreakLength)) {
    ++count;
  }
  return count;
}

std::string WrapVoiceText(const std::string& text, int pixels) {
  TextEngine& engine = TextEngine::GetInstance();
  return engine.GetWordWrappedString(text, pixels, engine.GetFontIndex(kVoiceFontStyle));
}

// Null both for a missing element and for one that is not a Label, since dynamic_cast passes null
// through; callers need a single test. `page` itself must not be null.
Label* VoiceLabel(GUIElement* page, const char* name) { return dynamic_cast<Label*>(page->FindChild(name)); }

void SetVoiceAnchorPt(GUIElement* element, int32_t kind, float points) {
  if (element != nullptr) element->SetAnchor(kind, kUnitPoints, points);
}


void PaintVoiceElement(GUIElement* element, const char* colour) {
  if (element != nullptr) element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(colour));
}

}  // namespace

VoicePrompt::Links VoicePrompt::LinksOf(Core* core) {
  Links links;
  links.machine = core->GetMenuStateMachine();
  links.display = core->GetVirtualDisplay();
  links.waveWriter = core->GetWaveWriter();
  if (const AudioScene* scene = core->GetAudioScene()) {
    links.amplitude = [scene] { return scene->GetCaptureAmplitude(); };
    links.voiceDetected = [scene] { return scene->GetIsVoiceDetected(); };
  }
  links.voiceCommandRecording = [] { return VoiceControlComponent::IsListening(); };
  // The runner is captured as a shared_ptr, so the copy of this link that a task carries keeps it
  // alive. The scene above is a bare pointer and has to outlive the dialog.
  if (std::shared_ptr<WhisperRunner> runner = core->GetWhisperRunner()) {
    links.transcribe = [runner](const WaveWriter& recording) {
      return runner->Transcribe(recording, kRequestName, true);
    };
  }
  return links;
}

VoicePrompt::VoicePrompt(Core* core) : VoicePrompt(LinksOf(core)) {}

VoicePrompt::VoicePrompt(Links links) : m_links(std::move(links)) {
  // An answer for which no callback was set must still end the request, so even the empty
  // callbacks are wrapped.
  m_accept = Wrap(nullptr);
  m_decline = Wrap(nullptr);
}

// Clearing m_showing is a step apart from Reset: a Show made inside the callback would return at
// once while the flag is set, whereas a full Reset before the callback would drop the page GetText
// reads.
VoicePrompt::Callback VoicePrompt::Wrap(Callback callback) {
  return m_requests.Wrap(std::move(callback), [this] { m_showing = false; }, [this] { Reset(); });
}

void VoicePrompt::SetPromptText(const std::string& text) {
  // The resolution comes first because the wrap width is measured at it. The wrapped text is what
  // is stored, so LayOutPage can count its rows.
  TextEngine::GetInstance().SetDPI(72, 72);
  m_promptText = WrapVoiceText(text, kPromptWrapPixels);
}

void VoicePrompt::SetAcceptCallback(Callback callback) { m_accept = Wrap(std::move(callback)); }

void VoicePrompt::SetDeclineCallback(Callback callback) { m_decline = Wrap(std::move(callback)); }

void VoicePrompt::Show(bool) {
  if (m_showing || m_links.machine == nullptr) return;
  if (m_links.voiceCommandRecording && m_links.voiceCommandRecording()) return;
  // A refusal returns before any state changes. After a success the page must be fetched before
  // LayOutPage, which does nothing without it.
  if (!m_links.machine->ShowVoicePrompt(m_promptText, m_declineText, m_acceptText, m_decline, m_accept)) return;
  m_showing = true;
  m_requests.Advance();
  m_page = m_links.machine->GetPromptRoot();
  LayOutPage();
}

// Rows of the box (L) and of the prompt (P) set the page: the prompt's top
// 20 P + 25 pt, the box and the record button at 45 P + 35 pt, the box
// 45 L + 42 pt high, and the view's half height grows by a tenth of the
// plain prompt's per extra row.
void VoicePrompt::LayOutPage() {
  if (m_page == nullptr) return;
  const Label* text = VoiceLabel(m_page, "RenameText");
  const int32_t rows = 1 + (text != nullptr ? CountLineBreaks(text->GetText()) : 0);
  const int32_t promptRows = 1 + CountLineBreaks(m_promptText);
  GUIElement* box = m_page->FindChild("TextBox");
  // With one prompt row and one text row the top is 80, the box 87 high and the height factor 0.8.
  // A second text row makes the box 132 high and the factor 0.9 but leaves the top at 80.
  m_textTop = 45 * promptRows + 35;
  SetVoiceAnchorPt(box, kAnchorHeight, static_cast<float>(45 * rows + 42));
  SetVoiceAnchorPt(m_page->FindChild("promptLabel"), kAnchorTop, static_cast<float>(20 * promptRows + 25));
  SetVoiceAnchorPt(box, kAnchorTop, static_cast<float>(m_textTop));
  SetVoiceAnchorPt(m_page->FindChild("recordButton"), kAnchorTop, static_cast<float>(m_textTop));
  const double height = ((rows + promptRows - 2) * 0.1 + 0.8) * MenuStateMachine::kPromptHeight;
  if (m_links.display != nullptr) m_links.display->SetPromptHeight(static_cast<float>(height), false);
}

std::string VoicePrompt::GetText() const {
  if (m_page == nullptr) return "";
  const Label* label = VoiceLabel(m_page, "RenameText");
  if (label == nullptr || label->GetText() == kPlaceholder) return "";
  std::string text = label->GetText();
  // "one<n>two" becomes "one two". The break has shrunk to one character by then, so the search
  // goes on one further.
  for (size_t at = text.find(kLineBreak); at != std::string::npos; at = text.find(kLineBreak, at + 1)) {
    text.replace(at, kLineBreakLength, " ");
  }
  return text;
}

std::wstring VoicePrompt::GetRecordingPath() {
  const std::string path = WhisperRunner::UtterancePath(kRequestName).string() + ".wav";
  return std::wstring(path.begin(), path.end());
}

void VoicePrompt::SetStatusText(const std::string& text) {
  if (m_page == nullptr) return;
  std::string wrapped = WrapVoiceText(text, kStatusWrapPixels);
  // GetText knows the placeholder by exact comparison, so a space left at its end would make it
  // count as entered text. The empty check guards back(), which needs at least one character.
  if (!wrapped.empty() && wrapped.back() == ' ') wrapped.pop_back();
  if (Label* label = VoiceLabel(m_page, "RenameText")) label->SetText(wrapped);
  LayOutPage();
}

void VoicePrompt::ShowRemoveButton(bool shown) {
  if (m_page == nullptr) return;
  if (GUIElement* button = m_page->FindChild("RemoveTextButton")) {
    button->SetVisible(shown);
    button->SetActive(shown);
  }
}

// The record button is not interactive while recording, so the action
// arrives only when recording is off.
void VoicePrompt::OnGUIEvent() {
  if (m_page == nullptr) return;
  m_recording = !m_recording;
  m_silence = 0.0f;
  if (GUIElement* record = m_page->FindChild("recordButton")) record->SetActive(false);
  ShowRemoveButton(false);
  // Transcriptions take the writer's whole content, so it is emptied before the start; otherwise
  // the previous dictation would be transcribed again.
  if (WaveWriter* writer = m_links.waveWriter) {
    writer->Clear();
    writer->SetOutputPath(WhisperRunner::UtterancePath(kRequestName), NQ::Location::WorkingDir);
    writer->Start();
  }
}

void VoicePrompt::Update(float dt) {
  if (!m_recording || m_page == nullptr) return;
  const int amplitude = std::max(1, m_links.amplitude ? m_links.amplitude() : 0);
  if (m_links.voiceDetected && m_links.voiceDetected()) {
    m_silence = 0.0f;
  } else {
    m_silence += dt;
  }
  // The cap is reached at amplitude 200 (200 * 0.0005 = 0.1); 100 gives half the pulse, 0.05.
  PulseRecordButton(std::clamp(static_cast<float>(amplitude) * kPulsePerAmplitude, 0.0f, kMaximumPulse));
  // The time-out is tested first, so the frame that stops the recording starts no further
  // transcription.
  if (m_silence > m_silenceTimeout) {
    StopRecording();
  } else if (m_transcriptionTimer > m_minimumInterval && m_transcriptionTimer > m_silence) {
    // Speech was heard since the last transcription started.
    m_transcriptionTimer = 0.0f;
    StartTranscription();
  } else {
    // Grows after the comparison, while m_silence grows before it, so in unbroken silence the
    // timer never overtakes m_silence and nothing is transcribed. If speech ends 0.1 s after a
    // start, the timer reaches 0.31 with silence at about 0.21, and one more transcription picks
    // it up.
    m_transcriptionTimer += dt;
  }
}

// Called from Update once m_page is known to be set. At pulse 0.1 the size is 87 * 1.2 = 104.4,
// while left and top move back by 8.7, half the growth, which keeps the centre in place.
void VoicePrompt::PulseRecordButton(float pulse) {
  GUIElement* record = m_page->FindChild("recordButton");
  if (record == nullptr) return;
  PaintVoiceElement(record, "AccentDarker");
  const float grown = kRecordButtonSizePt * (1.0f + 2.0f * pulse);
  SetVoiceAnchorPt(record, kAnchorHeight, grown);
  SetVoiceAnchorPt(record, kAnchorWidth, grown);
  SetVoiceAnchorPt(record, kAnchorLeft, kRecordButtonLeftPt - kRecordButtonSizePt * pulse);
  SetVoiceAnchorPt(record, kAnchorTop, static_cast<float>(m_textTop) - kRecordButtonSizePt * pulse);
}

// Relies on Update's page check as well. The button returns to its resting size but stays
// inactive; InitPage is what activates it again.
void VoicePrompt::StopRecording() {
  m_silence = 0.0f;
  GUIElement* record = m_page->FindChild("recordButton");
  PaintVoiceElement(record, "Accent");
  SetVoiceAnchorPt(record, kAnchorHeight, kRecordButtonSizePt);
  SetVoiceAnchorPt(record, kAnchorWidth, kRecordButtonSizePt);
  SetVoiceAnchorPt(record, kAnchorLeft, kRecordButtonLeftPt);
  SetVoiceAnchorPt(record, kAnchorTop, static_cast<float>(m_textTop));
  m_recording = false;
  if (m_links.waveWriter != nullptr) m_links.waveWriter->Stop();
  m_transcriptionTimer = 0.0f;
  // While a transcription is pending its text may still replace the box's, so showing the button
  // is left to FinishTranscription.
  if (m_pending == 0) ShowRemoveButton(true);
}

void VoicePrompt::StartTranscription() {
  ++m_pending;
  // Shared by the worker, which writes it, and the completion, which moves it out.
  auto text = std::make_shared<std::string>();
  // The writer keeps growing on the render thread: the task transcribes
  // what was recorded up to now.
  WaveWriter recording = m_links.waveWriter != nullptr ? *m_links.waveWriter : WaveWriter();
  // The link and the recording are captured by value, so the worker reads no member of the dialog.
  auto* task = new TaskManager::Task([transcribe = m_links.transcribe, recording = std::move(recording), text] {
    if (transcribe) *text = transcribe(recording);
  });
  const uint64_t request = m_requests.Current();
  // The request number is fixed at the start and compared at the end; a late result from an ended
  // request is dropped here, before m_pending is touched.
  task->SetCompletion([this, isCurrent = m_requests.IsCurrentCheck(), request, text] {
    if (isCurrent(request)) FinishTranscription(std::move(*text));
  });
  TaskManager::GetInstance().AddTask(task);
}

void VoicePrompt::FinishTranscription(std::string text) {
  --m_pending;
  if (m_page == nullptr) return;
  // An empty result keeps the text already in the box.
  if (!text.empty()) {
    // For a text of spaces alone the search yields npos and everything is erased; the filter and
    // the box then get an empty string.
    text.erase(0, text.find_first_not_of(' '));
    if (m_filter) text = m_filter(text);
    SetStatusText(text);
  }
  if (!m_recording) ShowRemoveButton(true);
}

void VoicePrompt::InitPage() {
  if (m_page == nullptr) return;
  // 87 is also what LayOutPage computes for one row, 45 + 42.
  SetVoiceAnchorPt(m_page->FindChild("TextBox"), kAnchorHeight, kRecordButtonSizePt);
  SetStatusText(kPlaceholder);
  if (GUIElement* record = m_page->FindChild("recordButton")) record->SetActive(true);
  ShowRemoveButton(false);
}

void VoicePrompt::Reset() {
  // A recording cut short by an answer stops here, so that the writer does
  // not go on collecting the microphone.
  if (m_recording && m_links.waveWriter != nullptr) m_links.waveWriter->Stop();
  m_page = nullptr;
  m_showing = false;
  m_accept = Wrap(nullptr);
  m_decline = Wrap(nullptr);
  m_filter = nullptr;
  m_promptText.clear();
  m_acceptText.clear();
  m_declineText.clear();
  m_recording = false;
  m_pending = 0;
  m_silence = 0.0f;
  m_silenceTimeout = kDefaultSilenceTimeout;
  m_minimumInterval = kMinimumTranscriptionInterval;
  // Makes the completions still under way stale. Without it they would count m_pending down from
  // the 0 set above and write into a later request's page.
  m_requests.Advance();
}
