// CountingPointManager's exchange files: exports from the points in memory
// and the stored session, imports into the database and the manager's list.
#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "nqframework/nqbase/nqlog.h"

bool CountingPointManager::DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame) {
  return CountingExchange::ExportTextFile(path, CountingExchange::CsvText(m_points, m_store.LoadSession(), frame));
}

bool CountingPointManager::DumpJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame) {
  return CountingExchange::ExportTextFile(
      path, CountingExchange::JsonText(m_points, m_countMap, m_store.LoadSession(), frame));
}

bool CountingPointManager::IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame) {
  return ImportFile(path, [&frame](const std::string& text, std::vector<ColorPoint>& points) {
    return CountingExchange::ParseCsv(text, frame, points);
  });
}

bool CountingPointManager::IngestCSVFromVaa3D(const std::string& path, const glm::vec3& dimensions) {
  return ImportFile(path, [&dimensions](const std::string& text, std::vector<ColorPoint>& points) {
    return CountingExchange::ParseVaa3D(text, dimensions, points);
  });
}

bool CountingPointManager::IngestJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame) {
  return ImportFile(path, [&frame](const std::string& text, std::vector<ColorPoint>& points) {
    return CountingExchange::ParseJson(text, frame, points);
  });
}

bool CountingPointManager::ImportFile(
    const std::string& path, const std::function<bool(const std::string&, std::vector<ColorPoint>&)>& parse) {
  std::string text;
  if (!CountingExchange::ImportTextFile(path, text)) return false;
  std::vector<ColorPoint> points;
  // The parser names the line; the host may import many files.
  if (!parse(text, points)) {
    LOG_ERROR("%s: the file does not read as counting points; the stored ones are kept", path.c_str());
    return false;
  }
  return FinishImport(path, points);
}

bool CountingPointManager::FinishImport(const std::string& path, const std::vector<ColorPoint>& voxelPoints) {
  // The import replaces every stored point: a file of none is refused
  // rather than taken as "delete them all".
  if (voxelPoints.empty()) {
    LOG_ERROR("%s: the file holds no counting points; the stored ones are kept", path.c_str());
    return false;
  }
  if (!m_store.ReplacePoints(voxelPoints)) {
    LOG_ERROR("%s: the counting points could not be written to the project's metadata; the stored ones are kept",
              path.c_str());
    return false;
  }
  // The counts are the file's alone, as InjectDB would count them.
  m_countMap = CountingPointStore::CountColors(voxelPoints);
  // The list is what a load of the store gives: project units, ids from 0.
  const glm::vec3 voxelSize = m_store.GetVoxelSize();
  m_points.clear();
  for (const ColorPoint& point : voxelPoints) {
    m_points.push_back({point.position * voxelSize, point.color, static_cast<int32_t>(m_points.size())});
  }
  m_totalCount = static_cast<int>(voxelPoints.size());
  m_countUniqueID = m_totalCount;
  m_showCount = true;
  m_menusDirty = {true, true};
  return true;
}
