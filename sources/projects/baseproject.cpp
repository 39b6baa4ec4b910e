#include "projects/baseproject.h"

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/learningmodules/labeldraggingexercise.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/pointtracemanager/manager/pointtracemanager.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/meshreview/meshreviewpointmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/molecules/manager/pdbmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/constants.h"
#include "misc/frametime.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "projects/dvidgrabber.h"
#include "projects/itransformation.h"
#include "foundation/meshmanager/meshmanager.h"
#include "projects/roimanager.h"
#include "projects/raycaster.h"
#include "scene/roommanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"

namespace {

// Project renderers clip against the project's cut planes.
constexpr int kClipPlaneCapacity = 10;
// Spin speed about each room axis, radians per second (turning clockwise).
constexpr float kSpinRadiansPerSecond = -0.5f;
// The frustum's projection: 60 degrees vertically, a 1.777 aspect.
constexpr float kFrustumFovDegrees = 60.0f;
constexpr float kFrustumAspect = 1.777f;
constexpr float kFrustumNear = 0.15f;
constexpr float kFrustumFar = 100.0f;
constexpr float kFrustumVertexSize = 0.001f;
// The GUI's solid accent colour, which the frustum is drawn in.
const glm::ivec4 kAccentSolid(0, 160, 220, 255);

// Read on the render thread when a fill is queued, for the fill on the
// worker.
PDBManager::Placement StructurePlacementOf(const ITransformation& frame, const NQ::VRWorldTransform* world,
                                           const glm::mat4& mesh) {
  PDBManager::Placement placement;
  placement.mesh = mesh;
  placement.model = frame.GetCorrectedTransform();
  placement.scale = frame.GetScale();
  if (world != nullptr) placement.viewer = frame.WorldToLocal(world->GetWorldHeadPosition());
  return placement;
}

std::shared_ptr<GeometryRenderer> MakeRenderer() {
  auto renderer = std::make_shared<GeometryRenderer>(kClipPlaneCapacity);
  // Without a context the first draw loads them.
  if (HasCurrentGLContext()) renderer->LoadShaders();
  return renderer;
}

}  // namespace

BaseProject::BaseProject(Core* core, bool isAttached) : m_pCore(core), m_bIsAttached(isAttached) {
  for (int i = 0; i < 8; ++i) {
    m_v3FrustumCorners[i] = glm::vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
  }
  m_matInverseProjection = glm::inverse(
      glm::perspective(glm::radians(kFrustumFovDegrees), kFrustumAspect, kFrustumNear, kFrustumFar));
  // Before the managers: the structures share it with the background fill.
  m_geometryMutex = std::make_shared<std::mutex>();
  if (core != nullptr) {
    m_firstRenderer = MakeRenderer();
    m_secondRenderer = MakeRenderer();
    m_grFront = m_secondRenderer;
    m_grBack = m_firstRenderer;
    m_bBackGeometryReady = std::make_shared<std::atomic<bool>>(true);
    m_meshManager = std::make_unique<MeshManager>();
    m_meshManager->SetCore(core);
    m_dvidGrabber = DVIDGrabber::Create();
    m_countProofreader = std::make_unique<CountProofreader>();
    m_countingPointManager = std::make_unique<CountingPointManager>();
    m_countingPointManager->InjectCore(core);
    m_countingPointManager->InjectProject(this);
    m_measuringToolManager = std::make_unique<MeasuringToolManager>();
    m_measuringToolManager->InjectCore(core);
    m_pointTraceManager = std::make_unique<PointTraceManager>();
    m_onionTrackingManager = std::make_unique<OnionTrackingManager>();
    m_onionTrackingManager->InjectCore(core);
    m_labelManager = std::make_unique<LabelManager>(core);
    // While a label-dragging exercise runs its labels are the student's:
    // a placed one leaves the offer and nothing reaches the database.
    m_labelManager->SetExerciseModeProbe([] { return LabelDraggingExercise::GetRunning() != nullptr; });
    m_decoratorToolManager = std::make_unique<DecoratorToolManager>();
    m_decoratorToolManager->InjectCore(core);
    m_drawingManager = std::make_unique<DrawingManager>(core);
    m_measuringToolManager->InjectProject(this);
    m_swcManager = std::make_shared<SWCManager>();
    m_meshReviewPointManager = std::make_unique<MeshReviewPointManager>();
    m_meshReviewPointManager->InjectProject(this);
    m_cutPlaneManager = std::make_unique<CutPlaneManager>(core);
    m_pdbManager = std::make_unique<PDBManager>(core, m_geometryMutex);
  }
  m_bGeometryTaskCancelled = std::make_shared<std::atomic<bool>>(false);
}

BaseProject::~BaseProject() {
  // The timeline's key frames are the main project's: they go with it (the
  // Core empties the main slot before deleting it), not with an attached
  // project or one a host made beside the slots.
  KeyFrameManager* keyFrames = m_pCore != nullptr ? m_pCore->GetKeyFrameManager() : nullptr;
  const BaseProject* main = m_pCore != nullptr ? m_pCore->GetProject() : nullptr;
  if (keyFrames != nullptr && (main == nullptr || main == this)) keyFrames->ResetUserKeyFrames();
  m_bGeometryTaskCancelled->store(true);
  if (m_geometryLocked) m_geometryMutex->unlock();
}

void BaseProject::LockGeometry() {
  m_geometryMutex->lock();
  m_geometryLocked = true;
}

void BaseProject::SetROIManager(std::unique_ptr<ROIManager> manager) { m_roiManager = std::move(manager); }

void BaseProject::SetRayCaster(std::unique_ptr<RayCaster> caster) { m_rayCaster = std::move(caster); }

VoxelProject* BaseProject::ToVoxelProject(BaseProject* project) {
  return project != nullptr ? project->ToVoxelProject() : nullptr;
}

SparseVoxelProject* BaseProject::ToSparseVoxelProject(BaseProject* project) {
  return project != nullptr ? project->ToSparseVoxelProject() : nullptr;
}

void BaseProject::Update(float seconds) {
  const float dt = FrameSeconds(seconds);
  m_iFadeTimeMs += static_cast<int>(dt * 1000.0f);
  if (m_bRotateX) Spin(glm::vec3(1.0f, 0.0f, 0.0f), dt);
  if (m_bRotateY) Spin(glm::vec3(0.0f, 1.0f, 0.0f), dt);
  if (m_bRotateZ) Spin(glm::vec3(0.0f, 0.0f, 1.0f), dt);
  SwapOrKeepGeometry();
  if (m_swcManager != nullptr) m_swcManager->UpdateSynchronous(*m_grFront, this);
  if (m_pdbManager != nullptr) m_pdbManager->UpdateSynchronous(*m_grFront, GetMeshSetTransform());
  ShowProofreadingProgress();
  UpdateBoundingBox();
  FollowMirrorMode();
  RenderFrustum();
  if (m_rayCaster != nullptr) m_rayCaster->Update(dt);
  if (m_dvidGrabber != nullptr) m_dvidGrabber->Update(dt);
  if (m_meshManager != nullptr) m_meshManager->Update();
  if (m_roiManager != nullptr) m_roiManager->Update(m_grFront.get());
  UpdateCounting(dt);
  UpdateMeasurements();
  UpdateTracks();
  if (m_labelManager != nullptr) m_labelManager->Update(*m_grFront, m_pTransformation);
  UpdateDecorationsAndDrawings(dt);
  UpdateMeshReview();
}

void BaseProject::ShowProofreadingProgress() {
  RoomManager* room = m_pCore != nullptr ? m_pCore->GetRoom() : nullptr;
  if (m_swcManager == nullptr || !m_swcManager->GetProofreadingMode() || room == nullptr) return;
  room->PushTextline("<c#20a0d0ff>%d nodes checked</c>", m_swcManager->GetVisitedCount());
  room->PushTextline("<c#20a0d0ff>%d nodes total</c>", m_swcManager->GetContractedNodeCount());
}

// The proofreader follows the points: it draws the current region over
// them and reads the edits made this frame.
void BaseProject::UpdateCounting(float dt) {
  if (m_countingPointManager == nullptr) return;
  RoomManager* room = m_pCore->GetRoom();
  m_countingPointManager->Update(dt, *m_grFront, room);
  if (m_countingPointManager->GetState() == 1) m_countProofreader->Update(dt, *m_grFront, room, GetCountingVolume());
}

// The measurement texts are rendered by GL; a host without a display
// draws the measurements without them.
void BaseProject::UpdateMeasurements() {
  if (m_measuringToolManager == nullptr) return;
  LabelTextureFactory* labels = HasCurrentGLContext() ? m_pCore->GetLabelTextureFactory() : nullptr;
  m_measuringToolManager->Update(*m_grFront, GetMeasuredModelMatrix(), GetProjectUnit(), labels);
}

// The series numbers are rendered by GL, like the measurement texts.
void BaseProject::UpdateTracks() {
  if (m_pointTraceManager == nullptr) return;
  m_pointTraceManager->Update(*m_grFront, this);
  LabelTextureFactory* labels = HasCurrentGLContext() ? m_pCore->GetLabelTextureFactory() : nullptr;
  m_onionTrackingManager->Update(this, *m_grFront, labels);
}

void BaseProject::UpdateDecorationsAndDrawings(float dt) {
  if (m_decoratorToolManager != nullptr) m_decoratorToolManager->Update(*m_grFront, *this, dt);
  if (m_drawingManager != nullptr) m_drawingManager->Update(dt);
}

// Draws the markers of the mesh under review and stores a changed review,
// both only while the mesh set is in review mode.
void BaseProject::UpdateMeshReview() {
  if (m_meshReviewPointManager != nullptr) m_meshReviewPointManager->Update(*m_grFront);
}

RoiProject* BaseProject::GetCountingVolume() { return ToVoxelProject(); }

glm::mat4 BaseProject::GetMeasuredModelMatrix() const {
  return m_pTransformation != nullptr ? m_pTransformation->GetCorrectedTransform() : glm::mat4(1.0f);
}

float BaseProject::GetMeasuredScale() const {
  return m_pTransformation != nullptr ? m_pTransformation->GetScale() : 1.0f;
}

BoundingBox BaseProject::GetMeasuredBounds() const {
  return m_pTransformation != nullptr ? m_pTransformation->GetBoundingBox() : BoundingBox{};
}

bool BaseProject::GetIsMeasuredCurrent() const {
  const BaseProject* current = m_pCore != nullptr ? m_pCore->GetCurrentProject() : nullptr;
  return current != nullptr && current == this;
}

// Turns the project in place: about an axis through its origin parallel to
// the room axis.
void BaseProject::Spin(const glm::vec3& axis, float dt) {
  glm::mat4 m = m_pTransformation->GetTransform();
  const glm::vec3 translation(m[3]);
  m[3] = glm::vec4(0.0f, 0.0f, 0.0f, m[3].w);
  const glm::mat4 r = glm::rotate(glm::mat4(1.0f), kSpinRadiansPerSecond * dt, axis);
  m_pTransformation->SetTransform(glm::translate(glm::mat4(1.0f), translation) * r * m);
  m_bIsTransformationDirty = true;
}

// The back renderer is the fill's alone until it reports ready; only then
// do the roles swap and the next fill start, so at most one runs.
void BaseProject::SwapOrKeepGeometry() {
  if (!m_bBackGeometryReady->load()) {
    m_grFront->Clear(true);
    return;
  }
  m_bBackGeometryReady->store(false);
  const bool frontIsFirst = m_grFront == m_firstRenderer;
  m_grFront = frontIsFirst ? m_secondRenderer : m_firstRenderer;
  m_grBack = frontIsFirst ? m_firstRenderer : m_secondRenderer;
  TaskManager::GetInstance().AddTask(
      [back = m_grBack, ready = m_bBackGeometryReady, mutex = m_geometryMutex,
       cancelled = m_bGeometryTaskCancelled, skeleton = m_swcManager, project = this,
       structures = m_pdbManager.get(),
       placement = StructurePlacementOf(*m_pTransformation, m_pCore->GetVRWorldTransform(), GetMeshSetTransform())] {
        std::lock_guard<std::mutex> lock(*mutex);
        // The project and its managers live while the fill holds the mutex
        // and is not cancelled.
        if (!cancelled->load()) {
          back->Clear(false);
          skeleton->Update(*back, *project);
          structures->Update(*back, placement);
        }
        ready->store(true);
      });
  UpdateAlpha(m_fGeometryAlpha);
}

glm::mat4 BaseProject::GetMeshSetTransform() {
  const VoxelProject* volume = ToVoxelProject();
  const std::shared_ptr<MeshSet> meshes = volume != nullptr ? volume->GetMeshSetPtr() : nullptr;
  return meshes != nullptr ? meshes->GetTransform() : glm::mat4(1.0f);
}

void BaseProject::UpdateAlpha(float alpha) {
  m_firstRenderer->SetSwcAlpha(alpha * alpha);
  m_secondRenderer->SetSwcAlpha(alpha * alpha);
}

int BaseProject::FadeAlpha() const {
  // 255 - 0.051 x ms, truncated, in exact integer arithmetic.
  const int64_t thousandths = 255000 - 51 * static_cast<int64_t>(m_iFadeTimeMs);
  return thousandths < 0 ? -1 : static_cast<int>(thousandths / 1000);
}

void BaseProject::UpdateBoundingBox() {
  // Key-frame captures will keep the box out of their pictures once the
  // key-frame manager exists.
  if (!m_bBoundingBoxEnabled || !ConfigManager::GetBoolVariable("showBoundingBox")) return;
  if (m_bBoundingBoxFading) {
    const int alpha = FadeAlpha();
    m_ivBoundingBoxColor.a = alpha < 0 ? 0 : alpha;
    if (alpha < 0) {
      // Drawn one last time, fully transparent.
      m_bBoundingBoxEnabled = false;
      m_bBoundingBoxFading = false;
    }
  }
  m_pTransformation->DrawBoundingBox(m_grFront.get(), m_ivBoundingBoxColor);
}

bool BaseProject::IsMirrorModeEnabled() const {
  const StateSync::WorldState* world = m_pCore != nullptr ? m_pCore->GetWorldState() : nullptr;
  return world != nullptr && world->GetIsMirrorModeEnabled();
}

void BaseProject::FollowMirrorMode() {
  if (m_pTransformation->SetMirrorMode(IsMirrorModeEnabled())) m_bIsTransformationDirty = true;
}

void BaseProject::RenderFrustum() {
  if (!m_bShowFrustum) return;
  glm::ivec4 color = kAccentSolid;
  const int alpha = FadeAlpha();
  color.a = alpha < 0 ? 0 : alpha;
  // The frustum shares the box's clock: shown once more, then hidden.
  if (alpha < 0) m_bShowFrustum = false;
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), m_v3FrustumPosition) * m_matFrustumOrientation;
  glm::vec3 c[8];
  for (int i = 0; i < 8; ++i) {
    glm::vec4 p = m_matInverseProjection * glm::vec4(m_v3FrustumCorners[i], 1.0f);
    p /= p.w;
    c[i] = glm::vec3(world * glm::vec4(glm::vec3(p), 1.0f));
  }
  // Without a Core, or one without a window, there is nothing to draw into.
  GeometryRenderer* renderer = m_pCore != nullptr ? m_pCore->GetGeometryRenderer() : nullptr;
  if (renderer == nullptr) return;
  // The near rectangle, then the four edges towards the far plane.
  for (int i : {0, 1, 3, 2, 0}) renderer->AddVertex(c[i], kFrustumVertexSize, color);
  renderer->EndLines();
  for (auto [from, to] : {std::pair{0, 4}, {1, 5}, {3, 7}, {2, 6}}) {
    renderer->AddVertex(c[from], kFrustumVertexSize, color);
    renderer->AddVertex(c[to], kFrustumVertexSize, color);
    renderer->EndLines();
  }
}

void BaseProject::FadeBoundingBox() {
  m_bBoundingBoxEnabled = true;
  m_bBoundingBoxFading = true;
  m_iFadeTimeMs = 0;
}

void BaseProject::StopFadingBoundingBox() {
  m_bBoundingBoxEnabled = false;
  m_bBoundingBoxFading = false;
}

void BaseProject::SetBoundingBoxEnabled(bool enabled, const glm::ivec4& color) {
  if (m_bBoundingBoxFading) {
    if (!enabled) return;
    m_bBoundingBoxFading = false;
  }
  m_bBoundingBoxEnabled = enabled;
  m_ivBoundingBoxColor = color;
}

void BaseProject::SetFrustum(const glm::vec3& position, const glm::mat4& orientation) {
  m_v3FrustumPosition = position;
  m_matFrustumOrientation = orientation;
  m_bShowFrustum = true;
}

void BaseProject::SetProjectDefaultPosition(const glm::vec3& position) {
  m_v3DefaultPosition = position;
  m_bHasDefaultTransform = true;
}

void BaseProject::SetProjectDefaultRotation(const glm::quat& rotation) {
  m_qDefaultRotation = rotation;
  m_bHasDefaultTransform = true;
}

void BaseProject::SetProjectDefaultScale(const glm::vec3& scale) {
  m_v3DefaultScale = scale;
  m_bHasDefaultTransform = true;
}

void BaseProject::ResetPositionInRoom() {
  ITransformation& frame = *m_pTransformation;
  if (m_bHasDefaultTransform) {
    frame.SetPosition(m_v3DefaultPosition);
    frame.SetRotation(glm::mat4_cast(m_qDefaultRotation));
    frame.SetScale(m_v3DefaultScale.x);
  } else {
    frame.Reset();
    if (m_bIsAttached) frame.SetPosition(frame.GetPosition() + Constants::attached_project_offset);
  }
  // In mirror mode the room seats the project in front of the chair once
  // the room exists.
  if (!IsMirrorModeEnabled()) frame.SetChairTransform(glm::mat4(1.0f));
  m_bIsTransformationDirty = true;
}
