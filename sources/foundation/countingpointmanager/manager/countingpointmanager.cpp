/*
 * Holds the open project's counting points in memory, in the scaled frame, and passes edits on to
 * the store, the multiplayer client and the proofreader's session. InjectDB fills this state from
 * a database. Accepted points live in m_points, and m_countMap and m_totalCount have to change
 * together with that list. Proposed points wait in m_tempPoints, without id or colour, until
 * ClearTempPoints turns them into counting points or keeps them as the last rejected result. Edits
 * to counting points reach the database only while MayStore allows it; otherwise they stay in
 * memory.
 */
#include "foundation/countingpointmanager/manager/countingpointmanager.h"

#include <algorithm>
#include <limits>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/countingcolors.h"
#include "foundation/countingpointmanager/manager/countingproject.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "misc/finiteposition.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/annotationstoring.h"

namespace {

// The nearest search starts from this distance.
constexpr float kCountingSearchStart = 1e12f;
// ErasePoint's "no point" colour and id.
constexpr int kNoCountingPointColor = 9;
constexpr int kNoCountingPointId = -1;
// Differs from kNoCountingPointId, so that a result of GetNearestProofPoint can be told apart as a
// temporary point, which has no id of its own.
constexpr int kTempProofPointId = -2;

}  // namespace

CountingPointManager::CountingPointManager() {
  ResetCountMap();
  for (int id = 0; id < CountingColors::kCountedColorCount; ++id) m_countedColors[id] = true;
  ConfigManager::SetIntVariable("autoCountChn", 0);
}

void CountingPointManager::InjectDB(const ProjectIO::DBAccessor& db) {
  m_store = CountingPointStore(db);
  m_points = m_store.LoadPoints();
  m_countMap = CountingPointStore::CountColors(m_points);
  m_totalCount = static_cast<int>(m_points.size());
  m_countUniqueID = m_store.LoadUniqueId();
  // Without a stored counter the next id is one past the highest in use: ids 0, 4 and 7 give 8,
  // and no points give 0.
  if (m_countUniqueID == -1) {
    m_countUniqueID = 0;
    for (const ColorPoint& point : m_points) m_countUniqueID = std::max(m_countUniqueID, NextIdPast(point.uniqueID));
  }
  m_lastTempPoints = m_store.LoadLastTempPoints();
  m_showCount = true;
  m_menusDirty = {true, true};
}

bool CountingPointManager::MayStore() const {
  return !ConfigManager::GetBoolVariable("demoMode") && MayStoreAnnotations(m_core);
}

void CountingPointManager::Send() const {
  MultiplayerClient* client = Client();
  if (client == nullptr) return;
  client->UpdateCountingPoints(m_points);
  client->UpdateCountingPointColorMap(m_countMap);
  m_sent.Sent(*client);
}

MultiplayerClient* CountingPointManager::Client() const {
  return m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
}

// Leaves uniqueID out, so two points at the same place with the same colour match even under
// different ids. The positions must be exactly equal.
bool CountingPointManager::SamePoint(const ColorPoint& a, const ColorPoint& b) {
  return a.position == b.position && a.color == b.color;
}

void CountingPointManager::SyncCountingPoints() { Send(); }

CountProofreader* CountingPointManager::GetProofreader() const {
  return m_project != nullptr ? m_project->GetCountProofreader() : nullptr;
}

void CountingPointManager::ResetCountMap() {
  for (int id = 0; id < CountingColors::kCountedColorCount; ++id) m_countMap[id] = 0;
}

glm::ivec3 CountingPointManager::GetColorByID(int id) { return CountingColors::GetColorByID(id); }

std::string CountingPointManager::GetColorNameByID(int id) { return CountingColors::GetColorNameByID(id); }

// Stays at the largest int instead of overflowing, which is undefined for signed numbers. FreeId
// then finds that id taken and looks for a gap.
int CountingPointManager::NextIdPast(int id) { return id < std::numeric_limits<int>::max() ? id + 1 : id; }

// Gives `preferred` when no point has it, otherwise the lowest free id from 0 up: with ids 0, 1
// and 3 and a preferred 3 the result is 2. Ids must be unique because the store keys its records
// by them; a second point with the same id would overwrite the first.
int CountingPointManager::FreeId(const std::vector<ColorPoint>& points, int preferred) {
  const auto taken = [&](int id) {
    return std::any_of(points.begin(), points.end(), [&](const ColorPoint& p) { return p.uniqueID == id; });
  };
  int id = taken(preferred) ? 0 : preferred;
  while (taken(id)) ++id;
  return id;
}

// Adds one point to the list, the counts and the store, but leaves storing the id counter and
// sending to the caller, so that ClearTempPoints does both once for a whole list. The position
// must already be known to be finite.
void CountingPointManager::AppendPoint(const glm::vec3& position, int color) {
  const ColorPoint point{position, color, FreeId(m_points, m_countUniqueID)};
  m_countUniqueID = NextIdPast(point.uniqueID);
  m_points.push_back(point);
  m_unshared.Add(point, RoomChangeMark::InRoom(Client()));
  m_countMap[color] += 1;
  m_totalCount += 1;
  if (MayStore()) m_store.StorePoint(point);
}

void CountingPointManager::InsertPoint(const glm::vec3& position, int color) {
  if (!IsFinitePosition(position, "A counting point")) return;
  AppendPoint(position, color);
  if (MayStore()) m_store.StoreUniqueId(m_countUniqueID);
  Send();
  // A proofreading session describes the points as they were, so it no longer fits after an edit
  // from outside it.
  if (CountProofreader* proofreader = GetProofreader()) proofreader->ClearSession();
  m_showCount = true;
  m_menusDirty = {true, true};
}

void CountingPointManager::ErasePoint(const ColorPoint& point) {
  // The cast turns a negative colour into a huge number, so one comparison refuses everything
  // outside 0 to 8. That includes colour 9, which GetNearestPoint returns when there is no point,
  // so its result can be passed in unchecked.
  if (static_cast<uint32_t>(point.color) > 8) return;
  const auto found = std::find_if(m_points.begin(), m_points.end(),
                                  [&](const ColorPoint& p) { return p.uniqueID == point.uniqueID; });
  if (found != m_points.end()) {
    m_points.erase(found);
    m_unshared.ForgetIf([&](const ColorPoint& p) { return p.uniqueID == point.uniqueID; });
    m_totalCount -= 1;
    // Uses the colour of the argument, while the lookup goes by id alone: the caller must pass the
    // point with the colour it has in the list.
    m_countMap[point.color] -= 1;
    if (MayStore()) m_store.DeletePoint(point.uniqueID);
  }
  Send();
  if (CountProofreader* proofreader = GetProofreader()) proofreader->ClearSession();
  m_menusDirty = {true, true};
}

void CountingPointManager::EraseAllPoints() {
  // The id counter is left as it is, so points added later continue with higher ids.
  if (MayStore()) m_store.DeleteAllPoints();
  m_points.clear();
  // Every colour's count goes, the eraser's and those of ids outside the
  // table too: ResetCountMap leaves them.
  m_countMap = CountingPointStore::CountColors(m_points);
  m_unshared.Clear();
  m_totalCount = 0;
  Send();
  if (CountProofreader* proofreader = GetProofreader()) proofreader->ClearSession();
  m_menusDirty = {true, true};
}

CountingPointManager::ColorPoint CountingPointManager::GetNearestPoint(const glm::vec3& position) const {
  ColorPoint nearest{glm::vec3(0.0f), kNoCountingPointColor, kNoCountingPointId};
  float best = kCountingSearchStart;
  for (const ColorPoint& point : m_points) {
    const float distance = glm::distance(point.position, position);
    // Strictly less, so the first of several equally near points wins, and a distance that is not
    // a number is never chosen.
    if (distance < best) {
      best = distance;
      nearest = point;
    }
  }
  return nearest;
}

void CountingPointManager::InsertTempPoints(const std::vector<glm::vec3>& points,
                                            const std::pair<glm::vec3, glm::vec3>& box) {
  // A list with a point that is no position is refused whole: accepted, it
  // would be stored as a counting point drawn nowhere.
  for (const glm::vec3& point : points) {
    if (!IsFinitePosition(point, "An automatic counting result with a point")) return;
  }
  // Pulls each point into the box, axis by axis: with a box from 0 to 10, a coordinate of 12
  // becomes 10. box.first must hold the lower corner.
  for (const glm::vec3& point : points) m_tempPoints.push_back(glm::min(glm::max(point, box.first), box.second));
  m_showCount = true;
  m_menusDirty = {true, true};
}

void CountingPointManager::AddTempPoint(const glm::vec3& position) {
  if (!IsFinitePosition(position, "A temporary counting point")) return;
  // Only points placed by hand count as additions to the session; InsertTempPoints, which takes
  // the automatic result, does not report any.
  if (CountProofreader* proofreader = GetProofreader()) proofreader->AdjustAdditions(true);
  m_tempPoints.push_back(position);
  m_showCount = true;
  m_menusDirty = {true, true};
}

void CountingPointManager::ClearTempPoints(bool accept) {
  if (accept) {
    for (const glm::vec3& point : m_tempPoints) AppendPoint(point, m_autoCountColor);
    if (MayStore()) m_store.StoreUniqueId(m_countUniqueID);
    // Compares the whole list after the append, not just the points accepted now. At or above the
    // limit nothing is sent here; SyncCountingPoints sends whatever the size.
    if (m_points.size() < kMaxSentAcceptedPoints) Send();
  } else {
    m_store.StoreLastTempPoints(m_tempPoints);
    m_lastTempPoints = m_tempPoints;
  }
  m_tempPoints.clear();
  SetDrawTempPoints(false);
}

// Settles the choice between the current proposal and the last rejected one. Either way the
// rejected list is then gone from memory and from the database, so it can be chosen only once.
void CountingPointManager::ChooseTempPointsList(bool keepCurrent) {
  if (!keepCurrent) m_tempPoints = m_lastTempPoints;
  m_store.DeleteLastTempPoints();
  m_drawLastTempPoints = false;
  m_lastTempPoints.clear();
}

void CountingPointManager::MoveProofPoint(const glm::vec3& from, const glm::vec3& to) {
  if (!IsFinitePosition(to, "A temporary counting point moved")) return;
  // Found by exact equality, so `from` must be the position as the list holds it, such as
  // GetNearestProofPoint returns, not one computed again.
  const auto found = std::find(m_tempPoints.begin(), m_tempPoints.end(), from);
  if (found != m_tempPoints.end()) m_tempPoints.erase(found);
  m_tempPoints.push_back(to);
}

// Looks for a temporary point at exactly this position first, and only then for a counting point
// with this id. Unlike ErasePoint it keeps the session, because the removal is part of the
// proofreading and is counted in it.
bool CountingPointManager::EraseProofPoint(const glm::vec3& position, int uniqueID) {
  CountProofreader* proofreader = GetProofreader();
  const auto temp = std::find(m_tempPoints.begin(), m_tempPoints.end(), position);
  if (temp != m_tempPoints.end()) {
    m_tempPoints.erase(temp);
    if (proofreader != nullptr) proofreader->AdjustAdditions(false);
    return true;
  }
  if (proofreader != nullptr) proofreader->AdjustDeletions(true);
  const auto found =
      std::find_if(m_points.begin(), m_points.end(), [&](const ColorPoint& p) { return p.uniqueID == uniqueID; });
  if (found == m_points.end()) return true;
  // The colour has to be read before the erase, which invalidates `found`.
  m_countMap[found->color] -= 1;
  m_points.erase(found);
  m_totalCount -= 1;
  if (MayStore()) m_store.DeletePoint(uniqueID);
  return true;
}

std::pair<int, glm::vec3> CountingPointManager::GetNearestProofPoint(const glm::vec3& position) const {
  std::pair<int, glm::vec3> nearest{kTempProofPointId, glm::vec3(0.0f)};
  float best = kCountingSearchStart;
  for (const glm::vec3& point : m_tempPoints) {
    const float distance = glm::distance(point, position);
    if (distance < best) {
      best = distance;
      nearest = {kTempProofPointId, point};
    }
  }
  // Continues with the best distance from the temporary points, so a counting point must be
  // strictly nearer to win; on a tie the temporary point is returned.
  for (const ColorPoint& point : m_points) {
    const float distance = glm::distance(point.position, position);
    if (distance < best) {
      best = distance;
      nearest = {point.uniqueID, point.position};
    }
  }
  return nearest;
}

void CountingPointManager::SetShowCount(bool show, std::pair<bool, bool> menusDirty) {
  m_showCount = show;
  m_menusDirty = menusDirty;
}

void CountingPointManager::SetShowOutsideROI(bool show, std::pair<bool, bool> menusDirty) {
  m_showOutsideROI = show;
  m_menusDirty = menusDirty;
}

void CountingPointManager::SetShowOutsideCutplanes(bool show, std::pair<bool, bool> menusDirty) {
  m_showOutsideCutplanes = show;
  m_menusDirty = menusDirty;
}

void CountingPointManager::SetDrawTempPoints(bool draw) {
  // The mutex is not recursive: code that already holds it must not call this, nor
  // ClearTempPoints, which ends here.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_drawTempPoints = draw;
}

bool CountingPointManager::GetDrawTempPoints() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_drawTempPoints;
}

void CountingPointManager::SetDrawLastTempPoints(bool on) {
  // Asking for the last result has no effect while there is none or the setting is off, so callers
  // need not check either first.
  m_drawLastTempPoints = on && !m_lastTempPoints.empty() && ConfigManager::GetBoolVariable("showLastCountResult");
}
