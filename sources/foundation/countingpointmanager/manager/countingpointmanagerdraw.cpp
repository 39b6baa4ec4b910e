// CountingPointManager's frame: the results text, the room's points and the
// drawing of the points, the temporary points and the last result.
#include <algorithm>
#include <stdexcept>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countingproject.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/roimanager.h"
#include "projects/roiproject.h"
#include "statesync/worldstate.h"

namespace {

constexpr int kCountingOpaque = 255;
// Points outside the current proofreading region.
constexpr int kCountingOutsideRegionAlpha = 25;
// Used for temporary points only while no proofreading runs; during one they take the auto-count
// colour instead.
const glm::ivec4 kCountingTempPointColor(255, 0, 255, 255);
const glm::ivec4 kCountingLastResultColor(0, 255, 255, 255);

// Both faces belong to the box, so a point exactly on the minimum or maximum counts as inside. The
// test needs minimum <= maximum on each axis: an inverted box would contain nothing.
bool IsInsideCountingBox(const glm::vec3& p, const BoundingBox& box) {
  return glm::all(glm::greaterThanEqual(p, box.minimum)) && glm::all(glm::lessThanEqual(p, box.maximum));
}

}  // namespace

// A snapshot of the settings and boxes one drawing pass tests its points against, taken once
// before the loop so that the settings are not looked up again for each point. region means
// something only while proofreading is true, and roi only while roiShown is true.
struct CountingPointManager::PointFilter {
  float size = 0.0f;
  bool roiShown = false;
  BoundingBox roi;
  bool proofreading = false;
  BoundingBox region;
  bool showAllProofPoints = false;
  std::vector<glm::vec4> cutPlanes;

  // A point is cut as soon as it lies on the negative side of one plane; a point on the plane
  // stays. For the plane (1, 0, 0, -0.2), x = 0.1 gives -0.1 and is cut, while x = 0.2 gives 0 and
  // is kept. An empty list cuts nothing.
  bool IsCutAway(const glm::vec3& p) const {
    return std::any_of(cutPlanes.begin(), cutPlanes.end(), [&](const glm::vec4& plane) {
      return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0.0f;
    });
  }
};

CountingPointManager::PointFilter CountingPointManager::MakePointFilter() const {
  PointFilter filter;
  // A multiplier of 2 gives a size of 2 * 0.005 = 0.01.
  filter.size = ConfigManager::GetFloatVariable("radiusMultiplier") * kDefaultPointRadius;
  filter.showAllProofPoints = ConfigManager::GetBoolVariable("showAllProofPoints");
  if (const ROIManager* roi = m_project != nullptr ? m_project->GetROIManager() : nullptr) {
    filter.roiShown = roi->GetShowRoi();
    // The corners are sorted per axis because IsInsideCountingBox needs an ordered box: x corners
    // of 0.4 and -0.1 become -0.1 to 0.4.
    filter.roi = BoundingBox{glm::min(roi->GetMin(), roi->GetMax()), glm::max(roi->GetMin(), roi->GetMax())};
  }
  const CountProofreader* proofreader = GetProofreader();
  // State 1 alone is not enough: without a proofreader there is no region to ask for, and points
  // are then drawn as outside a proofreading.
  filter.proofreading = m_state == 1 && proofreader != nullptr;
  if (filter.proofreading) filter.region = proofreader->GetCurrentRegionBox();
  RoiProject* volume = m_project != nullptr ? m_project->GetCountingVolume() : nullptr;
  // The planes are collected only while points beyond them are to be hidden; otherwise the list
  // stays empty and IsCutAway is false for each point.
  if (volume != nullptr && !m_showOutsideCutplanes) {
    const std::vector<glm::vec4> planes = volume->GetOctree()->GetCutPlaneList();
    // Entries past the octree's plane count are left out, and a count larger than the list cannot
    // read past its end: 6 entries with a count of 2 give the first 2.
    const auto count = std::min<size_t>(planes.size(), static_cast<size_t>(volume->GetOctree()->GetCutPlaneCount()));
    filter.cutPlanes.assign(planes.begin(), planes.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return filter;
}

void CountingPointManager::Update(float dt, GeometryRenderer& renderer, RoomManager* room) {
  // The timer starts at 31, above the limit of 30, so a newly made manager shows no results text
  // on its account. It stops growing once the limit is reached.
  if (m_proofOutputTimer < kProofOutputSeconds) m_proofOutputTimer += dt;
  CountProofreader* proofreader = GetProofreader();
  const bool resultsExpired = m_proofOutputTimer >= kProofOutputSeconds && !m_showLastProofOutput;
  if (proofreader != nullptr && room != nullptr && m_state != 1 && !resultsExpired)
    proofreader->PrintSessionResults(*room);
  // Hidden points end the frame here, but the results text above does not depend on this flag.
  if (!m_showCount) return;
  // Runs before the drawing so that this frame already shows the list it takes.
  TakeSharedState();
  DrawPoints(renderer);
  DrawTempPoints(renderer);
  DrawLastTempPoints(renderer);
}

void CountingPointManager::TakeSharedState() {
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  if (world == nullptr || !world->GetIsRemoteState() || !m_sent.RoomHasSeen(Client())) return;
  // A replayed narration's list, or another room's, was never sent this
  // user's points.
  if (!RoomChangeMark::InRoom(Client())) m_unshared.Clear();
  // Read into a copy: a damaged section leaves the points as they were.
  std::vector<ColorPoint> points = m_points;
  // A throw leaves through the return below before any member holding points, counts or ids is
  // changed.
  try {
    world->GetStateBuffer().ReadSection(StateBuffer::CountingPoints, points);
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Keeping the counting points; the room's could not be read: %s", error.what());
    return;
  }
  const auto shared = world->GetField<int32_t>(StateSync::GlobalStateRecord::CountingPointUniqueID);
  // The id counter never moves backwards here: with 12 locally and 9 shared it stays 12, so ids
  // already handed out are not given to new points.
  m_countUniqueID = std::max(m_countUniqueID, shared);
  // The colours' counts follow the points taken: the room's own count map
  // can reach the server a datagram after the points it counts.
  std::map<int, int> counts = CountingPointStore::CountColors(points);
  // Must come before the moves below, as it appends to both the list and the counts; the total is
  // then taken from the completed list.
  const size_t kept = KeepUnsharedPoints(points, counts);
  m_points = std::move(points);
  m_countMap = std::move(counts);
  m_totalCount = static_cast<int>(m_points.size());
  if (kept > 0) {
    Log(0, "Kept %zu counting points of this user that another user's change at the same moment left out", kept);
    Send();
  }
  MultiplayerClient* client = Client();
  // Compared only now because KeepUnsharedPoints may have raised the counter as well; the room is
  // told only when its value is behind.
  if (shared < m_countUniqueID && client != nullptr) client->UpdateCountingPointUniqueID(m_countUniqueID);
}

// Example: the room's list holds ids 0 to 4, the counter is 4 and a lost point also has id 4.
// freeId starts at 5, the point goes back as 5, and the counter becomes 6. A lost point whose id
// is free keeps it.
size_t CountingPointManager::KeepUnsharedPoints(std::vector<ColorPoint>& points, std::map<int, int>& counts) {
  int freeId = m_countUniqueID;
  for (const ColorPoint& point : points) freeId = std::max(freeId, NextIdPast(point.uniqueID));
  std::vector<ColorPoint> lost = m_unshared.Lost(points);
  for (ColorPoint& point : lost) {
    // Searches the list as it grows, so points put back in earlier rounds count as taken too.
    const bool idTaken = std::any_of(points.begin(), points.end(),
                                     [&](const ColorPoint& p) { return p.uniqueID == point.uniqueID; });
    if (idTaken) {
      point.uniqueID = FreeId(points, freeId);
      freeId = NextIdPast(point.uniqueID);
      m_countUniqueID = std::max(m_countUniqueID, freeId);
    }
    points.push_back(point);
    counts[point.color] += 1;
  }
  return lost.size();
}

// try_emplace leaves an existing entry as it is and inserts only a missing one. Because a lookup
// can insert, this method and DrawPoints cannot be const.
bool CountingPointManager::IsCountedColor(int color) {
  // An id outside the table is entered as not counted.
  return m_countedColors.try_emplace(color, false).first->second;
}

void CountingPointManager::DrawPoints(GeometryRenderer& renderer) {
  if (m_points.empty()) return;
  const PointFilter filter = MakePointFilter();
  for (const ColorPoint& point : m_points) {
    // Without a proofreading each point counts as inside, which makes it opaque and passes the
    // region test below.
    const bool insideRegion = !filter.proofreading || IsInsideCountingBox(point.position, filter.region);
    if (filter.roiShown && !m_showOutsideROI && !IsInsideCountingBox(point.position, filter.roi)) continue;
    if (filter.IsCutAway(point.position)) continue;
    if (!IsCountedColor(point.color)) continue;
    if (!insideRegion && !filter.showAllProofPoints) continue;
    // Points outside the region get this far only with showAllProofPoints on, and are then drawn
    // at 25 of 255, about a tenth of full opacity.
    const int alpha = insideRegion ? kCountingOpaque : kCountingOutsideRegionAlpha;
    renderer.AddVertex(point.position, filter.size, glm::ivec4(GetColorByID(point.color), alpha));
  }
  renderer.EndPoints();
}

void CountingPointManager::DrawTempPoints(GeometryRenderer& renderer) {
  // The flag is read, under its mutex, before the list is touched: the counter fills the list
  // first and raises the flag afterwards, so a lowered flag means the list may still be changing.
  if (!GetDrawTempPoints() || m_tempPoints.empty()) return;
  const PointFilter filter = MakePointFilter();
  const glm::ivec3 proofColor = GetColorByID(m_autoCountColor);
  for (const glm::vec3& point : m_tempPoints) {
    if (filter.IsCutAway(point)) continue;
    if (filter.roiShown && !m_showOutsideROI && !IsInsideCountingBox(point, filter.roi)) continue;
    if (!filter.proofreading) {
      renderer.AddVertex(point, filter.size, kCountingTempPointColor);
      continue;
    }
    const bool insideRegion = IsInsideCountingBox(point, filter.region);
    if (!insideRegion && !filter.showAllProofPoints) continue;
    renderer.AddVertex(point, filter.size,
                       glm::ivec4(proofColor, insideRegion ? kCountingOpaque : kCountingOutsideRegionAlpha));
  }
  renderer.EndPoints();
}

void CountingPointManager::DrawLastTempPoints(GeometryRenderer& renderer) const {
  // The last result passes no filter: neither the ROI, the cut planes nor a proofreading region
  // hides its points.
  if (!m_drawLastTempPoints) return;
  const float size = ConfigManager::GetFloatVariable("radiusMultiplier") * kDefaultPointRadius;
  for (const glm::vec3& point : m_lastTempPoints) renderer.AddVertex(point, size, kCountingLastResultColor);
  renderer.EndPoints();
}
