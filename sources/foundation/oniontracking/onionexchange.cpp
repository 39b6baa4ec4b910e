#include "foundation/oniontracking/onionexchange.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "foundation/oniontracking/onioncolors.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr size_t kOnionCsvFieldCount = 6;

std::string OnionCsvLine(int32_t id, const std::string& colour, int32_t frame, const glm::vec3& p) {
  char line[384];
  std::snprintf(line, sizeof line, "%d,%s,%d,%f,%f,%f\n", id, colour.c_str(), frame, p.x, p.y, p.z);
  return line;
}

bool IsOnionCsvSkippedLine(const std::string& line) {
  return boost::starts_with(line, "SERIES") || boost::trim_copy(line).empty();
}

// A coordinate as the series keep it: a finite float. Throws, as std::stof
// does, for a field that is no number and for one no float holds.
float OnionCsvCoordinate(const std::string& field) {
  const double value = std::stod(field);
  const float coordinate = static_cast<float>(value);
  if (!std::isfinite(coordinate)) throw std::out_of_range("not a finite coordinate: " + field);
  return coordinate;
}

glm::vec3 OnionCsvVoxelPosition(const std::vector<std::string>& fields, const ProjectIO::CoordinateFrame& frame) {
  const glm::vec3 position(OnionCsvCoordinate(fields[3]), OnionCsvCoordinate(fields[4]),
                           OnionCsvCoordinate(fields[5]));
  const glm::vec3 voxels =
      frame.FromCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
  if (!std::isfinite(voxels.x) || !std::isfinite(voxels.y) || !std::isfinite(voxels.z))
    throw std::out_of_range("the position lies beyond the volume's range");
  return voxels;
}

}  // namespace

std::string OnionExchange::CsvText(const SeriesMap& series, const ProjectIO::CoordinateFrame& frame) {
  std::string text = "SERIES,COLOR,FRAME,X,Y,Z\n";
  for (const auto& [id, record] : series) {
    const std::string colour = GetOnionColorName(GetOnionColorByValue(record.m_color));
    for (const auto& [index, position] : record.framePositions) {
      const glm::vec3 p = frame.ToCustomFrame(position, ProjectIO::CoordinateFrame::Center,
                                              ProjectIO::CoordinateFrame::PhysicalUnits);
      text += OnionCsvLine(id, colour, index, p);
    }
  }
  return text;
}

bool OnionExchange::ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                             SeriesMap& voxelSeries) {
  voxelSeries.clear();
  const std::vector<std::string> lines = TextLines(text);
  for (size_t index = 0; index < lines.size(); ++index) {
    if (IsOnionCsvSkippedLine(lines[index])) continue;
    std::vector<std::string> fields;
    boost::split(fields, lines[index], boost::is_any_of(","), boost::token_compress_off);
    if (fields.size() != kOnionCsvFieldCount) {
      LOG_ERROR("Invalid number of fields in line %zu of imported onion tracking CSV.", index + 1);
      return false;
    }
    try {
      const int32_t id = std::stoi(fields[0]);
      const int32_t pointFrame = std::stoi(fields[2]);
      const glm::vec3 position = OnionCsvVoxelPosition(fields, frame);
      auto [entry, added] = voxelSeries.try_emplace(id);
      if (added) entry->second.m_color = GetOnionColorValue(GetOnionColorByName(fields[1]));
      entry->second.framePositions[pointFrame] = position;
    } catch (const std::exception& error) {
      LOG_ERROR("Invalid number in line %zu of imported onion tracking CSV (%s).", index + 1, error.what());
      voxelSeries.clear();
      return false;
    }
  }
  // An import replaces every stored series: a file without a point would
  // delete them all.
  if (voxelSeries.empty()) {
    LOG_ERROR("The imported onion tracking CSV holds no points; the stored series are kept.");
    return false;
  }
  return true;
}
