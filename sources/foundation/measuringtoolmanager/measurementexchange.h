#pragma once
// MeasurementExchange: the measurements' exchange files as text.
//
// CSV (distances only): the header "x1,y1,z1,...,xn,yn,zn\n", then one line
// per measurement holding every anchor's x, y and z with "%f", separated by
// ",", ended by "\n". JSON: a styled document with "measurements" (per
// measurement its "anchors", objects "x", "y", "z", and its "length") and
// "angles" ("position", "ref1", "ref2" and "angle"); either list is null
// when there is nothing in it.
//
// Exported points are the in-memory project-unit points expressed in the
// caller's frame; lengths and angles are recomputed from the exported
// points. Parsed points come back in voxel units about the volume centre,
// the stored form, so an export followed by an import returns the same
// points. A CSV parse skips empty lines and drops, with a warning naming
// the line, one that is no measurement: its value count is not a multiple
// of three, it holds fewer than two points, or a value is not a finite
// number. CSV lengths are measured in the file's units. A JSON parse converts the whole document or fails as a
// whole (logged), so the caller changes nothing on failure. Stateless; any
// thread.
#include <string>
#include <vector>

#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/coordinateframe.h"

class MeasurementExchange {
 public:
  static std::string CsvText(const std::vector<StateRecords::LengthMeasurement>& distances,
                             const ProjectIO::CoordinateFrame& frame);
  static std::string JsonText(const std::vector<StateRecords::LengthMeasurement>& distances,
                              const std::vector<StateRecords::AngleAnchor>& angles,
                              const ProjectIO::CoordinateFrame& frame);

  // Appends the measurements of every line after the header; nothing when
  // no line is one.
  static void ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                       std::vector<StateRecords::LengthMeasurement>& voxelDistances);
  // False, logged "Error parsing json file\n", when the text does not parse
  // or a value has the wrong type; the outputs are then left empty.
  static bool ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                        std::vector<StateRecords::LengthMeasurement>& voxelDistances,
                        std::vector<StateRecords::AngleAnchor>& voxelAngles);
};
