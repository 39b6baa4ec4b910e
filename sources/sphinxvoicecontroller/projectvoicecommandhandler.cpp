/*
 * Turns spoken commands about the open project into changes on its managers and a short reply. An
 * event first refreshes the shared current-project pointer, then the route table picks one method,
 * which checks for a project and for the manager it needs. The on/off features, apart from
 * surfaces, share one switch routine that decides, applies the change through a callback and words
 * the reply. Traces, tracks and the cut-plane reset also reach the attached project when one is
 * bound. Leaving the project goes through a prompt whose buttons act later, after the event has
 * been served.
 */
#include "sphinxvoicecontroller/projectvoicecommandhandler.h"

#include <glm/vec4.hpp>

#include "capture/capturemanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/voxelproject/voxelproject.h"
#include "swcmanager/swcmanager.h"

namespace VoiceCmd {

namespace {

// The room keeps ten cut-plane slots; a reset sends them all empty.
constexpr size_t kSharedCutPlaneSlots = 10;
constexpr float kVoiceSettingsSavedSeconds = 1.0f;

constexpr const char* kExitPromptText =
    "Your annotations are saved automatically, but if you want to\n"
    "save changes to visualization settings, press <b>Save & Exit</b>.";

}  // namespace

using ProjectHandler = ProjectVoiceCommandHandler;

// Token 1: the switch verb.
const std::vector<VoiceCommandHandler::Route<ProjectHandler>>& ProjectHandler::Routes() {
  // Built on the first call and kept for the life of the program, so the constructor and every
  // event work from the same table. The braces hold the numbers of the tokens the method reads;
  // the reset and exit rows list none, and their methods ignore the event.
  static const std::vector<Route<ProjectHandler>> routes = {
      {10, "counting points?", {1}, &ProjectHandler::SwitchCountingPoints},
      {14, "mesh|meshes|surfaces", {1}, &ProjectHandler::SwitchSurfaces},
      {12, "traces?|swcs?", {1}, &ProjectHandler::SwitchTraces},
      {15, "tracks?|tracking points?", {1}, &ProjectHandler::SwitchTracks},
      {9, "key ?frames?", {1}, &ProjectHandler::SwitchKeyFrames},
      {17, "(reset|remove|delete) (?:the )?(cuts?|cut ?planes?)", {}, &ProjectHandler::ResetCutPlanes},
      {18, "(?:exit|close) (?:the )?project", {}, &ProjectHandler::ExitProject},
  };
  return routes;
}

ProjectHandler::ProjectVoiceCommandHandler(Core* core) : VoiceCommandHandler(core) { RegisterRoutes(Routes()); }

// The pointer is taken before Serve because the routed methods read m_project and do not ask Core
// themselves. Without this step they would act on the project of the previous event.
void ProjectHandler::OnEvent(const VoiceCommandEvent& event) {
  m_project = GetCore()->GetCurrentProject();
  Serve(*this, Routes(), event);
}

// True means the command is refused and has already been answered, so callers just return. Past
// this check they may dereference m_project.
bool ProjectHandler::RequireProject() const {
  if (m_project != nullptr) return false;
  ShowVoiceMessage("Open a project to change a project feature");
  return true;
}

// `change` runs at most once, and before this method returns, so the callbacks may capture local
// pointers. Only the kChange case runs it, with the value DecideSwitch left in `wanted`; the hint
// and the already-so case leave the feature alone.
void ProjectHandler::SwitchFeature(const std::string& verb, bool current, const std::string& title,
                                   const std::string& feature, const std::function<void(bool)>& change) const {
  bool wanted = false;
  switch (DecideSwitch(verb, current, wanted)) {
    case SwitchOutcome::kHint: ShowVoiceHint("Show " + feature); return;
    case SwitchOutcome::kAlready:
      // The wording can use `current` because nothing changes here: with traces visible the reply
      // is "Already showing traces".
      ShowVoiceMessage(std::string("Already ") + (current ? "showing " : "hiding ") + feature);
      return;
    case SwitchOutcome::kChange:
      change(wanted);
      ShowVoiceMessage(title + " turned " + OnOffWord(wanted));
      return;
  }
}

// Needs a non-null m_project, which the callers secure with RequireProject. The current project is
// always the first entry.
std::vector<VoxelProject*> ProjectHandler::ProjectAndBound() const {
  std::vector<VoxelProject*> projects{m_project};
  // The pointer is tested as well as the bound flag, so the list never holds null for an attached
  // project and the loops can use each entry directly.
  if (GetCore()->HasBoundProject() && GetCore()->GetAttachedProject() != nullptr) {
    projects.push_back(GetCore()->GetAttachedProject());
  }
  return projects;
}

void ProjectHandler::SwitchCountingPoints(const VoiceCommandEvent& event) {
  if (RequireProject()) return;
  CountingPointManager* const points = m_project->GetCountingPointManager();
  if (points == nullptr) {
    ShowNotAvailable("Counting points");
    return;
  }
  // The state shown now comes from the same manager the callback changes. Only the current project
  // is touched, not a bound one.
  SwitchFeature(Token(event, 1), points->GetShowCount(), "Counting Points", "counting points",
                [points](bool show) { points->SetShowCount(show, {true, true}); });
}

void ProjectHandler::SwitchKeyFrames(const VoiceCommandEvent& event) {
  if (RequireProject()) return;
  // This manager belongs to Core and not to the project, so the project check above does not cover
  // it and it needs its own null test.
  KeyFrameManager* const keyFrames = GetCore()->GetKeyFrameManager();
  if (keyFrames == nullptr) {
    ShowNotAvailable("Key frames");
    return;
  }
  SwitchFeature(Token(event, 1), keyFrames->GetAreKeyFramesActive(), "Key frames", "key frames",
                [keyFrames](bool active) { keyFrames->SetAreKeyFramesActive(active); });
}

void ProjectHandler::SwitchTraces(const VoiceCommandEvent& event) {
  if (RequireProject()) return;
  if (m_project->GetSWCManager() == nullptr) {
    ShowNotAvailable("Traces");
    return;
  }
  // The current project's state alone decides. On a change both projects get the same value, so a
  // bound project that differed ends up in step; when the current one already matches, the bound
  // one is not touched.
  SwitchFeature(Token(event, 1), m_project->GetSWCManager()->GetShowSWC(), "Traces", "traces", [this](bool show) {
    for (VoxelProject* project : ProjectAndBound()) {
      // Only the current project's manager was tested above; the attached project may have none
      // and is then passed over.
      if (SWCManager* traces = project->GetSWCManager()) traces->SetShowSWC(show);
    }
  });
}

void ProjectHandler::SwitchTracks(const VoiceCommandEvent& event) {
  if (RequireProject()) return;
  // A single frame is refused before the manager is looked up, so such a project gets this
  // explanation and not the "not available" reply.
  if (m_project->GetFrameCount() == 1) {
    ShowVoiceMessage("Tracks are not enabled for non-timeseries projects");
    return;
  }
  if (m_project->GetOnionTrackingManager() == nullptr) {
    ShowNotAvailable("Tracks");
    return;
  }
  SwitchFeature(Token(event, 1), m_project->GetOnionTrackingManager()->GetShowPoints(), "Tracks", "tracks",
                [this](bool show) {
                  for (VoxelProject* project : ProjectAndBound()) {
                    // The attached project may lack a tracking manager even though the current one
                    // has it.
                    if (OnionTrackingManager* tracks = project->GetOnionTrackingManager()) tracks->SetShowPoints(show);
                  }
                });
}

// Does not go through SwitchFeature, because a command that matches the present state must still
// write the opacities. The missing verb therefore has to be handled here.
void ProjectHandler::SwitchSurfaces(const VoiceCommandEvent& event) {
  if (RequireProject()) return;
  const std::string& verb = Token(event, 1);
  if (verb.empty()) {
    ShowVoiceHint("Show Surfaces");
    return;
  }
  MeshManager* const meshes = m_project->GetMeshManager();
  if (meshes == nullptr) {
    ShowNotAvailable("Surfaces");
    return;
  }
  // No already-case: the opacities are always set, also to what they are.
  const bool on = verb == "toggle" ? !(meshes->GetGlobalOpacity() > 0.0f) : IsOnWord(verb);
  // Surfaces are switched through opacity, fully on or fully off. With a global opacity of 0.4,
  // "toggle" counts them as on and sets 0; from 0 it sets 1, so an earlier 0.4 does not come back.
  const float opacity = on ? 1.0f : 0.0f;
  meshes->SetGlobalOpacity(opacity);
  for (const auto& tag : meshes->GetTagOpacities()) meshes->SetTagOpacity(tag.first, opacity, true);
  // Comes after the global and tag opacities are written, so that the refresh works from the new
  // values. The local shared_ptr keeps the set alive during the call, and a project without a set
  // skips it.
  if (const std::shared_ptr<MeshSet> set = m_project->GetMeshSetPtr()) set->RefreshOpacities();
  // Both hands' surface menus show the new opacities at their next update.
  meshes->SetMenuRefreshFlags({true, true});
  RewriteWorldStateKeyFrame();
  ShowVoiceMessage(std::string("Surfaces turned ") + OnOffWord(on));
}

void ProjectHandler::ResetCutPlanes(const VoiceCommandEvent&) {
  if (RequireProject()) return;
  // Both projects are reset before the room and the key frame are updated.
  for (VoxelProject* project : ProjectAndBound()) {
    project->ResetCutPlaneObject();
    project->SetHasOnScreenCutPlaneConfig(false);
  }
  // Without a multiplayer client there is nobody to tell and the local reset stands alone.
  if (MultiplayerClient* client = GetCore()->GetMultiplayerClient()) {
    std::vector<glm::vec4> planes(kSharedCutPlaneSlots, glm::vec4(0.0f));
    client->UpdateCutplanes(planes);
  }
  RewriteWorldStateKeyFrame();
  // The menus are marked once the planes are reset, and only those of the current project.
  if (CutPlaneManager* cuts = m_project->GetCutPlaneManager()) cuts->SetAreMenusDirty({true, true});
  ShowVoiceMessage("Cutplanes reset");
}

void ProjectHandler::ExitProject(const VoiceCommandEvent&) {
  // Tests the pointer itself instead of calling RequireProject, whose reply speaks of changing a
  // feature.
  if (m_project == nullptr) {
    ShowVoiceMessage("Open a project to close a project");
    return;
  }
  // The button callbacks keep this pointer and `this` beyond the present call, so both objects
  // must outlive the prompt. Cancel does nothing, Exit closes without saving, and the third button
  // saves first.
  MenuStateMachine* const menus = GetCore()->GetMenuStateMachine();
  if (menus == nullptr) {
    ShowNotAvailable("The exit prompt");
    return;
  }
  // A prompt already on the display refuses this one.
  menus->ShowPrompt(
      kExitPromptText, "Exit the project?", "Cancel", "Exit", "Save & Exit", [] {}, [menus] { menus->CloseProject(); },
      [this] { SaveSettingsAndExit(); }, nullptr);
}

// Runs from the prompt's button and relies on the menu state machine that ExitProject found
// non-null before showing the prompt.
void ProjectHandler::SaveSettingsAndExit() const {
  Core& core = *GetCore();
  MenuStateMachine& menus = *core.GetMenuStateMachine();
  // When saving fails the project stays open, so the unsaved settings are not lost by closing.
  if (!menus.SaveOpenedProjectsSettings()) return;
  // The capture manager is told to drop its receiver and leave thumbnail mode before the project
  // closes.
  if (CaptureManager* capture = core.GetCaptureManager()) {
    capture->SetReciever(nullptr);
    capture->SetIsThumbnailCapture(false);
  }
  menus.ShowPrompt("Settings saved", kVoiceSettingsSavedSeconds);
  menus.CloseProject();
}

}  // namespace VoiceCmd
