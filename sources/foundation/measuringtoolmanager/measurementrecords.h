#pragma once
// MeasurementRecords: named access to the two measurement records and the
// geometry they carry.
//
// StateRecords::Anchor (five floats): position x, y, z, the segment length
// from the previous anchor of the same measurement and the running total up
// to this one (both 0 for the first anchor). A distance measurement is an
// ordered list of anchors; its length is the last anchor's total.
// StateRecords::AngleAnchor (ten floats): the vertex, the first and the
// second reference point, and the angle at the vertex in degrees. The same
// layout serves the database, the world state and memory.
//
// Stateless; any thread.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "nqframework/nqrecords/staterecordtypes.h"

class MeasurementRecords {
 public:
  static glm::vec3 Position(const StateRecords::Anchor& anchor);
  static float SegmentLength(const StateRecords::Anchor& anchor) { return anchor.values[3]; }
  static float TotalLength(const StateRecords::Anchor& anchor) { return anchor.values[4]; }
  static StateRecords::Anchor MakeAnchor(const glm::vec3& position, float segmentLength, float totalLength);

  static glm::vec3 Vertex(const StateRecords::AngleAnchor& angle);
  static glm::vec3 Ref1(const StateRecords::AngleAnchor& angle);
  static glm::vec3 Ref2(const StateRecords::AngleAnchor& angle);
  static float Angle(const StateRecords::AngleAnchor& angle) { return angle.values[9]; }
  // The angle is computed from the three points.
  static StateRecords::AngleAnchor MakeAngle(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2);

  // Degrees from 0 to 180 at `vertex` between the two reference points;
  // NaN when a reference point coincides with the vertex.
  static float ComputeAngle(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2);
  // "%.2f" followed by the degree sign in UTF-8: "90.00°".
  static std::string FormatAngle(float degrees);

  // A measurement through `points`: the first anchor has both lengths 0,
  // every later one its distance to the previous point and the running sum.
  static StateRecords::LengthMeasurement MakeMeasurement(const std::vector<glm::vec3>& points);
  static std::vector<glm::vec3> Positions(const StateRecords::LengthMeasurement& measurement);
  // Every position (and length, for anchors) scaled by `factor` per axis;
  // lengths are recomputed from the scaled points.
  static StateRecords::LengthMeasurement Scaled(const StateRecords::LengthMeasurement& measurement,
                                                const glm::vec3& factor);
  static StateRecords::AngleAnchor Scaled(const StateRecords::AngleAnchor& angle, const glm::vec3& factor);
};
