/*
 * Keeps the traces in a vector indexed by colour id, in the scaled frame, and carries edits
 * through to the database. An edit checks the id, changes one point map and hands that whole trace
 * to the store, while the queries pass the same maps to PointTrace's lookups. Imports run the
 * other way: file text is parsed into voxel units, written to the store and only then scaled into
 * memory. InjectDB has to run before the first edit or import, because it supplies the accessor
 * the store works on.
 */
#include "foundation/pointtracemanager/manager/pointtracemanager.h"

#include <algorithm>
#include <utility>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/countingcolors.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/pointtracemanager/pointtraceexchange.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr int kTraceMarkerBetweenAlpha = 120;
constexpr int kTraceOpaqueAlpha = 255;
// Relative to the size of the trace's own points, so the marker stands out where it sits on a
// stored point.
constexpr float kTraceMarkerExactScale = 3.0f;
// Also a cut-off: a point at this distance or farther is not found by GetNearestPoint.
constexpr float kNearestTraceStartDistance = 1e12f;

}  // namespace

// Each name goes in at the index of its colour id. The other methods index by id without
// searching, so the vector must keep this length and order.
PointTraceManager::PointTraceManager() {
  for (int id = 0; id < CountingColors::kCountedColorCount; ++id) m_traces.push_back({GetColorNameByID(id), {}});
}

// The cast turns a negative id into a large unsigned number (-1 becomes 4294967295), so one
// comparison rejects both ends of the range.
bool PointTraceManager::IsTraceColor(int colorID) {
  return static_cast<unsigned>(colorID) < static_cast<unsigned>(CountingColors::kCountedColorCount);
}

// Used by the edits, where a refused id means a lost change; the lookups use the silent
// IsTraceColor and answer "no position" instead.
bool PointTraceManager::IsTraceColorOrSaid(int colorID) {
  if (IsTraceColor(colorID)) return true;
  LOG_ERROR("%d is no trace colour (0 to %d); the traces are left as they were", colorID,
            CountingColors::kCountedColorCount - 1);
  return false;
}

glm::ivec3 PointTraceManager::GetColorByID(int colorID) { return CountingColors::GetColorByID(colorID); }

std::string PointTraceManager::GetColorNameByID(int colorID) { return CountingColors::GetColorNameByID(colorID); }

int PointTraceManager::GetIDNameByColor(const std::string& name) {
  return PointTrace::ColorIdByName(name);
}

void PointTraceManager::InjectDB(const ProjectIO::DBAccessor& db) {
  m_store = PointTraceStore(db);
  for (PointTrace& stored : m_store.LoadTraces()) {
    const int id = GetIDNameByColor(stored.name);
    // A stored name that gives -1 or the eraser's 7 must not reach the index below, which has no
    // bounds check of its own.
    if (IsTraceColor(id)) m_traces[static_cast<size_t>(id)] = std::move(stored);
  }
}

// Writes the complete trace, not just the changed point. The id must already have passed
// IsTraceColor.
void PointTraceManager::StoreTrace(int colorID) {
  if (!ConfigManager::GetBoolVariable("demoMode")) m_store.StoreTrace(m_traces[static_cast<size_t>(colorID)]);
}

void PointTraceManager::InsertPoint(int colorID, key_type frame, const glm::vec3& position) {
  if (!IsTraceColorOrSaid(colorID) || !IsFinitePosition(position, "A trace point")) return;
  // A point already at this frame is overwritten, so a trace never holds two positions for one
  // frame.
  m_traces[static_cast<size_t>(colorID)].pointMap[frame] = position;
  StoreTrace(colorID);
}

void PointTraceManager::ErasePoint(int colorID, key_type frame) {
  if (!IsTraceColorOrSaid(colorID)) return;
  m_traces[static_cast<size_t>(colorID)].pointMap.erase(frame);
  StoreTrace(colorID);
}

void PointTraceManager::ClearAllTrace() {
  // Only the maps are emptied; the entries and their names stay, so indexing by colour id and
  // later stores still work.
  for (PointTrace& trace : m_traces) trace.pointMap.clear();
}

PointTraceManager::FrameLookup PointTraceManager::GetPositionAtFrame(int colorID, key_type frame) const {
  if (!IsTraceColor(colorID)) return {false, glm::vec3(0.0f)};
  return PointTrace::PositionAtFrame(m_traces[static_cast<size_t>(colorID)].pointMap, frame);
}

PointTraceManager::FrameLookup PointTraceManager::GetPositionLowerBoundAtFrame(int colorID, key_type frame) const {
  if (!IsTraceColor(colorID)) return {false, glm::vec3(0.0f)};
  return PointTrace::PositionLowerBoundAtFrame(m_traces[static_cast<size_t>(colorID)].pointMap, frame);
}

PointTraceManager::FrameLookup PointTraceManager::GetPositionUpperBoundAtFrame(int colorID, key_type frame) const {
  if (!IsTraceColor(colorID)) return {false, glm::vec3(0.0f)};
  return PointTrace::PositionUpperBoundAtFrame(m_traces[static_cast<size_t>(colorID)].pointMap, frame);
}

PointTraceManager::NearestPoint PointTraceManager::GetNearestPoint(const glm::vec3& position) const {
  NearestPoint nearest;
  float best = kNearestTraceStartDistance;
  for (size_t id = 0; id < m_traces.size(); ++id) {
    for (const auto& [frame, point] : m_traces[id].pointMap) {
      const float distance = glm::distance(position, point);
      // The strict comparison keeps the first of equally distant points, and the loops run by
      // rising id and then rising frame. That order is what settles ties.
      if (distance < best) {
        best = distance;
        nearest = {frame, static_cast<int32_t>(id), point};
      }
    }
  }
  return nearest;
}

void PointTraceManager::Update(GeometryRenderer& renderer, BaseProject* project) {
  const VoxelProject* voxels = BaseProject::ToVoxelProject(project);
  // The -1 frame count makes DrawTraces take its points-only branch, so the -1 frame is never
  // looked up there.
  const int currentFrame = voxels != nullptr ? voxels->GetCurrentFrameId() : -1;
  const int frameCount = voxels != nullptr ? voxels->GetFrameCount() : -1;
  DrawTraces(renderer, currentFrame, frameCount);
}

void PointTraceManager::DrawTraces(GeometryRenderer& renderer, int currentFrame, int frameCount) const {
  const float size = ConfigManager::GetFloatVariable("radiusMultiplier") * kDefaultPointRadius;
  if (!m_showPoints) return;
  for (size_t id = 0; id < m_traces.size(); ++id) {
    const PointTrace::PointMap& points = m_traces[id].pointMap;
    if (points.empty()) continue;
    const glm::ivec3 rgb = GetColorByID(static_cast<int>(id));
    for (const auto& [frame, point] : points) renderer.AddVertex(point, size, glm::ivec4(rgb, kTraceOpaqueAlpha));
    // Without a second frame there is no path to show, so the vertices are closed as points and
    // the marker is skipped.
    if (frameCount <= 1) {
      renderer.EndPoints();
      continue;
    }
    // The path is closed before the marker is added, which keeps the marker out of the line and
    // lets the EndPoints below finish it separately.
    renderer.EndLinesWithPoints();
    // The map is not empty here, so a false `exact` can only mean an interpolated position. With
    // points at frames 10 and 20, frame 15 gives the small translucent marker halfway; frames 10,
    // 5 and 30 give the large opaque one, the last two clamped to an end.
    const auto [exact, marker] = PointTrace::PositionAtFrame(points, static_cast<key_type>(currentFrame));
    if (exact) {
      renderer.AddVertex(marker, kTraceMarkerExactScale * size, glm::ivec4(rgb, kTraceOpaqueAlpha));
    } else {
      renderer.AddVertex(marker, size, glm::ivec4(rgb, kTraceMarkerBetweenAlpha));
    }
    renderer.EndPoints();
  }
}

bool PointTraceManager::DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) const {
  return CountingExchange::ExportTextFile(path, PointTraceExchange::CsvText(m_traces, userFrame));
}

bool PointTraceManager::DumpJSON(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) const {
  return CountingExchange::ExportTextFile(path, PointTraceExchange::JsonText(m_traces, userFrame));
}

// The formats differ only in `parse`. The steps are ordered so that memory changes last: a failure
// in reading, parsing or writing returns before TakeImportedTraces.
bool PointTraceManager::ImportTraces(const std::string& path, const ProjectIO::CoordinateFrame& userFrame,
                                     bool (*parse)(const std::string&, const ProjectIO::CoordinateFrame&,
                                                   std::vector<PointTrace>&)) {
  std::string text;
  std::vector<PointTrace> voxelTraces;
  if (!CountingExchange::ImportTextFile(path, text)) return false;
  // The parser names the line; the host may import many files.
  if (!parse(text, userFrame, voxelTraces)) {
    LOG_ERROR("%s: the file does not read as point traces; the stored traces are kept", path.c_str());
    return false;
  }
  // Every stored trace is replaced: a file of no point is refused rather
  // than taken as "empty them all".
  if (std::all_of(voxelTraces.begin(), voxelTraces.end(), [](const PointTrace& t) { return t.pointMap.empty(); })) {
    LOG_ERROR("%s: the file holds no trace points; the stored traces are kept", path.c_str());
    return false;
  }
  // The store takes the parsed voxel positions as they are; scaling them before this call would
  // apply the voxel size to the database as well.
  if (!m_store.ReplaceTraces(voxelTraces)) {
    LOG_ERROR("%s: the traces could not be written to the project's metadata; the stored ones are kept", path.c_str());
    return false;
  }
  TakeImportedTraces(voxelTraces);
  return true;
}

void PointTraceManager::TakeImportedTraces(const std::vector<PointTrace>& voxelTraces) {
  // Every trace is replaced, as in the store: one the file does not hold is
  // empty, so that its next edit cannot store the old points again.
  ClearAllTrace();
  const glm::vec3 voxelSize = m_store.GetVoxelSize();
  for (const PointTrace& imported : voxelTraces) {
    const int id = GetIDNameByColor(imported.name);
    if (!IsTraceColor(id)) continue;
    PointTrace scaled = imported;
    // Scales per axis: voxel position (10, 4, 2) with voxel size (0.5, 0.5, 2) becomes (5, 2, 4).
    for (auto& [frame, position] : scaled.pointMap) position *= voxelSize;
    m_traces[static_cast<size_t>(id)] = std::move(scaled);
  }
}

bool PointTraceManager::IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) {
  return ImportTraces(path, userFrame, &PointTraceExchange::ParseCsv);
}

bool PointTraceManager::IngestJSON(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) {
  return ImportTraces(path, userFrame, &PointTraceExchange::ParseJson);
}
