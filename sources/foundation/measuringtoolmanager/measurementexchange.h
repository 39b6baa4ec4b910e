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
// points. CSV lengths are measured in the file's units.
//
// A parse converts the whole file or fails as a whole, saying why, so that
// the caller changes nothing on failure: an import that left a line out
// would answer that it was done while the user's measurement was not
// there. A CSV parse skips a UTF-8 byte order mark, the first line when it
// is not all numbers (the header; a file without one starts with its
// first measurement) and blank lines, reads lines ended by LF, CR LF or CR
// alike, numbered as an editor counts them, reads a file of ';' between the
// values with decimal commas, or of tabs (CsvSeparatorOf), and refuses a line that is no
// measurement: its value count is not a multiple of three, it holds fewer
// than two points, or a value is not a finite number (in double quotes or
// not). A JSON parse refuses text that does not parse (or holds more than
// one document, or names a member twice), a point that is missing, lacks a
// coordinate or holds one that is not a finite number, a measurement of
// fewer than two points and an angle with a reference point on its vertex.
// Stateless; any thread.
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

  // Appends the measurements of every line but the header. False, the
  // output left empty and the cause in `why` ("line 3: a value is not a
  // number"), for a file that does not convert whole.
  static bool ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                       std::vector<StateRecords::LengthMeasurement>& voxelDistances, std::string& why);
  // The same for a JSON document; `why` is one line.
  static bool ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                        std::vector<StateRecords::LengthMeasurement>& voxelDistances,
                        std::vector<StateRecords::AngleAnchor>& voxelAngles, std::string& why);
};
