/*
 * Writes the series map as CSV text and reads such text back. Reading goes line by line: a line is
 * measured, split, perhaps skipped, checked for its field count, then converted. The conversion
 * helpers report bad input by throwing, and ParseCsv catches that per line so that the log can
 * name the line. The two directions use different units: export ends in physical units, import in
 * voxels, and the caller's frame does both conversions.
 */
#include "foundation/oniontracking/onionexchange.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "foundation/oniontracking/onioncolors.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr size_t kOnionCsvFieldCount = 6;

std::string OnionCsvLine(int32_t id, const std::string& colour, int32_t frame, const glm::vec3& p) {
  char line[384];
  // The buffer holds the longest line: a float's "%f" takes at most 47 characters, so three
  // coordinates, two 11-character integers, a palette name, the commas and the newline stay under
  // 200.
  std::snprintf(line, sizeof line, "%d,%s,%d,%f,%f,%f\n", id, colour.c_str(), frame, p.x, p.y, p.z);
  return line;
}

// The header (wherever it stands, in double quotes too) and blank lines.
bool IsOnionCsvSkippedLine(const std::string& line, const std::vector<std::string>& fields) {
  // Reads the first field, so `fields` must not be empty.
  return boost::istarts_with(fields.front(), "SERIES") || boost::trim_copy(line).empty();
}

// Throws, as the std::sto* functions do for a field that is no number, for
// one that only begins with a number ("7.5" for a frame, "3q").
void RequireWholeField(const std::string& field, size_t used) {
  if (used != field.size()) throw std::invalid_argument("not one number: " + field);
}

int32_t OnionCsvInteger(const std::string& field) {
  size_t used = 0;
  // std::stoi stops at the first character that is no digit: "7.5" gives 7 with `used` 1 against a
  // size of 3, which RequireWholeField rejects. A value past 32 bits, such as 2147483648, throws
  // std::out_of_range by itself.
  const int32_t value = std::stoi(field, &used);
  RequireWholeField(field, used);
  return value;
}

// A coordinate as the series keep it: a finite float. Throws, as std::stof
// does, for a field that is not all one number (CsvFloat) and for one no
// float holds.
float OnionCsvCoordinate(const std::string& field) {
  float coordinate = 0.0f;
  if (!CsvFloat(field, coordinate)) throw std::invalid_argument("not one number: " + field);
  if (!std::isfinite(coordinate)) throw std::out_of_range("not a finite coordinate: " + field);
  return coordinate;
}

glm::vec3 OnionCsvVoxelPosition(const std::vector<std::string>& fields, const ProjectIO::CoordinateFrame& frame) {
  // Indexes fields 3 to 5 unchecked; the caller has to have compared the count with
  // kOnionCsvFieldCount.
  const glm::vec3 position(OnionCsvCoordinate(fields[3]), OnionCsvCoordinate(fields[4]),
                           OnionCsvCoordinate(fields[5]));
  const glm::vec3 voxels =
      frame.FromCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
  // Finite coordinates can still overflow a float once the frame has scaled them, hence a second
  // test after the conversion.
  if (!std::isfinite(voxels.x) || !std::isfinite(voxels.y) || !std::isfinite(voxels.z))
    throw std::out_of_range("the position lies beyond the volume's range");
  return voxels;
}

}  // namespace

// A series without points writes no line, so it is absent after a re-import. A colour outside the
// palette is lost as well: (10, 20, 30) is written as "Unknown" and read back as (0, 0, 0).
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
  char separator = ',';
  const std::vector<CsvRow> rows = CsvRowsAfterByteOrderMark(text, separator);
  for (const CsvRow& row : rows) {
    // The length is tested before the line is split, so it applies to header and blank lines too.
    if (row.text.size() > kLongestExchangeLine) {
      LOG_ERROR("Line %zu of imported onion tracking CSV is %zu characters long; a line takes at most %zu.", row.line,
                row.text.size(), kLongestExchangeLine);
      voxelSeries.clear();
      return false;
    }
    const std::vector<std::string> fields = CsvNumberRowFields(row.text, separator);
    // Has to come before the field count test, which a blank line would fail.
    if (IsOnionCsvSkippedLine(row.text, fields)) continue;
    if (fields.size() != kOnionCsvFieldCount) {
      LOG_ERROR("Invalid number of fields in line %zu of imported onion tracking CSV.", row.line);
      return false;
    }
    try {
      const int32_t id = OnionCsvInteger(fields[0]);
      const int32_t pointFrame = OnionCsvInteger(fields[2]);
      const glm::vec3 position = OnionCsvVoxelPosition(fields, frame);
      // The entry is made only after the id, frame and position have converted. Later lines of the
      // series don't touch the colour: "3,Red,1,..." followed by "3,Blue,2,..." leaves series 3 at
      // (240, 0, 15).
      auto [entry, added] = voxelSeries.try_emplace(id);
      if (added) entry->second.m_color = GetOnionColorValue(GetOnionColorByName(fields[1]));
      // emplace leaves an existing point as it is and returns false, which is how a repeated frame
      // shows.
      if (!entry->second.framePositions.emplace(pointFrame, position).second) {
        LOG_ERROR("Line %zu of imported onion tracking CSV gives series %d a second point at frame %d.", row.line, id,
                  pointFrame);
        voxelSeries.clear();
        return false;
      }
    } catch (const std::exception& error) {
      LOG_ERROR("Invalid number in line %zu of imported onion tracking CSV (%s).", row.line, error.what());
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
