#include "foundation/measuringtoolmanager/measurementexchange.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <json/json.h>

#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "misc/filehelpers/commentedjson.h"
#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kMeasurementCsvHeader = "x1,y1,z1,...,xn,yn,zn\n";

glm::vec3 ExportedMeasurementPoint(const glm::vec3& point, const ProjectIO::CoordinateFrame& frame) {
  return frame.ToCustomFrame(point, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::PhysicalUnits);
}

glm::vec3 ImportedMeasurementPoint(const glm::vec3& point, const ProjectIO::CoordinateFrame& frame) {
  return frame.FromCustomFrame(point, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
}

std::vector<glm::vec3> ExportedMeasurementPoints(const StateRecords::LengthMeasurement& measurement,
                                                 const ProjectIO::CoordinateFrame& frame) {
  std::vector<glm::vec3> points = MeasurementRecords::Positions(measurement);
  for (glm::vec3& point : points) point = ExportedMeasurementPoint(point, frame);
  return points;
}

std::vector<std::string> SplitMeasurementText(const std::string& text, const char* separator) {
  std::vector<std::string> pieces;
  boost::split(pieces, text, boost::is_any_of(separator), boost::token_compress_off);
  return pieces;
}

// A CSV value: the whole field, spaces around it aside, as a number.
bool MeasurementCsvValue(const std::string& field, float& value) {
  const std::string trimmed = boost::algorithm::trim_copy(field);
  char* end = nullptr;
  value = std::strtof(trimmed.c_str(), &end);
  return !trimmed.empty() && end == trimmed.c_str() + trimmed.size();
}

// The points of one CSV line, in the file's frame; false, with a warning
// naming the line, for a line that is no measurement: its values are not
// whole points, a value is not a number or not finite, or it holds fewer
// than the two points the store keeps a measurement for.
bool MeasurementCsvPoints(const std::string& line, size_t lineNumber, std::vector<glm::vec3>& points) {
  const std::vector<std::string> values = SplitMeasurementText(line, ",");
  if (values.size() % 3 != 0) {
    LOG_WARNING("Skipping measurement line %zu: %zu values are not whole points.", lineNumber, values.size());
    return false;
  }
  if (values.size() < 6) {
    LOG_WARNING("Skipping measurement line %zu: a measurement needs two points.", lineNumber);
    return false;
  }
  for (size_t v = 0; v < values.size(); v += 3) {
    glm::vec3 point;
    if (!MeasurementCsvValue(values[v], point.x) || !MeasurementCsvValue(values[v + 1], point.y) ||
        !MeasurementCsvValue(values[v + 2], point.z)) {
      LOG_WARNING("Skipping measurement line %zu: a value is not a number.", lineNumber);
      return false;
    }
    if (!AreCoordinatesFinite(point)) {
      LOG_WARNING("Skipping measurement line %zu: a point is not finite.", lineNumber);
      return false;
    }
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

// Throws jsoncpp's logic error on a member that is not a number, and
// std::invalid_argument on one beyond a float's range.
glm::vec3 MeasurementPointFromJson(const Json::Value& object) {
  if (!object.isObject() && !object.isNull()) throw std::runtime_error("A point is not an object.");
  return FiniteOrThrow(glm::vec3(object["x"].asFloat(), object["y"].asFloat(), object["z"].asFloat()));
}

const Json::Value& MeasurementJsonList(const Json::Value& document, const char* name) {
  const Json::Value& list = document[name];
  if (!list.isArray() && !list.isNull()) throw std::runtime_error(std::string(name) + " is not an array.");
  return list;
}

void ParseJsonDistances(const Json::Value& document, const ProjectIO::CoordinateFrame& frame,
                        std::vector<StateRecords::LengthMeasurement>& voxelDistances) {
  size_t number = 0;
  for (const Json::Value& element : MeasurementJsonList(document, "measurements")) {
    ++number;
    if (!element.isObject()) throw std::runtime_error("A measurement is not an object.");
    std::vector<glm::vec3> points;
    for (const Json::Value& anchor : MeasurementJsonList(element, "anchors")) {
      points.push_back(ImportedMeasurementPoint(MeasurementPointFromJson(anchor), frame));
    }
    // As a CSV line of one point is: a length needs two ends, and the tool
    // leaves a shorter one out of the project it opens.
    if (points.size() < 2) {
      LOG_WARNING("Skipping measurement %zu: a measurement needs two points.", number);
      continue;
    }
    voxelDistances.push_back(MeasurementRecords::MakeMeasurement(points));
  }
}

void ParseJsonAngles(const Json::Value& document, const ProjectIO::CoordinateFrame& frame,
                     std::vector<StateRecords::AngleAnchor>& voxelAngles) {
  for (const Json::Value& element : MeasurementJsonList(document, "angles")) {
    if (!element.isObject()) throw std::runtime_error("An angle is not an object.");
    voxelAngles.push_back(MeasurementRecords::MakeAngle(
        ImportedMeasurementPoint(MeasurementPointFromJson(element["ref1"]), frame),
        ImportedMeasurementPoint(MeasurementPointFromJson(element["position"]), frame),
        ImportedMeasurementPoint(MeasurementPointFromJson(element["ref2"]), frame)));
  }
}

}  // namespace

std::string MeasurementExchange::CsvText(const std::vector<StateRecords::LengthMeasurement>& distances,
                                         const ProjectIO::CoordinateFrame& frame) {
  std::string text = kMeasurementCsvHeader;
  for (const StateRecords::LengthMeasurement& measurement : distances) {
    std::string line;
    for (const glm::vec3& point : ExportedMeasurementPoints(measurement, frame)) {
      char values[160];
      std::snprintf(values, sizeof values, "%f,%f,%f", point.x, point.y, point.z);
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
  document["measurements"] = Json::Value::nullSingleton();
  document["angles"] = Json::Value::nullSingleton();
  for (const StateRecords::LengthMeasurement& measurement : distances) {
    const StateRecords::LengthMeasurement exported =
        MeasurementRecords::MakeMeasurement(ExportedMeasurementPoints(measurement, frame));
    Json::Value object;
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

void MeasurementExchange::ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                   std::vector<StateRecords::LengthMeasurement>& voxelDistances) {
  const std::vector<std::string> lines = SplitMeasurementText(text, "\n");
  for (size_t index = 1; index < lines.size(); ++index) {
    const std::string line = boost::algorithm::trim_copy(lines[index]);
    std::vector<glm::vec3> filePoints;
    if (line.empty() || !MeasurementCsvPoints(line, index + 1, filePoints)) continue;
    StateRecords::LengthMeasurement measurement = MeasurementRecords::MakeMeasurement(filePoints);
    for (StateRecords::Anchor& anchor : measurement) {
      anchor = MeasurementRecords::MakeAnchor(ImportedMeasurementPoint(MeasurementRecords::Position(anchor), frame),
                                              MeasurementRecords::SegmentLength(anchor),
                                              MeasurementRecords::TotalLength(anchor));
    }
    voxelDistances.push_back(measurement);
  }
}

bool MeasurementExchange::ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                                    std::vector<StateRecords::LengthMeasurement>& voxelDistances,
                                    std::vector<StateRecords::AngleAnchor>& voxelAngles) {
  const std::string documentText = text.substr(0, text.find('\0'));
  Json::Value document;
  std::string errors;
  try {
    if (!CommentedJson::Parse(documentText, document, errors) || !document.isObject()) {
      throw std::runtime_error(errors.empty() ? "The root is not an object." : errors);
    }
    ParseJsonDistances(document, frame, voxelDistances);
    ParseJsonAngles(document, frame, voxelAngles);
  } catch (const std::exception& error) {
    LOG_ERROR("Error parsing json file\n");
    LOG_WARNING("The measurements were not imported: %s", error.what());
    voxelDistances.clear();
    voxelAngles.clear();
    return false;
  }
  return true;
}
