/*
 * Holds review markers in one list per mesh, draws those of the mesh under review and saves the
 * review when it has changed. A new marker goes both into its mesh's list and into the current
 * stroke under the same id, and that id is what later erasing and undoing match on. Committing
 * files the stroke under the last marker's id, where undo looks it up. Changes only raise a flag;
 * Update does the writing, after drawing.
 */
#include "foundation/meshreview/meshreviewpointmanager.h"

#include <algorithm>
#include <iterator>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <json/json.h>

#include "configsettings/configmanager.h"
#include "foundation/meshreview/meshreviewproject.h"
#include "misc/finiteposition.h"
#include "geometryrenderer/geometryrenderer.h"

namespace {

const char* const kMeshReviewKey = "meshReview";
// Farther than any marker can be.
constexpr float kMeshReviewNoDistance = 1e12f;
// Ids 0 to 6 are drawn from the start; the rest are looked up as hidden.
constexpr int kMeshReviewShownColors = 7;

const glm::ivec3 kMeshReviewColors[] = {{240, 0, 15},  {255, 127, 0}, {255, 240, 15}, {0, 240, 15},
                                        {0, 255, 255}, {0, 0, 255},   {139, 0, 139},  {250, 250, 250}};

// The first marker with `id` goes; the rest keep their order. False when
// none has it.
bool EraseReviewPointById(std::vector<MeshReviewPointManager::ReviewPoint>& points, int32_t id) {
  const auto found = std::find_if(points.begin(), points.end(),
                                  [id](const MeshReviewPointManager::ReviewPoint& point) { return point.id == id; });
  if (found == points.end()) return false;
  points.erase(found);
  return true;
}

}  // namespace

MeshReviewPointManager::MeshReviewPointManager() {
  for (int color = 0; color < kMeshReviewShownColors; ++color) m_colorVisibility[color] = true;
}

// Takes any int: the range check keeps ids such as -1 or 8 from reading outside the table.
glm::ivec3 MeshReviewPointManager::GetColorByID(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kMeshReviewColors))) return glm::ivec3(0);
  return kMeshReviewColors[index];
}

bool MeshReviewPointManager::AddPoint(const glm::vec3& position, const glm::vec3& direction, int color,
                                      const MeshPtr& mesh) {
  // Checked before an id is taken, so a refused marker uses up no id.
  if (!IsFinitePosition(position, "A review marker")) return false;
  const ReviewPoint point{position, direction, color, m_nextId++};
  PointsOf(mesh).push_back(point);
  m_dirty = true;
  m_currentStroke.push_back(point);
  return true;
}

bool MeshReviewPointManager::AddPoint(const glm::vec3& position, int color, const MeshPtr& mesh) {
  return AddPoint(position, glm::vec3(0.0f), color, mesh);
}

void MeshReviewPointManager::ErasePoint(const ReviewPoint& point) {
  // The unsigned cast rejects negative ids too: -1 becomes 4294967295. An empty answer of
  // GetNearestPoint, with colour 9, can thus be passed in and does nothing.
  if (static_cast<uint32_t>(point.color) >= static_cast<uint32_t>(kNoMarkerColor) || m_project == nullptr) return;
  if (EraseReviewPointById(PointsOf(ReviewMesh()), point.id)) m_dirty = true;
}

void MeshReviewPointManager::ErasePointFromMesh(const ReviewPoint& point, const MeshPtr& mesh) {
  EraseReviewPointById(PointsOf(mesh), point.id);
}

MeshReviewPointManager::ReviewPoint MeshReviewPointManager::GetNearestPoint(const glm::vec3& position) {
  ReviewPoint nearest{glm::vec3(0.0f), glm::vec3(0.0f), kNoMarkerColor, -1};
  if (m_project == nullptr) return nearest;
  float best = kMeshReviewNoDistance;
  // Without a mesh under review this lists an empty entry under the null key, which WriteJSON
  // skips.
  for (const ReviewPoint& point : PointsOf(ReviewMesh())) {
    const float distance = glm::distance(point.position, position);
    // Strictly nearer markers alone replace the best, so the earliest added wins a tie.
    if (distance >= best) continue;
    best = distance;
    nearest.position = point.position;
    nearest.color = point.color;
    nearest.id = point.id;
  }
  return nearest;
}

void MeshReviewPointManager::CommitStroke(const MeshPtr& mesh) {
  if (m_currentStroke.empty()) return;
  const std::vector<ReviewPoint>& points = PointsOf(mesh);
  // Nothing to file the stroke under; it stays current until a mesh with
  // markers takes it.
  if (points.empty()) return;
  // If markers 4, 5 and 6 form the stroke and 6 is the mesh's last, it is filed under 6. Undoing
  // it makes 3 the last marker again, the id the stroke before was filed under.
  m_committedStrokes[points.back().id] = m_currentStroke;
  m_currentStroke.clear();
}

void MeshReviewPointManager::UndoLastStroke(const MeshPtr& mesh) {
  const std::vector<ReviewPoint>& points = PointsOf(mesh);
  if (points.empty()) return;
  m_dirty = true;
  // Looked up before anything is erased, because erasing changes which marker is last.
  const auto stroke = m_committedStrokes.find(points.back().id);
  if (stroke == m_committedStrokes.end()) return;
  for (const ReviewPoint& point : stroke->second) {
    // Covers the mesh under review, while the next call covers the mesh given. Where both are the
    // same mesh, the second call finds no such id and changes nothing.
    ErasePoint(point);
    ErasePointFromMesh(point, mesh);
  }
  stroke->second.clear();
}

std::vector<MeshReviewPointManager::ReviewPoint> MeshReviewPointManager::GetPoints(const MeshPtr& mesh) const {
  // Uses find rather than PointsOf, so that asking about a mesh does not list it and carry it into
  // the next stored document.
  const auto found = m_points.find(mesh);
  return found != m_points.end() ? found->second : std::vector<ReviewPoint>();
}

MeshReviewPointManager::MeshPtr MeshReviewPointManager::ReviewMesh() const {
  return m_project != nullptr ? m_project->GetReviewMesh() : nullptr;
}

bool MeshReviewPointManager::IsColorVisible(int color) { return m_colorVisibility[color]; }

void MeshReviewPointManager::Update(GeometryRenderer& renderer) {
  if (m_project == nullptr || !m_project->GetMeshReviewMode()) return;
  if (const MeshPtr mesh = m_project->GetReviewMesh()) {
    // Listed from now on, markers or not, so the next store carries its
    // grade and review time.
    const std::vector<ReviewPoint>& points = PointsOf(mesh);
    if (!points.empty()) DrawMarkers(renderer, points);
  }
  // Reached in review mode only; a change made outside it keeps its flag until an Update in that
  // mode.
  if (m_dirty) Store();
}

void MeshReviewPointManager::DrawMarkers(GeometryRenderer& renderer, const std::vector<ReviewPoint>& points) {
  const glm::mat4 model = m_project->GetMeshSetModelMatrix();
  const float size = ConfigManager::GetFloatVariable("radiusMultiplier") * kDefaultPointRadius;
  for (const ReviewPoint& point : points) {
    if (!IsColorVisible(point.color)) continue;
    // The model matrix moves the marker's centre but does not scale its size, which depends on the
    // setting alone.
    renderer.AddVertex(glm::vec3(model * glm::vec4(point.position, 1.0f)), size,
                       glm::ivec4(GetColorByID(point.color), 255));
  }
  renderer.EndPoints();
}

void MeshReviewPointManager::Store() {
  std::string key;
  if (m_db.MakeExperimentKey(kMeshReviewKey, key)) m_db.PutJSON(key, WriteJSON(), true);
  m_dirty = false;
}

bool MeshReviewPointManager::LoadFromDB() {
  std::string key;
  if (!m_db.MakeExperimentKey(kMeshReviewKey, key)) return false;
  const Json::Value document = m_db.GetJSON(key, Json::Value());
  // The type is tested first, as isMember needs an object. Both tests precede ReadJSON, which
  // drops the held review at once. A null member passes and empties the review, being what
  // WriteJSON gives when it has no meshes.
  if (!document.isObject() || !document.isMember(kMeshReviewKey)) return false;
  // Loaded markers go through AddPoint, which raises the changed flag, so the next Update in
  // review mode stores the review again.
  return ReadJSON(document);
}
