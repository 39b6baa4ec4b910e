/*
 * Builds the recorder's menu, turns its button actions into clip starts and stops, and polls the
 * recorder in Update to keep the buttons and state line current. Rebuilding the clip list is
 * deferred: loading the menu, a stop and the recorder's shared flag pair just set m_listDirty, and
 * the next Update that finds a menu does the work. Because the state is polled, a clip started
 * from the radial item or by the other hand shows here without any event.
 */
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"

#include <string>
#include <vector>

#include "audio/audiorecorder.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/voicerecordertool/voiceclipcontrol.h"
#include "toolchain/tool.h"

namespace {

// Indexed directly by the recorder's state, so the order must follow the values of Idle and
// Recording. ShowState turns other states away before the lookup.
constexpr const char* kVoiceRecorderStateLabels[] = {"<b><c#FFFFFF88>IDLE</c></b>",
                                                     "<b><c#FFFFFF88>RECORDING</c></b>"};
constexpr float kClipRowHeight = 0.15f;

}  // namespace

VoiceRecorderToolMenuHandler::VoiceRecorderToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

VoiceRecorderToolMenuHandler::~VoiceRecorderToolMenuHandler() = default;

AudioRecorder* VoiceRecorderToolMenuHandler::Recorder() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetAudioRecorder() : nullptr;
}

std::unique_ptr<GUIElement> VoiceRecorderToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("VoiceRecorderToolMenu.xml");
  // The handler keeps a plain pointer while the caller gets ownership through the returned
  // pointer. After a failed load the null is passed on too, which the GetMenu() tests rely on.
  SetMenu(root.get());
  if (!root) return root;
  // Loaded with the menu: a GUI tree needs the GL context that showing the
  // menu has. Clips are files, never folders: the rows show no folder icon.
  if (!m_entryTemplate) {
    // Kept across menu loads, so it is loaded and stripped once; if the load fails, the next
    // LoadMenu tries again.
    m_entryTemplate = GUILoader::GetInstance().LoadDOC("NarratorToolButtonTemplate.xml");
    if (m_entryTemplate) {
      m_entryTemplate->RemoveChildByName("ButtonIconOpen");
      m_entryTemplate->RemoveChildByName("ButtonIconClosed");
      m_entryTemplate->RemoveChildByName("RenameButton");
    }
  }
  m_listDirty = true;
  // Both buttons stay inactive until the first Update with a recorder enables the one that fits
  // its state.
  SetButtonActive("recording_stop_button", false);
  SetButtonActive("recording_capture_button", false);
  return root;
}

void VoiceRecorderToolMenuHandler::SetButtonActive(const char* name, bool active) const {
  GUIElement* const button = GetMenu() != nullptr ? GetMenu()->FindChild(name) : nullptr;
  if (button == nullptr) return;
  button->SetActive(active);
  button->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(active ? "White" : "InactiveLightGray"));
}

void VoiceRecorderToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  AudioRecorder* const recorder = Recorder();
  if (recorder == nullptr) return;
  const int state = recorder->GetState();
  if (event.action == "recording_capture") {
    if (state == AudioRecorder::Idle) voice_clip::Start(*recorder, GetTool()->GetCore()->GetHUD());
  } else if (event.action == "recording_stop") {
    if (state == AudioRecorder::Recording) {
      voice_clip::Stop(*recorder, GetTool()->GetCore()->GetHUD());
      // Set directly as well as through the recorder's flag pair. Both end in the same flag before
      // Update tests it, so the list is rebuilt once.
      m_listDirty = true;
    } else if (state == AudioRecorder::Idle) {
      VQASSERT(false, "Cannot stop recording in current state.");
    }
  }
}

void VoiceRecorderToolMenuHandler::Update(float) {
  const AudioRecorder* const recorder = Recorder();
  if (recorder == nullptr) return;
  ShowState(recorder->GetState());
  // Runs before the dirty test, so a refresh asked for by the other hand is served in this same
  // frame. Without a menu m_listDirty stays set and the rebuild waits.
  TakeOwnRefresh();
  if (m_listDirty && GetMenu() != nullptr) {
    RebuildClipList();
    m_listDirty = false;
  }
}

void VoiceRecorderToolMenuHandler::ShowState(int state) const {
  if (state != AudioRecorder::Idle && state != AudioRecorder::Recording) {
    LOG_ERROR("Unhandled state in VoiceRecorderToolMenuHandler::Update()");
    return;
  }
  const bool recording = state == AudioRecorder::Recording;
  SetButtonActive("recording_stop_button", recording);
  SetButtonActive("recording_capture_button", !recording);
  SetMenuLabelText(GetMenu(), "state_description", kVoiceRecorderStateLabels[state]);
}

void VoiceRecorderToolMenuHandler::TakeOwnRefresh() {
  AudioRecorder* const recorder = Recorder();
  std::pair<bool, bool> dirty = recorder->GetAreMenusDirty();
  // The reference points into a local copy, so the pair must be written back. If both entries are
  // set, the right hand's tool stores {false, true} and leaves the left hand its own refresh.
  bool& own = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (!own) return;
  own = false;
  recorder->SetAreMenusDirty(dirty);
  m_listDirty = true;
}

void VoiceRecorderToolMenuHandler::RebuildClipList() {
  GUIElement* const list = GetMenu()->FindChild("recordings_scrollwindow");
  if (list == nullptr || !m_entryTemplate) return;
  // The old rows' listeners are unregistered while the rows still exist, ahead of their deletion.
  list->UnregisterListeners();
  list->DeleteChildren();
  const std::vector<std::string> files = Recorder()->GetRecordedFiles();
  // Rows are stacked by a running offset: three clips sit at 0, 85 and 170, and the scroll length
  // becomes 3 * 85 - 30 = 225.
  float top = 0.0f;
  for (const std::string& file : files) {
    std::unique_ptr<GUIElement> row = m_entryTemplate->Clone();
    row->ClearAnchors();
    row->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
    row->AddAnchor(kAnchorTop, kUnitPoints, top);
    row->AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
    row->AddAnchor(kAnchorHeight, kUnitAbsolute, kClipRowHeight);
    SetMenuLabelText(row.get(), "ButtonLabel", file);
    list->AddChild(std::move(row));
    top += kRowPitch;
  }
  if (auto* const scroll = dynamic_cast<ScrollWindow*>(list)) {
    scroll->SetInternalLength(kRowPitch * static_cast<float>(files.size()) - kListTail);
    scroll->SetItemSpacing(kSnapStep);
  }
  // Registered last, once the new rows hang under the list, and in the menu category of this
  // tool's hand.
  if (NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager())
    list->RegisterListeners(events, GetTool()->GetIsRight() ? MenuStateMachine::kRightToolMenuCategory
                                                            : MenuStateMachine::kLeftToolMenuCategory);
}
