/*
 * Packs points, lengths and angles into flat float records and unpacks them again. The readers and
 * makers share fixed offsets, so a change of layout must reach both sides. MakeMeasurement and
 * MakeAngle derive the lengths and the angle from points, and both Scaled overloads go back to the
 * points and rebuild through them.
 */
#include "foundation/measuringtoolmanager/measurementrecords.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <glm/geometric.hpp>

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

glm::vec3 MeasurementVec3At(const float* values) { return glm::vec3(values[0], values[1], values[2]); }

void PutMeasurementVec3At(float* values, const glm::vec3& point) {
  values[0] = point.x;
  values[1] = point.y;
  values[2] = point.z;
}

}  // namespace

glm::vec3 MeasurementRecords::Position(const StateRecords::Anchor& anchor) {
  return MeasurementVec3At(anchor.values.data());
}

// Stores the lengths as given, without comparing them with the position. ParseCsv and
// MeasurementStore rely on this to change a position's unit while its lengths stay as they were.
StateRecords::Anchor MeasurementRecords::MakeAnchor(const glm::vec3& position, float segmentLength,
                                                    float totalLength) {
  StateRecords::Anchor anchor;
  PutMeasurementVec3At(anchor.values.data(), position);
  anchor.values[3] = segmentLength;
  anchor.values[4] = totalLength;
  return anchor;
}

glm::vec3 MeasurementRecords::Vertex(const StateRecords::AngleAnchor& angle) {
  return MeasurementVec3At(angle.values.data());
}

glm::vec3 MeasurementRecords::Ref1(const StateRecords::AngleAnchor& angle) {
  return MeasurementVec3At(angle.values.data() + 3);
}

glm::vec3 MeasurementRecords::Ref2(const StateRecords::AngleAnchor& angle) {
  return MeasurementVec3At(angle.values.data() + 6);
}

// The arguments run ref1, vertex, ref2, but the record holds the vertex at 0, ref1 at 3, ref2 at 6
// and the angle at 9.
StateRecords::AngleAnchor MeasurementRecords::MakeAngle(const glm::vec3& ref1, const glm::vec3& vertex,
                                                        const glm::vec3& ref2) {
  StateRecords::AngleAnchor angle;
  PutMeasurementVec3At(angle.values.data(), vertex);
  PutMeasurementVec3At(angle.values.data() + 3, ref1);
  PutMeasurementVec3At(angle.values.data() + 6, ref2);
  angle.values[9] = ComputeAngle(ref1, vertex, ref2);
  return angle;
}

float MeasurementRecords::ComputeAngle(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2) {
  const glm::dvec3 first = glm::dvec3(ref1) - glm::dvec3(vertex);
  const glm::dvec3 second = glm::dvec3(ref2) - glm::dvec3(vertex);
  // Without this test atan2(0, 0) would give 0, which looks like a real angle.
  if (first == glm::dvec3(0.0) || second == glm::dvec3(0.0)) return std::numeric_limits<float>::quiet_NaN();
  // The sine and the cosine together keep their digits near 0 and 180
  // degrees, where the cosine of unit vectors alone, rounded, loses them or
  // passes 1 (acos then gave NaN for points on one line).
  const double sine = glm::length(glm::cross(first, second));
  // Both arguments carry the same factor, the product of the two lengths, so nothing needs
  // normalising. The sine is never negative, which keeps the result within 0 to 180: directions
  // (1,0,0) and (0,1,0) give atan2(1, 0), or 90.
  return static_cast<float>(std::atan2(sine, glm::dot(first, second)) * kDegreesPerRadian);
}

std::string MeasurementRecords::FormatAngle(float degrees) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f\xC2\xB0", degrees);
  return text;
}

// Sets no minimum: no points give an empty measurement, and one point gives a single anchor with
// zero lengths. Points (0,0,0), (3,4,0) and (3,4,12) give segments 0, 5, 12 and totals 0, 5, 17.
StateRecords::LengthMeasurement MeasurementRecords::MakeMeasurement(const std::vector<glm::vec3>& points) {
  StateRecords::LengthMeasurement measurement;
  // In doubles: the squares of float differences overflow (or vanish) for
  // points far out (or close together) while their distance is a float.
  double total = 0.0;
  for (size_t j = 0; j < points.size(); ++j) {
    const double segment = j == 0 ? 0.0 : glm::distance(glm::dvec3(points[j]), glm::dvec3(points[j - 1]));
    total += segment;
    measurement.push_back(MakeAnchor(points[j], static_cast<float>(segment), static_cast<float>(total)));
  }
  return measurement;
}

std::vector<glm::vec3> MeasurementRecords::Positions(const StateRecords::LengthMeasurement& measurement) {
  std::vector<glm::vec3> points;
  points.reserve(measurement.size());
  for (const StateRecords::Anchor& anchor : measurement) points.push_back(Position(anchor));
  return points;
}

// Factors that differ by axis rule out scaling the old lengths: (0,0,0) to (3,4,0) is 5 long, but
// with factor (2,1,1) it ends at (6,4,0) and is about 7.21 long.
StateRecords::LengthMeasurement MeasurementRecords::Scaled(const StateRecords::LengthMeasurement& measurement,
                                                           const glm::vec3& factor) {
  std::vector<glm::vec3> points = Positions(measurement);
  for (glm::vec3& point : points) point *= factor;
  return MakeMeasurement(points);
}

StateRecords::AngleAnchor MeasurementRecords::Scaled(const StateRecords::AngleAnchor& angle,
                                                     const glm::vec3& factor) {
  return MakeAngle(Ref1(angle) * factor, Vertex(angle) * factor, Ref2(angle) * factor);
}
