/*
 * Records a spoken command while a button is held and passes its transcription to the voice
 * command manager. Enter starts a recording at once, while Menu on SteamVR only starts a timer
 * that Update watches. Releasing the button stops the writer, and the recording is queued as a
 * task only if Update noticed a voice in the meantime. The task transcribes, and its completion
 * cleans the text and hands it on. Starting and stopping both require that the current torch mode
 * allows listening.
 */
#include "toolchain/components/voicecontrolcomponent.h"

#include <memory>
#include <string_view>

#include "audio/audioscene.h"
#include "audio/wavewriter.h"
#include "core.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/hud.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"
#include "virtualdisplay/voiceprompt.h"
#include "vrselector/vrselector.h"

// The links are gathered here once, so a runner or manager the core does not have yet at this
// moment is not picked up by this initialisation.
VoiceControlComponent::VoiceControlComponent(Tool* tool) : ToolComponent(tool), m_links(LinksOf(tool->GetCore())) {}

// A missing service leaves its function empty, which QueueTranscription tests before calling. The
// transcribing link shares ownership of the runner and keeps it alive for a queued task; the
// command link holds plain pointers, so the core and the manager must outlive the task's
// completion.
VoiceControlComponent::SpeechLinks VoiceControlComponent::LinksOf(Core* core) {
  SpeechLinks links;
  if (core == nullptr) return links;
  if (std::shared_ptr<WhisperRunner> runner = core->GetWhisperRunner()) {
    links.transcribe = [runner](const WaveWriter& recording, const std::string& requestName) {
      return runner->Transcribe(recording, requestName, true);
    };
  }
  if (VoiceCmd::VoiceCommandManager* manager = core->GetVoiceCommandManager()) {
    links.handleCommand = [core, manager](const std::string& command) {
      manager->HandleTranscription(core->GetEventManager(), command);
    };
  }
  return links;
}

int VoiceControlComponent::TypeId() { return ComponentTypeIdOf<VoiceControlComponent>(); }

// Drops the listed punctuation and lowers ASCII capitals, so "Load: Scan 3, please?" becomes "load
// scan 3 please". Full stops, spaces and bytes outside ASCII pass unchanged.
std::string VoiceControlComponent::CleanTranscription(const std::string& text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (char c : text) {
    if (std::string_view("\\/:*?\"<>|,").find(c) != std::string_view::npos) continue;
    cleaned.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return cleaned;
}

bool VoiceControlComponent::IsSteamVR() const {
  const Core* const core = GetTool()->GetCore();
  const VRSelector* const selector = core != nullptr ? core->GetVRSelector() : nullptr;
  return selector != nullptr && selector->GetCurrentState() == VRSelector::Vive;
}

// True only with a core, which is why StartRecording and StopRecording use the core without
// testing it again.
bool VoiceControlComponent::Listens() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr && WhisperRunner::ListensFor(core->GetTorchMode());
}

bool VoiceControlComponent::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                          NQ::VR::IController::Button button) {
  // Returns true even if StartRecording refuses, for instance because the voice prompt is open.
  if (button == NQ::VR::IController::Enter) {
    if (s_recording) return false;
    StartRecording();
    return true;
  }
  if (button == NQ::VR::IController::Menu && IsSteamVR()) {
    m_holdSeconds = 0.0f;
    m_menuHeld = true;
    return true;
  }
  return false;
}

bool VoiceControlComponent::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                            NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Enter) {
    if (s_recording) StopRecording();
    return false;
  }
  if (button == NQ::VR::IController::Menu && IsSteamVR()) {
    m_holdSeconds = 0.0f;
    m_menuHeld = false;
    // A short press of Menu that never led to a recording returns false here; true is kept for the
    // release that ends one.
    if (!s_recording) return false;
    StopRecording();
    return true;
  }
  return false;
}

void VoiceControlComponent::Update(float seconds) {
  if (s_recording) {
    const Core* const core = GetTool()->GetCore();
    const AudioScene* const scene = core != nullptr ? core->GetAudioScene() : nullptr;
    // One detection is enough: the flag stays set through later silence until the recording stops.
    if (scene != nullptr && scene->GetIsVoiceDetected()) s_voiceHeard = true;
  }
  if (!m_menuHeld) return;
  // The timer keeps growing after the start; s_recording is what prevents a second one.
  m_holdSeconds += seconds;
  // A refused start (the voice prompt open) is tried again while held.
  if (m_holdSeconds > kMenuHoldSeconds && !s_recording) StartRecording();
}

void VoiceControlComponent::ShowWrapped(const std::string& text, int milliseconds) const {
  const Core* const core = GetTool()->GetCore();
  HUD* const hud = core != nullptr ? core->GetHUD() : nullptr;
  if (hud == nullptr) return;
  TextEngine& engine = TextEngine::GetInstance();
  // Measuring needs an initialised text engine; before that the text is shown unwrapped.
  const std::string wrapped =
      engine.IsInitialised() ? engine.GetWordWrappedString(text, kWrapPixels, engine.GetFontIndex("Heading1")) : text;
  hud->ShowText(wrapped, milliseconds, glm::vec2(0.0f), true);
}

void VoiceControlComponent::StartRecording() {
  if (!Listens()) return;
  Core* const core = GetTool()->GetCore();
  const VoicePrompt* const prompt = core->GetVoicePrompt();
  // Checked before any state changes, so after a refusal s_recording is still false and Update can
  // try again.
  if (prompt != nullptr && prompt->IsShowing()) {
    ShowWrapped(kPromptOpenText, kPromptOpenMilliseconds);
    return;
  }
  s_recording = true;
  s_voiceHeard = false;
  if (AudioScene* const scene = core->GetAudioScene()) scene->QueueCommandTone();
  if (WaveWriter* const writer = core->GetWaveWriter()) {
    // Cleared before the start, so that no sound of the previous command is left in the new
    // recording.
    writer->Clear();
    writer->Start();
    writer->SetOutputPath(WhisperRunner::UtterancePath(kRequestName), NQ::Location::WorkingDir);
  }
}

void VoiceControlComponent::StopRecording() {
  if (!Listens()) return;
  s_recording = false;
  // The writer is stopped first because QueueTranscription copies what it holds.
  if (WaveWriter* const writer = GetTool()->GetCore()->GetWaveWriter()) writer->Stop();
  if (s_voiceHeard) {
    if (HUD* const hud = GetTool()->GetCore()->GetHUD()) hud->ShowText("", 0, glm::vec2(0.0f), true);
    QueueTranscription();
  } else {
    ShowWrapped(kQuietText, kQuietMilliseconds);
    LOG_WARNING("No voice detected. Skipping voice command transcribe step.");
  }
  s_voiceHeard = false;
}

void VoiceControlComponent::QueueTranscription() const {
  const WaveWriter* const writer = GetTool()->GetCore()->GetWaveWriter();
  // The task owns its copy of the recording and of the links, so neither a
  // new recording nor this component's end can reach it.
  WaveWriter recording = writer != nullptr ? *writer : WaveWriter();
  // Shared by the task's body, which writes it, and the completion, which reads it; it lives until
  // both are gone. Without a transcribing link it stays empty.
  auto text = std::make_shared<std::string>();
  auto* task = new TaskManager::Task(
      [text, recording = std::move(recording), transcribe = m_links.transcribe] {
        if (transcribe) *text = transcribe(recording, kRequestName);
      });
  task->SetCompletion([text, handleCommand = m_links.handleCommand] {
    // The manager receives the cleaned text, while the log line below shows the raw transcription.
    if (handleCommand) handleCommand(CleanTranscription(*text));
    Log(0, "Transcribed: %s", text->c_str());
  });
  TaskManager::GetInstance().AddTask(task);
}
