#pragma once
// MeasuringToolManager: the distance and angle measurements of one opened
// project. A distance measurement is a polyline of anchors with running
// lengths; an angle measurement a vertex and two reference points
// (MeasurementRecords). Positions and lengths are in project units; the
// database keeps voxel units (MeasurementStore).
//
// Storing: every change is made in memory and sent to the room (the
// multiplayer client's AngleMeasurements and LengthMeasurements items), but
// written to the database only while the setting "demoMode" is off and the
// client is not active (no room, no narration being recorded). Imports and
// the legacy conversion always write. The frame update takes the room's
// lists over while the world state comes from outside, unless the room has
// yet to see this user's last change (a snapshot the server built before it
// holds the lists without it), and reloads the database when the client
// leaves the room. A measurement this user made in the room that the room's
// list lacks although the room has seen it was lost to another user's list
// sent at the same moment: it is put back, sent again and logged.
//
// Labels: with a Core, every measurement has a grab-able label handle in
// the object scene "DistanceMeasurementLabels" or "AngleMeasurementLabels"
// (MeasurementLabelHandles); the measuring tool places the newest one
// (PlaceDistanceLabel, PlaceAngleLabel) and a hand moves it. The project's
// scale bar (MeasurementScaleBar) is made with the manager; the project
// puts its handle into the scene "Default" while the setting "scaleBar" is
// on and the project is current.
//
// Lifecycle: the project makes it, hands it the Core (InjectCore) and
// itself (InjectProject), and calls InjectDB when its file opens. The metadata import and export make
// one without a Core for one exchange-file call: it then sends nothing and
// only reads and writes the database and the file.
//
// A narration's replay stores nothing (MayStoreAnnotations); when it ends
// the narration player has the manager load the database again.
//
// Thread: the frame thread; the exchange calls run on their own manager in
// the caller's thread.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "foundation/measuringtoolmanager/manager/measurementlabelhandles.h"
#include "foundation/measuringtoolmanager/manager/measurementscalebar.h"
#include "foundation/measuringtoolmanager/measurementstore.h"
#include "multiplayer/roomadditions.h"
#include "multiplayer/roomchangemark.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class Core;
class GeometryRenderer;
class LabelTextureFactory;
class InteractiveCuboidDualTransformation;
class MeasuredProject;
class MultiplayerClient;
class ObjectScene;
class UserGeometrySync;

class MeasuringToolManager {
 public:
  using Anchor = StateRecords::Anchor;
  using AngleAnchor = StateRecords::AngleAnchor;
  using LengthMeasurement = StateRecords::LengthMeasurement;

  // What one hand points at: an anchor of a distance measurement (kind 1)
  // or a point of an angle measurement (kind 2: point 1 the vertex, 2 the
  // first and 3 the second reference point). Indices are list positions,
  // valid until the lists change; the tool refreshes them every frame.
  struct HandSelection {
    int32_t kind = 0;
    int32_t measurement = -1;
    int32_t anchor = -1;
    int32_t point = 0;
  };
  // Only points nearer than this to the hand, in world units, are selected.
  static constexpr float kSelectionReach = 0.01f;

  MeasuringToolManager();
  // Takes the label handles out of the object scene.
  ~MeasuringToolManager();

  void InjectCore(Core* core) { m_core = core; }
  // The project the handles and the scale bar are placed by (not owned);
  // without one they stand as if the project were at the room's origin.
  void InjectProject(const MeasuredProject* project) { m_project = project; }
  // Attaches the accessor and loads both lists (the legacy keys converted).
  // A stored measurement of fewer than two anchors is left out; when one
  // was, and the store rule allows, the rest is renumbered from 1 with
  // their label positions. With a Core, each loaded measurement gets its
  // label handle at its stored label, or beside its last point.
  void InjectDB(const ProjectIO::DBAccessor& db);

  // Appends a measurement through `points` (project units) with the given
  // segment lengths, one per point (0 for the first). Both saves refuse
  // (logged, nothing saved, false) a point that is not finite; the distance
  // fewer than two points or lengths that are not one a point, 0 first and
  // finite and not negative after; the angle a reference point on the vertex
  // (no angle).
  bool SaveDistanceMeasurement(const std::vector<glm::vec3>& points, const std::vector<float>& segmentLengths);
  // The second click is the vertex.
  bool SaveAngleMeasurement(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2);
  // Rewrites both lists numbered from 1; label positions stay.
  void SaveAllMeasurements();
  void DeleteAllDistances();
  void DeleteAllAngles();
  void RemoveLastDistanceMeasurement();
  void RemoveLastAngleMeasurement();

  // The label of the newest measurement, once, at `point` (project units)
  // moved 0.012 room units towards the viewer's -z; stored under the store
  // rule. Nothing without a Core, in a room or while a narration records.
  void PlaceDistanceLabel(const glm::vec3& point);
  void PlaceAngleLabel(const glm::vec3& point);

  // The nearest anchor or angle point to the hand (world space) within the
  // reach, the project placed by `model`; at equal distance the earlier
  // candidate wins, anchors before angle points. `hand` is 0 or 1.
  const HandSelection& UpdateHandSelection(const glm::vec3& handWorld, const glm::mat4& model, int hand);
  void ClearHandSelection(int hand) { m_handSelections[hand & 1] = HandSelection{}; }
  bool GetHasSelection() const { return m_hasSelection; }
  // Deletes the measurement the hand selected, moves the stored labels of
  // the later ones down one number and rewrites both lists (SaveAll).
  void DeleteSelectedMeasurement(int hand);

  // A dragged point, in memory only (the measuring tool sends the lists at
  // its own pace and stores them with SaveAllMeasurements when the drag
  // ends). The anchor's measurement gets its segment and running lengths
  // again; the angle record (point 1 the vertex, 2 and 3 the reference
  // points) its angle. Indices outside the lists change nothing.
  void MoveDistanceAnchor(int32_t measurement, int32_t anchor, const glm::vec3& position);
  void MoveAnglePoint(int32_t measurement, int32_t point, const glm::vec3& position);

  std::vector<LengthMeasurement> GetDistanceMeasurements() const { return m_distanceMeasurements; }
  std::vector<AngleAnchor> GetAngleMeasurements() const { return m_angleMeasurements; }
  std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
  void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
  bool GetShowMeasurements() const { return m_showMeasurements; }
  void SetShowMeasurements(bool show) { m_showMeasurements = show; }
  bool GetIsAngleMode() const { return m_isAngleMode; }
  void SetIsAngleMode(bool angleMode) { m_isAngleMode = angleMode; }
  // Cleared by the measuring tool while a hand builds a measurement.
  void SetAcceptWorldState(bool accept) { m_acceptWorldState = accept; }
  bool GetAcceptWorldState() const { return m_acceptWorldState; }
  const MeasurementLabelHandles& GetDistanceLabels() const { return m_distanceLabels; }
  const MeasurementLabelHandles& GetAngleLabels() const { return m_angleLabels; }

  // The scale bar's handle; the same one for the manager's whole life.
  std::shared_ptr<InteractiveCuboidDualTransformation> GetScaleBar() const { return m_scaleBar.GetHandle(); }
  // Puts the bar at the project's minimum corner and labels it.
  void InitScaleBar();
  // Puts the bar one unit in front of the viewer's head, size 0.1, and
  // labels it: where the user asks for the bar, it must be in sight. At
  // the corner without the Core's world transform.
  void PlaceScaleBar();
  // "100 nm", "2 m", "120 voxels"; empty before the first label.
  const std::string& GetScaleBarText() const { return m_scaleBar.GetText(); }

  // Degrees at `vertex`; NaN when a reference point is on the vertex.
  static float ComputeAngle(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2);

  // Per frame: SyncWithWorldState; the scale bar while "scaleBar" is on,
  // the project is current and no room is joined; then, while
  // measurements are shown, the selection markers and every measurement as
  // points in its list colour, dashed lines and a billboard of its angle
  // ("90.00°") or length ("5.00 mm", "voxels" for a project without a
  // unit) at its label handle (with a dashed leader line) or beside its
  // last point. When `model`, which places the project in the room,
  // changed, the handles follow and the current project's scale bar keeps
  // its place in it. Without a label factory (no GL) the billboards are
  // left out.
  void Update(GeometryRenderer& renderer, const glm::mat4& model, const std::string& projectUnit,
              LabelTextureFactory* labels);
  // The place of a label that has none of its own, from its point, in
  // project units: 0.012 world units towards the viewer's -z.
  static glm::vec3 DefaultLabelOffset(const glm::mat4& model);
  static std::string DistanceText(float length, const std::string& projectUnit);

  // Takes the room's lists while the world state comes from outside, and
  // reloads the database after the client leaves the room.
  void SyncWithWorldState();

  // Exchange files (paths used unchanged). The exports write what the
  // manager holds and return false when the file cannot be opened. The
  // imports replace the stored measurements and the manager's (labels back
  // at their default) and return false, changing nothing, when the file
  // cannot be opened, does not convert as a whole or holds no measurement
  // (one line naming the path and the cause).
  bool DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame) const;
  bool DumpJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame) const;
  bool IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame);
  bool IngestJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame);

 private:
  bool MayStore() const;
  MultiplayerClient* Client() const;
  // Puts this user's measurements that the room's lists lack back into
  // them; how many went back.
  size_t KeepLostAdditions(std::vector<LengthMeasurement>& distances, std::vector<AngleAnchor>& angles);
  void ForgetAdditions();
  // The same points and lengths.
  static bool SameDistance(const LengthMeasurement& x, const LengthMeasurement& y);
  static bool SameAngle(const AngleAnchor& x, const AngleAnchor& y);
  void SendDistances() const;
  void SendAngles() const;
  bool IsConnected() const;
  bool IsClientActive() const;
  ObjectScene* Scene() const;
  glm::mat4 ProjectModel() const;
  // An import's lists (voxel units), once stored, become the manager's in
  // project units, numbered from 1, labels at their default.
  void TakeImportedDistances(const std::vector<LengthMeasurement>& voxelDistances);
  void TakeImportedAngles(const std::vector<AngleAnchor>& voxelAngles);
  void MakeDistanceLabels(const std::vector<int32_t>& storedIndices);
  void MakeAngleLabels();
  void PlaceLabel(MeasurementLabelHandles& handles, size_t measurementCount, const glm::vec3& point);
  // Draws the leader line to the measurement's label handle at `position`
  // (list position) and answers the billboard point.
  glm::vec3 LabelPoint(GeometryRenderer& renderer, UserGeometrySync& sync, const MeasurementLabelHandles& handles,
                       size_t position, const glm::vec3& point, const glm::vec3& offset, float dash) const;
  void DrawSelectionMarkers(GeometryRenderer& renderer) const;
  void DrawBillboard(GeometryRenderer& renderer, LabelTextureFactory* labels, const std::string& text,
                     const glm::ivec2& pixels, const glm::vec3& point) const;

  Core* m_core = nullptr;
  const MeasuredProject* m_project = nullptr;
  std::vector<LengthMeasurement> m_distanceMeasurements;
  std::vector<AngleAnchor> m_angleMeasurements;
  bool m_showMeasurements = true;
  MeasurementStore m_store;
  bool m_isAngleMode = false;
  HandSelection m_handSelections[2];
  bool m_hasSelection = false;
  bool m_wasConnected = false;
  bool m_acceptWorldState = true;
  std::pair<bool, bool> m_areMenusDirty{false, false};
  MeasurementLabelHandles m_distanceLabels;
  MeasurementLabelHandles m_angleLabels;
  MeasurementScaleBar m_scaleBar;
  glm::mat4 m_lastModelMatrix{1.0f};
  // The datagram carrying this user's last change of either list, and what
  // this user measured in the room (as edited since) that the room's lists
  // have yet to show.
  mutable RoomChangeMark m_sent;
  RoomAdditions<LengthMeasurement> m_distanceAdditions{&SameDistance};
  RoomAdditions<AngleAnchor> m_angleAdditions{&SameAngle};
};
