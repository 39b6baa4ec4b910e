/*
 * Sets and erases trace points at the controller tip and draws the matching cursor. The button
 * handlers act on the main project's point trace manager, with the colour taken from the tool's
 * scene, while the update redraws the cursor from the same state. Positions are stored in project
 * space, so the tip is converted before a lookup or an insert and found points are converted back
 * for drawing. The radial menu's callbacks look up the project when they run, as it may have
 * changed since they were set.
 */
#include "toolchain/components/pointtracertool/pointtracerlogic.h"

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/pointtracemanager/manager/pointtracemanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

using TracerButton = NQ::VR::IController::Button;

// Same order as the Icon enum, whose values index m_icons: "new.pvr" is the kDrawIcon entry. A new
// icon needs its place in both.
constexpr const char* kTracerIconFiles[] = {"erase.pvr",    "new.pvr",      "show.pvr",
                                            "hide.pvr",     "next_icon.pvr", "previous_icon.pvr"};
const glm::ivec4 kTracerEraserColour(255, 0, 0, 255);
constexpr float kTracerCrossRadii = 5.0f;
constexpr float kTracerDashLength = 0.02f;

// A missing controller, or one with fewer than two axes, reads as 0, which is below
// kTouchedTrigger, so no neighbour lines are drawn.
float TracerTriggerValue(const NQ::VR::IControllerPtr& controller) {
  return controller && controller->GetAxes().size() > 1 ? controller->GetAxes()[1].x : 0.0f;
}

}  // namespace

int PointTracerLogic::TypeId() { return ComponentTypeIdOf<PointTracerLogic>(); }

PointTracerLogic::PointTracerLogic(Tool* tool) : ToolComponent(tool) {}

PointTracerLogic::~PointTracerLogic() = default;

void PointTracerLogic::Init(const pugi::xml_node&) {
  m_radialItemsPending = true;
}

// The tool makes its radial menu after this component: the items are
// filled at the first update.
void PointTracerLogic::FillRadialItems() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  // Returning before the pending flag is cleared makes the next update try again.
  if (menu == nullptr) return;
  m_radialItemsPending = false;
  LoadToolIcons(kTracerIconFiles, m_icons.data(), kIconCount);
  menu->SetItemIcon(RadialDirection::Down, m_icons[kEraseIcon]);
  menu->SetItemCallback(RadialDirection::Down, RadialItemEvent::Select, [this] { ToggleEraser(); });
  menu->SetItemLabel(RadialDirection::Down, "Erase Mode");
  menu->SetItemIcon(RadialDirection::Right, m_icons[kNextIcon]);
  menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] {
    if (VoxelProject* const project = MainProject()) project->LoadNextFrame();
  });
  menu->SetItemLabel(RadialDirection::Right, "Next Frame");
  menu->SetItemIcon(RadialDirection::Left, m_icons[kPreviousIcon]);
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] {
    if (VoxelProject* const project = MainProject()) project->LoadPreviousFrame();
  });
  menu->SetItemLabel(RadialDirection::Left, "Previous Frame");
}

// Null without a core, so a non-null project also tells callers that the core exists.
VoxelProject* PointTracerLogic::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

PointTraceManager* PointTracerLogic::MainManager() const {
  const VoxelProject* const project = MainProject();
  return project != nullptr ? project->GetPointTraceManager() : nullptr;
}

PointTracerToolScene* PointTracerLogic::TracerScene() const {
  return dynamic_cast<PointTracerToolScene*>(GetTool()->GetScene());
}

// Without a project the tool stays available; a frame count of exactly 1 is what rules it out.
bool PointTracerLogic::IsUnavailable() const {
  const VoxelProject* const project = MainProject();
  return project != nullptr && project->GetFrameCount() == 1;
}

// The reach is converted to project units because the distances it is compared with are measured
// in project space.
float PointTracerLogic::EraseReach(const VoxelProject& project) {
  return WorldLengthInProject(project, kEraseReachMetres);
}

void PointTracerLogic::ToggleEraser() {
  PointTracerToolScene* const scene = TracerScene();
  if (MainProject() == nullptr || scene == nullptr) return;
  // This is the state before the toggle. The item offers the opposite of the new mode: entering
  // the eraser makes it "Draw Mode", leaving it makes it "Erase Mode".
  const bool erasing = scene->GetColorName() == "Eraser";
  if (erasing)
    scene->RestoreColorIndex();
  else
    scene->SetColorIndex(PointTracerToolScene::kEraserColor);
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  // The scene has switched by now, so a missing menu costs just the new icon and label.
  if (menu == nullptr) return;
  menu->SetItemIcon(RadialDirection::Down, m_icons[erasing ? kEraseIcon : kDrawIcon]);
  menu->SetItemLabel(RadialDirection::Down, erasing ? "Erase Mode" : "Draw Mode");
}

bool PointTracerLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                     NQ::VR::IController::Button button) {
  // The press is claimed but changes nothing; the point is set or erased on release.
  if (button == TracerButton::Trigger) return true;
  if (button == TracerButton::Touchpad) {
    // Refreshed at each touchpad press because the points may have been shown or hidden elsewhere
    // since the last one. The press itself is left unclaimed.
    if (PointTraceManager* const manager = MainManager()) FillShowItem(*manager);
  }
  return false;
}

void PointTracerLogic::FillShowItem(PointTraceManager& manager) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  const bool shown = manager.GetShowPoints();
  Core* const core = GetTool()->GetCore();
  PointTraceManager* const pressed = &manager;
  menu->SetItemIcon(RadialDirection::Up, m_icons[shown ? kHideIcon : kShowIcon]);
  menu->SetItemLabel(RadialDirection::Up, shown ? "Hide Points" : "Show Points");
  // The lambda keeps the value of shown from the press, so selecting does what the label said even
  // if the state changes in between. An attached project's manager gets the same setting, which
  // keeps both in step. The pressed pointer is compared with the current manager before it is
  // used.
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [this, core, pressed, shown] {
    if (core->HasBoundProject() && core->GetAttachedProject()->GetPointTraceManager() != nullptr)
      core->GetAttachedProject()->GetPointTraceManager()->SetShowPoints(!shown);
    // The project of the press may have closed since.
    if (MainManager() == pressed) pressed->SetShowPoints(!shown);
  });
}

bool PointTracerLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  VoxelProject* const project = MainProject();
  PointTraceManager* const manager = MainManager();
  // A trigger release is claimed once there is a project, even when it has no manager or nothing
  // lies within reach. Other buttons are passed on.
  if (project == nullptr || button != TracerButton::Trigger) return false;
  if (manager == nullptr) return true;
  const glm::vec3 tip = WorldToProjectPoint(*project, GetControllerTipPosition(controller));
  const auto frame = static_cast<PointTraceManager::key_type>(project->GetCurrentFrameId());
  const PointTracerToolScene* const scene = TracerScene();
  const int colour = scene != nullptr ? scene->GetColorIndex() : 0;
  if (colour == PointTracerToolScene::kEraserColor) {
    const PointTraceManager::NearestPoint nearest = manager->GetNearestPoint(tip);
    // A nearest point with the eraser's colour ID counts as none found. The point's own frame is
    // erased, which need not be the current one, since the lookup is given just the tip.
    // DrawEraserCursor makes the same test inverted: change both together, or the cross will mark
    // points that a release does not erase.
    if (nearest.colorID != PointTracerToolScene::kEraserColor && glm::distance(tip, nearest.position) < EraseReach(*project))
      manager->ErasePoint(nearest.colorID, nearest.frame);
    return true;
  }
  manager->InsertPoint(colour, frame, tip);
  if (controller) controller->SetHapticPulse(kPlacePulseMilliseconds, 0);
  return true;
}

void PointTracerLogic::Update(float) {
  if (m_radialItemsPending) FillRadialItems();
  const VoxelProject* const project = MainProject();
  const PointTraceManager* const manager = MainManager();
  const PointTracerToolScene* const scene = TracerScene();
  Core* const core = GetTool()->GetCore();
  // The project test must come first: the core is dereferenced next, and a non-null project is
  // what shows that it is there.
  if (project == nullptr || manager == nullptr || core->GetGeometryRenderer() == nullptr ||
      core->GetUserGeometrySync() == nullptr)
    return;
  if (scene != nullptr && scene->GetColorIndex() == PointTracerToolScene::kEraserColor) {
    DrawEraserCursor(*project, *manager);
    return;
  }
  // Placed after the eraser branch, so during a key frame capture the drawing cursor is left out
  // while the eraser's is still drawn.
  if (IsKeyFrameCapture(core)) return;
  DrawCursor(*project, *manager, TracerTriggerValue(GetTool()->GetController()) > kTouchedTrigger);
}

void PointTracerLogic::DrawEraserCursor(const VoxelProject& project, const PointTraceManager& manager) const {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  const float radius = manager.GetDefaultPointRadius();
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  renderer.AddVertex(tip, radius, kTracerEraserColour);
  renderer.EndPoints();
  // The tip is kept in both spaces: world for the vertex above, project for the search and the
  // distance.
  const glm::vec3 position = WorldToProjectPoint(project, tip);
  const PointTraceManager::NearestPoint nearest = manager.GetNearestPoint(position);
  if (nearest.colorID == PointTracerToolScene::kEraserColor ||
      glm::distance(position, nearest.position) >= EraseReach(project))
    return;
  // The cross is sized from the default point radius: a radius of 0.002 gives 5 * 0.002 = 0.01.
  AddCross(renderer, *core->GetUserGeometrySync(), ProjectToWorldPoint(project, nearest.position), kTracerCrossRadii * radius,
           radius, kTracerEraserColour);
}

void PointTracerLogic::DrawCursor(const VoxelProject& project, const PointTraceManager& manager,
                                  bool neighbours) const {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  UserGeometrySync& sync = *core->GetUserGeometrySync();
  const PointTracerToolScene* const scene = TracerScene();
  const int colour = scene != nullptr ? scene->GetColorIndex() : 0;
  const auto frame = static_cast<PointTraceManager::key_type>(project.GetCurrentFrameId());
  const float radius = manager.GetDefaultPointRadius();
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  const glm::ivec3 rgb = PointTraceManager::GetColorByID(colour);
  if (neighbours) {
    // The two lookups give the colour's neighbours on either side of the current frame. A false
    // first means there is none on that side, as at the ends of a trace, and its line is skipped.
    for (const PointTraceManager::FrameLookup& lookup :
         {manager.GetPositionLowerBoundAtFrame(colour, frame), manager.GetPositionUpperBoundAtFrame(colour, frame)}) {
      if (!lookup.first) continue;
      DrawLineSegment(renderer, sync, ProjectToWorldPoint(project, lookup.second), tip, kTracerDashLength, radius * 0.5f,
                      glm::ivec4(rgb, kNeighbourAlpha));
    }
  }
  // The multiplier scales the cursor point alone; the dashed lines above use half the unscaled
  // radius.
  renderer.AddVertex(tip, radius * ConfigManager::GetFloatVariable("radiusMultiplier"), glm::ivec4(rgb, 255));
  sync.EndPoints();
  renderer.EndPoints();
}
