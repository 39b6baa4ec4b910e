#include "foundation/pointtracemanager/pointtraceexchange.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <json/json.h>

#include "foundation/countingpointmanager/countingcolors.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "misc/filehelpers/commentedjson.h"
#include "misc/filehelpers/jsonpoint.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr size_t kTraceCsvFieldCount = 5;

glm::vec3 ExportedTracePosition(const glm::vec3& position, const ProjectIO::CoordinateFrame& frame) {
  return frame.ToCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::PhysicalUnits);
}

// Throws std::invalid_argument for a position that leaves a float's range
// once in voxels (a large physical one over a small voxel size).
glm::vec3 ImportedTracePosition(const glm::vec3& position, const ProjectIO::CoordinateFrame& frame) {
  return FiniteOrThrow(
      frame.FromCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels));
}

std::string TraceCsvLine(const std::string& name, uint32_t frame, const glm::vec3& p) {
  char line[384];
  std::snprintf(line, sizeof line, "%s,%u,%f,%f,%f\n", name.c_str(), frame, p.x, p.y, p.z);
  return line;
}

// The seven traces "Red" to "Violet", empty, in colour order.
std::vector<PointTrace> EmptyColourTraces() {
  std::vector<PointTrace> traces;
  for (int32_t id = 0; id < CountingColors::kCountedColorCount; ++id)
    traces.push_back({CountingColors::GetColorNameByID(id), {}});
  return traces;
}

// A frame as written by another program: -1 and the unsigned numbers up to
// 4294967295 both name the last frame. Throws std::invalid_argument for
// anything else: a fraction ("7.5") or a damaged "3q" was cut to a frame
// the file never gave, and a larger number wrapped round to a small one.
uint32_t ParsedTraceFrame(const std::string& field) {
  int64_t frame = 0;
  if (!CsvInteger(field, frame) || frame < -1 || frame > int64_t{UINT32_MAX}) {
    throw std::invalid_argument("\"" + field + "\" is no frame number");
  }
  return static_cast<uint32_t>(frame);
}

// Other programs name the columns in their own words, or write none: the
// first line is the header when its frame is no number.
bool IsTraceCsvHeader(const std::vector<std::string>& fields) {
  if (fields.size() < 2) return true;
  try {
    ParsedTraceFrame(fields[1]);
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// A point's frame: a whole number from 0 up. Missing or fractional, it was
// read as frame 0 or cut to the frame below, a point the file never gave.
uint32_t TraceFrameFromJson(const Json::Value& element) {
  const Json::Value& value = element["frame"];
  if (value.isNull()) throw std::runtime_error("a point's \"frame\" is missing");
  if (!value.isUInt()) throw std::runtime_error("a point's \"frame\" is not a whole number from 0 to 4294967295");
  return value.asUInt();
}

// A trace holds one position per frame: a second point at a frame replaced
// the first while the import said it was done. Throws
// std::invalid_argument for it.
void AddTracePoint(PointTrace& trace, uint32_t frame, const glm::vec3& position) {
  if (!trace.pointMap.emplace(frame, position).second) {
    throw std::invalid_argument("the series \"" + trace.name + "\" has a point at frame " + std::to_string(frame) +
                                " already");
  }
}

bool RejectTraceImport(const char* where, size_t index, const std::exception& error) {
  LOG_ERROR("Could not import point traces: %s %zu does not convert (%s)", where, index, error.what());
  return false;
}

// The import replaces every stored trace, so a series it cannot keep (no
// trace colour) refuses the file, as a number that does not convert does:
// left out, its points were lost while the import said it was done.
// Returns the series' colour id; -1, logged, when it is none.
int32_t KeptSeriesId(const std::string& where, const std::string& name) {
  const int32_t id = PointTrace::ColorIdByName(name);
  if (id >= 0 && id < CountingColors::kCountedColorCount) return id;
  LOG_ERROR("Could not import point traces: %s names the series \"%s\", which is none of the trace colours Red, "
            "Orange, Yellow, Green, Cyan, Blue and Violet",
            where.c_str(), name.c_str());
  return -1;
}

}  // namespace

std::string PointTraceExchange::CsvText(const std::vector<PointTrace>& traces,
                                        const ProjectIO::CoordinateFrame& frame) {
  std::string text = "series,frame,x,y,z\n";
  for (const PointTrace& trace : traces) {
    for (const auto& [index, position] : trace.pointMap)
      text += TraceCsvLine(trace.name, index, ExportedTracePosition(position, frame));
  }
  return text;
}

std::string PointTraceExchange::JsonText(const std::vector<PointTrace>& traces,
                                         const ProjectIO::CoordinateFrame& frame) {
  Json::Value list(Json::objectValue);
  for (const PointTrace& trace : traces) {
    Json::Value points(Json::arrayValue);
    for (const auto& [index, position] : trace.pointMap) {
      const glm::vec3 p = ExportedTracePosition(position, frame);
      Json::Value point;
      point["frame"] = index;
      point["x"] = static_cast<double>(p.x);
      point["y"] = static_cast<double>(p.y);
      point["z"] = static_cast<double>(p.z);
      points.append(point);
    }
    list[trace.name] = points;
  }
  Json::Value document;
  document["traceList"] = list;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
#pragma GCC diagnostic pop
  return writer.write(document);
}

bool PointTraceExchange::ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                  std::vector<PointTrace>& voxelTraces) {
  voxelTraces = EmptyColourTraces();
  char separator = ',';
  const std::vector<CsvRow> rows = CsvRowsAfterByteOrderMark(text, separator);
  for (const CsvRow& row : rows) {
    if (row.text.size() > kLongestExchangeLine) {
      LOG_ERROR("Could not import point traces: line %zu is %zu characters long; a line takes at most %zu", row.line,
                row.text.size(), kLongestExchangeLine);
      return false;
    }
    if (row.text.empty()) continue;
    const std::vector<std::string> fields = CsvNumberRowFields(row.text, separator);
    if (&row == &rows.front() && IsTraceCsvHeader(fields)) continue;
    if (fields.size() < kTraceCsvFieldCount) {
      LOG_ERROR("Could not import point traces: line %zu has fewer than five fields", row.line);
      return false;
    }
    const int32_t id = KeptSeriesId("line " + std::to_string(row.line), fields[0]);
    if (id < 0) return false;
    try {
      const uint32_t traceFrame = ParsedTraceFrame(fields[1]);
      const glm::vec3 position = CountingExchange::CsvPosition(fields, 2);
      AddTracePoint(voxelTraces[static_cast<size_t>(id)], traceFrame, ImportedTracePosition(position, frame));
    } catch (const std::exception& error) {
      return RejectTraceImport("line", row.line, error);
    }
  }
  return true;
}

bool PointTraceExchange::ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                   std::vector<PointTrace>& voxelTraces) {
  voxelTraces.clear();
  Json::Value document;
  std::string errors;
  // Files padded by other programs end at their first zero byte.
  if (!CommentedJson::ParseWhole(text.substr(0, text.find('\0')), document, errors)) {
    LOG_ERROR("Error parsing json file\n");
    LOG_ERROR("%s", CommentedJson::OneLine(errors).c_str());
    return false;
  }
  const Json::Value& list = document.isObject() ? document["traceList"] : Json::Value::nullSingleton();
  if (!list.isObject()) return true;
  size_t index = 0;
  for (const std::string& name : list.getMemberNames()) {
    // A member of another name is stored as it is; only its points are
    // lost, as the project shows the seven colours alone.
    if (!list[name].empty() && KeptSeriesId("traceList", name) < 0) return false;
    PointTrace trace{name, {}};
    for (const Json::Value& element : list[name]) {
      ++index;
      try {
        const glm::vec3 position = JsonPoint::Read(element);
        AddTracePoint(trace, TraceFrameFromJson(element), ImportedTracePosition(position, frame));
      } catch (const std::exception& error) {
        return RejectTraceImport("element", index, error);
      }
    }
    voxelTraces.push_back(std::move(trace));
  }
  return true;
}
