/*
 * Turns the trigger, grip, touchpad and per-frame update into edits of the skeleton, with m_mode
 * deciding what each one means. Button handlers act at once, while Update handles what depends on
 * time or position: it finds the hovered node, draws, then lets the mode react. SetMode refills
 * the radial menu and shares m_toolMutex with the helper-graph job, so a change requested during
 * that job is applied after it. The hovered node, the current node and the cursor radius carry
 * state between frames and handlers.
 */
#include "toolchain/components/swctool/swctoollogic.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <glm/geometric.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/saveimage.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "swcmanager/swcmanager.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/swctool/swctoolgeometry.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/components/swctool/swctoolscene.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

using SWCButton = NQ::VR::IController::Button;

// Init indexes this by Icon, so the order must follow that enum.
constexpr const char* kSWCIconFiles[] = {"show.pvr",  "hide.pvr", "next_icon.pvr",        "checkMark.pvr",
                                         "x.pvr",     "spin.pvr", "blank.pvr",            "Decorator_Arrow.pvr",
                                         "Decorator_ArrowX.pvr"};
constexpr float kSWCShollLabelSize = 0.00025f;
constexpr int kSWCShollLabelDpi = 92;
constexpr int kShollSnapshotSide = 1024;
// A quarter of PatchSize() is half the side of the assisted square, which puts the hover probe at
// the square's centre.
constexpr float kSWCAssistedProbeShare = 0.25f;
// What SWCManager::GetVertex answers for an id it does not hold.
constexpr float kSWCUnknownVertexRadius = 0.000001f;

}  // namespace

int SWCToolLogic::TypeId() { return ComponentTypeIdOf<SWCToolLogic>(); }

SWCToolLogic::SWCToolLogic(Tool* tool)
    : ToolComponent(tool), m_nodeType(FirstSWCType(ConfigManager::GetStringVariable("swcTypes"))) {}

SWCToolLogic::~SWCToolLogic() {
  // The order matters: dropping the token first disarms work already posted to the main thread,
  // then clear() joins the graph jobs and the last loop waits for the previews, as both use this
  // object. Stop requests go out before the first join, so a job that has not begun its work can
  // skip it.
  m_lifeToken.reset();
  for (HelperGraphJob& job : m_graphJobs) job.thread.request_stop();
  m_graphJobs.clear();
  for (std::future<void>& preview : m_previewJobs) {
    if (preview.valid()) preview.wait();
  }
}

// "3:a;4:b" gives 3. The id must be a whole number with nothing around it, so "3a" and " 3" give
// 0.
int SWCToolLogic::FirstSWCType(const std::string& types) {
  const std::string entry = types.substr(0, types.find(';'));
  const std::string id = entry.substr(0, entry.find(':'));
  int type = 0;
  const auto [last, error] = std::from_chars(id.data(), id.data() + id.size(), type);
  return error == std::errc() && last == id.data() + id.size() ? type : 0;
}

void SWCToolLogic::Init(const pugi::xml_node&) {
  // Without a GL context the icons and the patch framebuffer are skipped, but the mode and its
  // menu are still set up. The framebuffer's Init answers 0 on success.
  if (HasCurrentGLContext()) {
    m_patchReady = m_patchFramebuffer.Init(kPatchPixels, kPatchPixels, false, true, true, false) == 0;
    for (int icon = 0; icon < kIconCount; ++icon)
      m_icons[icon] = NQ::TextureManager::GetInstance().GetTexture(kSWCIconFiles[icon], true);
  }
  SetMode(SWCToolMode::Idle);
}

VoxelProject* SWCToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

SWCManager* SWCToolLogic::CurrentSkeleton() const {
  const VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetSWCManager() : nullptr;
}

SWCToolScene* SWCToolLogic::SWCScene() const { return dynamic_cast<SWCToolScene*>(GetTool()->GetScene()); }

SWCToolMenuHandler* SWCToolLogic::SWCMenu() const {
  return dynamic_cast<SWCToolMenuHandler*>(GetTool()->GetMenuHandler());
}

bool SWCToolLogic::IsRightHand() const { return GetTool()->GetIsRight(); }

int SWCToolLogic::AssistedChannel() const {
  return ConfigManager::GetIntVariable(IsRightHand() ? "assistedTracingCh.R" : "assistedTracingCh.L");
}

float SWCToolLogic::PatchSize() const {
  return ConfigManager::GetFloatVariable(IsRightHand() ? "patchSizeR" : "patchSizeL");
}

glm::mat4 SWCToolLogic::GetControllerPoseInProject(const NQ::VR::IControllerPtr& controller) const {
  const VoxelProject* const project = CurrentProject();
  const glm::mat4 world = GetControllerWorldMatrix(controller);
  if (project == nullptr || project->GetTransformation() == nullptr) return world;
  // The transform leads from project to world, so its inverse brings the controller into project
  // space, scale included.
  return glm::inverse(project->GetTransformation()->GetTransform()) * world;
}

glm::mat4 SWCToolLogic::GetPatchFrameInProject(const NQ::VR::IControllerPtr& controller) const {
  glm::mat4 frame = GetControllerPoseInProject(controller);
  // Strips the scale that the inverse project transform brings in: at a project scale of 0.5 the
  // axes would have length 2 and the patch twice its side. An axis of length 0 is left alone,
  // since normalising it would give NaN.
  for (int axis = 0; axis < 3; ++axis) {
    const glm::vec3 column(frame[axis]);
    if (glm::length(column) > 0.0f) frame[axis] = glm::vec4(glm::normalize(column), 0.0f);
  }
  return frame;
}

bool SWCToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                 NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return true;
  if (button == SWCButton::Trigger && project->GetSWCManager() != nullptr) PressTrigger(controller, *project);
  return false;
}

// Acts on the press according to the mode. The hold timer restarts here for UpdateMode to read.
// The point is in project space, while the cursor's world radius is converted to skeleton units
// for insertion.
void SWCToolLogic::PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project) {
  SWCManager& manager = *project.GetSWCManager();
  m_triggerHeld = true;
  m_triggerHeldTime = 0.0f;
  const glm::vec3 point = AssistedChannel() != 0 ? m_assistedTarget : GetControllerTipPositionInProject(controller);
  const SWCToolGeometry geometry(project);
  const float radius = geometry.WorldToSkeletonRadius(m_cursorRadius);
  switch (m_mode) {
    case SWCToolMode::Idle:
      // A failed estimate leaves a non-finite radius, which must not enter the skeleton.
      if (!std::isfinite(m_cursorRadius)) return;
      m_currentNode = manager.InsertPoint(point, radius, m_nodeType);
      SetMode(SWCToolMode::Trace);
      return;
    case SWCToolMode::Hover:
      if (m_hoveredNode == -1) return;
      // No point is added: the trace continues from the existing node. If the trigger stays down,
      // UpdateMode carries this same press on to Move.
      m_currentNode = m_hoveredNode;
      SetMode(SWCToolMode::Trace);
      AdoptRadius(manager, geometry);
      return;
    case SWCToolMode::Trace:
      if (m_hoveredNode != -1) {
        // A press on the node the trace stands at keeps the trace there.
        if (m_hoveredNode != m_currentNode) manager.InsertEdge(m_hoveredNode, m_currentNode);
        m_currentNode = m_hoveredNode;
        AdoptRadius(manager, geometry);
      } else {
        PressTraceOrJoin(manager, point, radius);
      }
      return;
    case SWCToolMode::Move:
      SetMode(SWCToolMode::Hover);
      return;
    case SWCToolMode::Hidden:
      // This press only brings the traces back, into Link if the linking mode was on when they
      // were hidden.
      manager.SetShowSWC(true);
      m_currentNode = -1;
      SetMode(m_linkingModeOn ? SWCToolMode::Link : SWCToolMode::Idle);
      return;
    case SWCToolMode::Sholl:
      if (m_hoveredNode != -1) manager.SetShollOrigin(m_hoveredNode);
      return;
    case SWCToolMode::Link:
      PressLink(controller);
      return;
    default:
      return;
  }
}

void SWCToolLogic::PressTraceOrJoin(SWCManager& manager, const glm::vec3& point, float radius) {
  if (!std::isfinite(m_cursorRadius)) return;
  const int64_t node = manager.InsertPoint(point, radius, m_nodeType);
  if (node == -1) return;
  // m_currentNode can be -1 when the insertion that began the trace gave no node; the new point
  // then starts the trace without an edge.
  if (m_currentNode != -1) manager.InsertEdge(node, m_currentNode);
  m_currentNode = node;
}

void SWCToolLogic::AdoptRadius(SWCManager& manager, const SWCToolGeometry& geometry) {
  SWCToolScene* const scene = SWCScene();
  if (scene == nullptr || SWCToolScene::IsRadiusLocked(IsRightHand())) return;
  const float radius = manager.GetVertex(m_currentNode, true).x;
  // The dial counts whole steps of world size, so the radius is scaled to metres and the fraction
  // of a step is cut off. Update turns the step back into m_cursorRadius.
  scene->SetRadiusStep(static_cast<int>(geometry.SkeletonToWorldRadius(radius) * kDialStepsPerMetre));
}

bool SWCToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                   NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || button != SWCButton::Trigger) return false;
  m_triggerHeld = false;
  m_triggerHeldTime = 0.0f;
  SWCManager* const manager = project->GetSWCManager();
  if (m_mode == SWCToolMode::Move) {
    SetMode(SWCToolMode::Idle);
  } else if (m_mode == SWCToolMode::Sholl && manager != nullptr) {
    RunShollAnalysis(*manager, *project);
  } else if (m_mode == SWCToolMode::LinkPath && manager != nullptr) {
    ReleaseLinkPath(controller);
  }
  return true;
}

// The snapshot's file goes with the table's; the PNG is written on a
// worker, so the render thread only copies the frame.
void SWCToolLogic::RunShollAnalysis(SWCManager& manager, VoxelProject& project) {
  const std::string base = manager.ComputeShollAnalysis(project.GetProjectFile().GetVoxelUnit());
  Core* core = GetTool()->GetCore();
  CaptureManager* capture = core != nullptr ? core->GetCaptureManager() : nullptr;
  if (base.empty() || capture == nullptr) return;
  // The callback holds the core and the file name but not this object, so it does not depend on
  // the tool logic still existing when the frame arrives.
  capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      glm::ivec2(kShollSnapshotSide), false, [core, base](Raster frame) {
        if (CaptureManager* manager = core->GetCaptureManager()) manager->SetIsThumbnailCapture(false);
        WritePngFile(Resize(std::move(frame), glm::ivec2(kShollSnapshotSide)), base + ".png", NQ::Location::Documents);
      }));
  capture->SetIsThumbnailCapture(true);
}

bool SWCToolLogic::OnButtonTouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button button) {
  if (button == SWCButton::Touchpad) m_dialTouched = true;
  return false;
}

bool SWCToolLogic::OnButtonUntouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                   NQ::VR::IController::Button button) {
  if (button == SWCButton::Touchpad) m_dialTouched = false;
  return false;
}

// The order carries meaning: grip and visibility settle the mode first, the dial sets
// m_cursorRadius before Draw may replace it with the estimate, and the hover search precedes both
// Draw and UpdateMode. m_lastHovered is stored after them because the hover pulse and the path
// preview compare against the previous frame.
void SWCToolLogic::Update(float seconds) {
  UpdateGrip();
  if (m_triggerHeld) m_triggerHeldTime += seconds;
  VoxelProject* const project = CurrentProject();
  SWCManager* const manager = project != nullptr ? project->GetSWCManager() : nullptr;
  if (manager == nullptr) return;
  UpdateVisibility(*manager);
  if (const SWCToolScene* const scene = SWCScene())
    m_cursorRadius = static_cast<float>(scene->GetRadiusStep()) * SWCToolScene::kRadiusStepMetres;
  SearchHover(*project, *manager);
  Draw(GetTool()->GetController());
  UpdateMode(*project, *manager);
  m_lastHovered = m_hoveredNode;
  if (ConfigManager::GetBoolVariable(IsRightHand() ? "swcCutR" : "swcCutL")) UpdateCutPlane(*project);
}

// The grip is polled, and Delete lasts while it is held. m_previousMode, saved by SetMode, says
// where to return.
void SWCToolLogic::UpdateGrip() {
  const bool grip = IsButtonPressed(GetTool()->GetController(), SWCButton::Grip);
  if (grip && m_mode != SWCToolMode::Delete) SetMode(SWCToolMode::Delete);
  if (!grip && m_mode == SWCToolMode::Delete) SetMode(m_previousMode);
}

// The mode follows the manager's flag, so traces hidden or shown from elsewhere are picked up on
// the next update.
void SWCToolLogic::UpdateVisibility(SWCManager& manager) {
  if (m_mode != SWCToolMode::Hidden && !manager.GetShowSWC()) SetMode(SWCToolMode::Hidden);
  if (m_mode == SWCToolMode::Hidden && manager.GetShowSWC())
    SetMode(m_linkingModeOn ? SWCToolMode::Link : SWCToolMode::Idle);
}

bool SWCToolLogic::IsRealPick(const SWCManager& manager, int64_t id) const {
  const bool skeletonOnly = m_mode != SWCToolMode::Link && m_mode != SWCToolMode::LinkPath;
  // In the linking modes an id is an index into the helper nodes; -1, the pick used while the
  // graph is computed, fails this test.
  if (!skeletonOnly) return id >= 0 && id < manager.GetHelperNodeCount();
  // The manager answers an empty skeleton with id 0 at the origin.
  return manager.GetVertex(id, true).x != kSWCUnknownVertexRadius;
}

void SWCToolLogic::SearchHover(VoxelProject& project, SWCManager& manager) {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const SWCToolGeometry geometry(project);
  glm::vec3 probe = GetControllerTipPositionInProject(controller);
  if (AssistedChannel() != 0)
    probe -= kSWCAssistedProbeShare * PatchSize() * glm::vec3(GetPatchFrameInProject(controller)[2]);
  const bool skeletonOnly = m_mode != SWCToolMode::Link && m_mode != SWCToolMode::LinkPath;
  // While the job fills the helper nodes they are its own: nothing hovers.
  const SWCManager::SkeletonPick pick = skeletonOnly || !m_graphComputing.load()
                                            ? manager.GetNearestPoint(probe, skeletonOnly)
                                            : SWCManager::SkeletonPick{-1, 0.0f, glm::vec3(0.0f)};
  // Distance from the probe to the node's surface in world metres, negative inside the node. At
  // distance 0.05, radius 2, skeleton scale 0.01 and project scale 0.5 it is (0.05 - 0.02) * 0.5 =
  // 0.015.
  const float gap = (glm::distance(probe, pick.position) - pick.radius * geometry.skeletonScale) * geometry.projectScale;
  // While the touchpad is touched nothing counts as hovered, except in Delete mode.
  const bool hovered = IsRealPick(manager, pick.id) && gap < kHoverMetres &&
                       !(m_dialTouched && m_mode != SWCToolMode::Delete);
  if (hovered) {
    m_hoveredNode = pick.id;
    manager.SetHoveredNode(true, pick.position);
    if (m_mode == SWCToolMode::Link && pick.id != m_lastHovered && controller) controller->SetHapticPulse(1.0f, 0);
    return;
  }
  EndPreview();
  // Tested before m_hoveredNode is reset, so the preview trace is wiped once on leaving a node and
  // not on every empty frame.
  if (m_hoveredNode != -1) manager.ClearOnTheFlyTrace();
  m_hoveredNode = -1;
  manager.SetHoveredNode(false, glm::vec3(0.0f));
}

void SWCToolLogic::UpdateMode(VoxelProject& project, SWCManager& manager) {
  const bool hovered = m_hoveredNode != -1;
  switch (m_mode) {
    case SWCToolMode::Idle:
      if (!m_triggerHeld && hovered) SetMode(SWCToolMode::Hover);
      break;
    case SWCToolMode::Hover:
      if (m_triggerHeld && m_triggerHeldTime >= kHoldSeconds) SetMode(SWCToolMode::Move);
      if (!m_triggerHeld && !hovered) SetMode(SWCToolMode::Idle);
      break;
    case SWCToolMode::Delete:
      // Runs on each frame the trigger is held, so one press swept across the skeleton can delete
      // several nodes.
      if (m_triggerHeld && hovered) manager.DeletePoint(m_hoveredNode);
      break;
    case SWCToolMode::Trace:
      // The time is 0 while the trigger is up, so m_triggerHeld need not be tested. A long press
      // on a node passes through three modes: PressTrigger sets Trace, this branch ends the trace
      // and sets Hover, and on the next frame, with the timer still past the limit, Hover becomes
      // Move.
      if (m_triggerHeldTime >= kHoldSeconds) {
        m_currentNode = -1;
        SetMode(SWCToolMode::Hover);
      }
      break;
    case SWCToolMode::Move:
      if (m_triggerHeld && hovered)
        manager.UpdatePosition(m_hoveredNode, GetControllerTipPositionInProject(GetTool()->GetController()));
      break;
    case SWCToolMode::EditType:
      if (m_triggerHeld && hovered) manager.UpdateType(m_hoveredNode, m_nodeType);
      break;
    case SWCToolMode::Sholl:
      UpdateShollRadius(project, manager);
      break;
    case SWCToolMode::LinkPath:
      UpdatePathPreview();
      break;
    default:
      break;
  }
}

void SWCToolLogic::UpdateShollRadius(VoxelProject& project, SWCManager& manager) {
  const SWCP::Vertex origin = manager.GetShollOrigin();
  // An origin with radius 0 is taken as none set.
  if (origin.radius == 0.0f || !m_triggerHeld || !IsButtonPressed(GetTool()->GetController(), SWCButton::Trigger))
    return;
  const int interval = ConfigManager::GetIntVariable("shollRadiusInterval");
  if (interval <= 0) return;
  // The origin is stored in the skeleton frame: the tip is taken there.
  const SWCToolGeometry geometry(project);
  const glm::vec3 tip = GetControllerTipPositionInProject(GetTool()->GetController());
  const float distance = glm::distance(glm::vec3(origin.x, origin.y, origin.z), geometry.ProjectToSkeleton(tip));
  // Rounds to the nearest multiple of the interval: with 10, a distance of 27 gives 30, and one of
  // 4 gives 0, which is not passed on, so the manager keeps its last radius.
  const int radius = interval * static_cast<int>(std::round(distance / static_cast<float>(interval)));
  if (radius > 0) manager.SetShollRadius(static_cast<float>(radius));
  DrawShollLabel(project, radius);
}

void SWCToolLogic::DrawShollLabel(VoxelProject& project, int radius) {
  std::string unit = project.GetProjectFile().GetVoxelUnit();
  if (unit.empty()) unit = "units";
  char text[96];
  std::snprintf(text, sizeof(text), "%d %s", radius, unit.c_str());
  m_shollLabel = text;
  GeometryRenderer* const renderer = project.GetGrFront();
  LabelTextureFactory* const labels = GetTool()->GetCore()->GetLabelTextureFactory();
  if (renderer == nullptr || labels == nullptr) return;
  TextEngine& engine = TextEngine::GetInstance();
  engine.SetDPI(kSWCShollLabelDpi, kSWCShollLabelDpi);
  const int font = engine.GetFontIndex("Large");
  const glm::ivec2 size = engine.IsInitialised() ? engine.MeasureString(m_shollLabel, glm::ivec4(255), font) : glm::ivec2(0);
  // This renderer is given project coordinates, unlike the core's renderer, which gets world
  // positions in Draw.
  renderer->AddVertex(GetControllerTipPositionInProject(GetTool()->GetController()), kSWCShollLabelSize, glm::ivec4(255));
  renderer->SetBillboardTexture(labels->GetLabelTexture(m_shollLabel, glm::vec4(255.0f), glm::vec4(0.0f), font, size, false),
                                size, size / 2);
  renderer->EndBillboards();
}

void SWCToolLogic::UpdateCutPlane(VoxelProject& project) {
  const ITransformation* const transformation = project.GetTransformation();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (transformation == nullptr || !controller) return;
  const glm::mat4 world = GetControllerWorldMatrix(controller);
  const glm::vec3 y(world[1]);
  // The normal is the controller's -Y. It is multiplied by the axis scale where a direction would
  // be divided by it; otherwise it would tilt off the plane under unequal scales.
  const glm::vec3 normal = glm::normalize(
      glm::vec3(transformation->GetInverseUnscaledMatrix() * glm::vec4(-y, 0.0f)) * transformation->GetAxisScale());
  const glm::vec3 point(glm::inverse(transformation->GetTransform()) * world[3]);
  // A point p lies on the plane when dot(normal, p) + w is 0: normal (0, 1, 0) through (0, 3, 0)
  // gives w = -3.
  const glm::vec4 plane(normal, -glm::dot(normal, point));
  project.SetCutPlaneObject(plane, false);
  Core* const core = GetTool()->GetCore();
  if (core->HasBoundProject() && core->GetAttachedProject() != nullptr)
    core->GetAttachedProject()->SetCutPlaneObject(plane, false);
}

// Trying the lock keeps the render thread from waiting for a graph. Callers cannot count on m_mode
// having changed on return: a refused request is kept, replacing any earlier one, until
// FinishHelperGraph replays it.
void SWCToolLogic::SetMode(int mode) {
  std::unique_lock<std::mutex> lock(m_toolMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // The helper-graph job runs: the request waits for its end.
    m_pendingMode = mode;
    return;
  }
  m_pendingMode = -1;
  // Must come before m_previousMode is stored, since filling for Delete can rewrite m_mode. From
  // Trace, FinishSegment sets Hover, Hover is saved as the previous mode, and releasing the grip
  // returns there instead of to a trace without a current node.
  FillRadialItems(mode);
  m_pathStartMarker = -1;
  m_previousMode = m_mode;
  m_mode = mode;
  // Released before the menu refresh, so a SetMode reached from there could take the lock.
  lock.unlock();
  if (SWCToolMenuHandler* const menu = SWCMenu()) menu->RefreshModeCheckboxes();
}

// Besides the menu this performs the side effects of entering a mode, under the lock SetMode
// holds. Hidden and Delete leave m_linkingModeOn as it is, so showing the traces again can lead
// back to Link.
void SWCToolLogic::FillRadialItems(int mode) {
  SWCManager* const manager = CurrentSkeleton();
  switch (mode) {
    case SWCToolMode::Link: {
      m_linkingModeOn = true;
      // Comes before the flag is read: starting a graph makes all edges visible, and the label
      // must then offer to hide them.
      StartHelperGraph();
      const bool all = manager != nullptr && manager->GetVisualizeAllHelperGraphEdges();
      SetRadialItem(RadialDirection::Up, all ? kHideIcon : kShowIcon, all ? "Hide Graph" : "Show Graph",
                    [this] { ToggleGraph(); });
      SetRadialItem(RadialDirection::Left, kNextIcon, "Disable Linking Mode", [this] { ToggleLinkingMode(); });
      ClearRadialItem(RadialDirection::Right);
      return;
    }
    case SWCToolMode::LinkPath: {
      m_linkingModeOn = true;
      const bool direct = manager != nullptr && manager->GetIsDirectLinkingEnabled();
      SetRadialItem(RadialDirection::Up, direct ? kLinkOnIcon : kLinkOffIcon,
                    direct ? "Disable Direct Linking" : "Enable Direct Linking", [this] { ToggleDirectLinking(); });
      SetRadialItem(RadialDirection::Down, kUndoIcon, "Undo Trace Step", [this] { UndoTraceStep(); });
      SetRadialItem(RadialDirection::Left, kDeleteIcon, "Delete Current Trace ", [this] { DeleteTrace(); });
      SetRadialItem(RadialDirection::Right, kCheckIcon, "Accept Current Trace", [this] { AcceptTrace(); });
      return;
    }
    case SWCToolMode::Hidden:
      SetRadialItem(RadialDirection::Up, kShowIcon, "Show Traces", [this] { ToggleTraces(); });
      ClearRadialItem(RadialDirection::Down);
      ClearRadialItem(RadialDirection::Left);
      ClearRadialItem(RadialDirection::Right);
      return;
    case SWCToolMode::Delete:
      if (m_mode == SWCToolMode::LinkPath) {
        // The open path is kept; the grip's release returns to Link.
        if (manager != nullptr) manager->TempTracingToSWC(m_nodeType);
        m_mode = SWCToolMode::Link;
      } else {
        FinishSegment();
      }
      ClearRadialItem(RadialDirection::Up);
      ClearRadialItem(RadialDirection::Left);
      ClearRadialItem(RadialDirection::Right);
      return;
    default:
      // Idle, Hover and Trace are among the modes that share this menu, and entering one of them
      // ends the linking mode.
      m_linkingModeOn = false;
      SetRadialItem(RadialDirection::Up, kHideIcon, "Hide Traces", [this] { ToggleTraces(); });
      SetRadialItem(RadialDirection::Left, kNextIcon, "Enable Linking Mode", [this] { ToggleLinkingMode(); });
      SetRadialItem(RadialDirection::Right, kCheckIcon, "Finish Current Segment", [this] { FinishSegment(); });
      return;
  }
}

void SWCToolLogic::SetRadialItem(int item, Icon icon, const std::string& label, std::function<void()> callback) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  menu->SetItemIcon(item, m_icons[icon]);
  menu->SetItemLabel(item, label);
  menu->SetItemCallback(item, RadialItemEvent::Select, std::move(callback));
}

void SWCToolLogic::ClearRadialItem(int item) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  menu->SetItemIcon(item, m_icons[kBlankIcon]);
  // The empty callback removes the earlier action; blanking the icon alone would leave it in
  // place.
  menu->SetItemCallback(item, RadialItemEvent::Select, {});
  menu->SetItemLabel(item, "");
}

// Serves as a menu action and as part of SetMode's change to Delete. In the second case
// m_toolMutex is already held, so m_mode is written directly and not through SetMode, which would
// try the same lock again.
void SWCToolLogic::FinishSegment() {
  if (SWCManager* const manager = CurrentSkeleton()) manager->SetShollRadius(0.0f);
  m_currentNode = -1;
  if (m_mode != SWCToolMode::EditType && m_mode != SWCToolMode::Sholl && m_mode != SWCToolMode::Link)
    m_mode = SWCToolMode::Hover;
}

void SWCToolLogic::ToggleTraces() {
  SWCManager* const manager = CurrentSkeleton();
  if (manager == nullptr) return;
  const bool shown = manager->GetShowSWC();
  manager->SetShowSWC(!shown);
  Core* const core = GetTool()->GetCore();
  if (core->HasBoundProject() && core->GetAttachedProject() != nullptr &&
      core->GetAttachedProject()->GetSWCManager() != nullptr)
    core->GetAttachedProject()->GetSWCManager()->SetShowSWC(!shown);
  if (shown) {
    // The open path is committed before hiding, because showing the traces again leads to Link and
    // not to LinkPath.
    if (m_mode == SWCToolMode::LinkPath) manager->TempTracingToSWC(m_nodeType);
    SetMode(SWCToolMode::Hidden);
  } else {
    SetMode(m_linkingModeOn ? SWCToolMode::Link : SWCToolMode::Idle);
  }
  m_currentNode = -1;
}

void SWCToolLogic::ToggleLinkingMode() {
  // Only Link goes to Idle; from other modes this enters Link, which starts the helper graph if
  // none has been requested yet.
  SetMode(m_mode == SWCToolMode::Link ? SWCToolMode::Idle : SWCToolMode::Link);
}
