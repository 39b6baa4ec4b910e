/*
 * Turns recognised phrases about the room and display options into changes of settings, the room,
 * the podium or the menus, and answers with messages and hints. One route table ties phrase
 * patterns to methods; the constructor registers it and OnEvent serves from it, then refreshes a
 * configuration menu that is in front. Several switches share SwitchStoredSetting, which stores
 * the value and runs an optional step afterwards. The room and the podium are switched through
 * their own objects, and colour-blind mode writes its setting directly.
 */
#include "sphinxvoicecontroller/environmentvoicecommandhandler.h"

#include <memory>

#include "capture/confettimanager.h"
#include "capture/podium.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "interactiveobject/interactivecuboiddualtransformation.h"
#include "keyframes/keyframemanager.h"
#include "menustates/configmenustate.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "sphinxvoicecontroller/voicepattern.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "virtualdisplay/virtualdisplay.h"

namespace VoiceCmd {

namespace {

// A display setting the settings phrase names: how the phrase is tested,
// the setting and its name in replies.
struct DisplaySetting {
  // kContains takes the text literally, so "label" also finds "labels". The other two take it as a
  // pattern, which must cover the whole phrase for kMatchesWhole and may sit anywhere in it for
  // kOccurs.
  enum Test { kContains, kMatchesWhole, kOccurs };
  Test test;
  const char* text;
  const char* setting;
  const char* title;
};

// Tested in this order; the first that holds chooses.
const DisplaySetting kDisplaySettings[] = {
    {DisplaySetting::kContains, "subtitle", "enableSubtitles", "Subtitles"},
    {DisplaySetting::kContains, "label", "showLabels", "Label Annotations"},
    {DisplaySetting::kContains, "bounding box", "showBoundingBox", "Project Bounding Box"},
    {DisplaySetting::kContains, "citation", "showCitation", "Citation Panel"},
    {DisplaySetting::kContains, "shiny surface", "shinySurfaces", "Shiny Surfaces"},
    {DisplaySetting::kMatchesWhole, "water ?tight roi", "watertight", "Watertight ROI"},
    {DisplaySetting::kMatchesWhole, "render(?:ing)? inside (?:of )(?:surfaces?|mesh(?:es)?)", "renderMeshBackFaces",
     "Render Inside of Surfaces"},
    {DisplaySetting::kMatchesWhole, "segmentation outside of cuts?", "cutplaneMaskInteraction",
     "Segmentation Outside of Cuts"},
    {DisplaySetting::kContains, "molecule interaction", "enablePDBInteraction", "Molecule Interaction"},
    {DisplaySetting::kMatchesWhole, "connected component molecule colors?", "pdbChainColoring",
     "Connected Component Molecule Colors"},
    {DisplaySetting::kMatchesWhole, "shading on textured surfaces?", "meshTexLuminanceOn",
     "Shading on Textured Surfaces"},
    {DisplaySetting::kMatchesWhole, "distance fade|distant data", "distanceFade", "Fade Distant Data"},
    {DisplaySetting::kOccurs, "(tools?|menus?).*in captures?", "RenderToolsForScreenshot", "Tools/Menus in Captures"},
    {DisplaySetting::kContains, "demo mode", "demoMode", "Demo Mode"},
};

bool PhraseNames(const DisplaySetting& entry, const std::string& phrase) {
  if (entry.test == DisplaySetting::kContains) return phrase.find(entry.text) != std::string::npos;
  const VoicePattern pattern(entry.text);
  return entry.test == DisplaySetting::kMatchesWhole ? RegexMatchWhole(phrase, pattern) : pattern.Search(phrase);
}

// The colour ids of channels 0 to 3 with colour-blind mode on and off.
const VoxelProject::Colors kColorBlindChannels[] = {VoxelProject::kViolet, VoxelProject::kYellow,
                                                    VoxelProject::kLightBlue, VoxelProject::kBlue};
const VoxelProject::Colors kStandardChannels[] = {VoxelProject::kRed, VoxelProject::kGreen, VoxelProject::kBlue,
                                                  VoxelProject::kViolet};

// The menus' categories of the two command-list actions.
constexpr uint64_t kTutorialsCategory = 2;
constexpr uint64_t kCommandsTabCategory = 1;

}  // namespace

using RoomHandler = EnvironmentVoiceCommandHandler;

// Tokens: 1 switch verb, 13 trace option, 14 environment setting phrase.
const std::vector<VoiceCommandHandler::Route<RoomHandler>>& RoomHandler::Routes() {
  // The braces of a row list the token numbers its method reads with Token: SwitchTraceOption
  // reads 1 and 13, ResetRoom none. The long settings pattern repeats the phrases of
  // kDisplaySettings; a phrase added here without an entry there would reach SwitchSetting and,
  // given a verb, end without a reply.
  static const std::vector<Route<RoomHandler>> routes = {
      {20, "(reset) (?:the )?(room)", {}, &RoomHandler::ResetRoom},
      {21, "room", {1}, &RoomHandler::SwitchRoom},
      {11, "connected component trac(?:ing|es?) colors?|(trace|swc) (cuts?|cutting)", {1, 13},
       &RoomHandler::SwitchTraceOption},
      {13, "(mesh|surface) (cuts?|cutting)", {1}, &RoomHandler::SwitchMeshCuts},
      {0,
       "(subtitles?|labels?|bounding box|citations?|shiny surfaces?|water ?tight roi|render(?:ing)? inside "
       "(?:of )(?:surfaces?|mesh(?:es)?)|segmentation outside of cuts?|connected component molecule colors?|"
       "molecule interaction|shading on textured surfaces?|distance fade|distant data|(tools?|menus?).*in "
       "captures?|demo mode)",
       {1, 14},
       &RoomHandler::SwitchSetting},
      {22, "interpolate voxels?|voxel interpolation", {1}, &RoomHandler::SwitchVoxelInterpolation},
      {24, "show .*commands?|show all|what can i say", {}, &RoomHandler::ShowCommandList},
      {23, "(?:3d )?scale ?bar", {1}, &RoomHandler::SwitchScaleBar},
      {26, "podium", {1}, &RoomHandler::SwitchPodium},
      {25, "confetti|celebrate", {}, &RoomHandler::ShootConfetti},
      {27, "color blind", {1}, &RoomHandler::SwitchColorBlindMode},
  };
  return routes;
}

// Registering and serving use the same table, so a new row makes a command known to both.
RoomHandler::EnvironmentVoiceCommandHandler(Core* core) : VoiceCommandHandler(core) { RegisterRoutes(Routes()); }

void RoomHandler::OnEvent(const VoiceCommandEvent& event) {
  Serve(*this, Routes(), event);
  RefreshConfigMenu();
}

void RoomHandler::RefreshConfigMenu() const {
  MenuStateMachine* const menus = GetCore()->GetMenuStateMachine();
  IState* const front = menus != nullptr ? menus->GetFrontState() : nullptr;
  if (front == nullptr || front->GetID() != IState::kConfigMenuState) return;
  if (auto* config = dynamic_cast<ConfigMenuState*>(front)) config->RefreshGUI();
}

// DecideSwitch weighs the verb against the stored value and fills wanted, which is used only for a
// change. For "interpolateVoxels", a change to true stores it, calls extra(true) and replies
// "Voxel Interpolation turned on"; if nothing is to change and it is true, the reply is "Voxel
// Interpolation already enabled" and extra does not run.
void RoomHandler::SwitchStoredSetting(const std::string& verb, const char* setting, const std::string& hint,
                                      const std::string& title, const std::string& alreadyTitle,
                                      const std::function<void(bool)>& extra) const {
  const bool current = ConfigManager::GetBoolVariable(setting);
  bool wanted = false;
  switch (DecideSwitch(verb, current, wanted)) {
    case SwitchOutcome::kHint: ShowVoiceHint(hint); return;
    case SwitchOutcome::kAlready:
      ShowVoiceMessage(alreadyTitle + " already " + (current ? "enabled" : "disabled"));
      return;
    case SwitchOutcome::kChange:
      // Saves the settings and calls the changed callback.
      ConfigManager::SetBoolVariable(setting, wanted);
      if (extra) extra(wanted);
      ShowVoiceMessage(title + " turned " + OnOffWord(wanted));
      return;
  }
}

void RoomHandler::MarkCutPlaneMenusDirty() const {
  VoxelProject* const project = GetCore()->GetCurrentProject();
  if (project != nullptr && project->GetCutPlaneManager() != nullptr) {
    project->GetCutPlaneManager()->SetAreMenusDirty({true, true});
  }
}

// A client that exists but is not connected counts as outside a room, so SwitchRoom and
// ShowScaleBar then work on the local objects.
bool RoomHandler::IsInRoom() const {
  const MultiplayerClient* const client = GetCore()->GetMultiplayerClient();
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

// Each part is reset only if it exists, and the reply comes either way, even when there was
// nothing to reset.
void RoomHandler::ResetRoom(const VoiceCommandEvent&) {
  Core& core = *GetCore();
  if (BaseProject* main = core.GetProject()) main->ResetPositionInRoom();
  if (VoxelProject* attached = core.GetAttachedProject()) attached->ResetPositionInRoom();
  if (KeyFrameManager* keyFrames = core.GetKeyFrameManager()) keyFrames->ResetCameraTransformation();
  ShowVoiceMessage("Room reset");
}

void RoomHandler::SwitchRoom(const VoiceCommandEvent& event) {
  RoomManager* const room = GetCore()->GetRoom();
  if (room == nullptr) {
    ShowNotAvailable("The room");
    return;
  }
  // In a room the shared state says whether the room shows.
  const bool current = IsInRoom()
                           ? GetCore()->GetWorldState()->GetField<uint8_t>(StateSync::GlobalStateRecord::IsRoomOn) != 0
                           : room->GetRoomVisibilityState();
  bool wanted = false;
  switch (DecideSwitch(Token(event, 1), current, wanted)) {
    case SwitchOutcome::kHint: ShowVoiceHint("Turn off the room"); return;
    case SwitchOutcome::kAlready:
      ShowVoiceMessage(std::string("Already ") + (current ? "showing" : "hiding") + " room");
      return;
    case SwitchOutcome::kChange:
      // The room is switched here first, then the client is told, connected or not. No message
      // follows, unlike with stored settings.
      room->SetRoomVisibleState(wanted);
      if (MultiplayerClient* client = GetCore()->GetMultiplayerClient()) client->UpdateIsRoomOn(wanted);
      return;
  }
}

void RoomHandler::SwitchTraceOption(const VoiceCommandEvent& event) {
  const std::string& verb = Token(event, 1);
  const std::string& phrase = Token(event, 13);
  // Leaving early for a bare phrase keeps the cut-plane menus from being marked dirty when only a
  // hint is shown.
  if (verb.empty()) {
    ShowVoiceHint("Turn off " + phrase);
    return;
  }
  static const VoicePattern kCuts("cuts?|cutting");
  static const VoicePattern kColours("connected component trac(?:ing|es?) colors?");
  // The route lets two kinds of phrase through and this tells them apart: "swc cuts" and "trace
  // cutting" fit the first pattern, "connected component tracing colors" the second.
  if (kCuts.Search(phrase)) {
    // The menus are marked even when the setting already has the wanted value; SwitchMeshCuts
    // marks them only after a change.
    MarkCutPlaneMenusDirty();
    SwitchStoredSetting(verb, "cutSWC", "Turn off " + phrase, "Trace Cuts", "Trace Cuts");
  } else if (kColours.Search(phrase)) {
    SwitchStoredSetting(verb, "componentColoring", "Turn off " + phrase, "Connected Component Tracing Colors",
                        "Connected Component Tracing Colors");
  }
}

void RoomHandler::SwitchMeshCuts(const VoiceCommandEvent& event) {
  // The client learns the new value only after it was stored, and not at all when nothing changed.
  SwitchStoredSetting(Token(event, 1), "cutMesh", "Turn off mesh cuts", "Mesh cuts", "Mesh cuts", [this](bool cut) {
    if (MultiplayerClient* client = GetCore()->GetMultiplayerClient()) client->UpdateCutMeshes(cut);
    MarkCutPlaneMenusDirty();
  });
}

void RoomHandler::SwitchSetting(const VoiceCommandEvent& event) {
  const std::string& verb = Token(event, 1);
  const std::string& phrase = Token(event, 14);
  if (verb.empty()) {
    ShowVoiceHint("Turn off " + phrase);
    return;
  }
  // The first entry that fits ends the search, so a phrase changes one setting at most, and table
  // order settles a phrase that fits two.
  for (const DisplaySetting& entry : kDisplaySettings) {
    if (!PhraseNames(entry, phrase)) continue;
    // Wrapped in a std::string to compare the text; == on two char pointers would compare
    // addresses.
    if (std::string(entry.setting) == "showLabels") {
      VoxelProject* const project = GetCore()->GetCurrentProject();
      if (project != nullptr && project->GetLabelManager() != nullptr) {
        project->GetLabelManager()->SetAreMenusDirty({true, true});
      }
    }
    SwitchStoredSetting(verb, entry.setting, "Turn off " + phrase, entry.title, entry.title);
    return;
  }
}

// Works on the main and the attached project rather than the current one, because one setting
// governs the blocks of both. An unchanged setting leaves the caches alone.
void RoomHandler::SwitchVoxelInterpolation(const VoiceCommandEvent& event) {
  SwitchStoredSetting(Token(event, 1), "interpolateVoxels", "Turn off voxel interpolation", "Voxel Interpolation",
                      "Voxel Interpolation", [this](bool) {
                        // The loaded blocks were sampled the other way.
                        if (VoxelProject* main = BaseProject::ToVoxelProject(GetCore()->GetProject())) {
                          main->GetOctree()->ClearCache();
                        }
                        if (VoxelProject* attached = GetCore()->GetAttachedProject()) {
                          attached->GetOctree()->ClearCache();
                        }
                      });
}

void RoomHandler::SwitchScaleBar(const VoiceCommandEvent& event) {
  // The two titles differ here: "3D Scale Bar turned off" after a change, "Scale bar already
  // disabled" without one.
  SwitchStoredSetting(Token(event, 1), "scaleBar", "Turn off 3D scale bar", "3D Scale Bar", "Scale bar",
                      [this](bool show) { ShowScaleBar(show); });
}

void RoomHandler::ShowScaleBar(bool show) const {
  // In a room the scale bar follows the shared state instead.
  VoxelProject* const project = GetCore()->GetCurrentProject();
  // The setting is stored in a room too; only this direct call to the project is left out there.
  if (project != nullptr && !IsInRoom()) project->SwitchScaleBar(show);
}

void RoomHandler::SwitchPodium(const VoiceCommandEvent& event) {
  // Tested before the podium is looked up, so the reply appears even where there is no podium. The
  // enabled state lives in the podium itself, so SwitchStoredSetting cannot serve here.
  if (Token(event, 1).empty()) {
    ShowVoiceMessage("Turn off podium");
    return;
  }
  // A Core built without a GL context has none.
  Podium* const podium = GetCore()->GetPodium();
  if (podium == nullptr) {
    ShowNotAvailable("Podium");
    return;
  }
  const bool current = podium->GetEnabled();
  bool wanted = false;
  switch (DecideSwitch(Token(event, 1), current, wanted)) {
    case SwitchOutcome::kHint: ShowVoiceMessage("Turn off podium"); return;
    case SwitchOutcome::kAlready:
      ShowVoiceMessage(std::string("Podium already ") + (current ? "enabled" : "disabled"));
      return;
    case SwitchOutcome::kChange: podium->SetEnabled(wanted); return;
  }
}

void RoomHandler::ShootConfetti(const VoiceCommandEvent&) {
  ConfettiManager* const confetti = GetCore()->GetConfettiManager();
  if (confetti == nullptr) {
    ShowNotAvailable("Confetti");
    return;
  }
  confetti->ShootConfetti();
}

void RoomHandler::SwitchColorBlindMode(const VoiceCommandEvent& event) {
  const std::string& verb = Token(event, 1);
  if (verb.empty()) {
    ShowVoiceMessage("Turn on color blind mode");
    return;
  }
  // DecideSwitch is not used, so there is no "already" case: "toggle" flips the stored value,
  // other verbs set it by IsOnWord, and a repeated request stores the value and applies the
  // colours again.
  const bool on = verb == "toggle" ? !ConfigManager::GetBoolVariable("useColorBlindMode") : IsOnWord(verb);
  ConfigManager::SetBoolVariable("useColorBlindMode", on);
  VoxelProject* const project = GetCore()->GetCurrentProject();
  // The setting is stored by now, so it holds without a project too. A project with a single
  // channel keeps its colour.
  if (project == nullptr || project->GetChannelCount() <= 1) return;
  // Channel 2, for example, becomes light blue with the mode on and blue with it off. Turning it
  // off applies the standard set, not the colours the channels had before.
  const VoxelProject::Colors* const colours = on ? kColorBlindChannels : kStandardChannels;
  // The loop runs to kMaxChannels whatever the project's own count, so both tables must be at
  // least that long.
  for (int channel = 0; channel < VoxelProject::kMaxChannels; ++channel) {
    project->SetColorIdForChannel(channel, colours[channel]);
  }
}

void RoomHandler::ShowCommandList(const VoiceCommandEvent&) {
  MenuStateMachine* const menus = GetCore()->GetMenuStateMachine();
  NQ::EventManager* const events = GetCore()->GetEventManager();
  if (menus == nullptr || events == nullptr) {
    ShowNotAvailable("The command list");
    return;
  }
  // The button is pressed only while no menu is open, and the front state is read afterwards, so
  // it is the one the press left in front.
  if (!menus->IsMenuOpen()) menus->OnMenuButton();
  const IState* const front = menus->GetFrontState();
  const VirtualDisplay* const display = GetCore()->GetVirtualDisplay();
  // Help counts as shown only when it is in front and the menu view is visible. Without a display
  // it counts as hidden, and the tutorials action is sent.
  const bool helpShown = front != nullptr && front->GetID() == IState::kHelpMenuState && display != nullptr &&
                         display->IsViewVisible(VirtualDisplay::kMenuView);
  NQ::BasicEvents::GUIAction action;
  if (!helpShown) {
    action.action = "tutorials";
    events->Publish(action, kTutorialsCategory);
  }
  // The same action object is reused with a new name. This one is published in either case, and
  // after the tutorials action when both are needed.
  action.action = "button_commandsTab";
  events->Publish(action, kCommandsTabCategory);
}

}  // namespace VoiceCmd
