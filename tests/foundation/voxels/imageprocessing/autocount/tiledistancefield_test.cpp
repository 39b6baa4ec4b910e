// The CPU distance field of automatic counting: the exact depth of every
// voxel on shapes jump flooding gets right, the passes it skips, and what
// it refuses.
#include "foundation/voxels/imageprocessing/autocount/tiledistancefield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/depthshapes.h"
#include "support/logcapture.h"
#include "taskmanager/taskmanager.h"

namespace {

uint8_t FieldVoxel(const Raster& raster, const glm::ivec3& at) { return raster.GetScanLinePtr(at.y, at.z)[at.x]; }

TEST(TileDistanceFieldTest, StridesHalveDownToOne) {
  using Strides = std::vector<glm::ivec3>;
  EXPECT_EQ(TileDistanceField::PropagationStrides(glm::ivec3(8)),
            (Strides{glm::ivec3(4), glm::ivec3(2), glm::ivec3(1)}));
  Strides alongX;
  for (const int x : {50, 25, 13, 7, 4, 2, 1}) alongX.emplace_back(x, 1, 1);
  EXPECT_EQ(TileDistanceField::PropagationStrides(glm::ivec3(100, 1, 1)), alongX);
  EXPECT_TRUE(TileDistanceField::PropagationStrides(glm::ivec3(1)).empty());
}

// A pass matters while a stride within the region reaches no further than
// the deepest depth told apart (sqrt(98) voxels of the largest side).
TEST(TileDistanceFieldTest, APassIsSkippedOnlyWhenEveryStrideReachesPastTheToldDepths) {
  struct Case {
    glm::vec3 voxel;
    glm::ivec3 stride, size;
    bool matters;
  } cases[] = {
      {glm::vec3(1.0f), glm::ivec3(24, 24, 1), glm::ivec3(48, 48, 1), false},
      {glm::vec3(1.0f), glm::ivec3(9), glm::ivec3(48), true},
      {glm::vec3(1.0f), glm::ivec3(10), glm::ivec3(48), false},
      {glm::vec3(1.0f, 1.0f, 4.0f), glm::ivec3(24), glm::ivec3(48), true},
      {glm::vec3(1.0f), glm::ivec3(1), glm::ivec3(1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TileDistanceField(c.voxel, 0.5f).PassCanChangeADepth(c.stride, c.size), c.matters)
        << c.stride.x << " over " << c.size.x << ", voxel z " << c.voxel.z;
}

// The depth of every voxel against the nearest background voxel found by
// scanning them all: exact up to where the value saturates, 255 beyond and
// where the region holds no background, whatever the objects' shapes (a
// ball, a box against the region's faces, a slab one voxel thin, a disc
// deeper than the value saturates at), on one thread and on four.
TEST(TileDistanceFieldTest, TheFieldIsTheExactDepthOfEveryVoxel) {
  TaskManager pool;
  pool.Start(3);
  for (const testing_support::DepthShape& shape : testing_support::DepthShapes()) {
    const Raster smoothed = testing_support::DepthShapeRaster(shape);
    for (const int helpers : {0, 3}) {
      Raster field = Raster::ConstructEmpty(smoothed);
      std::copy_n(smoothed.GetData(), smoothed.GetLength(), field.GetData());
      ASSERT_TRUE(TileDistanceField(glm::vec3(1.0f), 0.5f).Apply(field, &pool, helpers));
      EXPECT_EQ(testing_support::WrongDepths(field, shape), 0) << shape.size.x << ", " << helpers << " helpers";
    }
  }
}

// A ball of radius 7: 0 outside, at least 128 at the centre, falling
// towards the surface, so the climb keeps its centre.
TEST(TileDistanceFieldTest, TheFieldIsZeroOutsideAndPeaksAtTheBallCentre) {
  Raster field = Raster::ConstructEmpty(Raster::R8, glm::ivec3(24));
  for (int z = 0; z < 24; ++z)
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        field.GetScanLinePtr(y, z)[x] = glm::distance(glm::vec3(x, y, z) + 0.5f, glm::vec3(12.0f)) <= 7.0f ? 220 : 10;
  ASSERT_TRUE(TileDistanceField(glm::vec3(1.0f), 0.5f).Apply(field, nullptr, 0));
  EXPECT_EQ(FieldVoxel(field, glm::ivec3(1, 1, 1)), 0);
  const uint8_t centre = FieldVoxel(field, glm::ivec3(11, 11, 11));
  EXPECT_GE(centre, 128);
  EXPECT_GT(centre, FieldVoxel(field, glm::ivec3(14, 11, 11)));
  EXPECT_GT(FieldVoxel(field, glm::ivec3(14, 11, 11)), FieldVoxel(field, glm::ivec3(17, 11, 11)));
}

// At a threshold of 0 even a voxel of 0 is object: a region without
// background is 255 throughout, zero runs included.
TEST(TileDistanceFieldTest, AtAThresholdOfZeroEveryVoxelIsObject) {
  Raster field = Raster::ConstructEmpty(Raster::R8, glm::ivec3(20, 3, 2));
  field.GetScanLinePtr(1, 1)[17] = 40;
  ASSERT_TRUE(TileDistanceField(glm::vec3(1.0f), 0.0f).Apply(field, nullptr, 0));
  for (const glm::ivec3& at : {glm::ivec3(0), glm::ivec3(9, 2, 0), glm::ivec3(17, 1, 1), glm::ivec3(19, 2, 1)})
    EXPECT_EQ(FieldVoxel(field, at), 255) << at.x << ", " << at.y << ", " << at.z;
}

// The nearest background voxel travels in 8 bits per axis.
TEST(TileDistanceFieldTest, ARegionWiderThan256VoxelsOrNotOf8BitsIsRefusedAndKept) {
  const TileDistanceField distance(glm::vec3(1.0f), 0.5f);
  Raster wide = Raster::ConstructEmpty(Raster::R8, glm::ivec3(257, 1, 1));
  wide.GetData()[0] = 10;
  testing_support::LogCapture log;
  EXPECT_FALSE(distance.Apply(wide, nullptr, 0));
  EXPECT_TRUE(log.Contains("at most 256 voxels per axis")) << log.Text();
  EXPECT_EQ(FieldVoxel(wide, glm::ivec3(0)), 10);
  Raster wider = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8));
  EXPECT_FALSE(distance.Apply(wider, nullptr, 0));
}

}  // namespace
