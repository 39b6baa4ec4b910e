// Measurement geometry: the angle at the vertex, its degenerate NaN, its
// text, and running lengths along a polyline.
#include "foundation/measuringtoolmanager/measurementrecords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MeasurementRecordsTest, AnglesAreDegreesAtTheVertex) {
  struct AngleCase {
    glm::vec3 ref1, vertex, ref2;
    float degrees;
  };
  const AngleCase cases[] = {
      {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 90.0f},
      {{2, 1, 1}, {1, 1, 1}, {0, 1, 1}, 180.0f},
      {{5, 0, 0}, {0, 0, 0}, {1, 1, 0}, 45.0f},
      {{0, 3, 0}, {0, 0, 0}, {0, 7, 0}, 0.0f},
      // Along one line, where the rounded cosine of unit vectors passes 1.
      {{1, 2, 7}, {0, 0, 0}, {2, 4, 14}, 0.0f},
      {{1, 2, 7}, {0, 0, 0}, {-1, -2, -7}, 180.0f},
      {{3, 4, 9}, {1, 2, 2}, {5, 6, 16}, 0.0f},
      // Nearly so: a tenth and a hundredth of a degree.
      {{1, 0, 0}, {0, 0, 0}, {0.99999848f, 0.00174533f, 0}, 0.1f},
      {{1, 0, 0}, {0, 0, 0}, {1, 0.000174533f, 0}, 0.01f},
      {{1, 0, 0}, {0, 0, 0}, {-0.99999848f, 0.00174533f, 0}, 179.9f},
  };
  for (const AngleCase& c : cases) {
    const float degrees = MeasurementRecords::ComputeAngle(c.ref1, c.vertex, c.ref2);
    EXPECT_NEAR(degrees, c.degrees, 1e-3f) << c.degrees;
    EXPECT_LE(degrees, 180.0f);
  }
  EXPECT_EQ(MeasurementRecords::FormatAngle(MeasurementRecords::ComputeAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0})),
            "90.00\xC2\xB0");
}

TEST(MeasurementRecordsTest, AReferencePointOnTheVertexGivesNaNAndKeepsIt) {
  const StateRecords::AngleAnchor angle = MeasurementRecords::MakeAngle({1, 1, 1}, {1, 1, 1}, {0, 2, 0});
  EXPECT_TRUE(std::isnan(MeasurementRecords::Angle(angle)));
  EXPECT_EQ(MeasurementRecords::Vertex(angle), glm::vec3(1, 1, 1));
  EXPECT_EQ(MeasurementRecords::Ref2(angle), glm::vec3(0, 2, 0));
}

TEST(MeasurementRecordsTest, AnchorsCarryTheSegmentAndTheRunningTotal) {
  const StateRecords::LengthMeasurement m = MeasurementRecords::MakeMeasurement({{1, 2, 3}, {4, 6, 3}, {4, 6, 15}});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(MeasurementRecords::SegmentLength(m[0]), 0.0f);
  EXPECT_EQ(MeasurementRecords::TotalLength(m[0]), 0.0f);
  EXPECT_FLOAT_EQ(MeasurementRecords::SegmentLength(m[1]), 5.0f);
  EXPECT_FLOAT_EQ(MeasurementRecords::SegmentLength(m[2]), 12.0f);
  EXPECT_FLOAT_EQ(MeasurementRecords::TotalLength(m[2]), 17.0f);
  const StateRecords::LengthMeasurement doubled = MeasurementRecords::Scaled(m, glm::vec3(2.0f));
  EXPECT_EQ(MeasurementRecords::Position(doubled[1]), glm::vec3(8, 12, 6));
  EXPECT_FLOAT_EQ(MeasurementRecords::TotalLength(doubled[2]), 34.0f);
}

// A length a float holds is measured whole, however far out its points are:
// the squares of the differences overflowed a float, giving an infinite
// length that the JSON export wrote as 1e+9999.
TEST(MeasurementRecordsTest, LengthsBetweenFarPointsAreFinite) {
  const StateRecords::LengthMeasurement m = MeasurementRecords::MakeMeasurement({{1e30f, 0, 0}, {-1e30f, 0, 0}});
  EXPECT_FLOAT_EQ(MeasurementRecords::SegmentLength(m[1]), 2e30f);
  EXPECT_FLOAT_EQ(MeasurementRecords::TotalLength(m[1]), 2e30f);
  const StateRecords::LengthMeasurement tiny = MeasurementRecords::MakeMeasurement({{0, 0, 0}, {3e-30f, 4e-30f, 0}});
  EXPECT_FLOAT_EQ(MeasurementRecords::TotalLength(tiny[1]), 5e-30f);
}

}  // namespace
