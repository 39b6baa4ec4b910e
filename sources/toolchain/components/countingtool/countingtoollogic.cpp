/*
 * Places, recolours, moves and erases counting points at the controller tip and asks the user
 * about generated ones. A trigger press converts the tip to project coordinates and branches on
 * the manager's state into proofreading or counting edits, with the scene's colour choosing
 * between placing and erasing. Update keeps the eraser in step with the grip, draws the cursor and
 * opens or closes the two prompts as the manager's temporary-point flags change. Project and
 * manager are looked up anew for events and updates, because either can be missing.
 */
#include "toolchain/components/countingtool/countingtoollogic.h"

#include <functional>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/confirmationprompt.h"

namespace {

using CountingButton = NQ::VR::IController::Button;

// Init loads file i into m_icons[i], so the order here must match the icon indices that
// FillRadialMenu uses.
constexpr const char* kCountingIconFiles[] = {"show.pvr",         "hide.pvr",
                                              "Counting_SHOWOutsideROI.pvr", "Counting_HIDEOutsideROI.pvr",
                                              "next_icon.pvr",    "previous_icon.pvr"};
constexpr int kCountingLabelErasing = 1;
constexpr int kCountingToolProofreadingState = 1;
constexpr int kCountingToolNoPointId = -1;
// Marks a proof point that MoveProofPoint can shift in place; a near proof point with another id
// is moved by inserting and erasing.
constexpr int kCountingToolTempPointId = -2;
const glm::ivec4 kEraserCrossColour(255, 0, 0, 255);

bool IsThumbOnTouchpad(const NQ::VR::IControllerPtr& controller) {
  // Any non-zero touchpad state counts. With the thumb there, a trigger press adds a new point
  // even if one is already within reach.
  return ToolComponent::ButtonState(controller, CountingButton::Touchpad) != 0;
}

CountingPointManager* CountingManagerOf(const Core* core) {
  // The comparison prompt's callback calls this when its button is pressed, so it acts on the
  // project that is current then.
  VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetCountingPointManager() : nullptr;
}

// The two-button question: `decide` gets true for the accept button, false
// for the decline button.
void ShowCountingPrompt(ConfirmationPrompt* prompt, const char* acceptText, const char* declineText,
                        const std::function<void(bool)>& decide) {
  if (prompt == nullptr) return;
  // Each callback holds its own copy of decide, since the prompt may call it long after this
  // function has returned.
  prompt->SetAcceptCallback([decide] { decide(true); });
  prompt->SetAcceptText(acceptText);
  prompt->SetDeclineCallback([decide] { decide(false); });
  prompt->SetDeclineText(declineText);
  // Shown last, when both texts and both callbacks are in place.
  prompt->Show();
}

void ClearCountingRadialItem(RadialMenuComponent& menu, int item) {
  // Radial items keep what they were last given, so an entry the current mode does not use has to
  // be emptied explicitly.
  menu.SetItemIcon(item, nullptr);
  menu.SetItemCallback(item, RadialItemEvent::Select, {});
  menu.SetItemLabel(item, "");
}

}  // namespace

int CountingToolLogic::TypeId() { return ComponentTypeIdOf<CountingToolLogic>(); }

CountingToolLogic::CountingToolLogic(Tool* tool) : ToolComponent(tool) {}

CountingToolLogic::~CountingToolLogic() = default;

void CountingToolLogic::Init(const pugi::xml_node&) {
  // Without a GL context no texture is requested and the icons keep their initial values.
  if (!HasCurrentGLContext()) return;
  for (int icon = 0; icon < kIconCount; ++icon)
    m_icons[icon] = NQ::TextureManager::GetInstance().GetTexture(kCountingIconFiles[icon], true);
}

VoxelProject* CountingToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

CountingToolScene* CountingToolLogic::CountingScene() const {
  return dynamic_cast<CountingToolScene*>(GetTool()->GetScene());
}

float CountingToolLogic::PickRadius(const VoxelProject& project) {
  const ITransformation* const transformation = project.GetTransformation();
  const float scale = transformation != nullptr ? transformation->GetScale() : 1.0f;
  // Distances are compared in project coordinates, so the reach in metres is divided by the scale:
  // at scale 0.5 the radius doubles, and the reach in the room stays the same. A scale of zero or
  // less uses the plain constant, which avoids dividing by zero.
  return scale > 0.0f ? kPickRadiusMetres / scale : kPickRadiusMetres;
}

bool CountingToolLogic::IsProofreading(const CountingPointManager& manager) {
  return manager.GetState() == kCountingToolProofreadingState;
}

bool CountingToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                      NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
  if (manager == nullptr) return false;
  // While a prompt is up, presses are left unconsumed and edit nothing. Proofreading is exempt
  // because Update may not yet have reset the flags.
  if ((m_savePromptShown || m_comparisonPromptShown) && !IsProofreading(*manager)) return false;
  switch (button) {
    case CountingButton::Trigger:
      PressTrigger(controller, *project);
      return true;
    case CountingButton::Touchpad:
      // The items are refilled at each press because labels and callbacks depend on the mode and
      // visibility at that moment. Returning false leaves the press for the tool's other
      // components.
      FillRadialMenu(*manager);
      return false;
    case CountingButton::Grip:
      if (CountingToolScene* const scene = CountingScene()) scene->SetColor(CountingToolScene::kEraserColor);
      return false;
    default:
      return false;
  }
}

void CountingToolLogic::PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project) {
  // OnButtonPress has already ruled out a null manager, so it is dereferenced without a test.
  CountingPointManager& manager = *project.GetCountingPointManager();
  const ITransformation* const transformation = project.GetTransformation();
  const glm::vec3 tip = GetControllerTipPosition(controller);
  const glm::vec3 position = transformation != nullptr ? transformation->WorldToLocal(tip) : tip;
  const float radius = PickRadius(project);
  if (IsProofreading(manager))
    EditProofreading(controller, manager, position, radius);
  else
    EditCounting(controller, manager, position, radius);
  // Comes after the edit so that the recapture sees its result. It also runs when the press
  // changed nothing, such as erasing with no point in reach.
  RecaptureWorldStateKeyFrame(GetTool()->GetCore(), false);
}

void CountingToolLogic::EditProofreading(const NQ::VR::IControllerPtr& controller, CountingPointManager& manager,
                                         const glm::vec3& position, float radius) const {
  const CountingToolScene* const scene = CountingScene();
  if (scene != nullptr && scene->IsEraser()) {
    EraseNearestProofPoint(manager, position, radius);
    return;
  }
  const auto [id, nearest] = manager.GetNearestProofPoint(position);
  // The radius itself is already out of reach here, matching the strict comparison used for
  // erasing.
  if (glm::distance(nearest, position) >= radius || IsThumbOnTouchpad(controller)) {
    manager.AddTempPoint(position);
  } else if (id == kCountingToolTempPointId) {
    manager.MoveProofPoint(nearest, position);
  } else {
    // The point must be looked up before the insertion; afterwards the nearest one to this
    // position would be the new point itself. Inserting with the old colour and then erasing the
    // old entry amounts to a move.
    const CountingPointManager::ColorPoint moved = manager.GetNearestPoint(position);
    manager.InsertPoint(position, moved.color);
    manager.ErasePoint(moved);
  }
}

void CountingToolLogic::EditCounting(const NQ::VR::IControllerPtr& controller, CountingPointManager& manager,
                                     const glm::vec3& position, float radius) const {
  const CountingToolScene* const scene = CountingScene();
  const int color = scene != nullptr ? scene->GetColor() : 0;
  const CountingPointManager::ColorPoint nearest = manager.GetNearestPoint(position);
  // The manager answers "no point" with id -1 at the origin: never near.
  const bool near =
      nearest.uniqueID != kCountingToolNoPointId && glm::distance(nearest.position, position) < radius;
  // The eraser is a colour value too, so this branch returns even with nothing near; otherwise a
  // point of the eraser colour would be inserted.
  if (color == CountingToolScene::kEraserColor) {
    if (near) manager.ErasePoint(nearest);
    return;
  }
  // A near point of the same colour does not block a new one, so points of one colour may lie
  // closer together than the radius.
  if (!near || nearest.color == color || IsThumbOnTouchpad(controller)) {
    manager.InsertPoint(position, color);
    return;
  }
  // Recolours the near point: with colour 2 selected and a point of colour 1 in reach, a point of
  // colour 2 appears at the old point's position, not at the tip, and the old one goes.
  manager.InsertPoint(nearest.position, color);
  manager.ErasePoint(nearest);
}

void CountingToolLogic::EraseNearestProofPoint(CountingPointManager& manager, const glm::vec3& position,
                                               float radius) {
  const auto [id, nearest] = manager.GetNearestProofPoint(position);
  // The id goes along with the position, so the manager is told which kind of proof point to
  // erase.
  if (glm::distance(nearest, position) < radius) manager.EraseProofPoint(nearest, id);
}

void CountingToolLogic::FillRadialMenu(CountingPointManager& manager) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  Core* const core = GetTool()->GetCore();
  if (IsProofreading(manager)) {
    menu->SetItemIcon(RadialDirection::Right, m_icons[kNextIcon]);
    menu->SetItemLabel(RadialDirection::Right, "Next Region");
    // The callback holds the core and fetches the project on selection, so it follows a project
    // change made after the menu was filled.
    menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [core] {
      VoxelProject* const project = core->GetCurrentProject();
      if (project == nullptr || project->GetCountProofreader() == nullptr) return;
      // True ends the callback silently; false is taken to mean that no region is left and brings
      // up the closing message.
      if (project->GetCountProofreader()->GoToNextRegion()) return;
      if (HUD* const hud = core->GetHUD()) hud->ShowText("Finished! Use menu to save.", kCountingMessageMs, true);
    });
    menu->SetItemIcon(RadialDirection::Left, m_icons[kPreviousIcon]);
    menu->SetItemLabel(RadialDirection::Left, "Previous Region");
    menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [core] {
      VoxelProject* const project = core->GetCurrentProject();
      if (project != nullptr && project->GetCountProofreader() != nullptr)
        project->GetCountProofreader()->GoToPreviousRegion();
    });
    // Removes the visibility entry that the counting mode puts on Up.
    ClearCountingRadialItem(*menu, RadialDirection::Up);
    ClearCountingRadialItem(*menu, RadialDirection::Down);
    return;
  }
  const bool shown = manager.GetShowCount();
  const bool outside = manager.GetShowOutsideROI();
  CountingPointManager* const captured = &manager;
  menu->SetItemIcon(RadialDirection::Up, m_icons[shown ? kHideIcon : kShowIcon]);
  menu->SetItemLabel(RadialDirection::Up, shown ? "Hide Counting Points" : "Show Counting Points");
  // The value read while filling is captured, so the action matches the label the user saw: "Hide
  // Counting Points" sets false even if the state has changed since.
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [core, captured, shown] {
    captured->SetShowCount(!shown, {true, true});
    // The attached project gets the same value instead of a toggle of its own, so both end up
    // equal even if they differed before.
    if (core->HasBoundProject() && core->GetAttachedProject()->GetCountingPointManager() != nullptr)
      core->GetAttachedProject()->GetCountingPointManager()->SetShowCount(!shown, {true, true});
  });
  menu->SetItemIcon(RadialDirection::Left, m_icons[outside ? kHideOutsideIcon : kShowOutsideIcon]);
  menu->SetItemLabel(RadialDirection::Left, outside ? "Hide Points Outside ROI" : "Show Points Outside ROI");
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [core, captured, outside] {
    captured->SetShowOutsideROI(!outside, {true, true});
    if (core->HasBoundProject() && core->GetAttachedProject()->GetCountingPointManager() != nullptr)
      core->GetAttachedProject()->GetCountingPointManager()->SetShowOutsideROI(!outside, {true, true});
  });
  ClearCountingRadialItem(*menu, RadialDirection::Down);
  // Removes "Next Region", which proofreading leaves on Right; Left needs no clearing because it
  // has just been overwritten.
  ClearCountingRadialItem(*menu, RadialDirection::Right);
}

bool CountingToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                        NQ::VR::IController::Button button) {
  if (CurrentProject() == nullptr) return false;
  // The release does no work, since editing happens on the press, but it is still consumed.
  if (button == CountingButton::Trigger) return true;
  if (button == CountingButton::Grip) {
    if (CountingToolScene* const scene = CountingScene()) scene->RestoreColor();
  }
  return false;
}

void CountingToolLogic::Update(float seconds) {
  CountingToolScene* const scene = CountingScene();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (scene != nullptr) {
    // The grip is polled as well as handled in events, because OnButtonPress returns before its
    // grip case while a prompt is shown. Polling also restores the colour if a release was missed.
    const bool grip = IsButtonPressed(controller, CountingButton::Grip);
    if (grip && !scene->IsEraser()) scene->SetColor(CountingToolScene::kEraserColor);
    if (!grip && scene->IsEraser()) scene->RestoreColor();
  }
  VoxelProject* const project = CurrentProject();
  CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
  // The flags are cleared directly, without ShowSavePrompt or ShowComparisonPrompt, so the radial
  // menu is not closed by this.
  if (project == nullptr || (manager != nullptr && IsProofreading(*manager))) {
    m_savePromptShown = false;
    m_comparisonPromptShown = false;
  }
  // Placed after the reset above, so stale prompt flags are cleared even without a manager or
  // during a key frame capture.
  if (manager == nullptr || IsKeyFrameCapture(GetTool()->GetCore())) return;
  if (scene != nullptr && scene->IsEraser()) {
    UpdateEraser(seconds, *manager, *project);
  } else {
    DrawCountingCursor();
    GetTool()->SetLabelState(0);
    // Leaving the eraser restarts the hold, so time from an earlier erase does not count toward
    // the next one.
    m_eraseHoldTime = 0.0f;
  }
  if (IsProofreading(*manager)) return;
  UpdateComparisonPrompt(*manager);
  // Both questions use the same ConfirmationPrompt, so the save question waits until the
  // comparison is over.
  if (!manager->GetDrawLastTempPoints()) UpdateSavePrompt(*manager);
}

void CountingToolLogic::UpdateEraser(float seconds, CountingPointManager& manager, const VoxelProject& project) {
  DrawEraserCursor();
  GetTool()->SetLabelState(kCountingLabelErasing);
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // Letting go of the trigger resets the time, so separate short presses do not add up to a hold.
  if (!IsButtonPressed(controller, CountingButton::Trigger)) {
    m_eraseHoldTime = 0.0f;
    return;
  }
  // The update that carries the sum to the limit still returns. Erasing starts with the next one
  // and then removes at most one proof point per update, in addition to what the press itself
  // erased.
  if (m_eraseHoldTime < kEraseHoldSeconds) {
    m_eraseHoldTime += seconds;
    return;
  }
  EraseNearestProofPoint(manager, GetControllerTipPositionInProject(controller), PickRadius(project));
}

void CountingToolLogic::UpdateComparisonPrompt(const CountingPointManager& manager) {
  if (manager.GetDrawLastTempPoints()) {
    // The prompt is set up once, when the comparison begins; later updates only renew the notice.
    // When the manager's flag drops, the prompt is closed once in the same way.
    if (!m_comparisonPromptShown) {
      ShowComparisonPrompt(true);
    } else if (HUD* const hud = GetTool()->GetCore()->GetHUD()) {
      hud->ShowNoticePanel("Which color looks better?");
    }
    return;
  }
  if (m_comparisonPromptShown) ShowComparisonPrompt(false);
}

void CountingToolLogic::UpdateSavePrompt(const CountingPointManager& manager) {
  // The core needs no test, because the manager passed in was reached through it.
  HUD* const hud = GetTool()->GetCore()->GetHUD();
  if (!manager.GetDrawTempPoints()) {
    if (m_savePromptShown) ShowSavePrompt(false);
    return;
  }
  if (m_savePromptShown) {
    if (hud != nullptr && manager.GetTempPointCount() != 0) hud->ShowNoticePanel("Would you like to save these points?");
    return;
  }
  // The prompt opens even when no points were generated; the user then gets the advice below once,
  // and the notice above stays away.
  ShowSavePrompt(true);
  if (hud != nullptr && manager.GetTempPointCount() == 0)
    hud->ShowText("Please adjust shader settings and try again.", kCountingMessageMs, true);
}

void CountingToolLogic::DrawEraserCursor() {
  Core* const core = GetTool()->GetCore();
  VoxelProject* const project = CurrentProject();
  CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
  if (manager == nullptr || core->GetGeometryRenderer() == nullptr || core->GetUserGeometrySync() == nullptr) return;
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  UserGeometrySync& sync = *core->GetUserGeometrySync();
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  // The tip gets its cross in any case; a second one marks the point that a trigger press would
  // erase.
  AddCross(renderer, sync, tip, kCrossHalfLength, kCrossSize, kEraserCrossColour);
  const ITransformation* const transformation = project->GetTransformation();
  if (transformation == nullptr) return;
  const glm::vec3 position = transformation->WorldToLocal(tip);
  int id = kCountingToolNoPointId;
  glm::vec3 nearest(0.0f);
  if (IsProofreading(*manager)) {
    std::tie(id, nearest) = manager->GetNearestProofPoint(position);
  } else {
    const CountingPointManager::ColorPoint point = manager->GetNearestPoint(position);
    id = point.uniqueID;
    nearest = point.position;
  }
  // The id test matters because "no point" comes with a position that could lie near the tip. The
  // match is found in project coordinates and must go back to world space for drawing.
  if (id != kCountingToolNoPointId && glm::distance(nearest, position) < PickRadius(*project))
    AddCross(renderer, sync, transformation->LocalToWorld(nearest), kCrossHalfLength, kCrossSize, kEraserCrossColour);
}

void CountingToolLogic::DrawCountingCursor() {
  Core* const core = GetTool()->GetCore();
  VoxelProject* const project = CurrentProject();
  CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
  if (manager == nullptr || core->GetGeometryRenderer() == nullptr || core->GetUserGeometrySync() == nullptr) return;
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  const CountingToolScene* const scene = CountingScene();
  const glm::ivec4 colour(CountingPointManager::GetColorByID(scene != nullptr ? scene->GetColor() : 0), 255);
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  const MenuStateMachine* const machine = core->GetMenuStateMachine();
  const auto* const handler = dynamic_cast<const CountingToolMenuHandler*>(GetTool()->GetMenuHandler());
  // The kernel preview replaces the normal cursor only while the menu is open on the automated
  // tab.
  const bool kernel = machine != nullptr && machine->IsMenuOpen() && handler != nullptr &&
                      handler->GetCurrentTab() == CountingToolMenuHandler::kAutomatedTab;
  if (kernel) {
    const float scale = project->GetTransformation() != nullptr ? project->GetTransformation()->GetScale() : 1.0f;
    // Half the setting times the project's scale, so the sphere grows and shrinks with the
    // project: a setting of 10 at scale 0.02 gives 0.1.
    renderer.AddVertex(tip, scale * ConfigManager::GetFloatVariable("autoCountKernel") * 0.5f, colour);
    core->GetUserGeometrySync()->EndPoints();
    renderer.EndSpheres();
    return;
  }
  // Unlike the kernel preview, this size is not multiplied by the project's scale here.
  renderer.AddVertex(tip, manager->GetDefaultPointRadius() * ConfigManager::GetFloatVariable("radiusMultiplier"),
                     colour);
  core->GetUserGeometrySync()->EndPoints();
  renderer.EndPoints();
}

void CountingToolLogic::ShowComparisonPrompt(bool on) {
  // Set before anything else, so the next update does not open the prompt again even if there is
  // no ConfirmationPrompt to show.
  m_comparisonPromptShown = on;
  if (!on) {
    CloseRadialMenu();
    return;
  }
  Core* const core = GetTool()->GetCore();
  ShowCountingPrompt(core->GetConfirmationPrompt(), "Magenta Points", "Cyan Points", [core](bool keepCurrent) {
    CountingPointManager* const manager = CountingManagerOf(core);
    // The state is checked again because the project or the comparison may have changed by the
    // time a button is pressed. "Magenta Points" passes true, "Cyan Points" false.
    if (manager != nullptr && manager->GetDrawLastTempPoints()) manager->ChooseTempPointsList(keepCurrent);
  });
}

void CountingToolLogic::ShowSavePrompt(bool on) {
  m_savePromptShown = on;
  if (!on) {
    CloseRadialMenu();
    return;
  }
  Core* const core = GetTool()->GetCore();
  ConfirmationPrompt* const prompt = core->GetConfirmationPrompt();
  if (prompt != nullptr) prompt->SetTitleAndMessage("Indicate what to do with the generated points.", "Save the results?");
  ShowCountingPrompt(prompt, "Save", "Cancel", [core](bool accept) {
    VoxelProject* const project = core->GetCurrentProject();
    CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
    // An answer that arrives after the temporary points are gone has no effect, so the auto
    // counter is not reset for it.
    if (manager == nullptr || !manager->GetDrawTempPoints()) return;
    // Both answers clear the temporary points; accept tells the manager which answer was given.
    // The auto counter is reset either way.
    manager->ClearTempPoints(accept);
    project->ResetAutoCounter();
  });
}

void CountingToolLogic::CloseRadialMenu() const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  // Closes the menu by passing it a touchpad release, as if the user had let go. The component is
  // called directly, so the tool's other components do not see this event.
  if (controller && menu != nullptr) menu->OnButtonUnpress(controller, nullptr, CountingButton::Touchpad);
}
