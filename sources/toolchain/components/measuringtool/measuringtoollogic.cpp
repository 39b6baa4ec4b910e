/*
 * Places, drags, previews and stores distance and angle measurements with one controller. A
 * trigger press either grabs the anchor under the tip or just arms the release, and it is the
 * release that places a point. Update refreshes the hover, moves a dragged anchor and draws the
 * unfinished measurement. Points are kept in project space and converted to world space for
 * drawing. Finished measurements go to the project's MeasuringToolManager, while m_skipPlacement
 * keeps a release that ended something else from also placing a point.
 */
#include "toolchain/components/measuringtool/measuringtoollogic.h"

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/measuringtoolmanager/manager/measurementdrawing.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

using MeasuringButton = NQ::VR::IController::Button;

// Loaded into m_icons in this order, so the icon index constants must follow it.
constexpr const char* kMeasuringIconFiles[] = {"Measure_Ruler.pvr", "Measure_Angle.pvr", "show.pvr", "hide.pvr",
                                               "checkMark.pvr"};
const glm::ivec4 kMeasuringCursorColour(0, 240, 15, 255);
const glm::ivec4 kMeasuringGripCrossColour(255, 0, 0, 255);
constexpr float kMeasuringCrossHalfLength = 0.01f;
constexpr float kMeasuringCrossSize = 0.001f;
// The live angle's label: white on black in the scale bar's font, hung
// 0.01 below the vertex.
const glm::vec4 kMeasuringAngleText(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kMeasuringAngleBackground(0.0f, 0.0f, 0.0f, 1.0f);
const glm::ivec2 kMeasuringAnglePixels(49, 15);
// Half of the label's pixel size in whole pixels: 49 / 2 = 24 and 15 / 2 = 7. Change both
// together.
const glm::ivec2 kMeasuringAngleHalfPixels(24, 7);
constexpr float kMeasuringAngleLabelDrop = 0.01f;
constexpr float kMeasuringAngleLabelSize = 0.0012f;
const glm::ivec4 kMeasuringAngleLabelColour(255, 255, 255, 255);

}  // namespace

int MeasuringToolLogic::TypeId() { return ComponentTypeIdOf<MeasuringToolLogic>(); }

MeasuringToolLogic::MeasuringToolLogic(Tool* tool) : ToolComponent(tool) {}

MeasuringToolLogic::~MeasuringToolLogic() = default;

void MeasuringToolLogic::Init(const pugi::xml_node&) {
  ClearInProgress();
  m_radialItemsPending = true;
}

// The tool makes its radial menu after this component: the items are
// filled at the first update.
void MeasuringToolLogic::FillRadialItems() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  // The pending flag stays set when there is no menu yet, so the next Update tries again.
  if (menu == nullptr) return;
  m_radialItemsPending = false;
  LoadToolIcons(kMeasuringIconFiles, m_icons.data(), kIconCount);
  menu->SetItemIcon(RadialDirection::Up, m_icons[kHideIcon]);
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [this] { ToggleMeasurementsVisible(); });
  // The starting texts and icons suit visible measurements and distance mode. From then on the two
  // toggle methods keep them current.
  menu->SetItemLabel(RadialDirection::Up, "Hide Measurements");
  menu->SetItemIcon(RadialDirection::Right, m_icons[kCheckIcon]);
  menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] { FinishMeasurement(); });
  menu->SetItemLabel(RadialDirection::Right, "Finish Measurement");
  menu->SetItemIcon(RadialDirection::Left, m_icons[kAngleIcon]);
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { ToggleMeasuringMode(); });
  menu->SetItemLabel(RadialDirection::Left, "Angle Mode");
}

VoxelProject* MeasuringToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

MeasuringToolManager* MeasuringToolLogic::CurrentManager() const {
  const VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetMeasuringToolManager() : nullptr;
}

// Null when the tool's scene is missing or of another type. Callers test for it and carry on
// measuring without the readout.
MeasuringToolScene* MeasuringToolLogic::MeasuringScene() const {
  return dynamic_cast<MeasuringToolScene*>(GetTool()->GetScene());
}

// The manager's hand records: 0 for the instance whose hand flag is true.
int MeasuringToolLogic::Hand() const { return GetTool()->GetIsRight() ? 0 : 1; }

bool MeasuringToolLogic::IsGripHeld() const { return IsButtonPressed(GetTool()->GetController(), MeasuringButton::Grip); }

// Project space keeps a half-made measurement attached to the data when the project is moved, and
// makes the lengths independent of how large the project is shown.
glm::vec3 MeasuringToolLogic::TipInProject(const VoxelProject& project,
                                           const NQ::VR::IControllerPtr& controller) const {
  return WorldToProjectPoint(project, GetControllerTipPosition(controller));
}

void MeasuringToolLogic::Pulse(const NQ::VR::IControllerPtr& controller) const {
  if (controller) controller->SetHapticPulse(kPulseMilliseconds, 0);
}

// Drops the unfinished points of both modes. m_points, m_segmentLengths and m_pointCount must stay
// in step, so they are reset together. The drag, hover and skip flags are left to the caller.
void MeasuringToolLogic::ClearInProgress() {
  m_pointCount = 0;
  m_anglePointCount = 0;
  m_placedLength = 0.0f;
  m_segmentLengths.clear();
  m_points.clear();
}

bool MeasuringToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  MeasuringToolManager* const manager = CurrentManager();
  if (manager == nullptr || button != MeasuringButton::Trigger) return false;
  // A new press starts afresh: a skip left by an earlier finish or drag must not swallow this
  // press's release.
  m_skipPlacement = false;
  manager->SetShowMeasurements(true);
  // Hover kind 0 means nothing is under the tip, 1 a distance anchor, and other values an angle
  // point. With the grip held no drag starts.
  if (m_hover.kind != 0 && !IsGripHeld()) StartDrag(controller, *manager);
  return true;
}

// Begins the drag before it looks for a scene, so a missing readout does not prevent moving the
// anchor. Points placed but not yet stored are discarded.
void MeasuringToolLogic::StartDrag(const NQ::VR::IControllerPtr& controller, MeasuringToolManager& manager) {
  ClearInProgress();
  m_dragging = true;
  m_syncTimer = 0.0f;
  // Incoming measurements are refused during the drag so that they cannot overwrite the anchor
  // being moved. Both ways of ending a drag must switch this on again.
  manager.SetAcceptWorldState(false);
  Pulse(controller);
  MeasuringToolScene* const scene = MeasuringScene();
  if (scene == nullptr) return;
  if (m_hover.kind == 1) {
    const std::vector<MeasuringToolManager::LengthMeasurement> distances = manager.GetDistanceMeasurements();
    // The hover was found in an earlier frame and the list may have changed since, so both indexes
    // are checked before use.
    if (m_hover.measurement < 0 || m_hover.measurement >= static_cast<int>(distances.size())) return;
    const MeasuringToolManager::LengthMeasurement& anchors = distances[static_cast<size_t>(m_hover.measurement)];
    if (m_hover.anchor < 0 || m_hover.anchor >= static_cast<int>(anchors.size())) return;
    scene->SetMode(MeasuringToolScene::kDistanceMode);
    scene->SetLocalDistance(MeasurementRecords::SegmentLength(anchors[static_cast<size_t>(m_hover.anchor)]));
    scene->SetTotalDistance(MeasurementRecords::TotalLength(anchors[static_cast<size_t>(m_hover.anchor)]));
    return;
  }
  const std::vector<MeasuringToolManager::AngleAnchor> angles = manager.GetAngleMeasurements();
  if (m_hover.measurement < 0 || m_hover.measurement >= static_cast<int>(angles.size())) return;
  scene->SetMode(MeasuringToolScene::kAngleMode);
  scene->SetAngle(MeasurementRecords::Angle(angles[static_cast<size_t>(m_hover.measurement)]));
}

// The order of the tests matters. Grip release clears the selection, trigger release with the grip
// held cancels, and a finished drag sets m_skipPlacement before it is tested, so letting go of an
// anchor does not place a new point there.
bool MeasuringToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                         NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  MeasuringToolManager* const manager = project != nullptr ? project->GetMeasuringToolManager() : nullptr;
  if (manager == nullptr) return false;
  if (button == MeasuringButton::Grip) {
    manager->ClearHandSelection(Hand());
    m_hover = {};
    return false;
  }
  if (button != MeasuringButton::Trigger) return false;
  m_syncTimer = 0.0f;
  if (IsGripHeld()) {
    CancelAtRelease(*manager);
    return true;
  }
  if (m_dragging) EndDrag(*manager);
  if (m_skipPlacement) return true;
  const glm::vec3 tip = TipInProject(*project, controller);
  if (manager->GetIsAngleMode())
    ClickAngle(controller, *manager, tip);
  else
    PlaceDistancePoint(controller, *project, tip);
  return true;
}

// A drag ended with the grip held is stored like any other, and the
// manager takes the room's measurements again: otherwise peers' updates
// would stay ignored for the rest of the session.
void MeasuringToolLogic::CancelAtRelease(MeasuringToolManager& manager) {
  // Saved before the room's state is accepted again, so the dragged position is stored first.
  // Points of an unfinished measurement are dropped by ClearInProgress without being stored.
  if (m_dragging) manager.SaveAllMeasurements();
  manager.SetAcceptWorldState(true);
  manager.ClearHandSelection(Hand());
  m_hover = {};
  ClearInProgress();
  m_dragging = false;
  m_skipPlacement = true;
}

// Stores the moved anchor and arms the skip flag for the release that is being handled.
void MeasuringToolLogic::EndDrag(MeasuringToolManager& manager) {
  manager.SaveAllMeasurements();
  ClearInProgress();
  m_dragging = false;
  manager.SetAcceptWorldState(true);
  m_skipPlacement = true;
  MeasuringToolScene* const scene = MeasuringScene();
  if (scene == nullptr) return;
  // StartDrag set the scene to the kind of the grabbed measurement, which can differ from the
  // tool's mode. Dragging an angle while in distance mode, for example, must return the readout to
  // distance.
  const bool angle = manager.GetIsAngleMode();
  scene->SetMode(angle ? MeasuringToolScene::kAngleMode : MeasuringToolScene::kDistanceMode);
  scene->SetAngle(0.0f);
  scene->SetLocalDistance(0.0f);
  scene->SetTotalDistance(0.0f);
}

// Takes three clicks: a point on the first arm, the vertex, and a point on the second arm. The
// third stores the angle and sets the count to 0, so a fourth click begins a new one.
// DrawAnglePreview reads the same count to decide what to draw.
void MeasuringToolLogic::ClickAngle(const NQ::VR::IControllerPtr& controller, MeasuringToolManager& manager,
                                    const glm::vec3& tip) {
  ++m_anglePointCount;
  if (m_anglePointCount == 1) {
    m_firstAnglePoint = tip;
  } else if (m_anglePointCount == 2) {
    m_angleVertex = tip;
  } else {
    manager.SaveAngleMeasurement(m_firstAnglePoint, m_angleVertex, tip);
    // The manager hangs the label below the point it is given.
    manager.PlaceAngleLabel(m_angleVertex);
    m_anglePointCount = 0;
  }
  Pulse(controller);
}

// True when the point lies on the negative side of at least one cut plane. Without an octree
// nothing counts as cut away.
bool MeasuringToolLogic::IsCutAway(VoxelProject& project, const glm::vec3& tip) {
  const OctreeDriver* const octree = project.GetOctree();
  if (octree == nullptr) return false;
  for (const glm::vec4& plane : octree->GetCutPlaneList()) {
    const glm::vec3 normal(plane);
    // For a unit normal this is dot(tip, normal) + w. With normal (0, 0, 1) and w = -0.5, a tip at
    // z = 0.3 gives -0.2 and is cut away, while z = 0.7 gives 0.2 and is kept. A point exactly on
    // the plane is kept.
    if (glm::dot(tip + plane.w * normal, normal) < 0.0f) return true;
  }
  return false;
}

void MeasuringToolLogic::PlaceDistancePoint(const NQ::VR::IControllerPtr& controller, VoxelProject& project,
                                            const glm::vec3& tip) {
  // A refused point still gives the pulse, but nothing is added to the measurement.
  if (ConfigManager::GetBoolVariable("measureWithinCutplanes") && IsCutAway(project, tip)) {
    Pulse(controller);
    return;
  }
  m_points.push_back(tip);
  ++m_pointCount;
  if (m_points.size() == 1) {
    // The first point has no segment before it; the 0 keeps the lengths parallel to the points.
    // Points at 0, 3 and 7 on one axis give lengths 0, 3, 4 and a placed length of 7.
    m_segmentLengths.push_back(0.0f);
  } else {
    const float segment = glm::distance(m_points[m_points.size() - 2], m_points.back());
    m_segmentLengths.push_back(segment);
    m_placedLength += segment;
  }
  if (MeasuringToolScene* const scene = MeasuringScene()) scene->SetTotalDistance(m_placedLength);
  // In segment mode the second point completes the measurement. FinishMeasurement empties
  // m_points, so code after this line must not read them.
  if (ConfigManager::GetBoolVariable("measureLineSegments") && m_pointCount == 2) FinishMeasurement();
  Pulse(controller);
}

// Needs two points to store anything; a single point is discarded. The lists are cleared in either
// case.
void MeasuringToolLogic::StoreInProgress(MeasuringToolManager& manager) {
  if (m_points.size() >= 2) {
    manager.SaveDistanceMeasurement(m_points, m_segmentLengths);
    // The label sits in the middle of the last segment: with points at 0, 2 and 6 on one axis it
    // goes to 4.
    manager.PlaceDistanceLabel(0.5f * (m_points[m_points.size() - 2] + m_points.back()));
  }
  ClearInProgress();
}

// Reached from the radial menu and from PlaceDistancePoint. It stores the distance points whatever
// the mode is, and a partly clicked angle is dropped by the clearing.
void MeasuringToolLogic::FinishMeasurement() {
  MeasuringToolManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  StoreInProgress(*manager);
  Pulse(GetTool()->GetController());
  // A trigger release that follows without a new press must not start the next measurement.
  m_skipPlacement = true;
}

// Switches the mode without touching points already placed. They remain, but the preview draws
// those of the active mode.
void MeasuringToolLogic::ToggleMeasuringMode() {
  MeasuringToolManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  const bool angle = !manager->GetIsAngleMode();
  manager->SetIsAngleMode(angle);
  if (auto* const handler = dynamic_cast<MeasuringToolMenuHandler*>(GetTool()->GetMenuHandler()))
    handler->RefreshAngleMode();
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // The item shows the mode that choosing it leads to, not the active one: in angle mode it offers
  // the ruler and "Distance Mode".
  menu->SetItemIcon(RadialDirection::Left, m_icons[angle ? kRulerIcon : kAngleIcon]);
  menu->SetItemLabel(RadialDirection::Left, angle ? "Distance Mode" : "Angle Mode");
}

void MeasuringToolLogic::ToggleMeasurementsVisible() {
  const Core* const core = GetTool()->GetCore();
  BaseProject* const main = core != nullptr ? core->GetProject() : nullptr;
  MeasuringToolManager* const manager = main != nullptr ? main->GetMeasuringToolManager() : nullptr;
  if (manager == nullptr) return;
  const bool show = !manager->GetShowMeasurements();
  manager->SetShowMeasurements(show);
  // Showing and hiding both end the unfinished measurement. Angle clicks are forgotten, whereas
  // two or more distance points are stored.
  if (manager->GetIsAngleMode())
    m_anglePointCount = 0;
  else
    StoreInProgress(*manager);
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  menu->SetItemIcon(RadialDirection::Up, m_icons[show ? kHideIcon : kShowIcon]);
  menu->SetItemLabel(RadialDirection::Up, show ? "Hide Measurements" : "Show Measurements");
}

void MeasuringToolLogic::Update(float seconds) {
  // Comes before the project test so that the radial menu is filled even while no project is open.
  if (m_radialItemsPending) FillRadialItems();
  VoxelProject* const project = CurrentProject();
  MeasuringToolManager* const manager = project != nullptr ? project->GetMeasuringToolManager() : nullptr;
  if (manager == nullptr) {
    // The points are in the space of a project that is no longer available, so they cannot be
    // continued.
    ClearInProgress();
    return;
  }
  const glm::vec3 tip = TipInProject(*project, GetTool()->GetController());
  const glm::vec3 tipWorld = ProjectToWorldPoint(*project, tip);
  const bool capture = IsKeyFrameCapture(GetTool()->GetCore());
  const bool grip = IsGripHeld();
  // The grip cross is drawn in any state. The green point is left out during key frame capture and
  // while dragging.
  if (grip || (!capture && !m_dragging)) DrawCursor(tipWorld);
  // The hover is frozen while dragging, because UpdateDrag uses it to know which anchor to move
  // even when the tip passes close to another one.
  if (!capture && !m_dragging)
    m_hover = manager->UpdateHandSelection(tipWorld, project->GetMeasuredModelMatrix(), Hand());
  // Holding the grip pauses the drag: the anchor stays where it is until the grip is released or
  // the trigger release ends the drag.
  if (m_dragging && m_hover.kind != 0 && !grip) UpdateDrag(seconds, *manager, tip);
  if (!m_dragging) DrawPreview(*project, *manager, tip);
}

// The grip's red cross, or the green glow point.
void MeasuringToolLogic::DrawCursor(const glm::vec3& tipWorld) const {
  Core* const core = GetTool()->GetCore();
  if (core->GetGeometryRenderer() == nullptr || core->GetUserGeometrySync() == nullptr) return;
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  UserGeometrySync& sync = *core->GetUserGeometrySync();
  const glm::vec3 controllerTip = GetControllerTipPosition(GetTool()->GetController());
  if (IsGripHeld()) {
    AddCross(renderer, sync, controllerTip, kMeasuringCrossHalfLength, kMeasuringCrossSize, kMeasuringGripCrossColour);
    return;
  }
  renderer.AddVertex(tipWorld, kCursorSize, kMeasuringCursorColour);
  // The sync is told first, while the vertex is still in the renderer's open batch.
  sync.EndPoints();
  renderer.EndPoints();
}

// Moves the anchor locally in each call, but sends to the other participants at most once per
// kSyncSeconds. The lists are read after the move, so the readout and the message carry the new
// position.
void MeasuringToolLogic::UpdateDrag(float seconds, MeasuringToolManager& manager, const glm::vec3& tip) {
  MeasuringToolScene* const scene = MeasuringScene();
  MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient();
  m_syncTimer += seconds;
  const bool send = m_syncTimer >= kSyncSeconds;
  // Reset to 0 rather than reduced by the interval, so a long frame causes one send and no burst
  // of catch-up messages.
  if (send) m_syncTimer = 0.0f;
  if (m_hover.kind == 1) {
    manager.MoveDistanceAnchor(m_hover.measurement, m_hover.anchor, tip);
    const std::vector<MeasuringToolManager::LengthMeasurement> distances = manager.GetDistanceMeasurements();
    const auto index = static_cast<size_t>(m_hover.measurement);
    // A negative index becomes a very large size_t, so the one comparison rejects it along with an
    // index past the end.
    if (scene != nullptr && index < distances.size() && static_cast<size_t>(m_hover.anchor) < distances[index].size()) {
      const StateRecords::Anchor& anchor = distances[index][static_cast<size_t>(m_hover.anchor)];
      scene->SetTotalDistance(MeasurementRecords::TotalLength(anchor));
      scene->SetLocalDistance(MeasurementRecords::SegmentLength(anchor));
    }
    // Sends the complete list of distances, not just the anchor that moved.
    if (send && client != nullptr) client->UpdateLengthMeasurements(distances);
    return;
  }
  manager.MoveAnglePoint(m_hover.measurement, m_hover.point, tip);
  const std::vector<MeasuringToolManager::AngleAnchor> angles = manager.GetAngleMeasurements();
  const auto index = static_cast<size_t>(m_hover.measurement);
  if (scene != nullptr && index < angles.size()) scene->SetAngle(MeasurementRecords::Angle(angles[index]));
  if (send && client != nullptr) client->UpdateAngleMeasurements(angles);
}

void MeasuringToolLogic::DrawPreview(const VoxelProject& project, MeasuringToolManager& manager,
                                     const glm::vec3& tip) const {
  // The two preview methods dereference the renderer without a test of their own and rely on this
  // one.
  if (GetTool()->GetCore()->GetGeometryRenderer() == nullptr) return;
  if (manager.GetIsAngleMode())
    DrawAnglePreview(project, tip);
  else
    DrawDistancePreview(project, tip);
}

void MeasuringToolLogic::DrawDistancePreview(const VoxelProject& project, const glm::vec3& tip) const {
  if (m_points.empty()) return;
  Core* const core = GetTool()->GetCore();
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  UserGeometrySync* const sync = core->GetUserGeometrySync();
  const glm::vec3 tipWorld = ProjectToWorldPoint(project, tip);
  glm::vec3 next = tipWorld;
  // Walks from the newest point back to the first, carrying the previous end in next. With points
  // A, B and C it draws C to the tip, then B to C, then A to B. Testing before decrementing lets
  // the unsigned index stop after 0.
  for (size_t k = m_points.size(); k-- > 0;) {
    const glm::vec3 point = ProjectToWorldPoint(project, m_points[k]);
    MeasurementDrawing::DrawDashedLine(renderer, sync, point, next, kDashLength, kLineSize, kMeasuringCursorColour);
    renderer.AddVertex(point, kCursorSize, kMeasuringCursorColour);
    renderer.EndPoints();
    next = point;
  }
  if (MeasuringToolScene* const scene = MeasuringScene()) {
    // Measured between project-space points, unlike the lines drawn above. With 7 already placed
    // and the tip 2 from the last point, the total reads 9.
    const float local = glm::distance(m_points.back(), tip);
    scene->SetLocalDistance(local);
    scene->SetTotalDistance(local + m_placedLength);
  }
}

// After one click it draws a line from the first point to the tip. After two it draws both arms
// through the vertex and shows the angle the third click would store.
void MeasuringToolLogic::DrawAnglePreview(const VoxelProject& project, const glm::vec3& tip) const {
  if (m_anglePointCount == 0) return;
  Core* const core = GetTool()->GetCore();
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  UserGeometrySync* const sync = core->GetUserGeometrySync();
  const glm::vec3 tipWorld = ProjectToWorldPoint(project, tip);
  const glm::vec3 first = ProjectToWorldPoint(project, m_firstAnglePoint);
  if (m_anglePointCount < 2) {
    MeasurementDrawing::DrawDashedLine(renderer, sync, first, tipWorld, kDashLength, kLineSize, kMeasuringCursorColour);
    return;
  }
  const glm::vec3 vertex = ProjectToWorldPoint(project, m_angleVertex);
  MeasurementDrawing::DrawDashedLine(renderer, sync, vertex, tipWorld, kDashLength, kLineSize, kMeasuringCursorColour);
  MeasurementDrawing::DrawDashedLine(renderer, sync, first, vertex, kDashLength, kLineSize, kMeasuringCursorColour);
  // Uses the project-space points, the same ones that ClickAngle saves, and not the converted ones
  // used for the lines.
  const float angle = MeasuringToolManager::ComputeAngle(m_firstAnglePoint, m_angleVertex, tip);
  if (MeasuringToolScene* const scene = MeasuringScene()) scene->SetAngle(angle);
  LabelTextureFactory* const labels = core->GetLabelTextureFactory();
  // Without a label factory the lines and the scene's readout are still updated; just the floating
  // text is left out.
  if (labels == nullptr) return;
  const int font = TextEngine::GetInstance().GetFontIndex("ScaleBar");
  // The drop is applied after the conversion to world space, so the label's distance from the
  // vertex does not change with the project's scale.
  renderer.AddVertex(vertex - glm::vec3(0.0f, 0.0f, kMeasuringAngleLabelDrop), kMeasuringAngleLabelSize,
                     kMeasuringAngleLabelColour);
  renderer.SetBillboardTexture(labels->GetLabelTexture(MeasurementRecords::FormatAngle(angle), kMeasuringAngleText,
                                                       kMeasuringAngleBackground, font, kMeasuringAnglePixels, false),
                               kMeasuringAnglePixels, kMeasuringAngleHalfPixels);
  renderer.EndBillboards();
}
