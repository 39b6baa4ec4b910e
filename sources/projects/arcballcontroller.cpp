/*
 * Turns mouse and key events into rotation, zoom and cut-plane changes of the current project. A
 * drag rotates the project straight from the move handler, while zoom steps and plane changes wait
 * in members until ApplyWheelZoom runs in the frame. The cut-plane mode decides which of the two a
 * drag or a wheel step reaches. Successive moves share the previous arcball vector, so each
 * applies only the turn since the last one.
 */
#include "projects/arcballcontroller.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

using NQ::BasicEvents::kActionPress;
using NQ::BasicEvents::kActionRelease;
using NQ::BasicEvents::kMouseMiddle;

// Each wheel step scales the project by this much.
constexpr float kZoomInFactor = 1.02f;
constexpr float kZoomOutFactor = 0.98f;
// Each wheel step moves the plane by this fraction of its extent.
constexpr float kPlaneStep = 0.02f;
// The extent reaches beyond the volume's corner (about sqrt 3).
constexpr float kPlaneExtentFactor = 1.733f;

// The volume box's far corner; a project without a volume box (only
// meshes) takes the longer corner of its mesh set's box instead.
glm::vec3 CutPlaneCorner(const VoxelProject& project) {
  const glm::vec3 corner = project.GetTransformation()->GetBoundingBox().maximum;
  const std::shared_ptr<MeshSet> meshes = project.GetMeshSetPtr();
  // A corner of exactly zero stands for a missing volume box.
  if (corner != glm::vec3(0.0f) || meshes == nullptr) return corner;
  const MeshSet::Box box = meshes->ComputeBoundingBox();
  return glm::length(box.first) > glm::length(box.second) ? box.first : box.second;
}

}  // namespace

ArcballController::ArcballController(NQ::Camera* camera) : m_camera(camera) {}

void ArcballController::SetDisabled(bool disabled) {
  m_disabled = disabled;
  // After enabling, Left Shift must be pressed anew, as only a press event turns the mode on.
  if (disabled) m_cutPlaneMode = false;
}

void ArcballController::OnEvent(const NQ::BasicEvents::OnKeyEvent& event) {
  if (m_core == nullptr || m_core->GetCurrentProject() == nullptr) {
    m_cutPlaneMode = false;
    return;
  }
  if (m_disabled || (event.action != kActionPress && event.action != kActionRelease)) return;
  if (event.key == kLeftShift) m_cutPlaneMode = event.action == kActionPress;
  if (event.key == kSpace && m_cutPlaneMode && event.action == kActionPress) {
    // Negating both leaves the plane where it is and swaps the side it faces: the centre is
    // -offset * extent * normal, so normal (-1, 0, 0) with offset 0.6 and normal (1, 0, 0) with
    // offset -0.6 both give x = 0.6 extents.
    m_planeNormal = -m_planeNormal;
    m_planeOffset = -m_planeOffset;
  }
}

void ArcballController::OnEvent(const NQ::BasicEvents::OnScrollEvent& event) {
  if (m_disabled || (m_menuOpen && !m_dragging)) return;
  // Fine wheel deltas add up to one step: 0.4 three times reaches 1.2, acts once and starts again
  // from zero. A single delta of 3 is also one step.
  m_wheelAccumulator += event.delta;
  if (std::abs(m_wheelAccumulator) < 1.0f) return;
  m_wheelAccumulator = 0.0f;
  if (m_cutPlaneMode) {
    m_planeOffset = std::clamp(m_planeOffset + (event.delta > 0.0f ? kPlaneStep : -kPlaneStep), -1.0f, 1.0f);
  } else {
    // Only a flag is kept, so several steps between two frames zoom once, in the last direction.
    m_zoomPending = true;
    m_zoomIn = event.delta > 0.0f;
  }
}

void ArcballController::OnEvent(const NQ::BasicEvents::OnMouseButtonEvent& event) {
  if (m_disabled || m_core == nullptr || m_core->GetCurrentProject() == nullptr) {
    m_dragging = false;
    return;
  }
  if (event.button != kMouseMiddle) return;
  if (event.action == kActionPress) {
    m_dragging = true;
    // The first move of a drag only records where it starts, also when the
    // release of the drag before went unheard while disabled.
    m_hasPrevious = false;
  } else if (event.action == kActionRelease) {
    m_dragging = false;
    m_hasPrevious = false;
    if (m_camera != nullptr) m_camera->SetAimAtTarget(false);
  }
}

glm::vec3 ArcballController::ArcballVector(float x, float y, int width, int height) {
  if (width <= 0 || height <= 0 || !std::isfinite(x) || !std::isfinite(y)) return glm::vec3(0.0f, 0.0f, -1.0f);
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  float sx = 2.0f * x / w - 1.0f;
  float sy = 2.0f * (h - y) / h - 1.0f;
  // Stretching the longer side's coordinate makes the unit circle the one inscribed in the window.
  // At 800 x 600 a cursor at (600, 300) gives sx = 0.5 * 4/3 = 0.667 and sy = 0, hence about
  // (0.667, 0, -0.745).
  if (width < height) {
    sy *= h / w;
  } else {
    sx *= w / h;
  }
  sx = std::clamp(sx, -1.0f, 1.0f);
  sy = std::clamp(sy, -1.0f, 1.0f);
  const float r = sx * sx + sy * sy;
  if (r <= 1.0f) return glm::vec3(sx, sy, -std::sqrt(1.0f - r));
  const float length = std::sqrt(r);
  return glm::vec3(sx / length, sy / length, 0.0f);
}

void ArcballController::OnEvent(const NQ::BasicEvents::OnMouseMoveEvent& event) {
  VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  if (m_disabled || !m_dragging || project == nullptr || project->GetTransformation() == nullptr) return;
  ITransformation* placement = project->GetTransformation();
  const glm::vec4 vector(ArcballVector(event.x, event.y, event.width, event.height), 1.0f);
  if (m_hasPrevious) {
    // The placement's transform is read afresh for each move, so it includes the turns already
    // applied in this drag.
    const glm::mat4 rotation = ComputeRotation(m_previousVector, vector, placement->GetCorrectedTransform());
    if (m_cutPlaneMode) {
      m_planeNormal = glm::vec3(rotation * glm::vec4(m_planeNormal, 1.0f));
    } else {
      placement->Rotate(rotation);
      project->SetIsTransformationDirty(true);
    }
  } else {
    m_hasPrevious = true;
  }
  m_previousVector = vector;
}

glm::mat4 ArcballController::ComputeRotation(const glm::vec4& from, const glm::vec4& to, const glm::mat4& model) const {
  if (m_camera == nullptr) return glm::mat4(1.0f);
  const glm::mat4 inverseProjection = glm::inverse(m_camera->GetProjectionMatrix());
  glm::vec4 a = inverseProjection * from;
  glm::vec4 b = inverseProjection * to;
  // The perspective divide turns the unprojected vectors into eye-space points.
  a /= a.w;
  b /= b.w;
  // The 3x3 part drops the translation, leaving a map for directions from eye space to the model's
  // axes.
  const glm::mat3 toModel(glm::inverse(m_camera->GetViewMatrix() * model));
  const glm::vec3 p = glm::normalize(toModel * glm::vec3(a));
  const glm::vec3 q = glm::normalize(toModel * glm::vec3(b));
  if (p == q) return glm::mat4(1.0f);
  // Rounding can push the dot product of two unit vectors just above 1, where acos returns NaN.
  const float angle = std::acos(std::min(1.0f, glm::dot(p, q)));
  const glm::vec3 axis = glm::cross(q, p);
  // A view without extent (a window of no width) or a model without size
  // unprojects to NaN: no turn, rather than one that loses the project.
  const float axisLength = glm::length(axis);
  // The negated comparison also catches a NaN length, which a plain <= 0 test would let through.
  if (!(axisLength > 0.0f) || !std::isfinite(axisLength) || !std::isfinite(angle)) return glm::mat4(1.0f);
  return glm::rotate(glm::mat4(1.0f), angle, axis);
}

void ArcballController::ApplyWheelZoom() {
  // Runs before the zoom, so the marker is placed with the scale from before a waiting step.
  if (m_cutPlaneMode) UpdateCutPlane();
  VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  // A waiting step stays pending while there is no project or placement to scale.
  if (!m_zoomPending || project == nullptr || project->GetTransformation() == nullptr) return;
  ITransformation* placement = project->GetTransformation();
  placement->SetScale(placement->GetScale() * (m_zoomIn ? kZoomInFactor : kZoomOutFactor));
  m_zoomPending = false;
  project->SetIsTransformationDirty(true);
}

void ArcballController::UpdateCutPlane() {
  VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  GeometryRenderer* renderer = m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
  if (project == nullptr || project->GetTransformation() == nullptr) return;
  const ITransformation* placement = project->GetTransformation();
  // The flag lives in the project, so a project without a configured plane resets normal and
  // offset here. A largest corner component of 0.5 gives an extent of 0.8665 and a starting
  // distance of about 0.52.
  if (!project->HasOnScreenCutPlaneConfig()) {
    const glm::vec3 corner = CutPlaneCorner(*project);
    m_planeExtent = std::max({corner.x, corner.y, corner.z}) * kPlaneExtentFactor;
    m_planeNormal = glm::vec3(-1.0f, 0.0f, 0.0f);
    m_planeOffset = 0.6f;
    project->SetHasOnScreenCutPlaneConfig(true);
  }
  const float distance = m_planeOffset * m_planeExtent;
  // The plane is dot(normal, x) + distance = 0 in project axes, and -distance * normal lies on it
  // for a unit normal.
  const glm::vec3 centre(placement->GetCorrectedTransform() * glm::vec4(-distance * m_planeNormal, 1.0f));
  const glm::vec3 tip = centre - 0.15f * glm::vec3(placement->GetRotation() * glm::vec4(m_planeNormal, 1.0f));
  // Only the marker needs the renderer; the plane itself is set without one.
  if (renderer != nullptr) {
    const glm::ivec4 dark(38, 77, 94, 255);
    renderer->AddVertex(centre, 0.001f, dark);
    renderer->AddVertex(tip, 0.05f, dark);
    renderer->EndCylinders();
    renderer->AddVertex(tip, 0.05f, glm::ivec4(76, 157, 189, 255));
    renderer->EndSpheres();
  }
  project->SetCutPlaneObject(glm::vec4(m_planeNormal, distance), true);
  // m_core needs no null test here, because the project above was reached through it.
  if (MultiplayerClient* client = m_core->GetMultiplayerClient()) {
    std::vector<glm::vec4> planes = project->GetPlaneList();
    client->UpdateCutplanes(planes);
  }
}
