/*
 * Translates controller events into placing, dragging and deleting labels in the current project.
 * The button handlers mostly set flags (grip held, trigger armed, dragging), and Update acts on
 * them each frame: in delete mode it draws only the delete cursor, otherwise it runs the dial,
 * then hover or drag, then the cursors. m_hovered links the two sides: UpdateHover fills it, a
 * trigger press turns it into a drag, and FindHeld uses it to find the label again. The edit is
 * completed when the trigger is released, in ReleaseTrigger, or when a grip press interrupts a
 * drag.
 */
#include "toolchain/components/labeltool/labeltoollogic.h"

#include <algorithm>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/learningmodules/labeldraggingexercise.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/labeltool/labeldictation.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"

namespace {

using LabelButton = NQ::VR::IController::Button;

// The order has to match the Icon enum, because Init fills m_icons by index.
constexpr const char* kLabelIconFiles[] = {"show.pvr", "hide.pvr", "next_icon.pvr", "previous_icon.pvr", "new.pvr"};
constexpr const char* kShowLabelsSetting = "showLabels";
// The middle of the last of the dial's eight steps.
constexpr float kLabelDialStartAngle = 15.0f * glm::pi<float>() / 8.0f;
// Shorter touch vectors are not normalized, which keeps the division by their length away from
// zero.
constexpr float kLabelMinimumDirection = 0.001f;
constexpr float kLabelCrossHalfLength = 0.02f;
constexpr float kLabelCrossSize = 0.002f;
constexpr float kLabelDeleteTipHalfLength = 0.01f;
constexpr float kLabelDeleteTipSize = 0.001f;
constexpr int kLabelDeleteLabels = 1;
const glm::ivec4 kLabelHoverColour(255, 153, 5, 255);
const glm::ivec4 kLabelIdleColour(255, 255, 255, 255);
const glm::ivec4 kLabelDeleteColour(255, 0, 0, 255);

}  // namespace

int LabelToolLogic::TypeId() { return ComponentTypeIdOf<LabelToolLogic>(); }

LabelToolLogic::LabelToolLogic(Tool* tool) : ToolComponent(tool) {}

void LabelToolLogic::Init(const pugi::xml_node&) {
  // Textures can only be created with a GL context; without one the icons stay empty and the rest
  // of the tool is still set up.
  if (HasCurrentGLContext()) {
    for (int icon = 0; icon < kIconCount; ++icon)
      m_icons[icon] = NQ::TextureManager::GetInstance().GetTexture(kLabelIconFiles[icon], true);
  }
  m_dial.steps = kDialSteps;
  m_dial.inertia = false;
  m_dial.wrap = true;
  m_dial.velocity = 0.0f;
  m_dial.angle = kLabelDialStartAngle;
  Tool* const tool = GetTool();
  // The swipe control is looked up at each step, not captured, so a tool without one simply gets
  // no notification.
  m_dial.stepCallback = [tool] {
    if (SwipeControlComponent* const swipe = tool->GetSwipeControl()) swipe->NotifyHandler();
  };
  // The dial starts in the step of its angle, so the first turn of the
  // finger is measured from there and not from step 0.
  m_dial.currentStep = kDialSteps - 1;
  m_lastDialStep = m_dial.currentStep;
  // Has to be kept in line with m_sizeStep wherever that changes. The start step gives 3 * 0.00025
  // = 0.00075 m.
  m_labelSize = static_cast<float>(m_sizeStep) * kSizePerStep;
  // The radial menu component is set up after this one: the items are
  // filled by the first update.
  m_radialMenuPending = true;
}

VoxelProject* LabelToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

LabelManager* LabelToolLogic::ManagerOf(const VoxelProject* project) {
  return project != nullptr ? project->GetLabelManager() : nullptr;
}

// Used for the first fill and again after exercise mode, so it sets each of the four items
// completely. The removed flag is cleared only once a menu was found; until then UpdateRadialLock
// tries again on later updates if the items had been removed.
void LabelToolLogic::SetUpRadialMenu() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  Core* const core = GetTool()->GetCore();
  // The Up item depends on the stored setting, so its icon and label are left to ShowLabelsItem.
  ShowLabelsItem(ConfigManager::GetBoolVariable(kShowLabelsSetting));
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [this] { ToggleShowLabels(); });
  menu->SetItemIcon(RadialDirection::Right, m_icons[kNextIcon]);
  menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] { IncreaseSize(); });
  menu->SetItemLabel(RadialDirection::Right, "Increase Size");
  menu->SetItemIcon(RadialDirection::Left, m_icons[kPreviousIcon]);
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { DecreaseSize(); });
  menu->SetItemLabel(RadialDirection::Left, "Decrease Size");
  menu->SetItemIcon(RadialDirection::Down, m_icons[kNewIcon]);
  menu->SetItemCallback(RadialDirection::Down, RadialItemEvent::Select, [core] { LabelDictation::Start(core); });
  menu->SetItemLabel(RadialDirection::Down, "Add Label");
  m_radialItemsRemoved = false;
}

void LabelToolLogic::ShowLabelsItem(bool shown) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // The item shows what a press will do, not the present state: while labels are visible it offers
  // the hide icon.
  menu->SetItemIcon(RadialDirection::Up, m_icons[shown ? kHideIcon : kShowIcon]);
  menu->SetItemLabel(RadialDirection::Up, shown ? "Hide Labels" : "Show Labels");
}

void LabelToolLogic::ToggleShowLabels() {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetProject() == nullptr) return;
  const bool shown = !ConfigManager::GetBoolVariable(kShowLabelsSetting);
  ConfigManager::SetBoolVariable(kShowLabelsSetting, shown);
  ShowLabelsItem(shown);
  // The setting is global, but the menus belong to the current project's label manager, which may
  // be absent even though a main project is open. The two flags stand for the two hands.
  if (LabelManager* const manager = ManagerOf(CurrentProject())) manager->SetAreMenusDirty({true, true});
}

void LabelToolLogic::IncreaseSize() {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetProject() == nullptr) return;
  // Clamped at the top step: from 3 the next size is 4 * 0.00025 = 0.001 m, and at step 7 it stays
  // at 0.00175 m. Labels already placed are not touched.
  m_sizeStep = std::min(kMaxSizeStep, m_sizeStep + 1);
  m_labelSize = static_cast<float>(m_sizeStep) * kSizePerStep;
}

void LabelToolLogic::DecreaseSize() {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetProject() == nullptr) return;
  m_sizeStep = std::max(0, m_sizeStep - 1);
  m_labelSize = static_cast<float>(m_sizeStep) * kSizePerStep;
}

bool LabelToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                   NQ::VR::IController::Button button) {
  switch (button) {
    case LabelButton::Grip:
      m_gripHeld = true;
      // The drag is ended before the hover is cleared, because EndDragByGrip finds the label
      // through m_hovered.
      if (m_dragging) EndDragByGrip(controller);
      m_hovered.reset();
      return true;
    case LabelButton::Trigger:
      m_triggerArmed = true;
      // While the grip is held m_hovered stays empty, since Update does not hover in delete mode;
      // a trigger press then only arms the release and starts no drag.
      if (m_hovered && !m_dragging) {
        m_dragging = true;
        // Saved now because UpdateDrag overwrites the held anchor every frame. Storing the move
        // and putting the label back both need the place where it was picked up.
        m_grabStartPosition = m_hovered->anchor;
      }
      return false;
    case LabelButton::Touchpad:
      // Read again at each press, so that the item matches the setting even if it was changed by
      // something other than ToggleShowLabels.
      ShowLabelsItem(ConfigManager::GetBoolVariable(kShowLabelsSetting));
      return false;
    default:
      return false;
  }
}

bool LabelToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                     NQ::VR::IController::Button button) {
  if (button == LabelButton::Grip) {
    m_gripHeld = false;
    return true;
  }
  if (button != LabelButton::Trigger) return false;
  VoxelProject* const project = CurrentProject();
  // A release acts only if a press armed it. UpdateDrag disarms it when the dragged label
  // vanishes; otherwise that release would place a new label. The event is consumed either way.
  if (project == nullptr || ManagerOf(project) == nullptr || project->GetTransformation() == nullptr ||
      !m_triggerArmed)
    return true;
  m_triggerArmed = false;
  ReleaseTrigger(controller, *project);
  return true;
}

bool LabelToolLogic::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                   NQ::VR::IController::Button button) {
  if (button != LabelButton::Touchpad || CurrentProject() == nullptr) return false;
  m_dial.touching = true;
  // The conditional produces a temporary vector, and binding it to a const reference keeps it
  // alive to the end of the function.
  const std::vector<glm::vec2>& axes = controller ? controller->GetAxes() : std::vector<glm::vec2>{};
  const glm::vec2 position = axes.empty() ? glm::vec2(0.0f) : axes[0];
  const float length = glm::length(position);
  // A touch at (0.3, 0.4) has length 0.5 and gives the direction (0.6, 0.8); one at the centre
  // keeps its tiny vector as it is.
  m_dial.lastDirection = length > kLabelMinimumDirection ? position / length : position;
  return true;
}

bool LabelToolLogic::OnButtonUntouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                     NQ::VR::IController::Button button) {
  if (button != LabelButton::Touchpad) return false;
  m_dial.touching = false;
  return true;
}

// The search uses the anchor's last known position, so code that moves the held label must write
// the new position to m_hovered->anchor, or the next search misses it. Use the returned pointer at
// once and do not store it.
StateRecords::PlacedLeaderLabelInfo* LabelToolLogic::FindHeld(LabelManager& manager) const {
  if (!m_hovered) return nullptr;
  return manager.FindPlacedLabel(m_hovered->text, m_hovered->scale, m_hovered->anchor, m_hovered->secondAnchor);
}

void LabelToolLogic::ClearHold() {
  m_hovered.reset();
  m_dragging = false;
}

// With a snap in force the label goes back to its start; otherwise its present position is stored
// as the result of the move. The dragging flag is cleared even when the manager has gone, and
// m_hovered is left for the caller to reset.
void LabelToolLogic::EndDragByGrip(const NQ::VR::IControllerPtr& controller) {
  LabelManager* const manager = ManagerOf(CurrentProject());
  if (manager != nullptr) {
    if (ExerciseSnap())
      PutBack(*manager);
    else if (const StateRecords::PlacedLeaderLabelInfo* const label = FindHeld(*manager))
      manager->SaveMovedLabel(*label, m_grabStartPosition);
    if (controller) controller->SetHapticPulse(kConfirmPulse, 0);
  }
  m_dragging = false;
}

// Must run before ClearHold, since FindHeld needs m_hovered.
void LabelToolLogic::PutBack(LabelManager& manager) {
  manager.MoveLabelExercise(FindHeld(manager), m_grabStartPosition);
}

// Decides between delete, drop and place, in that order, after the exercise snap has had its say.
// The caller has checked that the project has a label manager and a transformation, so both are
// dereferenced directly.
void LabelToolLogic::ReleaseTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project) {
  LabelManager& manager = *project.GetLabelManager();
  const ITransformation& transformation = *project.GetTransformation();
  glm::vec3 tip = GetControllerTipPosition(controller);
  if (const TargetSnap snap = ExerciseSnap()) {
    const glm::vec3 point = snap(tip);
    // A snap returns its input unchanged when no target is within reach, so exact equality is the
    // right test here. The release then ends without placing, storing or deleting anything.
    if (point == tip) {
      if (m_dragging) PutBack(manager);
      ClearHold();
      return;
    }
    tip = point;
  }
  if (m_gripHeld) {
    if (const StateRecords::PlacedLeaderLabelInfo* const label =
            manager.GetNearestLabel(GetControllerTipPosition(controller), transformation)) {
      // The label lies in the manager's own list, so a copy is passed: a reference into the list
      // could go stale while DeleteLabel removes the entry.
      const StateRecords::PlacedLeaderLabelInfo copy = *label;
      manager.DeleteLabel(copy);
    }
    if (controller) controller->SetHapticPulse(kConfirmPulse, 0);
  } else if (m_dragging) {
    StoreDrop(controller, manager);
  } else {
    const float ratio = LabelManager::GetSizeRatio(&transformation);
    // The chosen size is in world metres and is divided by the project's size ratio: 0.00075 at a
    // ratio of 0.5 is stored as 0.0015. A ratio of zero or less cannot be divided by sensibly, so
    // the size is then passed unconverted.
    manager.PlaceLabel(transformation.WorldToLocal(tip), ratio > 0.0f ? m_labelSize / ratio : m_labelSize);
    if (controller) controller->SetHapticPulse(kConfirmPulse, 0);
  }
}

// The label already sits where the last UpdateDrag put it, so only the move from the start
// position is saved; the tip at the release is not used. If the label has gone, nothing is saved
// and no pulse is given, but the hold is still cleared.
void LabelToolLogic::StoreDrop(const NQ::VR::IControllerPtr& controller, LabelManager& manager) {
  if (const StateRecords::PlacedLeaderLabelInfo* const label = FindHeld(manager)) {
    manager.SaveMovedLabel(*label, m_grabStartPosition);
    if (controller) controller->SetHapticPulse(kConfirmPulse, 0);
  }
  ClearHold();
}

void LabelToolLogic::UpdateRadialLock(const LabelManager* manager) {
  const bool exercises = manager != nullptr && manager->IsExerciseMode();
  // If the tool starts during an exercise, the first fill stays pending until exercise mode ends.
  // Without a manager the mode counts as off.
  if (m_radialMenuPending && !exercises) {
    m_radialMenuPending = false;
    SetUpRadialMenu();
  }
  if (!m_radialItemsRemoved && exercises) {
    if (RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool())) {
      for (int item : {RadialDirection::Up, RadialDirection::Down, RadialDirection::Left, RadialDirection::Right})
        menu->RemoveItem(item);
    }
    // Remembered even without a menu, so that the removal runs once per exercise and not on every
    // frame.
    m_radialItemsRemoved = true;
  } else if (m_radialItemsRemoved && !exercises) {
    SetUpRadialMenu();
  }
}

void LabelToolLogic::Update(float seconds) {
  VoxelProject* const project = CurrentProject();
  LabelManager* const manager = ManagerOf(project);
  UpdateRadialLock(manager);
  const Core* const core = GetTool()->GetCore();
  const bool capturing = IsKeyFrameCapture(core) || IsKeyFramePreviewCapture(core);
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // Covers a grip release whose event did not arrive: the flag is dropped as soon as the button is
  // no longer down. It is never set here, only by the press event.
  if (!IsButtonPressed(controller, LabelButton::Grip)) m_gripHeld = false;
  const ITransformation* const transformation = project != nullptr ? project->GetTransformation() : nullptr;
  // A hold belongs to a label of the current project, so losing the project, its manager or its
  // transformation ends hover and drag at once.
  if (manager == nullptr || transformation == nullptr) ClearHold();
  if (m_gripHeld) {
    if (!capturing) DrawDeleteCursor();
  } else if (manager != nullptr && transformation != nullptr) {
    const glm::vec3 tip = GetControllerTipPosition(controller);
    UpdateDial(seconds, *manager);
    // Hovering and dragging use the snapped point, while the tip cross is still drawn at the real
    // tip.
    const glm::vec3 point = ExercisePoint(tip);
    if (m_dragging)
      UpdateDrag(point, *manager, *transformation);
    else
      UpdateHover(point, *manager, *transformation);
    if (!capturing) DrawCursors(tip, point, *manager, *transformation);
  }
  // Written every frame, so the tool's label state returns to 0 by itself when delete mode ends.
  GetTool()->SetLabelState(m_gripHeld ? kLabelDeleteLabels : 0);
}

void LabelToolLogic::UpdateDial(float seconds, LabelManager& manager) {
  // The dial is frozen while the touchpad is pressed, so pressing it cannot change the template by
  // accident.
  if (IsButtonPressed(GetTool()->GetController(), LabelButton::Touchpad)) return;
  UpdateTouchpadDial(m_dial, GetTool()->GetController(), seconds);
  if (!m_dial.moved) return;
  const int step = m_dial.currentStep;
  // Neighbouring steps are compared modulo 8, which covers the seam: 7 to 0 is a step up because
  // (7 + 1) % 8 = 0, and 0 to 7 is a step down. A jump such as 2 to 5 matches neither test and
  // switches nothing, but it is still remembered as the new starting point.
  if (step == (m_lastDialStep + 1) % kDialSteps)
    manager.SwitchToPreviousLabel();
  else if (m_lastDialStep == (step + 1) % kDialSteps)
    manager.SwitchToNextLabel();
  m_lastDialStep = step;
}

glm::vec3 LabelToolLogic::ExercisePoint(const glm::vec3& tip) const {
  const TargetSnap snap = ExerciseSnap();
  return snap ? snap(tip) : tip;
}

LabelToolLogic::TargetSnap LabelToolLogic::ExerciseSnap() const {
  // An installed snap takes precedence. With no exercise running the member is returned even when
  // empty, and callers test the result before calling it.
  if (m_exerciseSnap || LabelDraggingExercise::GetRunning() == nullptr) return m_exerciseSnap;
  // Looked up at each call: the exercise may end between two calls.
  return [](const glm::vec3& tip) {
    LabelDraggingExercise* const running = LabelDraggingExercise::GetRunning();
    return running != nullptr ? running->GetPositionCollision(tip) : tip;
  };
}

// Runs only while nothing is dragged, and replaces the hold completely each frame. It copies the
// values that FindHeld needs, with the anchor nearer to the point, so no pointer to the label
// outlives the call.
void LabelToolLogic::UpdateHover(const glm::vec3& point, LabelManager& manager,
                                 const ITransformation& transformation) {
  const StateRecords::PlacedLeaderLabelInfo* const label = manager.GetNearestLabel(point, transformation);
  if (label == nullptr) {
    m_hovered.reset();
    return;
  }
  const bool second = LabelManager::GetIsNearestSecondAnchor(label, point, transformation);
  m_hovered = HeldLabel{label->text, label->scale, second ? label->secondPosition : label->position, second};
}

void LabelToolLogic::UpdateDrag(const glm::vec3& point, LabelManager& manager,
                                const ITransformation& transformation) {
  StateRecords::PlacedLeaderLabelInfo* const label = FindHeld(manager);
  if (label == nullptr) {
    // The label went (a peer, clearing, the other hand): the drag ends and
    // its trigger release places nothing.
    ClearHold();
    m_triggerArmed = false;
    return;
  }
  // During an exercise the label follows the snapped world point, converted to project
  // coordinates. A free drag moves just the held anchor and takes the tip in project coordinates
  // directly.
  if (ExerciseSnap()) {
    const glm::vec3 target = transformation.WorldToLocal(point);
    manager.MoveLabelExercise(label, target);
    m_hovered->anchor = target;
    return;
  }
  const glm::vec3 target = GetControllerTipPositionInProject(GetTool()->GetController());
  manager.MoveLabel(label, m_hovered->secondAnchor, target);
  // FindHeld looks for the anchor at this position in the next frame.
  m_hovered->anchor = target;
}

void LabelToolLogic::DrawCursors(const glm::vec3& tip, const glm::vec3& point, LabelManager& manager,
                                 const ITransformation& transformation) {
  // The Core needs no null check here: Update calls this only with a label manager, which was
  // reached through the Core.
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  UserGeometrySync* const sync = core->GetUserGeometrySync();
  if (renderer == nullptr || sync == nullptr) return;
  if (!m_dragging && m_hovered) {
    AddCross(*renderer, *sync, transformation.LocalToWorld(m_hovered->anchor), kLabelCrossHalfLength,
             kLabelCrossSize, kLabelHoverColour);
  } else if (!m_dragging) {
    // With nothing hovered or dragged, the current template is previewed at the snapped point,
    // where a release would place it. It is drawn in world space, so m_labelSize is used without
    // the size ratio.
    const LabelPicture picture = manager.GetCurrentLabel();
    if (picture.texture) {
      renderer->SetBillboardTexture(picture.texture, picture.size / 2, picture.size / 2);
      renderer->AddVertex(point, m_labelSize, kLabelIdleColour);
      renderer->EndBillboards();
    }
  }
  AddCross(*renderer, *sync, tip, kLabelCrossHalfLength, kLabelCrossSize,
           m_hovered ? kLabelHoverColour : kLabelIdleColour);
}

// Also runs without a project, so the tip cross is drawn before the project is looked at, and the
// second cross is skipped if there is none.
void LabelToolLogic::DrawDeleteCursor() {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core != nullptr ? core->GetGeometryRenderer() : nullptr;
  UserGeometrySync* const sync = core != nullptr ? core->GetUserGeometrySync() : nullptr;
  if (renderer == nullptr || sync == nullptr) return;
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  AddCross(*renderer, *sync, tip, kLabelDeleteTipHalfLength, kLabelDeleteTipSize, kLabelDeleteColour);
  const VoxelProject* const project = CurrentProject();
  LabelManager* const manager = ManagerOf(project);
  const ITransformation* const transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (manager == nullptr || transformation == nullptr) return;
  // The same search from the unsnapped tip as in the delete branch of ReleaseTrigger, so the cross
  // marks the label that branch would pick.
  const StateRecords::PlacedLeaderLabelInfo* const label = manager->GetNearestLabel(tip, *transformation);
  if (label == nullptr) return;
  const bool second = LabelManager::GetIsNearestSecondAnchor(label, tip, *transformation);
  AddCross(*renderer, *sync, transformation->LocalToWorld(second ? label->secondPosition : label->position),
           kLabelCrossHalfLength, kLabelCrossSize, kLabelDeleteColour);
}
