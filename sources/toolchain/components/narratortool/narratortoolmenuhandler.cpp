/*
 * Runs the narrator tool's hand-held menu. Clicks arrive in OnEvent, which starts, stops, films,
 * trims, renames or deletes through the narration player, the presentation manager and the
 * library. In the other direction, Update reads the player's state every frame and sets buttons,
 * labels and volume from it, so no click handler has to repaint them. The list is rebuilt only
 * when this hand's half of the player's dirty pair is set. The selection flags are static and so
 * common to the menus of both hands. Prompts answer later, so their callbacks first check that the
 * handler still exists.
 */
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/audioscene.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "cloudxr/cloudxrconcierge.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "online/authenticator/userauthenticator.h"
#include "presentations/presentationmanager.h"
#include "scene/hud.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/narratortool/narratortoollogic.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/voiceprompt.h"
#include "vrselector/vrselector.h"

namespace {

constexpr const char* kNarratorMenuFile = "NarratorToolMenu.xml";
// Indexed by the player's state, so the order must stay idle, recording, playing, paused, save
// prompt. A new state needs an entry here as well as a case in FollowState.
constexpr const char* kNarratorStateLabels[] = {
    "<b><c#FFFFFF88>IDLE</c></b>", "<b><c#FFFFFF88>RECORDING</c></b>", "<b><c#FFFFFF88>PLAYING</c></b>",
    "<b><c#FFFFFF88>PAUSED</c></b>", "<b><c#FFFFFF88>CONFIRM</c></b>"};
// Ten characters, the count FilterFileName passes to its search; change both together. The dot is
// among them, so a filtered name can hold neither an extension nor "..".
constexpr const char* kFileNameForbidden = "\\/:*?\"<>|.";

}  // namespace

// The first two flags tell what kind of entry the highlighted name stands for; with both false it
// is a narration. Being static, they outlive a closed menu.
bool NarratorToolMenuHandler::s_presentationSelected = false;
bool NarratorToolMenuHandler::s_learningModuleSelected = false;
bool NarratorToolMenuHandler::s_filterOpenedProjects = false;

NarratorToolMenuHandler::NarratorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

// Callbacks of prompts still open hold a weak pointer to this flag. Setting it to false stops them
// even if something still keeps the flag itself alive.
NarratorToolMenuHandler::~NarratorToolMenuHandler() { *m_alive = false; }

// Changes the flags only. The highlighted name stays, and an open list is not rebuilt until
// something marks it dirty.
void NarratorToolMenuHandler::ResetSelection() {
  s_presentationSelected = false;
  s_learningModuleSelected = false;
  s_filterOpenedProjects = false;
}

// Null without a core. Update and OnEvent check this once, and the methods they call rely on that
// and use the result directly.
NarrationPlayer* NarratorToolMenuHandler::Player() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetNarrationPlayer() : nullptr;
}

NarrationLibrary* NarratorToolMenuHandler::Library() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetNarrationLibrary() : nullptr;
}

PresentationManager* NarratorToolMenuHandler::Presentations() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetPresentationManager() : nullptr;
}

// Empty both when nothing is highlighted and when there is no player, so a caller that finds a
// name also knows that the player exists.
std::string NarratorToolMenuHandler::Highlighted() const {
  const NarrationPlayer* const player = Player();
  return player != nullptr ? player->GetNameHighlightedInToolMenus() : std::string();
}

// Marks both hands, because either menu may list the entry that changed. In the pair, first
// belongs to the right hand and second to the left.
void NarratorToolMenuHandler::MarkDirty() const {
  if (NarrationPlayer* const player = Player()) player->SetAreMenusDirty({true, true});
}

bool NarratorToolMenuHandler::IsOwnDirty() const {
  const NarrationPlayer* const player = Player();
  if (player == nullptr) return false;
  const BoolPair dirty = player->GetAreMenusDirty();
  return GetTool()->GetIsRight() ? dirty.first : dirty.second;
}

// Writes the other hand's half back as it was read. From {true, true} the right hand leaves
// {false, true}, and the left menu still gets its rebuild.
void NarratorToolMenuHandler::ClearOwnDirty() const {
  NarrationPlayer* const player = Player();
  if (player == nullptr) return;
  const BoolPair dirty = player->GetAreMenusDirty();
  player->SetAreMenusDirty(GetTool()->GetIsRight() ? BoolPair{false, dirty.second} : BoolPair{dirty.first, false});
}

// Drops the forbidden characters and closes the gaps: "Take 1.5: intro/end" becomes "Take 15
// introend". Text made only of such characters comes back empty, which callers must expect.
std::string NarratorToolMenuHandler::FilterFileName(const std::string& text) {
  std::string filtered = text;
  filtered.erase(std::remove_if(filtered.begin(), filtered.end(),
                                [](char c) { return std::char_traits<char>::find(kFileNameForbidden, 10, c) != nullptr; }),
                 filtered.end());
  return filtered;
}

// Rounds to one decimal: 1.26 gives "1.3x".
std::string NarratorToolMenuHandler::GainText(float gain) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", static_cast<double>(gain));
  return text;
}

// Only shows the gain on the slider and its label. Setting it in the audio scene is left to the
// caller.
void NarratorToolMenuHandler::ApplyGain(float gain) const {
  SetMenuSliderValue(GetMenu(), "volume_slider", gain);
  SetMenuLabelText(GetMenu(), "volume_value", GainText(gain));
}

std::unique_ptr<GUIElement> NarratorToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC(kNarratorMenuFile);
  // The menu is kept as a plain pointer while ownership goes to the caller. It is set before the
  // null check, so that after a failed load Update finds no menu and does nothing.
  SetMenu(root.get());
  if (!root) return root;
  // Loaded with the menu rather than at construction: a GUI tree needs the
  // GL context that showing the menu has.
  if (!m_itemTemplate) m_itemTemplate = GUILoader::GetInstance().LoadDOC("NarratorToolButtonTemplate.xml");
  // A freshly loaded tree has the file's default state, so the tick is restored from the static
  // flag.
  SetMenuCheckBox(root.get(), "filter_opened_projects_checkbox", s_filterOpenedProjects);
  const float gain = ConfigManager::GetFloatVariable("globalAudioGain");
  if (AudioScene* const audio = GetTool()->GetCore()->GetAudioScene()) audio->SetGlobalGain(gain);
  SetMenuSliderRange(root.get(), "volume_slider", 0.0f, kMaximumGain);
  ApplyGain(gain);
  // The new tree's list has yet to be filled; this makes the next Update fill it.
  MarkDirty();
  const VRSelector* const selector = GetTool()->GetCore()->GetVRSelector();
  // Without a virtual display the buttons start out disabled, and the first Update then enables
  // those that fit the player's state.
  if (selector == nullptr || !selector->ShouldUseVirtualDisplay()) {
    SetPlaybackButtons(false, false);
    SetRecordButton(false);
    SetDeleteButton(false);
    SetTrimButton(false);
    ShowBackButton(false);
  }
  return root;
}

// A plain second tree. It is not passed to SetMenu, so Update and the setters keep working on the
// one from LoadMenu.
std::unique_ptr<GUIElement> NarratorToolMenuHandler::LoadMenuCopy() {
  return GUILoader::GetInstance().LoadDOC(kNarratorMenuFile);
}

// The caller decides whether playback is possible at all, and the selection narrows it per button.
// Paused on a narration, FollowState passes (true, false) and restoring is offered; with a
// presentation selected it is not, though filming still is.
void NarratorToolMenuHandler::SetPlaybackButtons(bool usable, bool playing) const {
  const bool named = !Highlighted().empty();
  SetMenuButtonUsable(GetMenu(), "pause_play_button", usable);
  SetMenuButtonUsable(GetMenu(), "restore_state_button",
                      usable && !playing && !s_presentationSelected && !s_learningModuleSelected);
  SetMenuButtonUsable(GetMenu(), "record_video_button", usable && !playing && !s_learningModuleSelected && named);
  const NarrationPlayer* const player = Player();
  // Asks the player rather than using the argument, since LoadMenu passes false for playing
  // whatever the player is doing.
  const bool isPlaying = player != nullptr && player->GetState() == NarrationPlayer::Playing;
  SetMenuLabelText(GetMenu(), "pause_play_label", isPlaying ? "Pause" : "Play");
}

void NarratorToolMenuHandler::SetRecordButton(bool usable) const {
  SetMenuButtonUsable(GetMenu(), "recording_capture_button", usable);
  const NarrationPlayer* const player = Player();
  // Every state but idle reads "Stop", because the same button ends a recording or a playback. A
  // missing player counts as idle.
  const bool idle = player == nullptr || player->GetState() == NarrationPlayer::Idle;
  SetMenuLabelText(GetMenu(), "capture_label", idle ? "Record" : "Stop");
}

void NarratorToolMenuHandler::SetDeleteButton(bool usable) const {
  // Presentations cannot be deleted from here: DeleteSelected looks only for narration and
  // learning module files.
  SetMenuButtonUsable(GetMenu(), "delete_current_recording_button", usable && !s_presentationSelected);
}

void NarratorToolMenuHandler::SetTrimButton(bool usable) const {
  SetMenuButtonUsable(GetMenu(), "trim_remaining_button", usable);
}

void NarratorToolMenuHandler::SetStateDescription(const std::string& label) const {
  SetMenuLabelText(GetMenu(), "state_description", label);
}

void NarratorToolMenuHandler::ShowBackButton(bool shown) const { ShowMenuElement(GetMenu(), "BackButton", shown); }

// FollowProject and FollowState may change the dirty flags, so they run before the list check, and
// a change they mark shows in the same frame. Only this hand's flag is cleared after the rebuild;
// the other hand's handler sees to its own.
void NarratorToolMenuHandler::Update(float) {
  const NarrationPlayer* const player = Player();
  if (player == nullptr || GetMenu() == nullptr) return;
  FollowProject();
  FollowState(player->GetState());
  // Back is hidden only at the top level, with the library's root folder shown and no presentation
  // folder open.
  ShowBackButton(!(SameText(m_narrationFolder.string(), NarrationLibrary::kFolder) && m_presentationFolder.empty()));
  RefreshVolumeSlider();
  if (IsOwnDirty()) {
    SetMenuCheckBox(GetMenu(), "filter_opened_projects_checkbox", s_filterOpenedProjects);
    RebuildList();
    ClearOwnDirty();
  }
}

// Closing the project empties what the filter and the restore act on.
void NarratorToolMenuHandler::FollowProject() {
  const bool open = GetTool()->GetCore()->GetProject() != nullptr;
  // True only in the frame in which the project goes away, so the rebuild is requested once.
  if (m_projectWasOpen && !open) {
    MarkDirty();
  } else if (IsOwnDirty() && Player()->GetState() != NarrationPlayer::Idle) {
    // Outside idle, a rebuild still pending from before this frame is dropped if the list has no
    // entries. Requests that FollowState makes afterwards are not affected.
    const GUIElement* const list = GetMenu()->FindChild("recordings_scrollwindow");
    if (list != nullptr && list->GetChildCount() == 0) ClearOwnDirty();
  }
  m_projectWasOpen = open;
}

void NarratorToolMenuHandler::FollowState(int state) {
  const bool named = !Highlighted().empty();
  const bool presenting =
      Presentations() != nullptr && Presentations()->GetState() == PresentationManager::Playing;
  const MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient();
  // A paused connection still counts as being in the room. This blocks only starting a recording
  // from idle; the stop button of a running one stays usable.
  const bool inRoom = client != nullptr && (client->GetState() == MultiplayerClient::Connected ||
                                            client->GetState() == MultiplayerClient::Paused);
  switch (state) {
    case NarrationPlayer::Idle:
      SetPlaybackButtons(named, false);
      SetRecordButton(!inRoom);
      SetDeleteButton(named);
      SetTrimButton(false);
      // m_previousState still holds the last frame's state here, so this runs once, when a
      // recording has gone straight to idle, and lets the new entry appear.
      if (m_previousState == NarrationPlayer::Recording) MarkDirty();
      break;
    case NarrationPlayer::Recording:
      // A recording is a narration, so both other kinds are deselected, for both hands.
      s_presentationSelected = false;
      s_learningModuleSelected = false;
      SetPlaybackButtons(false, false);
      SetRecordButton(true);
      SetDeleteButton(false);
      SetTrimButton(false);
      break;
    case NarrationPlayer::Playing:
    case NarrationPlayer::Paused:
      // Usable even with nothing highlighted, since a running playback must remain controllable.
      SetPlaybackButtons(true, state == NarrationPlayer::Playing);
      SetRecordButton(true);
      SetDeleteButton(false);
      // Trimming cuts at the pause point, so it needs a paused player, and it is withheld while a
      // presentation is playing.
      SetTrimButton(state == NarrationPlayer::Paused && !presenting);
      if (m_previousState != state) MarkDirty();
      break;
    case NarrationPlayer::AskingToSave:
      SetPlaybackButtons(false, false);
      SetRecordButton(false);
      SetDeleteButton(false);
      SetTrimButton(false);
      break;
    default:
      LOG_ERROR("Unhandled state in NarratorToolMenuHandler::Update()");
      // Returning here keeps an unknown state from being used as an index into the five labels
      // below.
      m_previousState = state;
      return;
  }
  SetStateDescription(kNarratorStateLabels[state]);
  m_previousState = state;
}

// Either hand's flag triggers a refresh, but only the own one is cleared. With {false, true} the
// right menu refreshes each frame until the left has cleared its half.
void NarratorToolMenuHandler::RefreshVolumeSlider() const {
  NarrationPlayer* const player = Player();
  const BoolPair refresh = player->GetShouldUpdateVolumeSlider();
  if (!refresh.first && !refresh.second) return;
  ApplyGain(ConfigManager::GetFloatVariable("globalAudioGain"));
  if (GetTool()->GetIsRight())
    player->SetShouldUpdateVolumeSlider(false, refresh.second);
  else
    player->SetShouldUpdateVolumeSlider(refresh.first, false);
}

void NarratorToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  NarrationPlayer* const player = Player();
  if (player == nullptr) return;
  const std::string name = Highlighted();
  if (event.action == "recording_pause_play") {
    TogglePausePlay();
  } else if (event.action == "recording_capture") {
    CaptureOrStop();
  } else if (event.action == "trim_remaining") {
    AskToTrim();
  } else if (event.action == "recording_delete_current") {
    AskToDelete();
  } else if (event.action == "record_video") {
    RecordVideo();
  } else if (event.action == "change_volume") {
    // The gain follows the slider while it is being dragged. The volume callback below waits for
    // the final event, so it runs once per drag.
    if (AudioScene* const audio = GetTool()->GetCore()->GetAudioScene()) audio->SetGlobalGain(event.value);
    SetMenuLabelText(GetMenu(), "volume_value", GainText(event.value));
    if (!event.inProgress) player->PerformVolumeCallback();
  } else if (event.action == "restore_state") {
    // Repeats the conditions under which SetPlaybackButtons enables the button, as the selection
    // is shared and may have changed since.
    if (!name.empty() && !s_presentationSelected && !s_learningModuleSelected) player->RestoreState(name);
  } else if (event.action == "rename_narration") {
    StartRename(event.argument);
  } else {
    OnListEvent(event);
  }
}

// The selection matters only when starting from idle. Pausing and resuming act on whatever is
// running, and during a recording or the save prompt nothing happens.
void NarratorToolMenuHandler::TogglePausePlay() const {
  NarrationPlayer* const player = Player();
  const int state = player->GetState();
  const std::string name = Highlighted();
  if (state == NarrationPlayer::Playing) {
    player->PausePlaying();
  } else if (state == NarrationPlayer::Paused) {
    player->ResumePlaying();
  } else if (state == NarrationPlayer::Idle && !name.empty()) {
    LearningModuleState* const modules = GetTool()->GetCore()->GetLearningModuleState();
    if (s_presentationSelected) {
      if (Presentations() != nullptr) Presentations()->PlayPresentation(name);
    } else if (s_learningModuleSelected) {
      if (modules != nullptr) modules->RunLearningModule(name);
    } else {
      player->Play(name);
    }
  }
}

// Stopping a playback that a video export follows also ends the export
// and takes its frame off the supplemental display.
void NarratorToolMenuHandler::CaptureOrStop() const {
  Core* const core = GetTool()->GetCore();
  NarrationPlayer* const player = Player();
  PresentationManager* const presentations = Presentations();
  // Read before the player is stopped, so that stopping it cannot change the answer.
  const bool presenting = presentations != nullptr && presentations->GetState() == PresentationManager::Playing;
  switch (player->GetState()) {
    case NarrationPlayer::Idle:
      player->RecordWithCountdown(NarratorToolLogic::RecordingName(*core));
      break;
    case NarrationPlayer::Recording:
      player->StopRecording();
      MarkDirty();
      break;
    case NarrationPlayer::Playing:
      player->StopPlaying();
      if (presenting) presentations->StopPlaying(false);
      if (IsKeyFrameCapture(core)) {
        const CaptureManager* const capture = core->GetCaptureManager();
        if (const std::shared_ptr<CaptureReciever> receiver = capture != nullptr ? capture->GetCaptureReceiver() : nullptr)
          receiver->SetEndTime(0);
        if (SupplementalFileManager* const files = core->GetSupplementalFileManager()) files->SetDisplayImage({});
      }
      break;
    case NarrationPlayer::Paused:
      player->StopPlaying();
      if (presenting) presentations->StopPlaying(false);
      break;
    default:
      break;
  }
}

// Signed-in classroom and managed headsets record at the default data
// quality. A video that cannot start (the capture manager says why) stops
// the playback it was to film.
void NarratorToolMenuHandler::RecordVideo() const {
  Core* const core = GetTool()->GetCore();
  const std::string name = Highlighted();
  // A name also proves that there is a player, which the calls below depend on.
  if (name.empty()) return;
  const UserAuthenticator* const account = core->GetUserAuthenticator();
  const CloudXRConcierge* const concierge = core->GetCloudXRConcierge();
  const VRSelector* const selector = core->GetVRSelector();
  if (account != nullptr && account->IsLoggedIn() &&
      ((concierge != nullptr && concierge->GetHasJoinedClass()) || (selector != nullptr && selector->GetAutoBindSteamVR())))
    ConfigManager::ResetVariable("useHighDataQuality");
  if (s_presentationSelected) {
    if (PresentationManager* const presentations = Presentations()) {
      // Playback comes first because the video films it; if the recording is refused, the playback
      // just started is stopped again.
      presentations->PlayPresentation(name);
      if (!presentations->RecordVideo(name)) presentations->StopPlaying(false);
    }
  } else {
    Player()->Play(name);
    if (!Player()->RecordVideo()) Player()->StopPlaying();
  }
}

void NarratorToolMenuHandler::AskToTrim() const {
  MenuStateMachine* const machine = GetTool()->GetCore()->GetMenuStateMachine();
  if (machine == nullptr) return;
  NarrationPlayer* const player = Player();
  // Weak, so that an open prompt does not keep the flag alive past its handler.
  const std::weak_ptr<bool> alive = m_alive;
  machine->ShowPrompt("All parts of the scene after the current pause point will be<n>permanently deleted.",
                      "Cut at paused time?", "Cancel", "Cut", "", [] {},
                      [alive, player] {
                        if (alive.expired() || !*alive.lock()) return;
                        // The selection is checked when the user accepts, since it may have
                        // changed while the prompt was open.
                        if (!s_presentationSelected && !s_learningModuleSelected) player->TrimRemaining();
                      },
                      {}, nullptr);
}

void NarratorToolMenuHandler::AskToDelete() {
  MenuStateMachine* const machine = GetTool()->GetCore()->GetMenuStateMachine();
  if (machine == nullptr) return;
  const std::weak_ptr<bool> alive = m_alive;
  machine->ShowPrompt("This will permanently delete the currently selected scene.", "Delete the selected scene?",
                      "Cancel", "Delete", "", [] {},
                      [this, alive] {
                        // The name to delete is not captured: DeleteSelected takes whatever is
                        // highlighted at the moment of acceptance.
                        if (!alive.expired() && *alive.lock()) DeleteSelected();
                      },
                      {}, nullptr);
}

void NarratorToolMenuHandler::StartRename(const std::string& fileName) {
  VoicePrompt* const prompt = GetTool()->GetCore()->GetVoicePrompt();
  if (prompt == nullptr) return;
  const std::weak_ptr<bool> alive = m_alive;
  prompt->SetDefaultText("Cancel");
  prompt->SetAcceptText("Save");
  prompt->SetPromptText("Dictate new name:");
  // The file name is captured by value, so the entry picked for renaming stays the target even if
  // the highlight moves during dictation. The text is read from the prompt only on acceptance.
  prompt->SetAcceptCallback([this, alive, prompt, fileName] {
    if (!alive.expired() && *alive.lock()) RenameSelected(fileName, prompt->GetText());
  });
  prompt->SetTranscriptionFilter(FilterFileName);
  prompt->SetSilenceTimeout(kDictationSilenceSeconds);
  prompt->Show();
}

// The entry keeps its folder and extension. The dictated text is filtered
// once more here: it names a file, and nothing in it may lead elsewhere.
void NarratorToolMenuHandler::RenameSelected(const std::string& fileName, const std::string& dictated) {
  NarrationLibrary* const library = Library();
  const std::string newName = FilterFileName(dictated);
  if (library == nullptr || newName.empty()) return;
  const std::vector<std::string> names = Player()->GetRecordingNames();
  // The comparison is exact and without the extension. On a match the user is warned and no file
  // is touched.
  if (std::find(names.begin(), names.end(), newName) != names.end()) {
    if (HUD* const hud = GetTool()->GetCore()->GetHUD())
      hud->ShowWarning("A file named " + newName + "<n>already exists in your library.", kRenameWarningMs);
    return;
  }
  // Everything from the last dot on is kept: renaming "Lesson.vqn" to "Intro" gives "Intro.vqn". A
  // name without a dot gets no extension.
  const size_t dot = fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
  boost::filesystem::path from = library->GetPathFromFilename(fileName);
  // An entry the library has no path for is looked for directly in the library's root folder.
  if (from.empty()) from = boost::filesystem::path(NarrationLibrary::kFolder) / fileName;
  if (!library->RenameFile(from, from.parent_path() / (newName + extension))) {
    if (HUD* const hud = GetTool()->GetCore()->GetHUD())
      hud->ShowWarning(fileName + " could not be<n>renamed to " + newName + ".", kRenameWarningMs);
    return;
  }
  MarkDirty();
}

void NarratorToolMenuHandler::DeleteSelected() {
  NarrationLibrary* const library = Library();
  if (library == nullptr) return;
  const std::string name = Highlighted();
  const boost::filesystem::path narration = library->GetPathFromFilename(name + ".vqn");
  const boost::filesystem::path module = library->GetPathFromFilename(name + ".vqa");
  // The module file is tried only if no narration was removed, so at most one file goes even when
  // both kinds share the name.
  const bool removed = (!narration.empty() && library->RemoveFile(narration)) ||
                       (!module.empty() && library->RemoveFile(module));
  // If nothing was removed, the highlight and both lists stay as they are.
  if (!removed) return;
  MarkDirty();
  // With the highlight empty, the next FollowState disables play and delete, so neither can act on
  // the deleted name.
  Player()->SetNameHighlightedInToolMenus("");
  TellOtherHandOfDeletion();
  library->NarrationDeletedFromVR();
}

void NarratorToolMenuHandler::TellOtherHandOfDeletion() const {
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  if (events == nullptr) return;
  NQ::BasicEvents::GUIAction deleted;
  deleted.action = "recording_deleted";
  // Sent to the opposite hand only: the right tool addresses the left menu and the left tool the
  // right one. This hand has already updated itself in DeleteSelected.
  events->Send(deleted, GetTool()->GetIsRight() ? MenuStateMachine::kLeftToolMenuCategory
                                                : MenuStateMachine::kRightToolMenuCategory);
}
