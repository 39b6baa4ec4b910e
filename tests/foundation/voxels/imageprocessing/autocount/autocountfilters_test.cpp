// The host-side arithmetic of automatic counting's compute passes.
#include <gtest/gtest.h>

#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/distancefieldfilter.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/separableconvolutionfilter.h"

namespace {

TEST(AutoCountPassesTest, KernelSizesAreOddQuotientsOfExtentOverScale) {
  struct Case {
    float extent, scale;
    int size;
  } cases[] = {{5.0f, 1.0f, 5}, {4.0f, 1.0f, 5}, {3.9f, 1.0f, 3}, {5.0f, 2.0f, 3}, {0.5f, 1.0f, 1}, {1.5f, 2.0f, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SeparableConvolutionFilter::KernelSize(glm::vec3(c.extent), glm::vec3(c.scale)), glm::ivec3(c.size))
        << c.extent << " at " << c.scale;
  }
}

TEST(AutoCountPassesTest, DistanceFieldStridesHalveDownToOne) {
  using Strides = std::vector<glm::ivec3>;
  EXPECT_EQ(DistanceFieldFilter::PropagationStrides(glm::ivec3(8)), (Strides{glm::ivec3(4), glm::ivec3(2), glm::ivec3(1)}));
  Strides alongX;
  for (const int x : {50, 25, 13, 7, 4, 2, 1}) alongX.emplace_back(x, 1, 1);
  EXPECT_EQ(DistanceFieldFilter::PropagationStrides(glm::ivec3(100, 1, 1)), alongX);
  EXPECT_TRUE(DistanceFieldFilter::PropagationStrides(glm::ivec3(1)).empty());
}

TEST(AutoCountPassesTest, MaskInjectionFoldsPointsOverAxesOf512) {
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(0), glm::ivec3(0, 1, 1));
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(512), glm::ivec3(512, 1, 1));
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(513), glm::ivec3(512, 2, 1));
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(512 * 512 + 1), glm::ivec3(512, 512, 2));
}

}  // namespace
