#pragma once
// CountingPointManager: the counting points of one opened project. Each
// point is a marker in the volume with a colour id naming what it counts
// (CountingColors); the manager keeps the points, the count of each colour,
// the temporary points an automatic count delivers for the user to accept
// or reject, the previous rejected result, the display flags and the
// proofreading state (driving the project's CountProofreader).
//
// Positions are in the project's scaled frame: voxels about the volume
// centre times the voxel size. The database keeps them in voxel units
// (CountingPointStore).
//
// Storing: every change is made in memory and sent to the room (the
// multiplayer client's CountingPoints and CountingPointColorMap items), but
// written to the database only while the setting "demoMode" is off and the
// client is not active (no room, no narration being recorded) and no narration replays. Imports and
// the legacy conversion always write. The frame update takes the room's
// points over when the world state was updated from outside, unless the
// room has yet to see this user's last change (a snapshot the server built
// before it holds the list without it), and draws the points through the
// project's geometry renderer. A point this user added that the room's list
// lacks although the room has seen it was lost to another user's list sent
// at the same moment: it is put back under an id the room's list does not
// use, sent again and logged.
//
// Lifecycle: the project makes it, hands it the Core (InjectCore) and
// itself (InjectProject), and calls InjectDB when its file opens. The
// metadata import and export make one without a Core or project for one
// exchange-file call: it then sends nothing and only reads and writes the
// database and the file.
//
// Thread: the frame thread, except SetDrawTempPoints and GetDrawTempPoints,
// which the automatic counter may call from its task; the mutex guards the
// drawTempPoints flag only (the counter fills the temporary points before
// it raises the flag, and ClearTempPoints empties them before lowering it).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/countingpointmanager/countingpointstore.h"
#include "multiplayer/roomadditions.h"
#include "multiplayer/roomchangemark.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class Core;
class CountingProject;
class CountProofreader;
class GeometryRenderer;
class MultiplayerClient;
class RoomManager;
class VoxelProject;

class CountingPointManager {
 public:
  using ColorPoint = StateRecords::ColorPoint;

  // Sets "autoCountChn" to 0.
  CountingPointManager();

  void InjectCore(Core* core) { m_core = core; }
  void InjectProject(CountingProject* project) { m_project = project; }
  // Attaches the accessor and loads everything (the legacy keys converted).
  void InjectDB(const ProjectIO::DBAccessor& db);
  // Once per frame: the results text after a proofreading (into `room`;
  // none without one), the room's points, then the points drawn into
  // `renderer`.
  void Update(float dt, GeometryRenderer& renderer, RoomManager* room);

  // Counting points. A position that is not finite is refused (logged) by
  // InsertPoint and AddTempPoint, and nothing changes.
  void InsertPoint(const glm::vec3& position, int color);
  // Removes the point with `point`'s uniqueID; colours above 8 (as
  // unsigned) are ignored altogether.
  void ErasePoint(const ColorPoint& point);
  void EraseAllPoints();
  // The nearest point; colour 9 and uniqueID -1 when there is none.
  ColorPoint GetNearestPoint(const glm::vec3& position) const;
  std::vector<ColorPoint> GetCountPointList() const { return m_points; }
  std::map<int, int> GetCountMap() const { return m_countMap; }
  int GetTotalCount() const { return m_totalCount; }
  // The id the next point gets.
  int GetCountUniqueID() const { return m_countUniqueID; }
  void ResetCountMap();
  // Sends the points and the count map (what a narration recording starts
  // from).
  void SyncCountingPoints();
  static glm::ivec3 GetColorByID(int id);
  static std::string GetColorNameByID(int id);

  // Temporary points of an automatic count.
  // Each point clamped into `box` (minimum, maximum); a list with a point
  // that is not finite is refused whole (logged), as MoveProofPoint refuses
  // a destination that is not.
  void InsertTempPoints(const std::vector<glm::vec3>& points, const std::pair<glm::vec3, glm::vec3>& box);
  // A point the user adds while proofreading (counted as an addition).
  void AddTempPoint(const glm::vec3& position);
  // Accept: the temporary points become points of the auto-count colour.
  // Reject: they are kept (and stored) as the last result.
  void ClearTempPoints(bool accept);
  // keepCurrent false brings the last result back as the temporary points;
  // either way the last result is dropped.
  void ChooseTempPointsList(bool keepCurrent);
  int GetTempPointCount() const { return static_cast<int>(m_tempPoints.size()); }
  std::vector<glm::vec3> GetTempPoints() const { return m_tempPoints; }
  std::vector<glm::vec3> GetLastTempPoints() const { return m_lastTempPoints; }
  void MoveProofPoint(const glm::vec3& from, const glm::vec3& to);
  // A temporary point at `position` is taken back (an addition undone);
  // otherwise the point with `uniqueID` is deleted (a deletion counted).
  // Nothing is sent. Always true.
  bool EraseProofPoint(const glm::vec3& position, int uniqueID);
  // (uniqueID, position) of the nearest temporary point (uniqueID -2) or
  // counting point; (-2, origin) when there is none.
  std::pair<int, glm::vec3> GetNearestProofPoint(const glm::vec3& position) const;

  // Display flags; each setter raises the menus flags as given.
  void SetShowCount(bool show, std::pair<bool, bool> menusDirty = {true, true});
  bool GetShowCount() const { return m_showCount; }
  void SetShowOutsideROI(bool show, std::pair<bool, bool> menusDirty = {true, true});
  bool GetShowOutsideROI() const { return m_showOutsideROI; }
  void SetShowOutsideCutplanes(bool show, std::pair<bool, bool> menusDirty = {true, true});
  bool GetShowOutsideCutplanes() const { return m_showOutsideCutplanes; }
  void SetShowLastProofOutput(bool show) { m_showLastProofOutput = show; }
  bool GetShowLastProofOutput() const { return m_showLastProofOutput; }
  void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
  void SetAutoCountColor(int color) { m_autoCountColor = color; }
  int GetAutoCountColor() const { return m_autoCountColor; }
  void SetState(int state) { m_state = state; }
  int GetState() const { return m_state; }
  void SetDrawTempPoints(bool draw);
  bool GetDrawTempPoints() const;
  // True only with a last result and the setting "showLastCountResult".
  void SetDrawLastTempPoints(bool on);
  bool GetDrawLastTempPoints() const { return m_drawLastTempPoints; }
  float GetDefaultPointRadius() const { return kDefaultPointRadius; }

  // Proofreading: regions over the ROI (or the volume) for the counted
  // points in it; Start and Resume are refused (logged) without regions.
  void SetupProofreading();
  void StartProofreading();
  void ResumeProofreading();
  void StopProofreading();
  // The project calls it as it closes: a proofreading still running ends as
  // StopProofreading ends it (its additions become counting points and its
  // session is stored, both as the store rule allows), the view aside, so
  // that it resumes when the project opens again. Nothing while idle.
  void KeepProofreadingOnClose();

  // Exchange files; see CountingExchange. The imports replace the stored
  // points and the manager's list and counts, as InjectDB would load them
  // (ids from 0); nothing is sent to the room. A file that cannot be
  // opened, does not convert or holds no point is refused (logged with its
  // path) and changes nothing.
  bool DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame);
  bool DumpJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame);
  bool IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame);
  bool IngestCSVFromVaa3D(const std::string& path, const glm::vec3& dimensions);
  bool IngestJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame);

  // Mask raster (countingpointmanagermask.cpp): the points strictly inside
  // the project's ROI become mask id 1 (their 3 x 3 x 3 voxels) in the
  // dense renderer's mask volume, which is first made anew and empty, and
  // the volume is flagged as holding a mask for the mask tools. One compute
  // pass; the GL context must be current. Without a dense renderer nothing
  // happens.
  void CreateMaskRasterWithPoints(VoxelProject& project);
  // The invocation grid for `count` points: folded over up to three axes
  // of at most 512 ((c, 1, 1) for c <= 512, then (512, ceil(c / 512), 1),
  // ...).
  static glm::ivec3 MaskInjectionGrid(uint64_t count);

 private:
  static constexpr float kDefaultPointRadius = 0.005f;
  // Results show this long after proofreading stops.
  static constexpr float kProofOutputSeconds = 30.0f;
  // Accepting an automatic result at least this large sends nothing.
  static constexpr size_t kMaxSentAcceptedPoints = 3000;
  static constexpr uint64_t kMaskInjectionAxis = 512;

  // Whether changes reach the database now.
  bool MayStore() const;
  void Send() const;
  CountProofreader* GetProofreader() const;
  void AppendPoint(const glm::vec3& position, int color);
  // The id after `id`, or `id` itself at the top of the range (a peer's
  // point can hold it).
  static int NextIdPast(int id);
  // `preferred`, or the lowest id `points` leaves free when they hold it.
  static int FreeId(const std::vector<ColorPoint>& points, int preferred);
  bool IsCountedColor(int color);
  // Null outside a Core.
  MultiplayerClient* Client() const;
  // Two points are the same addition at one place and colour, whatever
  // their ids.
  static bool SamePoint(const ColorPoint& a, const ColorPoint& b);
  void TakeSharedState();
  // Puts the points this user added that `points` lacks back into it (and
  // `counts`); how many went back.
  size_t KeepUnsharedPoints(std::vector<ColorPoint>& points, std::map<int, int>& counts);
  void DrawPoints(GeometryRenderer& renderer);
  void DrawTempPoints(GeometryRenderer& renderer);
  void DrawLastTempPoints(GeometryRenderer& renderer) const;
  // What the drawing of one frame needs to know.
  struct PointFilter;
  PointFilter MakePointFilter() const;
  // The box proofreading covers: the drawn ROI, else the volume.
  std::pair<glm::vec3, glm::vec3> ProofreadingBox() const;
  void RestoreViewAfterProofreading() const;
  // Accepts the additions, returns to idle and stores the finished session.
  void EndProofreadingSession();
  // False, logged with `path`, for no points: nothing is replaced.
  bool FinishImport(const std::string& path, const std::vector<ColorPoint>& voxelPoints);
  // Reads `path` and gives its text to `parse`; false, logged with `path`,
  // when either refuses it, else FinishImport.
  bool ImportFile(const std::string& path,
                  const std::function<bool(const std::string& text, std::vector<ColorPoint>& voxelPoints)>& parse);
  // The positions strictly inside the box, in list order.
  std::vector<glm::vec3> PointsInside(const glm::vec3& low, const glm::vec3& high) const;

  int m_totalCount = 0;
  int m_countUniqueID = 0;
  mutable std::mutex m_mutex;
  bool m_drawTempPoints = false;  // guarded by m_mutex
  std::vector<ColorPoint> m_points;
  std::vector<glm::vec3> m_tempPoints;
  std::vector<glm::vec3> m_lastTempPoints;
  std::map<int, int> m_countMap;
  std::map<int, bool> m_countedColors;
  bool m_showCount = true;
  bool m_showOutsideROI = false;
  bool m_showOutsideCutplanes = true;
  bool m_drawLastTempPoints = false;
  bool m_showLastProofOutput = false;
  std::pair<bool, bool> m_menusDirty{false, false};
  CountingPointStore m_store;
  // The datagram that carries this user's last change to the room.
  mutable RoomChangeMark m_sent;
  // The points this user added in a room that the room's list has not yet
  // shown.
  RoomAdditions<ColorPoint> m_unshared{&SamePoint};
  Core* m_core = nullptr;
  CountingProject* m_project = nullptr;
  int m_autoCountColor = 0;
  int m_state = 0;
  float m_proofOutputTimer = 31.0f;
};
