/*
 * Turns length and angle measurements into CSV or JSON text and reads such text back. An export
 * sends points through the frame first and then takes lengths and angles from the converted
 * points. An import collects points from the text, checks them and brings them into voxels, CSV
 * measuring before that conversion and JSON after it. The CSV helpers report failure by returning
 * false with a reason, the JSON helpers by throwing, and ParseJson turns the exception into the
 * same false-and-reason result.
 */
#include "foundation/measuringtoolmanager/measurementexchange.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>
#include <json/json.h>

#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "misc/filehelpers/commentedjson.h"
#include "misc/filehelpers/jsonpoint.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/finiteposition.h"

namespace {

constexpr const char* kMeasurementCsvHeader = "x1,y1,z1,...,xn,yn,zn\n";

glm::vec3 ExportedMeasurementPoint(const glm::vec3& point, const ProjectIO::CoordinateFrame& frame) {
  return frame.ToCustomFrame(point, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::PhysicalUnits);
}

// Not the mirror of the export: that starts from project units, while this ends in voxels. The
// result therefore suits MeasurementStore's Replace methods, which write positions unscaled, and
// not StoreDistance, which divides by the voxel size.
glm::vec3 ImportedMeasurementPoint(const glm::vec3& point, const ProjectIO::CoordinateFrame& frame) {
  return frame.FromCustomFrame(point, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
}

std::vector<glm::vec3> ExportedMeasurementPoints(const StateRecords::LengthMeasurement& measurement,
                                                 const ProjectIO::CoordinateFrame& frame) {
  std::vector<glm::vec3> points = MeasurementRecords::Positions(measurement);
  for (glm::vec3& point : points) point = ExportedMeasurementPoint(point, frame);
  return points;
}

// A first line that is not all numbers names the columns; one of numbers
// is the file's first measurement (files written by hand or by other
// programs often have no header).
bool IsMeasurementCsvHeader(const std::string& line, char separator) {
  float value = 0.0f;
  for (const std::string& field : CsvNumberRowFields(line, separator)) {
    // One field that is no number settles it, so "x1,y1,z1" is a header, while a line of numbers
    // falls through and is kept as data.
    if (!CsvFloat(field, value)) return true;
  }
  return false;
}

// The points of one CSV line, in the file's frame; false, with why in
// `why`, for a line that is no measurement: its values are not whole
// points, a value is not a number or not finite, or it holds fewer than the
// two points the store keeps a measurement for.
bool MeasurementCsvPoints(const std::string& line, char separator, std::vector<glm::vec3>& points,
                          std::string& why) {
  const std::vector<std::string> values = CsvNumberRowFields(line, separator);
  // Checked before the minimum so that each message fits its case: 5 values are not whole points,
  // while 3 values are one whole point and fail the next check. It also keeps values[v + 2] in
  // range in the loop below.
  if (values.size() % 3 != 0) {
    why = std::to_string(values.size()) + " values are not whole points";
    return false;
  }
  if (values.size() < 6) {
    why = "a measurement needs two points";
    return false;
  }
  for (size_t v = 0; v < values.size(); v += 3) {
    glm::vec3 point;
    if (!CsvFloat(values[v], point.x) || !CsvFloat(values[v + 1], point.y) ||
        !CsvFloat(values[v + 2], point.z)) {
      why = "a value is not a number";
      return false;
    }
    if (!AreCoordinatesFinite(point)) {
      why = "a point is not finite";
      return false;
    }
    // Appends without clearing, and points read before a bad value stay in the vector, so ParseCsv
    // passes a fresh one for each line.
    points.push_back(point);
  }
  return true;
}

Json::Value MeasurementPointJson(const glm::vec3& point) {
  Json::Value object;
  object["x"] = static_cast<double>(point.x);
  object["y"] = static_cast<double>(point.y);
  object["z"] = static_cast<double>(point.z);
  return object;
}

// JsonCpp's const lookup gives a null value for an absent member, so a missing list and a null one
// both iterate zero times. The lookup needs an object, which the callers check first. The
// reference may point into `document`, which must outlive it.
const Json::Value& MeasurementJsonList(const Json::Value& document, const char* name) {
  const Json::Value& list = document[name];
  if (!list.isArray() && !list.isNull()) throw std::runtime_error(std::string("\"") + name + "\" is not an array");
  return list;
}

void ParseJsonDistances(const Json::Value& document, const ProjectIO::CoordinateFrame& frame,
                        std::vector<StateRecords::LengthMeasurement>& voxelDistances) {
  size_t number = 0;
  for (const Json::Value& element : MeasurementJsonList(document, "measurements")) {
    // Counted before any check can throw, so messages number the measurements from 1.
    ++number;
    if (!element.isObject()) throw std::runtime_error("a measurement is not an object");
    std::vector<glm::vec3> points;
    for (const Json::Value& anchor : MeasurementJsonList(element, "anchors")) {
      points.push_back(ImportedMeasurementPoint(JsonPoint::Read(anchor), frame));
    }
    // A length needs two ends, and the tool leaves a shorter one out of the
    // project it opens.
    if (points.size() < 2) {
      throw std::runtime_error("measurement " + std::to_string(number) + " has fewer than two points");
    }
    // Segment and total lengths are taken between the voxel points; the "length" member of the
    // file is not read.
    voxelDistances.push_back(MeasurementRecords::MakeMeasurement(points));
  }
}

void ParseJsonAngles(const Json::Value& document, const ProjectIO::CoordinateFrame& frame,
                     std::vector<StateRecords::AngleAnchor>& voxelAngles) {
  size_t number = 0;
  for (const Json::Value& element : MeasurementJsonList(document, "angles")) {
    ++number;
    if (!element.isObject()) throw std::runtime_error("an angle is not an object");
    const glm::vec3 vertex = ImportedMeasurementPoint(JsonPoint::Read(element["position"]), frame);
    const glm::vec3 ref1 = ImportedMeasurementPoint(JsonPoint::Read(element["ref1"]), frame);
    const glm::vec3 ref2 = ImportedMeasurementPoint(JsonPoint::Read(element["ref2"]), frame);
    // The size is computed from the three points, and the file's "angle" member is not read.
    // MakeAngle does not throw for a degenerate angle but stores NaN, hence the test that follows.
    const StateRecords::AngleAnchor angle = MeasurementRecords::MakeAngle(ref1, vertex, ref2);
    // As the measuring tool refuses it: such an angle has no size.
    if (std::isnan(MeasurementRecords::Angle(angle))) {
      throw std::runtime_error("angle " + std::to_string(number) + " has a reference point on its vertex");
    }
    voxelAngles.push_back(angle);
  }
}

}  // namespace

std::string MeasurementExchange::CsvText(const std::vector<StateRecords::LengthMeasurement>& distances,
                                         const ProjectIO::CoordinateFrame& frame) {
  std::string text = kMeasurementCsvHeader;
  for (const StateRecords::LengthMeasurement& measurement : distances) {
    std::string line;
    for (const glm::vec3& point : ExportedMeasurementPoints(measurement, frame)) {
      // Large enough for the longest floats: a sign, 39 digits, the point and 6 decimals make 47
      // characters, so three values, two commas and the terminator need 144.
      char values[160];
      std::snprintf(values, sizeof values, "%f,%f,%f", point.x, point.y, point.z);
      // An empty line means this is the first point, which takes no comma before it. A measurement
      // without anchors leaves a blank line, which ParseCsv skips.
      if (!line.empty()) line += ',';
      line += values;
    }
    text += line + "\n";
  }
  return text;
}

std::string MeasurementExchange::JsonText(const std::vector<StateRecords::LengthMeasurement>& distances,
                                          const std::vector<StateRecords::AngleAnchor>& angles,
                                          const ProjectIO::CoordinateFrame& frame) {
  Json::Value document;
  // Both lists start as null, and JsonCpp turns a null value into an array on the first append.
  // Empty input therefore stays null, which MeasurementJsonList accepts.
  document["measurements"] = Json::Value::nullSingleton();
  document["angles"] = Json::Value::nullSingleton();
  for (const StateRecords::LengthMeasurement& measurement : distances) {
    // Rebuilt from the converted points, because the anchors' stored lengths belong to the points
    // before conversion. Exported points (0,0,0) and (3,4,0) give a "length" of 5.
    const StateRecords::LengthMeasurement exported =
        MeasurementRecords::MakeMeasurement(ExportedMeasurementPoints(measurement, frame));
    Json::Value object;
    // Set to an array explicitly, so that a measurement without anchors is written with an empty
    // list instead of null.
    object["anchors"] = Json::Value(Json::arrayValue);
    for (const StateRecords::Anchor& anchor : exported) {
      object["anchors"].append(MeasurementPointJson(MeasurementRecords::Position(anchor)));
    }
    object["length"] = exported.empty() ? 0.0 : static_cast<double>(MeasurementRecords::TotalLength(exported.back()));
    document["measurements"].append(object);
  }
  for (const StateRecords::AngleAnchor& angle : angles) {
    const glm::vec3 vertex = ExportedMeasurementPoint(MeasurementRecords::Vertex(angle), frame);
    const glm::vec3 ref1 = ExportedMeasurementPoint(MeasurementRecords::Ref1(angle), frame);
    const glm::vec3 ref2 = ExportedMeasurementPoint(MeasurementRecords::Ref2(angle), frame);
    Json::Value object;
    object["position"] = MeasurementPointJson(vertex);
    object["ref1"] = MeasurementPointJson(ref1);
    object["ref2"] = MeasurementPointJson(ref2);
    object["angle"] = static_cast<double>(MeasurementRecords::ComputeAngle(ref1, vertex, ref2));
    document["angles"].append(object);
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
#pragma GCC diagnostic pop
  return writer.write(document);
}

bool MeasurementExchange::ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                   std::vector<StateRecords::LengthMeasurement>& voxelDistances, std::string& why) {
  const std::vector<std::string> lines = TextLinesAfterByteOrderMark(text);
  // Chosen once from all the lines, so the header test and every row split their fields the same
  // way.
  const char separator = CsvSeparatorOf(lines);
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string line = boost::algorithm::trim_copy(lines[index]);
    // The header test applies to index 0 alone; column names on a later line are parsed as values
    // and refused.
    if (line.empty() || (index == 0 && IsMeasurementCsvHeader(line, separator))) continue;
    std::vector<glm::vec3> filePoints;
    if (!MeasurementCsvPoints(line, separator, filePoints, why)) {
      why = "line " + std::to_string(index + 1) + ": " + why;
      // Drops the measurements of the earlier good lines too, along with anything the caller had
      // in the vector before the call.
      voxelDistances.clear();
      return false;
    }
    // Measured before the conversion, which fixes the lengths in the file's units. The loop below
    // replaces the positions and copies both lengths over: file points (0,0,0) and (3,4,0) keep
    // the length 5 whatever the voxel size is.
    StateRecords::LengthMeasurement measurement = MeasurementRecords::MakeMeasurement(filePoints);
    for (StateRecords::Anchor& anchor : measurement) {
      anchor = MeasurementRecords::MakeAnchor(ImportedMeasurementPoint(MeasurementRecords::Position(anchor), frame),
                                              MeasurementRecords::SegmentLength(anchor),
                                              MeasurementRecords::TotalLength(anchor));
    }
    voxelDistances.push_back(measurement);
  }
  return true;
}

bool MeasurementExchange::ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                    std::vector<StateRecords::LengthMeasurement>& voxelDistances,
                                    std::vector<StateRecords::AngleAnchor>& voxelAngles, std::string& why) {
  // Cuts the text at its first NUL character. Without one, find returns npos and substr takes the
  // whole text.
  const std::string documentText = text.substr(0, text.find('\0'));
  Json::Value document;
  std::string errors;
  try {
    // An object is required here because the member lookups in the two list parsers depend on it.
    // `errors` is empty when the text parsed but its root has another type, which selects the
    // message.
    if (!CommentedJson::ParseWhole(documentText, document, errors) || !document.isObject()) {
      throw std::runtime_error(errors.empty() ? "the root is not an object" : errors);
    }
    ParseJsonDistances(document, frame, voxelDistances);
    ParseJsonAngles(document, frame, voxelAngles);
  } catch (const std::exception& error) {
    why = CommentedJson::OneLine(error.what());
    // The caller goes on after it: "...: Value is not convertible to float; ...".
    if (!why.empty() && why.back() == '.') why.pop_back();
    // A bad angle is found after the distances have been appended, so both outputs are emptied
    // whichever list failed.
    voxelDistances.clear();
    voxelAngles.clear();
    return false;
  }
  return true;
}
