// MeshSet's geometric services: cut planes, picking, lookup, bounds and
// the ROI filter.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/baseproject.h"
#include "projects/roimanager.h"

namespace {

// Stands for no hit: any real distance compares smaller, so the first hit found replaces it.
constexpr float kNoMeshHit = std::numeric_limits<float>::max();
// A little over √3, so that the box of a rotated mesh never falls short.
constexpr float kMeshBoundsRadiusFactor = 1.733f;

// NaN compares false and so counts as clipped.
bool IsClippedByMeshPlanes(const glm::vec3& hit, const std::vector<glm::vec4>& points,
                           const std::vector<glm::vec4>& directions, int count) {
  // A hit is kept when it lies on or in front of every plane, and one plane is enough to clip it.
  // For a plane through the origin facing +z, a hit at z = 2 gives 2 and stays, one at z = -1 is
  // clipped. A count of 0 clips nothing.
  for (int i = 0; i < count; ++i) {
    const float side = glm::dot(hit - glm::vec3(points[size_t(i)]), glm::vec3(directions[size_t(i)]));
    if (!(side >= 0.0f)) return true;
  }
  return false;
}

}  // namespace

// Turns the stored plane into a point and a unit direction in the set's model frame, where
// FindNearestMesh tests its hits.
void MeshSet::ComputePlaneSlot(int slot) {
  const glm::vec4 plane = m_planes[size_t(slot)];
  const glm::vec3 normal(plane);
  const glm::mat4 inverse = glm::inverse(GetModelMatrix());
  // The zero w keeps translation out of the direction.
  const glm::vec4 direction = inverse * glm::vec4(normal, 0.0f);
  // For a unit normal n, -w * n is the plane's point nearest the origin: (0, 0, 1, -5) gives (0,
  // 0, 5). A normal of another length would put the point off the plane.
  m_planePoints[size_t(slot)] = inverse * glm::vec4(-plane.w * normal, 1.0f);
  m_planeDirections[size_t(slot)] = direction / glm::length(direction);
}

void MeshSet::SetCutPlane(const glm::vec4& plane, int slot) {
  if (slot < 0 || slot >= kMaxCutPlanes) {
    LOG_WARNING("Cut plane slot %d is outside 0 to %d; the plane is ignored.", slot, kMaxCutPlanes - 1);
    return;
  }
  // The plane is kept as given, so that UpdateCutPlanes can derive the slot again. Setting a slot
  // does not change the plane count.
  m_planes[size_t(slot)] = plane;
  ComputePlaneSlot(slot);
}

// Needed after the model matrix changes, since the derived points and directions depend on it.
// Slots at or past the count keep their earlier values.
void MeshSet::UpdateCutPlanes() {
  for (int slot = 0; slot < m_planeCount; ++slot) ComputePlaneSlot(slot);
}

// The clamp keeps the count usable as a loop bound over the plane slots: -1 becomes 0.
void MeshSet::SetCutPlaneCount(int count) { m_planeCount = std::clamp(count, 0, kMaxCutPlanes); }

// Returns the nearest hit the cut planes leave, or kNoMeshHit with a null mesh. On equal distances
// the earlier mesh in the list wins.
MeshSet::Hit MeshSet::FindNearestMesh(const glm::vec3& origin, const glm::vec3& direction) const {
  Hit best{kNoMeshHit, nullptr};
  const glm::mat4 inverseBase = glm::inverse(m_baseMatrix);
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    if (mesh->opacity == 0.0f || !mesh->IsVisible()) continue;
    if (m_reviewMode && !CarriesActiveTag(*mesh)) continue;
    const glm::mat4 inverse = glm::inverse(GetMeshModelMatrix(mesh));
    const glm::vec3 localOrigin(inverse * glm::vec4(origin, 1.0f));
    // Left unnormalised on purpose of comparison: the distance then means the same for every mesh.
    // At a model scale of 2 a unit direction becomes 0.5 long, so a hit 3 local units away gives
    // 6, as it does outside.
    const glm::vec3 localDirection(inverse * glm::vec4(direction, 0.0f));
    // Brings a hit from the mesh's frame into the one the planes are kept in. It is the identity
    // when the mesh has no transform of its own.
    const glm::mat4 toSetFrame = inverseBase * mesh->GetTransform() * m_baseMatrix;
    // A mesh cut open shows what lies behind its removed part: the nearest
    // hit on its kept side, not only its nearest hit, is the one it offers.
    const float t = mesh->IntersectRay(localOrigin, localDirection, [&](float at) {
      const glm::vec3 hit(toSetFrame * glm::vec4(localOrigin + at * localDirection, 1.0f));
      return at < best.first && !IsClippedByMeshPlanes(hit, m_planePoints, m_planeDirections, m_planeCount);
    });
    if (t < best.first) best = Hit{t, mesh};
  }
  return best;
}

// With duplicate names the first in list order is returned; null when none matches.
std::shared_ptr<SurfaceMesh> MeshSet::FindMeshByName(const std::string& name) const {
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    if (mesh->GetName() == name) return mesh;
  }
  return nullptr;
}

MeshSet::Box MeshSet::ComputeBoundingBox() const {
  // Both corners start at zero, so the box includes the origin, and an empty set gives a box of no
  // size there.
  glm::vec3 min = glm::min(glm::vec3(1.0e12f), glm::vec3(0.0f));
  glm::vec3 max = glm::max(glm::vec3(-1.0e24f), glm::vec3(0.0f));
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    const glm::mat4 model = m_transform * mesh->GetTransform() * m_baseMatrix;
    glm::vec3 boxMin, boxMax;
    mesh->GetBoundingBox(boxMin, boxMax);
    const glm::vec3 half = (boxMax - boxMin) * 0.5f;
    const glm::vec3 centre(model * glm::vec4((boxMin + boxMax) * 0.5f, 1.0f));
    float longest = 0.0f;
    // Takes the longest of the three half edges after the transform. Half edges of 4, 1 and 1 give
    // a radius of about 6.93, while the true half diagonal is about 4.24: the result is roomy but
    // encloses the box at any rotation.
    for (int axis = 0; axis < 3; ++axis) longest = std::max(longest, glm::length(glm::vec3(model[axis]) * half[axis]));
    const float radius = kMeshBoundsRadiusFactor * longest;
    min = glm::min(min, centre - radius);
    max = glm::max(max, centre + radius);
  }
  return {min, max};
}

MeshSet::Box MeshSet::GetBounds() const {
  // Both corners are copied under the lock, so that they belong together.
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_boundsMin, m_boundsMax};
}

void MeshSet::ApplyRoiVisibility() {
  BaseProject* project = Project();
  const ROIManager* roi = project != nullptr ? project->GetROIManager() : nullptr;
  // True just when there is a region manager, so the block below may use roi without another
  // check.
  const bool shown = roi != nullptr && roi->GetShowRoi();
  glm::vec3 min(0.0f), max(0.0f);
  if (shown) {
    const glm::mat4 inverse = glm::inverse(GetModelMatrix());
    min = glm::vec3(inverse * glm::vec4(roi->GetMin(), 1.0f));
    max = glm::vec3(inverse * glm::vec4(roi->GetMax(), 1.0f));
  }
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    // Shown first, so that a mesh hidden by an earlier region comes back. This also overrides a
    // visibility set elsewhere.
    mesh->SetVisible(true);
    if (shown && mesh->IsDisjointFromBox(min, max)) mesh->SetVisible(false);
  }
}
