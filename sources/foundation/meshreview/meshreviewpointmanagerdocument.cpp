// The review document that MeshReviewPointManager stores and loads:
// {"meshReview": [mesh objects] or null}, each mesh object carrying
// "grade" (text), "label" (the mesh name), "pointMarkers" (marker objects,
// or null without markers) and "reviewTime"; each marker "color", "x", "y",
// "z" and, for a non-zero direction only, "direction_x", "direction_y",
// "direction_z". Floats are written widened to doubles.
#include <cmath>

#include <json/json.h>

#include "foundation/meshreview/meshreviewpointmanager.h"
#include "foundation/meshreview/meshreviewproject.h"

namespace {

const char* const kMeshReviewMember = "meshReview";
const char* const kMeshReviewGrades[] = {"Unreviewed", "Good", "Bad"};

// Members of the wrong type read as missing, as JsonCpp reads null.
float ReviewMemberFloat(const Json::Value& object, const char* name) {
  const Json::Value& value = object[name];
  return value.isNumeric() ? value.asFloat() : 0.0f;
}

int ReviewMemberInt(const Json::Value& object, const char* name) {
  const Json::Value& value = object[name];
  return value.isInt() ? value.asInt() : 0;
}

std::string ReviewMemberString(const Json::Value& object, const char* name) {
  const Json::Value& value = object[name];
  return value.isString() ? value.asString() : std::string();
}

int ReviewGradeOfText(const std::string& text) {
  if (text == "Good") return 1;
  if (text == "Bad") return 2;
  return 0;
}

const char* ReviewGradeText(int grade) {
  return grade >= 1 && grade <= 2 ? kMeshReviewGrades[grade] : kMeshReviewGrades[0];
}

// A NaN component counts as zero.
bool HasReviewDirection(const glm::vec3& direction) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isnan(direction[axis]) && direction[axis] != 0.0f) return true;
  }
  return false;
}

Json::Value ReviewMarkerObject(const MeshReviewPointManager::ReviewPoint& point) {
  Json::Value marker(Json::objectValue);
  marker["color"] = point.color;
  if (HasReviewDirection(point.direction)) {
    marker["direction_x"] = static_cast<double>(point.direction.x);
    marker["direction_y"] = static_cast<double>(point.direction.y);
    marker["direction_z"] = static_cast<double>(point.direction.z);
  }
  marker["x"] = static_cast<double>(point.position.x);
  marker["y"] = static_cast<double>(point.position.y);
  marker["z"] = static_cast<double>(point.position.z);
  return marker;
}

}  // namespace

Json::Value MeshReviewPointManager::WriteJSON() const {
  Json::Value meshes(Json::arrayValue);
  for (const auto& [mesh, points] : m_points) {
    if (mesh == nullptr) continue;
    Json::Value meshObject(Json::objectValue);
    meshObject["label"] = mesh->name;
    meshObject["reviewTime"] = static_cast<double>(mesh->reviewTime);
    Json::Value markers(Json::nullValue);
    for (const ReviewPoint& point : points) markers.append(ReviewMarkerObject(point));
    meshObject["pointMarkers"] = markers;
    meshObject["grade"] = ReviewGradeText(mesh->grade);
    meshes.append(meshObject);
  }
  Json::Value document(Json::objectValue);
  document[kMeshReviewMember] = meshes.empty() ? Json::Value(Json::nullValue) : meshes;
  return document;
}

bool MeshReviewPointManager::ReadJSON(const Json::Value& document) {
  // A second load would otherwise add the markers again under colliding
  // ids.
  m_nextId = 0;
  m_points.clear();
  m_committedStrokes.clear();
  m_currentStroke.clear();
  const Json::Value& meshObjects = document.isObject() ? document[kMeshReviewMember] : Json::Value::null;
  if (!meshObjects.isArray() || meshObjects.empty()) return true;
  const std::map<std::string, MeshPtr> meshes =
      m_project != nullptr ? m_project->GetMeshEntries() : std::map<std::string, MeshPtr>();
  for (const Json::Value& meshObject : meshObjects) {
    if (meshObject.isObject()) ReadMesh(meshObject, meshes);
  }
  return true;
}

void MeshReviewPointManager::ReadMesh(const Json::Value& meshObject, const std::map<std::string, MeshPtr>& meshes) {
  const auto found = meshes.find(ReviewMemberString(meshObject, "label"));
  if (found == meshes.end() || found->second == nullptr) return;
  const MeshPtr& mesh = found->second;
  mesh->grade = ReviewGradeOfText(ReviewMemberString(meshObject, "grade"));
  // Listed in the next document even without markers.
  PointsOf(mesh);
  const Json::Value& markers = meshObject["pointMarkers"];
  if (markers.isArray()) {
    for (const Json::Value& marker : markers) {
      if (!marker.isObject()) continue;
      const glm::vec3 position(ReviewMemberFloat(marker, "x"), ReviewMemberFloat(marker, "y"),
                               ReviewMemberFloat(marker, "z"));
      const int color = ReviewMemberInt(marker, "color");
      if (marker.isMember("direction_x")) {
        AddPoint(position,
                 glm::vec3(ReviewMemberFloat(marker, "direction_x"), ReviewMemberFloat(marker, "direction_y"),
                           ReviewMemberFloat(marker, "direction_z")),
                 color, mesh);
      } else {
        AddPoint(position, color, mesh);
      }
    }
  }
  mesh->reviewTime = ReviewMemberFloat(meshObject, "reviewTime");
}
