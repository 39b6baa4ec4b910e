#pragma once
// AutoTracker: the boxes from which objects are tracked over the time
// points of one opened project. A user places a box at one time point with
// the auto-tracking tool and fits it around an object with its 20 handles
// (8 corners resize, 12 edge midpoints move the box; autotrackerhandles.cpp).
// Each box is stored with its time point, drawn solid at that time point
// and faint at the others, and its handles are pickable only at its own
// time point (one scene per box, named by its id, in the tracker's private
// ObjectScene). RunTracking tracks every box through all time points with
// the external script "autoTrackerRunner/trackBoxes.py" and stores each
// track as an onion series (autotrackerrun.cpp).
//
// Stored form: experiment key "autoTracking::boxes::<id>", 28 bytes, little
// endian: min / voxelSize (3 float32), max / voxelSize (3 float32), frame
// (int32); voxelSize is the project's "voxelSize" ((1, 1, 1) when absent).
// Nothing is written in demo mode or while the multiplayer client is active.
// A key whose last part is not a non-negative decimal number, or a damaged
// value, is skipped with a warning: one bad record must not stop the
// project opening.
//
// Ownership: the VoxelProject owns it (made and loaded in OpenProjectFile,
// updated in Update, handed out by GetAutoTracker) and outlives it; the
// Core is not owned. Thread: render thread. The scene locks itself.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/autoannotation/scripts/scriptrunner.h"
#include "projectfileio/dbaccessor.h"

class Core;
class GeometryRenderer;
class ObjectScene;
class TrackedProject;
class TrackingBoxHandle;

// The stored part of a box.
struct TrackingBoxRecord {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  int32_t frame = 0;
};
void Serialise(const NQ::FileHandle& handle, const TrackingBoxRecord& record);
void Deserialise(const NQ::FileHandle& handle, TrackingBoxRecord& record);

class AutoTracker {
 public:
  using HandlePtr = std::shared_ptr<TrackingBoxHandle>;
  static constexpr int kCornerCount = 8;
  static constexpr int kEdgeCount = 12;
  struct BoundingBox {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    int32_t frame = 0;
    std::vector<HandlePtr> corners;
    std::vector<HandlePtr> edges;
  };
  // (box id, handle index); id -1 when the hand holds none.
  using Grab = std::pair<int32_t, int32_t>;

  // `project` outlives the tracker; `core` (may be null) tells whether the
  // multiplayer client is active.
  AutoTracker(Core* core, TrackedProject* project);
  ~AutoTracker();
  AutoTracker(const AutoTracker&) = delete;
  AutoTracker& operator=(const AutoTracker&) = delete;

  // Keeps the accessor and loads every stored box (replacing those in
  // memory under the same ids).
  void LoadBoxesFromDB(const std::shared_ptr<ProjectIO::DBAccessor>& db);
  // A box spanned by the two points, clamped to the bounds, at the current
  // time point under the smallest free id; stored. Returns the id; -1, no
  // box, when a point is not finite.
  int32_t AddBox(const glm::vec3& p, const glm::vec3& q);
  void DeleteBox(int32_t id);
  // Stores the box; nothing for an id that is no box.
  void SaveBox(int32_t id);
  // Tracks every box through all time points in `channel` (0: the first;
  // the tool's menu chooses it) (autotrackerrun.cpp). A script ended by
  // Ctrl-C ends the run: the later boxes are not started.
  void RunTracking(int32_t channel = 0);
  // Stores a dragged box, follows the time point (which boxes' handles are
  // pickable) and draws the boxes when asked this frame.
  void Update(GeometryRenderer& renderer);
  void RequestDraw(bool requested) { m_drawRequested = requested; }

  std::pair<bool, bool> GetFinishedFlags() const { return m_finishedFlags; }
  // Low byte: the first flag, high byte: the second.
  void SetFinishedFlags(uint16_t flags);
  void SetDeleteMode(bool value, bool hand) { (hand ? m_deleteMode.first : m_deleteMode.second) = value; }

  // Handles (autotrackerhandles.cpp). `hand` true: the right hand.
  void CreateBoxHandles(int32_t id);
  void UpdateBoxHandles(BoundingBox& box);
  glm::vec3 ClampToBounds(const glm::vec3& point) const;
  // Resize / move the box whose handle the hand holds; `position` comes
  // back as applied (clamped, constrained). A position that is not finite
  // changes nothing.
  void DragCorner(glm::vec3& position, bool hand);
  void DragEdge(glm::vec3& position, bool hand);
  glm::vec3 ConstrainEdgeDrag(const glm::vec3& position, bool hand) const;
  Grab GetGrabbedCorner(bool hand) const { return hand ? m_grabbedCorner.first : m_grabbedCorner.second; }
  Grab GetGrabbedEdge(bool hand) const { return hand ? m_grabbedEdge.first : m_grabbedEdge.second; }
  void SetGrabbedCorner(int32_t id, int32_t index, bool hand) { GrabbedCorner(hand) = {id, index}; }
  void SetGrabbedEdge(int32_t id, int32_t index, bool hand) { GrabbedEdge(hand) = {id, index}; }
  // The two corners whose midpoint an edge handle sits at.
  static std::pair<int, int> EdgeCorners(int edge);

  const std::map<int32_t, BoundingBox>& GetBoxes() const { return m_boundingBoxes; }
  std::shared_ptr<ObjectScene> GetObjectScene() const { return m_scene; }
  // The scripts' folder: the embedded Python's by default.
  void SetScriptRunner(ScriptRunner runner) { m_runner = std::move(runner); }

 private:
  bool MayStore() const;
  std::string BoxKey(int32_t id) const;
  glm::vec3 VoxelSize() const;
  BoundingBox* FindBox(int32_t id);
  // Only the handles of the boxes drawn at `frame` are pickable.
  void EnableBoxScenesAt(int frame);
  void DrawBoxes(GeometryRenderer& renderer, int frame) const;
  void DrawHandles(GeometryRenderer& renderer, const BoundingBox& box) const;
  Grab& GrabbedCorner(bool hand) { return hand ? m_grabbedCorner.first : m_grabbedCorner.second; }
  Grab& GrabbedEdge(bool hand) { return hand ? m_grabbedEdge.first : m_grabbedEdge.second; }
  using GrabSlot = Grab& (AutoTracker::*)(bool);
  // A handle whose grab sets `own` of the hand to (id, index).
  HandlePtr MakeHandle(int32_t id, int index, GrabSlot own, GrabSlot other);
  // Tracking (autotrackerrun.cpp): one box's script run and its series;
  // kFailed for every refusal before or after the script.
  ScriptRunner::Outcome TrackBox(int32_t id, const BoundingBox& box, float lambda, int32_t channel);

  Core* m_core;
  TrackedProject* m_project;
  std::shared_ptr<ProjectIO::DBAccessor> m_db;
  std::shared_ptr<ObjectScene> m_scene;
  ScriptRunner m_runner;
  int32_t m_lastFrame = -1;
  bool m_drawRequested = false;
  // A box a drag changed, stored by the next Update; -1 for none.
  int32_t m_pendingSave = -1;
  std::pair<bool, bool> m_finishedFlags{true, true};
  std::pair<bool, bool> m_deleteMode{false, false};
  std::map<int32_t, BoundingBox> m_boundingBoxes;
  std::pair<Grab, Grab> m_grabbedCorner{{-1, -1}, {-1, -1}};
  std::pair<Grab, Grab> m_grabbedEdge{{-1, -1}, {-1, -1}};
};
