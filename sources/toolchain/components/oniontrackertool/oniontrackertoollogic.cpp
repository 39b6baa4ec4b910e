/*
 * Turns one hand's button events and controller motion into edits of the onion tracks of the
 * core's project. Update keeps m_hoveredHandle current, and a trigger press acts on the handle the
 * last Update left there. When the press places a point, m_dragging goes on and Update moves that
 * point with the tip until the release runs EndDrag. m_triggerHeld spans the whole press, also
 * when nothing is dragged. The colour and the frame skip belong to the tool's scene, which may be
 * absent, so each use checks for it.
 */
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"

#include <string>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/oniontracking/onioncolors.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/confirmationprompt.h"

namespace {

using OnionButton = NQ::VR::IController::Button;

// Same order as the Icon enum, since the icons are loaded into m_icons by position and read back
// by enum value. A new icon needs an entry in both places.
constexpr const char* kOnionIconFiles[] = {"show.pvr", "hide.pvr", "new.pvr", "color_picker.pvr", "x.pvr"};
// Reach of the hover search, in multiples of the onion point radius.
constexpr float kOnionHoverRadii = 4.0f;

// Folds "no project" and "no manager" into one null, so callers test a single pointer. A non-null
// result also proves that the project exists.
OnionTrackingManager* OnionManagerOf(const BaseProject* project) {
  return project != nullptr ? project->GetOnionTrackingManager() : nullptr;
}

}  // namespace

int OnionTrackerToolLogic::TypeId() { return ComponentTypeIdOf<OnionTrackerToolLogic>(); }

OnionTrackerToolLogic::OnionTrackerToolLogic(Tool* tool) : ToolComponent(tool) {}

OnionTrackerToolLogic::~OnionTrackerToolLogic() = default;

VoxelProject* OnionTrackerToolLogic::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

OnionTrackerToolScene* OnionTrackerToolLogic::OnionScene() const {
  return dynamic_cast<OnionTrackerToolScene*>(GetTool()->GetScene());
}

// Without a main project the tool counts as available; the handlers check for the project
// themselves.
bool OnionTrackerToolLogic::IsUnavailable() const {
  const VoxelProject* const project = MainProject();
  return project != nullptr && project->GetFrameCount() == 1;
}

// Track points are placed in project coordinates, so the world-space tip has to be converted
// before it goes to the manager or is compared with an earlier tip.
glm::vec3 OnionTrackerToolLogic::TipInProject(const VoxelProject& project) const {
  return WorldToProjectPoint(project, GetControllerTipPosition(GetTool()->GetController()));
}

void OnionTrackerToolLogic::Pulse(const NQ::VR::IControllerPtr& controller, float milliseconds) const {
  if (controller) controller->SetHapticPulse(milliseconds, 0);
}

// Returns true only for a trigger press with a manager present; touchpad and grip do their work
// and return false.
bool OnionTrackerToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                          NQ::VR::IController::Button button) {
  VoxelProject* const project = MainProject();
  OnionTrackingManager* const manager = OnionManagerOf(project);
  OnionTrackerToolScene* const scene = OnionScene();
  // Comes before the manager check, so that the radial menu is also brought up to date when no
  // project is open.
  if (button == OnionButton::Touchpad) {
    FillRadialMenu();
    return false;
  }
  // The grip only switches the scene's colour to the eraser. SetColorIndex remembers the colour it
  // replaces, and the grip's release puts that one back.
  if (button == OnionButton::Grip) {
    if (project != nullptr && scene != nullptr && scene->GetColorIndex() != OnionTrackerToolScene::kEraserColor)
      scene->SetColorIndex(OnionTrackerToolScene::kEraserColor);
    return false;
  }
  // From here on project is not null either, because the manager was reached through it.
  if (button != OnionButton::Trigger || manager == nullptr) return false;
  m_triggerHeld = true;
  ShowHiddenPoints(*manager);
  const int frame = project->GetCurrentFrameId();
  const glm::vec3 tip = TipInProject(*project);
  const int colour = scene != nullptr ? scene->GetColorIndex() : 0;
  // Selecting wins over both drawing and erasing. A press that hits no handle changes nothing and
  // leaves selecting on, so the user can try again.
  if (m_selectingTrack) {
    if (m_hoveredHandle) {
      manager->SetCurrentSeriesID(m_hoveredHandle);
      Pulse(controller, kPulseMilliseconds);
      m_selectingTrack = false;
    }
  } else if (colour != OnionTrackerToolScene::kEraserColor) {
    // Colour-series mode recolours only when a handle is hovered; otherwise the press places a
    // point as usual.
    if (m_colorSeriesMode && m_hoveredHandle)
      manager->ChangeSeriesColor(GetOnionColorValue(colour), m_hoveredHandle);
    else
      PlaceOrCreate(controller, *manager, frame, tip, colour);
  } else if (m_hoveredHandle) {
    Erase(controller, *project, frame);
  }
  return true;
}

// The early return means that the notice appears only when the points really were hidden. An
// attached project is switched along with the main one, so both show the same state.
void OnionTrackerToolLogic::ShowHiddenPoints(OnionTrackingManager& manager) const {
  if (manager.GetShowPoints()) return;
  manager.SetShowPoints(true);
  Core* const core = GetTool()->GetCore();
  if (core->HasBoundProject()) {
    if (OnionTrackingManager* const attached = OnionManagerOf(core->GetAttachedProject())) attached->SetShowPoints(true);
  }
  if (HUD* const hud = core->GetHUD()) hud->ShowText("Showing tracking points", kNoticeMs, true);
}

// Starts a drag: the handle of the point just placed becomes the hovered one, which EndDrag later
// releases.
void OnionTrackerToolLogic::PlaceOrCreate(const NQ::VR::IControllerPtr& controller, OnionTrackingManager& manager,
                                          int frame, const glm::vec3& tip, int colour) {
  // "New Track" in the radial menu only changes the current id. The series itself is created here,
  // at the next press, when the manager has none under that id.
  if (manager.DoesMapContainID(manager.GetCurrentSeriesID()))
    manager.PlacePoint(tip);
  else
    manager.CreatePointSeries(frame, tip, GetOnionColorValue(colour));
  m_hoveredHandle = manager.GetCurrentGrabHandle();
  m_dragging = true;
  m_lastTickPosition = tip;
  // m_grabbed pairs Grab with Release: a handle that is already grabbed is not grabbed twice, and
  // EndDrag releases only one that is marked.
  if (m_hoveredHandle && !m_hoveredHandle->m_grabbed) {
    m_hoveredHandle->Grab();
    m_hoveredHandle->m_grabbed = true;
  }
  manager.SetIsDragging(true, GetTool()->GetIsRight());
  Pulse(controller, kPulseMilliseconds);
}

// Needs a hovered handle, which the caller has checked. When the manager removes nothing, there is
// neither a pulse nor a step back.
void OnionTrackerToolLogic::Erase(const NQ::VR::IControllerPtr& controller, VoxelProject& project, int frame) {
  OnionTrackingManager& manager = *project.GetOnionTrackingManager();
  if (ConfigManager::GetBoolVariable("eraseEntireOnionSeries")) {
    AskToDeleteSeries(manager);
    return;
  }
  if (!manager.RemovePointFromSeries(frame, m_hoveredHandle)) return;
  Pulse(controller, kPulseMilliseconds);
  // Playback moves the frame by itself, so a playing project is not stepped here.
  if (project.IsPlaying() || !ConfigManager::GetBoolVariable("advanceFrameOnRelease")) return;
  const OnionTrackerToolScene* const scene = OnionScene();
  // Stops at frame 0 instead of wrapping: from frame 5 a skip of 2 loads frame 3, while from frame
  // 1 a skip of 3 gives -2 and loads frame 0.
  const int back = project.GetCurrentFrameId() - (scene != nullptr ? scene->GetFrameSkip() : 1);
  project.LoadFrame(back < 1 ? 0 : back, true);
}

void OnionTrackerToolLogic::AskToDeleteSeries(OnionTrackingManager& manager) {
  ConfirmationPrompt* const prompt = GetTool()->GetCore()->GetConfirmationPrompt();
  if (prompt == nullptr) return;
  // A copy, because m_hoveredHandle may change while the prompt is open; the series named in the
  // question must be the one deleted.
  const std::shared_ptr<InteractiveObject> handle = m_hoveredHandle;
  OnionTrackingManager* const target = &manager;
  Core* const core = GetTool()->GetCore();
  prompt->SetTitleAndMessage("Are you sure you want to delete series " + std::to_string(manager.GetSeriesID(handle)) +
                                 "?",
                             "Delete Series?");
  prompt->SetAcceptText("Delete");
  // The project may have closed while the prompt showed.
  prompt->SetAcceptCallback([this, core, target, handle] {
    if (OnionManagerOf(core->GetProject()) == target) target->DeleteSeries(handle);
    // Both answers clear the flag, so hover pulses and highlighting resume even if the trigger's
    // release never reached OnButtonUnpress while the prompt was up.
    m_triggerHeld = false;
  });
  prompt->SetDeclineText("Cancel");
  prompt->SetDeclineCallback([this] { m_triggerHeld = false; });
  prompt->Show(false);
}

void OnionTrackerToolLogic::FillRadialMenu() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  LoadToolIcons(kOnionIconFiles, m_icons.data(), kIconCount);
  Core* const core = GetTool()->GetCore();
  if (MainProject() == nullptr) {
    // Removes the items so that callbacks from an earlier fill cannot be chosen without a project.
    menu->RemoveItem(RadialDirection::Up);
    menu->RemoveItem(RadialDirection::Left);
    menu->RemoveItem(RadialDirection::Right);
    return;
  }
  menu->SetItemIcon(RadialDirection::Right, m_icons[kNewIcon]);
  menu->SetItemLabel(RadialDirection::Right, "New Track");
  // Looks the manager up when the item is chosen, not when the menu is filled, as the project may
  // have changed in between. Selecting is ended too, or the next press would pick a track instead
  // of starting one.
  menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this, core] {
    if (OnionTrackingManager* const manager = OnionManagerOf(core->GetCurrentProject()))
      manager->SetCurrentSeriesID(manager->GetNextID());
    m_selectingTrack = false;
  });
  OnionTrackingManager* const current = OnionManagerOf(core->GetCurrentProject());
  const bool shown = current != nullptr && current->GetShowPoints();
  menu->SetItemIcon(RadialDirection::Up, m_icons[shown ? kHideIcon : kShowIcon]);
  menu->SetItemLabel(RadialDirection::Up, shown ? "Hide Tracking Points" : "Show Tracking Points");
  // Uses the state captured at the fill, so the choice does what its label said. The attached
  // project is set to the same value rather than toggled on its own, which keeps the two alike.
  // The captured manager is used only if it is still the current project's.
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [core, current, shown] {
    if (core->HasBoundProject()) {
      if (OnionTrackingManager* const attached = OnionManagerOf(core->GetAttachedProject()))
        attached->SetShowPoints(!shown);
    }
    if (current != nullptr && OnionManagerOf(core->GetCurrentProject()) == current) current->SetShowPoints(!shown);
  });
  if (m_colorSeriesMode) return;
  menu->SetItemIcon(RadialDirection::Left, m_icons[m_selectingTrack ? kStopIcon : kColorPickerIcon]);
  menu->SetItemLabel(RadialDirection::Left, m_selectingTrack ? "Stop Selecting" : "Select Track");
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] {
    if (MainProject() != nullptr) m_selectingTrack = !m_selectingTrack;
  });
}

// Mirrors OnButtonPress: the trigger's release returns true, even without a project, and the
// others return false.
bool OnionTrackerToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                            NQ::VR::IController::Button button) {
  if (button == OnionButton::Grip) {
    if (OnionTrackerToolScene* const scene = OnionScene()) scene->SetColorIndex(scene->GetPreviousColorIndex());
    return false;
  }
  if (button != OnionButton::Trigger) return false;
  m_triggerHeld = false;
  VoxelProject* const project = MainProject();
  // Only a press that placed a point has a drag to end; after selecting, recolouring or erasing,
  // clearing m_triggerHeld is all there is to do.
  if (m_dragging && project != nullptr && project->GetOnionTrackingManager() != nullptr) EndDrag(controller, *project);
  return true;
}

void OnionTrackerToolLogic::EndDrag(const NQ::VR::IControllerPtr& controller, VoxelProject& project) {
  OnionTrackingManager& manager = *project.GetOnionTrackingManager();
  m_dragging = false;
  if (m_hoveredHandle && m_hoveredHandle->m_grabbed) {
    m_hoveredHandle->Release();
    m_hoveredHandle->m_grabbed = false;
  }
  // The drag is marked as over for this hand before the world state is updated, so that update
  // already sees the finished drag.
  manager.SetIsDragging(false, GetTool()->GetIsRight());
  manager.UpdateWorldState();
  Pulse(controller, kPulseMilliseconds);
  if (project.IsPlaying() || !ConfigManager::GetBoolVariable("advanceFrameOnRelease")) return;
  const OnionTrackerToolScene* const scene = OnionScene();
  // With frame 4 and a skip of 2, frame 6 is requested.
  project.LoadFrame(project.GetCurrentFrameId() + (scene != nullptr ? scene->GetFrameSkip() : 1), true);
}

void OnionTrackerToolLogic::Update(float) {
  OnionTrackerToolScene* const scene = OnionScene();
  // Catches a grip release that came without an event: if the eraser is on but the grip is up, the
  // earlier colour returns. It stands before the manager check, so it works without a project as
  // well.
  if (scene != nullptr && scene->GetColorIndex() == OnionTrackerToolScene::kEraserColor &&
      !IsButtonPressed(GetTool()->GetController(), OnionButton::Grip))
    scene->SetColorIndex(scene->GetPreviousColorIndex());
  VoxelProject* const project = MainProject();
  OnionTrackingManager* const manager = OnionManagerOf(project);
  if (manager == nullptr) return;
  const glm::vec3 tip = TipInProject(*project);
  if (m_dragging) {
    // Distance is measured from the last tick, not the last frame, so slow motion adds up: at 0.01
    // m a frame in a straight line, the third frame reaches 0.03 m and ticks. Both positions are
    // in project coordinates, hence the conversion of the threshold.
    if (glm::distance(m_lastTickPosition, tip) > WorldLengthInProject(*project, kDragTickMetres)) {
      m_lastTickPosition = tip;
      Pulse(GetTool()->GetController(), kTickMilliseconds);
    }
    // The point follows the tip at each update, whether or not a tick was due.
    manager->PlacePoint(tip);
  } else {
    UpdateHover(*project, *manager, tip);
  }
  // During a press that drags nothing, the highlight stays where it was, for instance on the track
  // a delete prompt is asking about.
  if (!m_triggerHeld || m_dragging) manager->SetHighlightedPoint(m_hoveredHandle);
}

// In plain drawing the hovered handle is simply the manager's current one, however far away the
// tip is. Only colour-series, eraser and selecting modes search around the tip, because there the
// press acts on the track pointed at.
void OnionTrackerToolLogic::UpdateHover(const VoxelProject& project, OnionTrackingManager& manager,
                                        const glm::vec3& tip) {
  const OnionTrackerToolScene* const scene = OnionScene();
  const bool eraser = scene != nullptr && scene->GetColorIndex() == OnionTrackerToolScene::kEraserColor;
  std::shared_ptr<InteractiveObject> handle = manager.GetCurrentGrabHandle();
  if ((m_colorSeriesMode || eraser || m_selectingTrack) && manager.GetObjectScene() != nullptr) {
    handle = manager.GetObjectScene()->GetClosestObject(
        tip, WorldLengthInProject(project, kOnionHoverRadii * GetOnionPointRadius()));
  }
  // One pulse for each change to another handle, and none when the hover ends or while the trigger
  // is held.
  if (handle && handle != m_hoveredHandle && !m_triggerHeld) Pulse(GetTool()->GetController(), kPulseMilliseconds);
  m_hoveredHandle = handle;
}
