/*
 * Keeps the series map in memory as the working copy and brings the store, the room and the grab
 * handles' scene in step with it. An edit changes the map first and then goes through StoreSeries,
 * which writes the database when that is allowed and ends in UpdateWorldState; deletions write and
 * publish on their own. Loading and importing both replace the whole map through TakeSeries, which
 * does not publish. m_additions follows the edits, so that a series put back into the room is the
 * edited one.
 */
#include "foundation/oniontracking/manager/oniontrackingmanager.h"

#include <algorithm>
#include <utility>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/oniontracking/onionexchange.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "misc/filehelpers/sha256.h"
#include "misc/finiteposition.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/annotationstoring.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/staterecords.h"

namespace {

constexpr const char* kOnionHandleScene = "Default";
const glm::ivec3 kAddedOnionSeriesColor(0, 0, 255);

void PlaceOnionHandle(const OnionTrackingManager::InteractiveObjectPtr& handle, const glm::vec3& position) {
  if (handle != nullptr) handle->SetTransform(glm::mat4(1.0f), position);
}

// Takes the map by value so that a caller can move its own in and have it scaled in place. The
// product is per axis: voxel (10, 20, 5) with a voxel size of (0.5, 0.5, 2) becomes (5, 10, 10).
OnionSeriesStore::SeriesMap ScaledSeries(OnionSeriesStore::SeriesMap voxelSeries, const glm::vec3& voxelSize) {
  for (auto& [id, series] : voxelSeries) {
    for (auto& [frame, position] : series.framePositions) position *= voxelSize;
  }
  return voxelSeries;
}

}  // namespace

OnionTrackingManager::OnionTrackingManager() : m_objectScene(std::make_shared<ObjectScene>()) {}

OnionTrackingManager::~OnionTrackingManager() = default;

void OnionTrackingManager::InjectDB(const ProjectIO::DBAccessor& db) {
  // The store has to be in place first, as LoadFromDB reads through it.
  m_store = OnionSeriesStore(db);
  LoadFromDB();
}

OnionTrackingManager::InteractiveObjectPtr OnionTrackingManager::MakeHandle(float radius) {
  auto handle = std::make_shared<InteractivePoint>();
  handle->SetRadius(radius);
  m_objectScene->AddObject(handle, kOnionHandleScene);
  return handle;
}

void OnionTrackingManager::LoadFromDB() { TakeSeries(m_store.LoadSeries()); }

void OnionTrackingManager::TakeSeries(const OnionSeriesStore::SeriesMap& scaledSeries) {
  m_seriesMap.clear();
  m_additions.Clear();
  // Cleared before the loop, which adds the new handles to this same scene; otherwise the handles
  // of the dropped series would stay in it.
  m_objectScene->ClearScene(kOnionHandleScene);
  for (const auto& [id, stored] : scaledSeries) {
    OnionPointSeries series;
    // Assigns only the stored part of the record. m_isGrabHandleDirty keeps its initial true,
    // which marks the new handle as not yet placed.
    static_cast<StateRecords::OnionPointSeries&>(series) = stored;
    series.m_grabHandle = MakeHandle(0.0f);
    m_seriesMap[id] = std::move(series);
  }
  // Runs after the loop because GetNextID looks for a gap in the filled map.
  m_currentSeriesID = GetNextID();
}

bool OnionTrackingManager::MayStore() const {
  return !ConfigManager::GetBoolVariable("demoMode") && MayStoreAnnotations(m_core);
}

// The series must already be in m_seriesMap, since at() throws for an unknown id. Publishing does
// not depend on MayStore: an edit that may not be written still reaches the room.
void OnionTrackingManager::StoreSeries(int32_t id) {
  if (MayStore()) m_store.StoreSeries(id, m_seriesMap.at(id));
  // A series the room has yet to show is kept as edited.
  if (m_additions.ForgetIf([&](const auto& added) { return added.first == id; }) > 0)
    m_additions.Add({id, m_seriesMap.at(id)}, true);
  UpdateWorldState();
}

MultiplayerClient* OnionTrackingManager::Client() const {
  return m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
}

// Copies each entry down to its stored part, leaving the handle and its dirty flag behind.
std::map<int32_t, StateRecords::OnionPointSeries> OnionTrackingManager::SharedSeries() const {
  std::map<int32_t, StateRecords::OnionPointSeries> shared;
  for (const auto& [id, series] : m_seriesMap) shared[id] = series;
  return shared;
}

// The map is ordered by id, so the order in which series were created does not affect the bytes or
// the hash.
std::string OnionTrackingManager::HashOfSeries(const std::map<int32_t, StateRecords::OnionPointSeries>& series) {
  NQ::FileHandle bytes(new NQ::MemoryFileAppenable());
  NQSerialisation::SerialiseMultiTrackingSeries(bytes, series);
  return sha256(bytes.GetPointerConst(), bytes.GetSize());
}

void OnionTrackingManager::UpdateWorldState() {
  const std::map<int32_t, StateRecords::OnionPointSeries> shared = SharedSeries();
  m_multiTrackingHash = HashOfSeries(shared);
  // Recorded before the client is looked up, so the list also grows when there is nobody to send
  // to. The 17th hash pushes out the oldest.
  m_sentHashes.push_back(m_multiTrackingHash);
  if (m_sentHashes.size() > kSentHashesKept) m_sentHashes.pop_front();
  MultiplayerClient* client = Client();
  if (client == nullptr) return;
  client->UpdateMultiTrackingHash(m_multiTrackingHash);
  client->UpdateMultiTrackingSeries(shared);
  m_sent.Sent(*client);
}

bool OnionTrackingManager::SentEarlier(const std::string& hash) const {
  return std::find(m_sentHashes.begin(), m_sentHashes.end(), hash) != m_sentHashes.end();
}

// The smallest unused number from 1 up: with series 1, 2 and 4 it is 3, so numbers of deleted
// series are used again.
int OnionTrackingManager::GetNextID() const {
  int id = 1;
  while (m_seriesMap.count(id) != 0) ++id;
  return id;
}

OnionTrackingManager::SeriesMap::iterator OnionTrackingManager::FindSeries(const InteractiveObjectPtr& handle) {
  for (auto it = m_seriesMap.begin(); it != m_seriesMap.end(); ++it) {
    if (it->second.m_grabHandle == handle) return it;
  }
  return m_seriesMap.end();
}

int OnionTrackingManager::GetSeriesID(const InteractiveObjectPtr& handle) const {
  for (const auto& [id, series] : m_seriesMap) {
    if (series.m_grabHandle == handle) return id;
  }
  return -1;
}

void OnionTrackingManager::SetCurrentSeriesID(const InteractiveObjectPtr& handle) {
  const auto found = FindSeries(handle);
  if (found != m_seriesMap.end()) m_currentSeriesID = found->first;
}

// Null while the current id names no series yet, as after a load, when it is the next free number.
OnionTrackingManager::InteractiveObjectPtr OnionTrackingManager::GetCurrentGrabHandle() const {
  const auto found = m_seriesMap.find(m_currentSeriesID);
  return found == m_seriesMap.end() ? nullptr : found->second.m_grabHandle;
}

void OnionTrackingManager::SetIsDragging(bool value, bool first) {
  (first ? m_isDragging.first : m_isDragging.second) = value;
}

void OnionTrackingManager::CreatePointSeries(int frame, const glm::vec3& position, const glm::ivec3& color) {
  if (!IsFinitePosition(position, "An onion series starting")) return;
  OnionPointSeries series;
  series.framePositions[frame] = position;
  series.m_color = color;
  series.m_grabHandle = MakeHandle(0.0f);
  PlaceOnionHandle(series.m_grabHandle, position);
  // The handle was just put at its point, so it no longer waits for a place.
  series.m_isGrabHandleDirty = false;
  if (DoesMapContainID(m_currentSeriesID)) m_currentSeriesID = GetNextID();
  // Copies the series, so it has to come before the move into the map. StoreSeries only refreshes
  // an addition that is already held and would not register a new one.
  m_additions.Add({m_currentSeriesID, series}, RoomChangeMark::InRoom(Client()));
  m_seriesMap[m_currentSeriesID] = std::move(series);
  StoreSeries(m_currentSeriesID);
}

void OnionTrackingManager::PlacePoint(const glm::vec3& position) {
  if (!IsFinitePosition(position, "An onion series point")) return;
  const auto found = m_seriesMap.find(m_currentSeriesID);
  if (found == m_seriesMap.end()) return;
  // Replaces the point if the series already has one at that frame.
  found->second.framePositions[m_lastFrame] = position;
  PlaceOnionHandle(found->second.m_grabHandle, position);
  StoreSeries(m_currentSeriesID);
}

bool OnionTrackingManager::RemovePointFromSeries(int frame, const InteractiveObjectPtr& handle) {
  for (auto& [id, series] : m_seriesMap) {
    // The erase runs only for the series with this handle, as the first test short-circuits for
    // the others. A matching series without a point at the frame is left as it is, and the result
    // is false.
    if (series.m_grabHandle != handle || series.framePositions.erase(frame) == 0) continue;
    StoreSeries(id);
    // DeleteSeries erases the entry that `id` and `series` refer to, so the loop must not go on
    // after it; the return that follows ensures that.
    if (series.framePositions.empty()) DeleteSeries(handle);
    return true;
  }
  return false;
}

void OnionTrackingManager::ChangeSeriesColor(const glm::ivec3& color, const InteractiveObjectPtr& handle) {
  const auto found = FindSeries(handle);
  if (found == m_seriesMap.end()) return;
  found->second.m_color = color;
  StoreSeries(found->first);
}

void OnionTrackingManager::DeleteSeries(const InteractiveObjectPtr& handle) {
  const auto found = FindSeries(handle);
  if (found == m_seriesMap.end()) return;
  if (MayStore()) m_store.DeleteSeries(found->first);
  // The handle is switched off rather than taken out of the scene, where it stays until the scene
  // is next cleared.
  if (found->second.m_grabHandle != nullptr) found->second.m_grabHandle->m_enabled = false;
  // Must come before the erase, which invalidates `found`. An addition still held here could be
  // taken for one the room lost and be put back.
  m_additions.ForgetIf([&](const auto& added) { return added.first == found->first; });
  m_seriesMap.erase(found);
  UpdateWorldState();
}

// The current id is kept, so the next series starts under that number even though 1 is free again.
void OnionTrackingManager::DeleteAllTracks() {
  if (MayStore()) m_store.DeleteAllSeries();
  m_seriesMap.clear();
  m_additions.Clear();
  UpdateWorldState();
  m_objectScene->ClearScene(kOnionHandleScene);
}

bool OnionTrackingManager::AddOnionSeries(const std::map<int, glm::vec3>& points,
                                          const ProjectIO::CoordinateFrame& userFrame) {
  // Built in voxel units and without a handle, because it goes straight to the store and not into
  // m_seriesMap.
  StateRecords::OnionPointSeries series;
  series.m_color = kAddedOnionSeriesColor;
  for (const auto& [frame, point] : points) {
    const glm::vec3 voxels =
        userFrame.FromCustomFrame(point, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
    // Also once in voxels: a large point over a small voxel size is none.
    if (!IsFinitePosition(voxels, "An added onion series point")) return false;
    series.framePositions[frame] = voxels;
  }
  // Added series reach memory only at the next LoadFromDB: one added before
  // holds its id in the store alone.
  int32_t id = GetNextID();
  while (m_seriesMap.count(id) != 0 || m_store.HasSeries(id)) ++id;
  // Reached only when every point has passed, so a refused point leaves no partial series behind.
  // With 1 and 2 in memory and 3 in the store alone, the id is 4.
  m_store.StoreVoxelSeries(id, series);
  return true;
}

bool OnionTrackingManager::DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) const {
  return CountingExchange::ExportTextFile(path, OnionExchange::CsvText(SharedSeries(), userFrame));
}

// Reads, parses and stores in that order, and touches memory only after the store has accepted the
// series; a failure at any step returns with the map and handles as they were.
bool OnionTrackingManager::IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) {
  std::string text;
  OnionExchange::SeriesMap voxelSeries;
  if (!CountingExchange::ImportTextFile(path, text)) return false;
  // The parser names the line; the host may import many files.
  if (!OnionExchange::ParseCsv(text, userFrame, voxelSeries)) {
    LOG_ERROR("%s: the onion series file is refused; the stored series are kept", path.c_str());
    return false;
  }
  // The store takes voxel units, so this comes before the series are moved out and scaled for
  // memory.
  if (!m_store.ReplaceSeries(voxelSeries)) {
    LOG_ERROR("%s: the onion series could not be written to the project's metadata; the stored ones are kept",
              path.c_str());
    return false;
  }
  // The import is an edit of every series: held and published as stored,
  // so that the next edit, export or room update starts from it.
  TakeSeries(ScaledSeries(std::move(voxelSeries), m_store.GetVoxelSize()));
  // TakeSeries does not publish, so without this call the room would keep the series from before
  // the import.
  UpdateWorldState();
  return true;
}
