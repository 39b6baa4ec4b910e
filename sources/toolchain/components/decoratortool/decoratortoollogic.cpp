/*
 * Runs the placing and deleting of arrows and boxes as a small state machine driven by button
 * events and the frame update. Presses and releases move m_state between free, anchored and delete
 * states, while Update runs the hold timer, ends a delete mode whose grip is no longer held and
 * marks what lies under the tip. Finished decorations go to the current project's manager;
 * previews and cursors go to the scene. The radial menu and the tool menu both switch modes
 * through ToggleMode, which keeps m_boxMode in step with m_state.
 */
#include "toolchain/components/decoratortool/decoratortoollogic.h"

#include "core.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

using DecoratorButton = NQ::VR::IController::Button;

// Indexed by the Icon enum, so the order here must match it: show, hide, arrow, box.
constexpr const char* kDecoratorIconFiles[] = {"show.pvr", "hide.pvr", "Decorator_Arrow.pvr", "Decorator_Box.pvr"};
constexpr int kDecoratorDeleteLabels = 1;

bool IsDecoratorDeleteState(int state) {
  return state == DecoratorToolLogic::kDeleteArrowState || state == DecoratorToolLogic::kDeleteBoxState;
}

// The showing switch on the attached project, when one is bound, and on
// the current one.
void ShowDecorationsOf(Core* core, bool show) {
  // The attached and the current project may be the same one; the switch is then set twice to the
  // same value, which changes nothing.
  if (core->HasBoundProject() && core->GetAttachedProject()->GetDecoratorToolManager() != nullptr)
    core->GetAttachedProject()->GetDecoratorToolManager()->SetIsShowingDecorations(show);
  VoxelProject* const current = core->GetCurrentProject();
  if (current != nullptr && current->GetDecoratorToolManager() != nullptr)
    current->GetDecoratorToolManager()->SetIsShowingDecorations(show);
}

}  // namespace

int DecoratorToolLogic::TypeId() { return ComponentTypeIdOf<DecoratorToolLogic>(); }

void DecoratorToolLogic::Init(const pugi::xml_node&) {
  if (HasCurrentGLContext()) {
    for (int icon = 0; icon < kIconCount; ++icon)
      m_icons[icon] = NQ::TextureManager::GetInstance().GetTexture(kDecoratorIconFiles[icon], true);
  }
  // The radial menu component is set up after this one: item 2 is filled
  // by the first update.
  m_modeItemPending = true;
}

// The pending flag is cleared only once the radial menu is found, so Update tries again each frame
// until then. The callback needs setting just once, while icon and label are refreshed by
// FillModeItem.
void DecoratorToolLogic::FillModeToggleItem() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  m_modeItemPending = false;
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { ToggleMode(); });
  FillModeItem();
}

// Also returns null for a project without a decoration manager, which is why the callers use the
// manager without checking it again.
VoxelProject* DecoratorToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  return project != nullptr && project->GetDecoratorToolManager() != nullptr ? project : nullptr;
}

DecoratorToolScene* DecoratorToolLogic::Scene() const {
  return dynamic_cast<DecoratorToolScene*>(GetTool()->GetScene());
}

float DecoratorToolLogic::ProjectScale(const VoxelProject& project) {
  const ITransformation* const transformation = project.GetTransformation();
  const float scale = transformation != nullptr ? transformation->GetScale() : 1.0f;
  // A scale of zero or less becomes 1, because ReleaseTrigger divides by the result.
  return scale > 0.0f ? scale : 1.0f;
}

bool DecoratorToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return false;
  switch (button) {
    case DecoratorButton::Trigger:
      PressTrigger(controller, *project);
      RecaptureWorldStateKeyFrame(GetTool()->GetCore(), false);
      return true;
    case DecoratorButton::Touchpad:
      // Filled before the press passes on, so item 0 offers the opposite of the current
      // visibility. Returning false leaves the press to the rest of the tool.
      FillRadialMenu(*project);
      return false;
    case DecoratorButton::Grip:
      ToggleDeleteMode();
      return true;
    default:
      return false;
  }
}

void DecoratorToolLogic::PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project) {
  switch (m_state) {
    case kArrowState:
      Anchor(controller, project, false);
      break;
    case kBoxState:
      Anchor(controller, project, true);
      break;
    case kArrowAnchoredState:
    case kBoxAnchoredState:
      // A second press does not place anything yet: ReleaseTrigger places the decoration if the
      // release comes in time, otherwise AdvanceHoldTimer drops the start.
      m_holdTimerRunning = true;
      m_holdTime = 0.0f;
      break;
    // Both delete states end up here. Arrows and boxes marked by the last update are removed
    // together, whichever mode delete was entered from.
    default:
      project.GetDecoratorToolManager()->DeleteSelectedArrows();
      project.GetDecoratorToolManager()->DeleteSelectedBoxes();
      break;
  }
}

void DecoratorToolLogic::Anchor(const NQ::VR::IControllerPtr& controller, const VoxelProject& project, bool box) {
  m_start = glm::vec4(GetControllerTipPositionInProject(controller), 1.0f);
  if (DecoratorToolScene* const scene = Scene()) {
    if (box)
      scene->SetBoxAnchor();
    else
      scene->SetArrowAnchor();
    scene->SetAnchorScale(ProjectScale(project));
  }
  m_state = box ? kBoxAnchoredState : kArrowAnchoredState;
  // The release of this same press would otherwise count as the end point and place a decoration
  // with its end at its start.
  m_skipNextRelease = true;
}

bool DecoratorToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                         NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return false;
  if (button == DecoratorButton::Grip) {
    ToggleDeleteMode();
    return true;
  }
  if (button == DecoratorButton::Trigger) ReleaseTrigger(controller, *project);
  return false;
}

void DecoratorToolLogic::ReleaseTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project) {
  if (m_skipNextRelease) {
    m_skipNextRelease = false;
    return;
  }
  DecoratorToolScene* const scene = Scene();
  // The state check matters as much as the time: after a drop by the hold timer, or a switch to
  // delete mode, nothing is anchored and the release places nothing. A second press of 0.5 s
  // places the decoration; one of 0.8 s finds the start already dropped once an update has seen
  // 0.75 s.
  if (m_holdTime <= kCancelHoldSeconds && (m_state == kArrowAnchoredState || m_state == kBoxAnchoredState) &&
      scene != nullptr) {
    scene->ClearPreview();
    const glm::vec4 end(GetControllerTipPositionInProject(controller), 1.0f);
    // Converts world thickness to project units: a thickness of 0.02 at scale 4 is stored as 0.005
    // and still shows as 0.02.
    const float radius = scene->GetThickness() / ProjectScale(project);
    DecoratorToolManager& manager = *project.GetDecoratorToolManager();
    if (m_state == kArrowAnchoredState) {
      manager.PushArrow(m_start, end, radius, scene->GetColor());
      m_state = kArrowState;
    } else {
      manager.PushBox(m_start, end, radius, scene->GetColor());
      m_state = kBoxState;
    }
    RecaptureWorldStateKeyFrame(GetTool()->GetCore(), false);
  }
  // Reached by every release that is not skipped, placed or not, so the next hold starts from
  // zero.
  m_holdTime = 0.0f;
  m_holdTimerRunning = false;
}

void DecoratorToolLogic::FillRadialMenu(const VoxelProject& project) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  const bool showing = project.GetDecoratorToolManager()->GetIsShowingDecorations();
  Core* const core = GetTool()->GetCore();
  menu->SetItemIcon(RadialDirection::Up, m_icons[showing ? kHideIcon : kShowIcon]);
  menu->SetItemLabel(RadialDirection::Up, showing ? "Hide Decorations" : "Show Decorations");
  // The visibility is captured by value, so the action always matches the label filled in with it.
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [core, showing] { ShowDecorationsOf(core, !showing); });
  FillModeItem();
}

void DecoratorToolLogic::FillModeItem() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Icon and label name the mode a selection would switch to, not the current one: in box mode the
  // item reads "Arrow Mode".
  menu->SetItemIcon(RadialDirection::Left, m_icons[m_boxMode ? kArrowIcon : kBoxIcon]);
  menu->SetItemLabel(RadialDirection::Left, m_boxMode ? "Arrow Mode" : "Box Mode");
}

void DecoratorToolLogic::ToggleDeleteMode() {
  DecoratorToolScene* const scene = Scene();
  const Core* const core = GetTool()->GetCore();
  // While a capture runs the state stays and the cross is hidden.
  const bool capturing = IsKeyFrameCapture(core) || IsKeyFramePreviewCapture(core);
  bool deleting = false;
  if (!capturing && IsDecoratorDeleteState(m_state)) {
    m_state = m_state == kDeleteBoxState ? kBoxState : kArrowState;
  } else if (!capturing) {
    // An anchored start is given up here: state 3 goes to 5, and leaving delete mode leads to 2,
    // not back to 3. Likewise 1 goes to 4 and then to 0.
    m_state = m_state == kBoxState || m_state == kBoxAnchoredState ? kDeleteBoxState : kDeleteArrowState;
    if (scene != nullptr) scene->ClearPreview();
    deleting = true;
  }
  if (scene != nullptr) scene->SetShowDeleteCursor(deleting);
  GetTool()->SetLabelState(IsDecoratorDeleteState(m_state) ? kDecoratorDeleteLabels : 0);
}

void DecoratorToolLogic::ToggleMode() {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetProject() == nullptr || IsDecoratorDeleteState(m_state)) return;
  DecoratorToolScene* const scene = Scene();
  switch (m_state) {
    case kArrowState:
      m_state = kBoxState;
      break;
    case kBoxState:
      m_state = kArrowState;
      break;
    case kArrowAnchoredState:
      m_state = kBoxAnchoredState;
      if (scene != nullptr) scene->SetBoxAnchor();
      break;
    // Delete states returned above, so this is the anchored box. m_start is left untouched, which
    // lets the new shape continue from the same point.
    default:
      m_state = kArrowAnchoredState;
      if (scene != nullptr) scene->SetArrowAnchor();
      break;
  }
  // Derived from the new state before the menu is synced, so a SetBoxMode call with the same mode
  // coming from there would return at once.
  m_boxMode = m_state == kBoxState || m_state == kBoxAnchoredState;
  if (auto* const handler = dynamic_cast<DecoratorToolMenuHandler*>(GetTool()->GetMenuHandler()))
    handler->SyncMenu(m_state);
}

void DecoratorToolLogic::SetBoxMode(bool box) {
  // ToggleMode flips whatever mode is active, so without this check choosing the mode already in
  // use would switch away from it.
  if (box == m_boxMode) return;
  m_boxMode = box;
  ToggleMode();
}

// Does not touch the scene; the menu handler clears the preview itself after calling this.
void DecoratorToolLogic::Reset() {
  m_boxMode = false;
  m_holdTimerRunning = false;
  m_holdTime = 0.0f;
  m_skipNextRelease = false;
  m_state = IsDecoratorDeleteState(m_state) ? kDeleteArrowState : kArrowState;
}

// Runs on each update without a usable project. The preview goes too, since the anchored start was
// in the coordinates of a project that is no longer current.
void DecoratorToolLogic::ResetWithoutProject() {
  m_state = IsDecoratorDeleteState(m_state) ? kDeleteArrowState : kArrowState;
  m_boxMode = false;
  m_holdTimerRunning = false;
  m_holdTime = 0.0f;
  m_skipNextRelease = false;
  if (DecoratorToolScene* const scene = Scene()) scene->ClearPreview();
}

void DecoratorToolLogic::AdvanceHoldTimer(float seconds) {
  if (!m_holdTimerRunning) return;
  m_holdTime += seconds;
  // With frames of 0.1 s the start survives seven frames (0.7 s) and is dropped on the eighth (0.8
  // s). Stopping the timer makes the pulse fire once per hold.
  if (m_holdTime < kCancelHoldSeconds) return;
  m_holdTimerRunning = false;
  if (DecoratorToolScene* const scene = Scene()) scene->ClearPreview();
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController()) controller->SetHapticPulse(kConfirmPulse, 0);
  if (m_state == kArrowAnchoredState) m_state = kArrowState;
  if (m_state == kBoxAnchoredState) m_state = kBoxState;
}

void DecoratorToolLogic::Update(float seconds) {
  if (m_modeItemPending) FillModeToggleItem();
  // Catches a grip release that never reached the toggle, for example because OnButtonUnpress
  // returned early without a project. It therefore has to stand before the project check. While a
  // capture blocks the toggle, it is tried again each frame.
  if (IsDecoratorDeleteState(m_state) && !IsButtonPressed(GetTool()->GetController(), DecoratorButton::Grip))
    ToggleDeleteMode();
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) {
    ResetWithoutProject();
    return;
  }
  AdvanceHoldTimer(seconds);
  if (IsDecoratorDeleteState(m_state)) {
    const glm::vec4 tip(GetControllerTipPositionInProject(GetTool()->GetController()), 1.0f);
    // Marks what the tip touches in this frame; PressTrigger later deletes these marks without
    // testing the position again.
    project->GetDecoratorToolManager()->SelectArrow(tip);
    project->GetDecoratorToolManager()->SelectBox(tip);
  }
  const Core* const core = GetTool()->GetCore();
  const bool capturing = IsKeyFrameCapture(core) || IsKeyFramePreviewCapture(core);
  if (DecoratorToolScene* const scene = Scene())
    scene->SetShowPlacingCursor(!capturing && (m_state == kArrowState || m_state == kBoxState));
}
