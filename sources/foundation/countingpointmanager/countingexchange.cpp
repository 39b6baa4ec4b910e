#include "foundation/countingpointmanager/countingexchange.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <json/json.h>

#include "foundation/countingpointmanager/countingcolors.h"
#include "misc/filehelpers/commentedjson.h"
#include "misc/filehelpers/jsonpoint.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

std::string FormatExchangeLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatExchangeLine(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// The statistics lines shared by both formats; `prefix` is "# " or "* ".
std::string ProofStatisticsLines(const ProofSession& s, const char* prefix) {
  std::string text;
  const auto add = [&text, prefix](const std::string& line) { text += prefix + line; };
  add("Proofreading Statistics\n");
  add(FormatExchangeLine("%d of %d Regions Proofed\n", s.regionsProofed, s.regionCount));
  add(FormatExchangeLine("Percent of Volume Proofed: %f\n", s.percentOfVolumeProofed));
  add(FormatExchangeLine("False Positives (Deletions): %d\n", s.falsePositives));
  add(FormatExchangeLine("False Negatives (Additions): %d\n", s.falseNegatives));
  add(FormatExchangeLine("Sample Mean: %f\n", s.sampleMean));
  add(FormatExchangeLine("Sample Standard Deviation: %f\n", s.sampleStdDev));
  add(FormatExchangeLine("Sampling Error: %f\n", 2.0f * s.marginOfError));
  add(FormatExchangeLine("Original Count: %d\n", s.originalCount));
  add(FormatExchangeLine("Final Count: %d\n", s.finalCount));
  add(FormatExchangeLine("%f +/- %f points predicted at a 95 percent confidence level\n", s.predictedTotal,
                         static_cast<float>(s.regionCount) * s.marginOfError));
  add(FormatExchangeLine("Proofread Time (s): %f\n", s.proofreadTime));
  return text;
}

glm::vec3 ExportedPosition(const StateRecords::ColorPoint& point, const ProjectIO::CoordinateFrame& frame) {
  return frame.ToCustomFrame(point.position, ProjectIO::CoordinateFrame::Center,
                             ProjectIO::CoordinateFrame::PhysicalUnits);
}

// Throws std::invalid_argument for a position that leaves a float's range
// once in voxels (a large physical one over a small voxel size).
glm::vec3 ImportedPosition(const glm::vec3& position, const ProjectIO::CoordinateFrame& frame) {
  return FiniteOrThrow(
      frame.FromCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels));
}

bool IsBlankOrComment(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

bool IsCsvHeaderOrComment(const std::string& line) {
  return boost::starts_with(line, "#") || boost::starts_with(line, "/###") || boost::starts_with(line, "color,x,y,z");
}

// Other programs name the columns in their own words ("Colour,X,Y,Z"): a
// first row whose x, y and z are none of them a number is the header (a
// point damaged in one of them still refuses the file).
bool IsOtherCsvHeader(const std::vector<std::string>& fields) {
  if (fields.size() < 4) return false;
  float value = 0.0f;
  return !CsvFloat(fields[1], value) && !CsvFloat(fields[2], value) && !CsvFloat(fields[3], value);
}

// Where a line's colour and position stand: the exports' own order unless
// a header names the columns. `colorByFirstPoint`: a header in words of
// its own over x, y and z in the exports' order ("Farbe,X,Y,Z"), whose
// first column is the colour when the first point's field there is no
// number, and an index when it is.
struct CountingCsvColumns {
  static constexpr size_t kNone = SIZE_MAX;
  size_t color = 0;  // kNone: the file has no colour column
  size_t axes[3] = {1, 2, 3};
  bool colorByFirstPoint = false;

  bool HasColor() const { return color != kNone; }
  size_t FieldsNeeded() const { return std::max({HasColor() ? color : 0, axes[0], axes[1], axes[2]}) + 1; }
};

// A first header field that names an index column, not a colour one.
bool NamesIndexColumn(const std::string& lowerName) {
  return lowerName.empty() || lowerName == "id" || lowerName == "index" || lowerName == "#";
}

// The columns a header names: "x", "y" and "z" and "color" or "colour" in
// any case (a results table's index column before them), or the numbered
// axes of an array program ("axis-0" ...), the last three of which are z,
// y and x. Without a colour column every point is colour 0, as a marker
// file's. Empty for a header that names no axis; an error in `why` for one
// that names some axes but not all three, whose positions would be read
// from the wrong columns.
std::optional<CountingCsvColumns> NamedCsvColumns(const std::vector<std::string>& fields, std::string& why) {
  std::optional<size_t> named[3];
  std::optional<size_t> color;
  std::map<int, size_t> numbered;
  for (size_t column = 0; column < fields.size(); ++column) {
    const std::string name = boost::algorithm::to_lower_copy(fields[column]);
    if (name.size() == 1 && name[0] >= 'x' && name[0] <= 'z') named[name[0] - 'x'] = column;
    if (name == "color" || name == "colour") color = column;
    int64_t axis = 0;
    if (name.starts_with("axis-") && CsvInteger(name.substr(5), axis) && axis >= 0 && axis < 64)
      numbered[static_cast<int>(axis)] = column;
  }
  const bool anyNamed = named[0] || named[1] || named[2];
  if (!anyNamed && numbered.empty()) return std::nullopt;
  CountingCsvColumns columns;
  columns.color = color.value_or(CountingCsvColumns::kNone);
  if (anyNamed) {
    for (int axis = 0; axis < 3; ++axis) {
      if (!named[axis]) why = std::string("the header names no ") + static_cast<char>('x' + axis) + " column";
      else columns.axes[axis] = *named[axis];
    }
    const bool exportsOrder = fields.size() == 4 && named[0] == 1u && named[1] == 2u && named[2] == 3u;
    columns.colorByFirstPoint =
        !color && exportsOrder && !NamesIndexColumn(boost::algorithm::to_lower_copy(fields[0]));
    if (columns.colorByFirstPoint) columns.color = 0;
    return columns;
  }
  const int last = numbered.rbegin()->first;
  for (int axis = 0; axis < 3; ++axis) {
    const auto found = numbered.find(last - axis);
    if (found == numbered.end()) why = "the header names " + std::to_string(numbered.size()) + " axes; a point takes 3";
    else columns.axes[axis] = found->second;
  }
  return columns;
}

bool StartsWithNumber(const std::string& field) {
  const size_t digit = field.starts_with('-') ? 1 : 0;
  return field.size() > digit && std::isdigit(static_cast<unsigned char>(field[digit]));
}

// Points without a colour column all take the first colour; the user is
// told, for a table whose colours the header's words did not name.
void WarnColorless(size_t headerLine) {
  LOG_WARNING("Counting points: the header on line %zu names no colour column; every point is %s", headerLine,
              CountingColors::GetColorNameByID(0).c_str());
}

// The import replaces every stored point, so a colour that names nothing
// refuses the file as a number that does not convert does: left out, its
// point was lost while the import said it was done. Throws
// std::invalid_argument for it.
int32_t ImportedColor(const std::string& field) {
  const std::optional<int32_t> parsed = CountingColors::ParseColorField(field);
  if (!parsed) {
    throw std::invalid_argument("the colour \"" + field +
                                "\" is none of Red, Orange, Yellow, Green, Cyan, Blue, Violet and Eraser, "
                                "nor a number");
  }
  return *parsed;
}

// The failure every parser reports before the caller changes anything.
bool RejectExchangeImport(const char* where, size_t index, const std::exception& error) {
  LOG_ERROR("Could not import counting points: %s %zu does not convert (%s)", where, index, error.what());
  return false;
}

// A line cut short would lose its point while the import said it was done.
bool RejectShortLine(size_t number, size_t fields, const char* needed) {
  LOG_ERROR("Could not import counting points: line %zu has %zu fields; %s", number, fields, needed);
  return false;
}

// A header that names some of the axes: its points' positions would come
// from the wrong columns.
bool RejectHeader(size_t number, const std::string& why) {
  LOG_ERROR("Could not import counting points: line %zu is a header, and %s", number, why.c_str());
  return false;
}

bool RejectLongLine(size_t number, size_t length) {
  LOG_ERROR("Could not import counting points: line %zu is %zu characters long; a line takes at most %zu", number,
            length, kLongestExchangeLine);
  return false;
}

// Removes what a failed write left; false, with the write's failure still
// the last one.
bool RemoveKeepingTheFailure(NQ::Storage& storage, const boost::filesystem::path& leftover) {
  const std::string reason = NQ::Storage::LastError();
  const int number = NQ::Storage::LastErrorNumber();
  storage.Remove(leftover);
  return NQ::Storage::Fail(reason, number);
}

// Rewrites the file itself; false when it cannot be opened or the text
// could not all be stored (the storage's reason in LastError).
bool WriteTextInPlace(const std::string& path, const std::string& text) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  if (!file.Valid()) return false;
  // A full disk shows at the write or at the flush of what was buffered.
  const bool written = file.Write(text.data(), text.size()) && file.Flush();
  file.Close();
  return written;
}

}  // namespace

std::string CountingExchange::CsvText(const std::vector<StateRecords::ColorPoint>& points,
                                      const ProofSession& session, const ProjectIO::CoordinateFrame& frame) {
  std::string text;
  if (session.proofreadTime > 0.0f) text += "/###\n" + ProofStatisticsLines(session, "# ") + "###\n";
  text += "color,x,y,z\n";
  for (const StateRecords::ColorPoint& point : points) {
    const glm::vec3 p = ExportedPosition(point, frame);
    text += CountingColors::GetExchangeFieldByID(point.color) + FormatExchangeLine(",%f,%f,%f\n", p.x, p.y, p.z);
  }
  return text;
}

std::string CountingExchange::JsonText(const std::vector<StateRecords::ColorPoint>& points,
                                       const std::map<int32_t, int32_t>& countMap, const ProofSession& session,
                                       const ProjectIO::CoordinateFrame& frame) {
  Json::Value document;
  document["countingList"] = Json::Value(Json::arrayValue);
  for (const auto& [color, count] : countMap) {
    Json::Value entry;
    entry["color"] = CountingColors::GetExchangeFieldByID(color);
    entry["count"] = count;
    document["countingList"].append(entry);
  }
  document["countingPoints"] = Json::Value(Json::arrayValue);
  for (const StateRecords::ColorPoint& point : points) {
    const glm::vec3 p = ExportedPosition(point, frame);
    Json::Value entry;
    entry["color"] = CountingColors::GetExchangeFieldByID(point.color);
    entry["x"] = static_cast<double>(p.x);
    entry["y"] = static_cast<double>(p.y);
    entry["z"] = static_cast<double>(p.z);
    document["countingPoints"].append(entry);
  }
  std::string text;
  if (session.proofreadTime > 0.0f) text += "/**\n" + ProofStatisticsLines(session, "* ") + "**/\n";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
#pragma GCC diagnostic pop
  return text + writer.write(document);
}

bool CountingExchange::ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                std::vector<StateRecords::ColorPoint>& voxelPoints) {
  char separator = ',';
  const std::vector<CsvRow> rows = CsvRowsAfterByteOrderMark(text, separator);
  CountingCsvColumns columns;
  bool firstRow = true;
  size_t headerLine = 0;
  for (const CsvRow& row : rows) {
    if (row.text.size() > kLongestExchangeLine) return RejectLongLine(row.line, row.text.size());
    const std::vector<std::string> fields = CsvNumberRowFields(row.text, separator);
    if (IsBlankOrComment(row.text) || IsCsvHeaderOrComment(row.text)) continue;
    // The first row after the comments may be another program's header.
    if (std::exchange(firstRow, false)) {
      std::string why;
      const std::optional<CountingCsvColumns> named = NamedCsvColumns(fields, why);
      if (!why.empty()) return RejectHeader(row.line, why);
      if (named) columns = *named;
      headerLine = row.line;
      if (named && !named->HasColor() && !named->colorByFirstPoint) WarnColorless(headerLine);
      if (named || IsOtherCsvHeader(fields)) continue;
    }
    if (std::exchange(columns.colorByFirstPoint, false) && !fields.empty() && StartsWithNumber(fields[0])) {
      columns.color = CountingCsvColumns::kNone;
      WarnColorless(headerLine);
    }
    if (fields.size() < columns.FieldsNeeded()) {
      return RejectShortLine(row.line, fields.size(),
                             ("a point takes " + std::to_string(columns.FieldsNeeded())).c_str());
    }
    try {
      const int32_t color = columns.HasColor() ? ImportedColor(fields[columns.color]) : 0;
      const std::vector<std::string> position{fields[columns.axes[0]], fields[columns.axes[1]],
                                              fields[columns.axes[2]]};
      voxelPoints.push_back({ImportedPosition(CountingExchange::CsvPosition(position, 0), frame), color, 0});
    } catch (const std::exception& error) {
      return RejectExchangeImport("line", row.line, error);
    }
  }
  return true;
}

bool CountingExchange::ParseVaa3D(const std::string& text, const glm::vec3& dimensions,
                                  std::vector<StateRecords::ColorPoint>& voxelPoints) {
  const std::vector<std::string> lines = TextLinesAfterByteOrderMark(text);
  for (size_t index = 0; index < lines.size(); ++index) {
    if (lines[index].size() > kLongestExchangeLine) return RejectLongLine(index + 1, lines[index].size());
    const std::vector<std::string> fields = CsvRowFields(lines[index]);
    if (IsBlankOrComment(lines[index])) continue;
    if (fields.size() < 3) return RejectShortLine(index + 1, fields.size(), "a marker takes x, y and z");
    try {
      const glm::vec3 marker = CountingExchange::CsvPosition(fields, 0);
      const glm::vec3 centred(marker.x - dimensions.x * 0.5f, dimensions.y * 0.5f - marker.y,
                              marker.z - dimensions.z * 0.5f);
      voxelPoints.push_back({FiniteOrThrow(centred), 0, 0});
    } catch (const std::exception& error) {
      return RejectExchangeImport("line", index + 1, error);
    }
  }
  return true;
}

bool CountingExchange::ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                 std::vector<StateRecords::ColorPoint>& voxelPoints) {
  Json::Value document;
  std::string errors;
  if (!CommentedJson::ParseWhole(text, document, errors)) {
    LOG_ERROR("Error parsing json file\n");
    LOG_ERROR("%s", CommentedJson::OneLine(errors).c_str());
    return false;
  }
  const Json::Value& list = document.isObject() ? document["countingPoints"] : Json::Value::nullSingleton();
  if (!(list.isArray() || list.isObject()) || list.empty()) return true;
  Log(0, "loading: countingPoints");
  size_t index = 0;
  for (const Json::Value& element : list) {
    ++index;
    try {
      const int32_t color = ImportedColor(element["color"].asString());
      voxelPoints.push_back({ImportedPosition(JsonPoint::Read(element), frame), color, 0});
    } catch (const std::exception& error) {
      return RejectExchangeImport("element", index, error);
    }
  }
  return true;
}

glm::vec3 CountingExchange::CsvPosition(const std::vector<std::string>& fields, size_t first) {
  glm::vec3 position;
  for (int axis = 0; axis < 3; ++axis) {
    const std::string& field = fields[first + static_cast<size_t>(axis)];
    if (!CsvFloat(field, position[axis])) throw std::invalid_argument("\"" + field + "\" is no number");
  }
  return FiniteOrThrow(position);
}

bool CountingExchange::ReadTextFile(const std::string& path, std::string& text) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return false;
  text = ReadFileToString(file);
  return true;
}

const char* CountingExchange::UnreadableFileCause(const std::string& path) {
  boost::system::error_code error;
  const bool missing = !boost::filesystem::exists(boost::filesystem::symlink_status(path, error));
  return missing ? "the file does not exist" : "the file cannot be opened";
}

bool CountingExchange::ImportTextFile(const std::string& path, std::string& text) {
  if (ReadTextFile(path, text)) return true;
  LOG_ERROR("%s: %s", path.c_str(), UnreadableFileCause(path));
  return false;
}

bool CountingExchange::ExportTextFile(const std::string& path, const std::string& text) {
  if (WriteTextFile(path, text)) return true;
  LOG_ERROR("%s: the file could not be written: %s", path.c_str(), NQ::Storage::LastFailureText().c_str());
  return false;
}

bool CountingExchange::WriteTextFile(const std::string& path, const std::string& text) {
  return WriteBeside(path, [&path, &text](const std::string& file) {
    return file == path ? WriteTextInPlace(path, text) : NQ::Storage::Current().WriteWholeFile(file, text);
  });
}

bool CountingExchange::WriteBeside(const std::string& path, const std::function<bool(const std::string&)>& write) {
  namespace fs = boost::filesystem;
  const fs::path target(path);
  boost::system::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  // A device, a pipe or a link takes the file where it is.
  if (fs::exists(status) && !fs::is_regular_file(status)) return write(path);
  // The file is made beside its name and takes that name only once it is
  // all stored: a full disk leaves an earlier file of that name whole.
  NQ::Storage& storage = NQ::Storage::Current();
  const fs::path temporary = NQ::Storage::FolderOf(target) / ("." + target.filename().string() + ".exporting");
  if (!write(temporary.string())) {
    // A folder that takes no new names may still let its file be rewritten.
    if (NQ::Storage::LastErrorNumber() == EACCES) return write(path);
    return RemoveKeepingTheFailure(storage, temporary);
  }
  if (fs::exists(status)) fs::permissions(temporary, status.permissions(), error);
  if (!storage.Rename(temporary, target)) return RemoveKeepingTheFailure(storage, temporary);
  storage.SyncFolder(NQ::Storage::FolderOf(target));
  return true;
}
