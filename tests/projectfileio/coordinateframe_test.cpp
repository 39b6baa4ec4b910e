/*
 * Checks how CoordinateFrame converts points and lengths between two origins, the volume's centre
 * and its corner, and two units, voxels and physical units. A frame holds the voxel size, the
 * dimensions in voxels and its own pair of modes, which SetOrigin and SetUnits change.
 * FromCustomFrame takes a value in the frame's own modes and returns it in the modes passed as
 * arguments; ToCustomFrame goes the other way. Reading the two names the other way round swaps
 * every expected value.
 */
#include "projectfileio/coordinateframe.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/logcapture.h"

namespace {

using ProjectIO::CoordinateFrame;

void ExpectNear(const glm::vec3& expected, const glm::vec3& actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5f);
  EXPECT_NEAR(expected.y, actual.y, 1e-5f);
  EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST(CoordinateFrameTest, StartsCentredInPhysicalUnits) {
  const CoordinateFrame frame(glm::vec3(1.0f), glm::vec3(10.0f));
  EXPECT_EQ(CoordinateFrame::Center, frame.m_origin);
  EXPECT_EQ(CoordinateFrame::PhysicalUnits, frame.m_units);
}

// Numbers from a host that are no origin or unit leave the frame as it was.
TEST(CoordinateFrameTest, AnOriginOrUnitsThatIsNoChoiceIsRefused) {
  testing_support::LogCapture log;
  CoordinateFrame frame(glm::vec3(1.0f), glm::vec3(10.0f));
  // Both modes are moved off their starting values first, so a refusal that reset the frame to its
  // defaults would show up below.
  ASSERT_TRUE(frame.SetOrigin(CoordinateFrame::BottomLeft));
  ASSERT_TRUE(frame.SetUnits(CoordinateFrame::Voxels));
  // Two is the first number past the valid modes 0 and 1; the limits of int cover values far
  // outside on both sides.
  for (int value : {-1, 2, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(frame.SetOrigin(value));
    EXPECT_FALSE(frame.SetUnits(value));
    EXPECT_EQ(CoordinateFrame::BottomLeft, frame.m_origin);
    EXPECT_EQ(CoordinateFrame::Voxels, frame.m_units);
    EXPECT_TRUE(log.Contains(std::to_string(value) + " is no coordinate origin")) << log.Text();
    EXPECT_TRUE(log.Contains(std::to_string(value) + " is no coordinate unit")) << log.Text();
  }
}

// The centre of a 100 x 100 x 50 volume: voxel (50, 50, 25) from the corner
// is the centred origin, and back.
TEST(CoordinateFrameTest, VolumeCentreIsTheOriginAndBack) {
  CoordinateFrame voxelFrame(glm::vec3(1.0f), glm::vec3(100, 100, 50));
  voxelFrame.SetOrigin(CoordinateFrame::BottomLeft);
  voxelFrame.SetUnits(CoordinateFrame::Voxels);
  // The corner-based voxel point loses half the dimensions: (50, 50, 25) - (50, 50, 25) = 0. With
  // a voxel size of 1 the change of units alters nothing.
  ExpectNear(glm::vec3(0.0f), voxelFrame.FromCustomFrame(glm::vec3(50, 50, 25),
                                                         CoordinateFrame::Center,
                                                         CoordinateFrame::PhysicalUnits));

  const CoordinateFrame projectFrame(glm::vec3(1.0f), glm::vec3(100, 100, 50));
  ExpectNear(glm::vec3(50, 50, 25),
             projectFrame.FromCustomFrame(glm::vec3(0.0f), CoordinateFrame::BottomLeft,
                                          CoordinateFrame::Voxels));
}

TEST(CoordinateFrameTest, ProjectPointReadsBackAsTruncatedVoxel) {
  const CoordinateFrame projectFrame(glm::vec3(1.0f), glm::vec3(100, 100, 50));
  const glm::vec3 voxel = projectFrame.FromCustomFrame(
      glm::vec3(-0.4f, 0.0f, 0.0f), CoordinateFrame::BottomLeft, CoordinateFrame::Voxels);
  // -0.4 + 50 is 49.6, and the cast drops the fraction, giving 49, the voxel the point lies in.
  // Rounding would name its neighbour, 50.
  EXPECT_EQ(49, static_cast<int>(voxel.x));
}

// Modes are written as plain numbers: origin 0 is the centre and 1 the corner, units 0 are voxels
// and 1 physical units.
struct Conversion {
  int fromOrigin, fromUnits, toOrigin, toUnits;
  glm::vec3 from, to;
};

// Voxel size (2, 4, 0.5), dimensions (10, 20, 40): half dimensions
// (5, 10, 20) voxels, (10, 40, 10) physical.
TEST(CoordinateFrameTest, ConvertsBetweenEveryPairOfModes) {
  // Where both modes change, the shift has to be in the right unit. In {0, 1, 1, 0}, (2, 4, 1)
  // physical is (1, 1, 2) voxels, plus (5, 10, 20) gives (6, 11, 22). In {0, 1, 1, 1} everything
  // stays physical, so (10, 40, 10) is added, giving (12, 44, 11). Equal modes leave the point
  // alone.
  const Conversion cases[] = {
      {0, 0, 1, 0, {1, 1, 1}, {6, 11, 21}},
      {1, 0, 0, 0, {6, 11, 21}, {1, 1, 1}},
      {0, 1, 0, 0, {2, 4, 1}, {1, 1, 2}},
      {0, 0, 0, 1, {1, 1, 2}, {2, 4, 1}},
      {0, 1, 1, 0, {2, 4, 1}, {6, 11, 22}},
      {1, 0, 0, 1, {6, 11, 22}, {2, 4, 1}},
      {0, 1, 1, 1, {2, 4, 1}, {12, 44, 11}},
      {1, 1, 0, 1, {12, 44, 11}, {2, 4, 1}},
      {1, 1, 1, 1, {3, 3, 3}, {3, 3, 3}},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromOrigin << c.fromUnits << " -> " << c.toOrigin
                                    << c.toUnits);
    CoordinateFrame frame(glm::vec3(2.0f, 4.0f, 0.5f), glm::vec3(10, 20, 40));
    frame.SetOrigin(c.fromOrigin);
    frame.SetUnits(c.fromUnits);
    ExpectNear(c.to, frame.FromCustomFrame(c.from, c.toOrigin, c.toUnits));
    // ToCustomFrame is the inverse: the target point, given in the target
    // modes, lands on the source point in the frame's own modes.
    ExpectNear(c.from, frame.ToCustomFrame(c.to, c.toOrigin, c.toUnits));
  }
}

TEST(CoordinateFrameTest, ScalarLengthsUseTheMeanVoxelSize) {
  CoordinateFrame frame(glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(10.0f));
  // The mean of 1, 2 and 3 is 2, so a length of 6 physical units is 3 voxels, and 6 voxels are 12
  // physical units. A length has no position, hence no origin argument.
  EXPECT_NEAR(3.0f, frame.FromCustomFrame(6.0f, CoordinateFrame::Voxels), 1e-5f);
  EXPECT_EQ(6.0f, frame.FromCustomFrame(6.0f, CoordinateFrame::PhysicalUnits));
  EXPECT_NEAR(12.0f, frame.ToCustomFrame(6.0f, CoordinateFrame::Voxels), 1e-5f);
  // With the frame itself in voxels the two directions trade places: FromCustomFrame now
  // multiplies by the mean and ToCustomFrame divides.
  frame.SetUnits(CoordinateFrame::Voxels);
  EXPECT_NEAR(12.0f, frame.FromCustomFrame(6.0f, CoordinateFrame::PhysicalUnits), 1e-5f);
  EXPECT_NEAR(3.0f, frame.ToCustomFrame(6.0f, CoordinateFrame::PhysicalUnits), 1e-5f);
}

}  // namespace
