// The host-side arithmetic of the counting points' mask injection pass.
#include <gtest/gtest.h>

#include "foundation/countingpointmanager/manager/countingpointmanager.h"

namespace {

TEST(AutoCountPassesTest, MaskInjectionFoldsPointsOverAxesOf512) {
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(0), glm::ivec3(0, 1, 1));
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(512), glm::ivec3(512, 1, 1));
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(513), glm::ivec3(512, 2, 1));
  EXPECT_EQ(CountingPointManager::MaskInjectionGrid(512 * 512 + 1), glm::ivec3(512, 512, 2));
}

}  // namespace
