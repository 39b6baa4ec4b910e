#pragma once
// MeshReviewPointManager: the state of a mesh review in one opened project.
// Users walk through the project's surface meshes one at a time, grade
// each and mark places on it with coloured point markers. The manager
// keeps, per mesh, the markers placed on it in order of addition, the
// strokes of markers for undo (one stroke per trigger press, filed under
// the id of the mesh's last marker when it is committed) and the marker
// colours. The grade and review time are the mesh's own (MeshEntry); the
// manager reads them when it stores and sets them when it loads.
//
// Positions are in the mesh set's model space. Colour ids 0 to 6 are
// drawn; 7 (the review tool's eraser), 8 and any other id are kept, stored
// and erasable but never drawn.
//
// Storing: whenever the review changed (markers added, erased or undone,
// or the tool graded a mesh and called SetDirty), the next Update while the
// mesh set is in review mode stores the whole review as one compact JSON
// document under the experiment key "meshReview" (an int32 byte count,
// then the text ending in one newline). It is stored in demo mode too, and
// never shared with a room. The review tool loads it when a review begins
// (LoadFromDB).
//
// Lifecycle: the project makes it, hands it itself (InjectProject) and
// calls InjectDB when its file opens; the project's frame update calls
// Update. Without a project the mesh under review is none: erasing and the
// nearest search find nothing, Update does nothing and a load skips every
// mesh.
//
// Thread: the frame thread (the frame update and the tool's handlers).
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshreview/meshentry.h"
#include "projectfileio/dbaccessor.h"

class GeometryRenderer;
class MeshReviewProject;
namespace Json {
class Value;
}

class MeshReviewPointManager {
 public:
  struct ReviewPoint {
    glm::vec3 position{0.0f};
    // A unit vector, or (0, 0, 0) when none was given.
    glm::vec3 direction{0.0f};
    int32_t color = 0;
    // Unique among the markers added since the last load; not stored.
    int32_t id = 0;
  };
  using MeshPtr = std::shared_ptr<MeshEntry>;

  // The colour id no marker has: the nearest search answers it with id -1
  // when it finds nothing.
  static constexpr int32_t kNoMarkerColor = 9;

  MeshReviewPointManager();

  void InjectProject(MeshReviewProject* project) { m_project = project; }
  // Replaces the accessor; nothing is loaded until LoadFromDB.
  void InjectDB(const ProjectIO::DBAccessor& db) { m_db = db; }

  // The marker colours (0 to 255); ids outside 0 to 7 are black.
  static glm::ivec3 GetColorByID(int index);
  // World units, before the "radiusMultiplier" setting.
  static float GetDefaultPointRadius() { return kDefaultPointRadius; }

  // Adds a marker to `mesh` with the next id and joins it to the current
  // stroke. False (logged, nothing kept) for a position that is not
  // finite: it would be stored and drawn nowhere. A direction that is not
  // finite is written as none, as a zero one is.
  bool AddPoint(const glm::vec3& position, const glm::vec3& direction, int color, const MeshPtr& mesh);
  bool AddPoint(const glm::vec3& position, int color, const MeshPtr& mesh);
  // Removes the marker with `point`'s id from the mesh under review; colour
  // ids of 9 or more (as unsigned) are ignored.
  void ErasePoint(const ReviewPoint& point);
  // Removes the marker with `point`'s id from `mesh`, whatever its colour;
  // the review is not marked changed.
  void ErasePointFromMesh(const ReviewPoint& point, const MeshPtr& mesh);
  // The nearest marker of the mesh under review (the first of equally near
  // ones), without its direction; colour kNoMarkerColor and id -1 when
  // there is none.
  ReviewPoint GetNearestPoint(const glm::vec3& position);
  // Files the current stroke under the id of `mesh`'s last marker,
  // replacing a stroke filed there before. An empty stroke, or a mesh
  // without markers, changes nothing.
  void CommitStroke(const MeshPtr& mesh);
  // Erases the stroke filed under the id of `mesh`'s last marker and
  // leaves an empty stroke there; marks the review changed whenever the
  // mesh has markers.
  void UndoLastStroke(const MeshPtr& mesh);
  void SetDirty(bool dirty) { m_dirty = dirty; }
  bool GetIsDirty() const { return m_dirty; }

  // Loads the stored review; false (nothing changed) when none is stored
  // or the document has no "meshReview" member.
  bool LoadFromDB();
  // Replaces the review by `document`: the held markers and strokes are
  // dropped, ids restart at 0 in document order, meshes the project does
  // not have are skipped, and a member of the wrong JSON type reads as
  // missing (0 or ""). Every loaded marker joins the current stroke.
  // Always true.
  bool ReadJSON(const Json::Value& document);
  // The review as a document: {"meshReview": [mesh objects] or null}.
  Json::Value WriteJSON() const;

  // Once per frame while the mesh set is in review mode: draws the markers
  // of the mesh under review into `renderer` and stores a changed review.
  void Update(GeometryRenderer& renderer);

  // Copies for the hosts and the review tool's menus.
  std::vector<ReviewPoint> GetPoints(const MeshPtr& mesh) const;
  std::vector<ReviewPoint> GetCurrentStroke() const { return m_currentStroke; }
  int GetNextId() const { return m_nextId; }

 private:
  static constexpr float kDefaultPointRadius = 0.005f;

  MeshPtr ReviewMesh() const;
  std::vector<ReviewPoint>& PointsOf(const MeshPtr& mesh) { return m_points[mesh]; }
  bool IsColorVisible(int color);
  void DrawMarkers(GeometryRenderer& renderer, const std::vector<ReviewPoint>& points);
  void Store();
  void ReadMesh(const Json::Value& meshObject, const std::map<std::string, MeshPtr>& meshes);

  MeshReviewProject* m_project = nullptr;
  int32_t m_nextId = 0;
  // Looking up an id not listed adds it as hidden.
  std::map<int, bool> m_colorVisibility;
  bool m_dirty = false;
  std::map<int32_t, std::vector<ReviewPoint>> m_committedStrokes;
  std::vector<ReviewPoint> m_currentStroke;
  // Keyed by the record's address.
  std::map<MeshPtr, std::vector<ReviewPoint>> m_points;
  ProjectIO::DBAccessor m_db;
};
