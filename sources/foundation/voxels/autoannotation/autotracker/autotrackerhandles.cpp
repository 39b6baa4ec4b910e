// The grab handles of the tracking boxes: corners resize a box, edge
// midpoints move it, and no box leaves the project's bounds.
#include <glm/common.hpp>
#include <glm/mat4x4.hpp>

#include <array>
#include <cmath>

#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "foundation/voxels/autoannotation/autotracker/trackedproject.h"
#include "foundation/voxels/autoannotation/autotracker/trackingboxhandle.h"
#include "interactiveobject/objectscene.h"
#include "misc/finiteposition.h"

namespace {

// Edge e's handle sits between these two corners. Corner i: x at max when
// bit 0 is set, y when bit 1, z when bit 2.
constexpr std::array<std::pair<int, int>, AutoTracker::kEdgeCount> kTrackingBoxEdges = {{
    {0, 1}, {0, 2}, {0, 4}, {7, 6}, {7, 5}, {7, 3}, {4, 5}, {4, 6}, {3, 1}, {3, 2}, {1, 5}, {2, 6}}};

// Swapped corners give no error here: the box's min and max are used as they stand. Corner 5
// (binary 101) reads max.x, min.y, max.z.
glm::vec3 TrackingBoxCorner(const AutoTracker::BoundingBox& box, int corner) {
  return {(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
          (corner & 4) ? box.max.z : box.min.z};
}

}  // namespace

// `at` throws std::out_of_range for an edge outside 0 to 11; a negative one turns into a huge
// size_t and throws too.
std::pair<int, int> AutoTracker::EdgeCorners(int edge) { return kTrackingBoxEdges.at(static_cast<size_t>(edge)); }

glm::vec3 AutoTracker::ClampToBounds(const glm::vec3& point) const {
  if (m_project == nullptr) return point;
  const ::BoundingBox bounds = m_project->GetTrackingBounds();
  // The bounds may come with their corners swapped on an axis, and glm::clamp is undefined when
  // its low end exceeds its high end.
  const glm::vec3 low = glm::min(bounds.minimum, bounds.maximum);
  const glm::vec3 high = glm::max(bounds.minimum, bounds.maximum);
  return glm::clamp(point, low, high);
}

// `own` and `other` are member pointers, so the same code serves corners and edges. The callbacks
// keep the box's id and the handle's index rather than a pointer to the box, but they do capture
// `this`, so they may run only while the tracker lives.
AutoTracker::HandlePtr AutoTracker::MakeHandle(int32_t id, int index, GrabSlot own, GrabSlot other) {
  auto handle = std::make_shared<TrackingBoxHandle>();
  // A hand holds one handle: grabbing one kind lets go of the other kind.
  handle->SetOnHandGrab([this, id, index, own, other](bool hand) {
    (this->*own)(hand) = {id, index};
    (this->*other)(hand).first = -1;
  });
  // Only the id is reset; the index keeps its old value, so test the id to learn whether a hand
  // holds something.
  handle->SetOnHandRelease([this, own](bool hand) { (this->*own)(hand).first = -1; });
  return handle;
}

void AutoTracker::CreateBoxHandles(int32_t id) {
  BoundingBox* box = FindBox(id);
  if (box == nullptr) return;
  const std::string scene = std::to_string(id);
  box->corners.clear();
  box->edges.clear();
  // The push order makes a handle's place in the vector its corner number, which the drag and
  // update code index by.
  for (int corner = 0; corner < kCornerCount; ++corner) {
    box->corners.push_back(MakeHandle(id, corner, &AutoTracker::GrabbedCorner, &AutoTracker::GrabbedEdge));
  }
  for (int edge = 0; edge < kEdgeCount; ++edge) {
    box->edges.push_back(MakeHandle(id, edge, &AutoTracker::GrabbedEdge, &AutoTracker::GrabbedCorner));
  }
  UpdateBoxHandles(*box);
  for (const HandlePtr& corner : box->corners) m_scene->AddObject(corner, scene);
  for (const HandlePtr& edge : box->edges) m_scene->AddObject(edge, scene);
  m_scene->SetSceneEnabled(scene, m_project != nullptr && box->frame == m_project->GetTrackingFrame());
}

// Moves existing handles only; a box without handles is left alone. With min (0, 0, 0) and max (4,
// 2, 6), edge 3 joins corners 7 (4, 2, 6) and 6 (0, 2, 6), so its handle sits at (2, 2, 6).
void AutoTracker::UpdateBoxHandles(BoundingBox& box) {
  for (size_t corner = 0; corner < box.corners.size(); ++corner) {
    box.corners[corner]->SetTransform(glm::mat4(1.0f), TrackingBoxCorner(box, static_cast<int>(corner)));
  }
  for (size_t edge = 0; edge < box.edges.size(); ++edge) {
    const auto [a, b] = kTrackingBoxEdges[edge];
    box.edges[edge]->SetTransform(glm::mat4(1.0f), 0.5f * (TrackingBoxCorner(box, a) + TrackingBoxCorner(box, b)));
  }
}

void AutoTracker::DragCorner(glm::vec3& position, bool hand) {
  // A controller that lost tracking gives NaN: applied, it would leave a
  // box whose handles no hand can reach again, stored so.
  if (!AreCoordinatesFinite(position)) return;
  position = ClampToBounds(position);
  // A copy, not a reference: the release and the new grab below overwrite the hand's entry while
  // `id` and `held` are still needed.
  const auto [id, held] = GrabbedCorner(hand);
  BoundingBox* box = id < 0 ? nullptr : FindBox(id);
  if (box == nullptr || held < 0 || held >= kCornerCount) return;
  glm::vec3 opposite;
  for (int axis = 0; axis < 3; ++axis) {
    const bool upper = (held >> axis) & 1;
    (upper ? box->max : box->min)[axis] = position[axis];
    opposite[axis] = upper ? box->min[axis] : box->max[axis];
  }
  // The corner the hand is at now, judged against the opposite one. Equal coordinates count as the
  // lower side, so a box flattened on an axis still gets one definite corner.
  const int now = (position.x > opposite.x ? 1 : 0) + (position.y > opposite.y ? 2 : 0) +
                  (position.z > opposite.z ? 4 : 0);
  // The hand crossed the opposite corner. Say corner 7 of a box with x from 2 to 5 is dragged to x
  // = 1: max.x becomes 1, `now` is 6, the hand changes to that handle, and the swap below restores
  // x from 1 to 2.
  if (now != held) {
    if (box->corners[static_cast<size_t>(held)]->IsHeldBy(hand)) box->corners[static_cast<size_t>(held)]->ReleaseFrom(hand);
    // Written after the release, whose callback sets the hand's id to -1.
    GrabbedCorner(hand) = {id, now};
    if (!box->corners[static_cast<size_t>(now)]->IsHeldBy(hand)) box->corners[static_cast<size_t>(now)]->GrabWith(hand);
    const glm::vec3 low = glm::min(box->min, box->max);
    box->max = glm::max(box->min, box->max);
    box->min = low;
  }
  UpdateBoxHandles(*box);
  m_pendingSave = id;
}

// Limits each axis separately, so a box pressed against one face can still slide along it. Without
// a held edge or a project the position comes back unchanged.
glm::vec3 AutoTracker::ConstrainEdgeDrag(const glm::vec3& position, bool hand) const {
  const auto [id, edge] = hand ? m_grabbedEdge.first : m_grabbedEdge.second;
  const auto found = m_boundingBoxes.find(id);
  if (found == m_boundingBoxes.end() || m_project == nullptr || edge < 0 || edge >= kEdgeCount) return position;
  const BoundingBox& box = found->second;
  const auto [cornerA, cornerB] = kTrackingBoxEdges[static_cast<size_t>(edge)];
  const glm::vec3 a = TrackingBoxCorner(box, cornerA);
  const glm::vec3 b = TrackingBoxCorner(box, cornerB);
  const ::BoundingBox bounds = m_project->GetTrackingBounds();
  glm::vec3 constrained = position;
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = std::min(box.min[axis], box.max[axis]);
    const float width = std::abs(box.max[axis] - box.min[axis]);
    // Exact float comparison works because the corner coordinates are plain copies of the box's
    // min and max.
    const int atLow = (a[axis] == lo ? 1 : 0) + (b[axis] == lo ? 1 : 0);
    // How far the box reaches below (E) and above (D) the handle.
    float below = -width, above = 0.0f;
    // With x from 2 to 6 and bounds 0 to 10, a handle midway along x reaches 2 both ways and may
    // go from 2 to 8; one on the low side may go from 0 to 6, one on the high side from 4 to 10.
    if (atLow == 1) {
      above = std::abs(a[axis] - b[axis]) * 0.5f;
      below = -above;
    } else if (atLow == 2) {
      below = 0.0f;
      above = width;
    }
    const float high = std::max(bounds.minimum[axis], bounds.maximum[axis]);
    const float low = std::min(bounds.minimum[axis], bounds.maximum[axis]);
    float& l = constrained[axis];
    if (l + above > high) l = high - above;
    // Tested last, so the low bound wins when the box is wider than the bounds.
    if (l + below < low) l = low - below;
  }
  return constrained;
}

void AutoTracker::DragEdge(glm::vec3& position, bool hand) {
  const auto [id, edge] = GrabbedEdge(hand);
  BoundingBox* box = id < 0 ? nullptr : FindBox(id);
  if (box == nullptr || edge < 0 || edge >= kEdgeCount || !AreCoordinatesFinite(position)) return;
  position = ConstrainEdgeDrag(position, hand);
  // Measured from the handle's present position, so the handles must match the box before each
  // drag. Adding the same delta to both corners moves the box without resizing it.
  const glm::vec3 delta = position - box->edges[static_cast<size_t>(edge)]->GetPosition();
  box->min += delta;
  box->max += delta;
  UpdateBoxHandles(*box);
  m_pendingSave = id;
}
