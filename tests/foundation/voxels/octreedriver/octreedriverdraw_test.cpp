// What the volume drawing decides without GL: block distances.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/voxels/octreedriver/octreedriver.h"

namespace {

// Before any update the head is at the model origin.
TEST(OctreeDriverDrawTest, BlockDistanceIsWorldDistanceToTheBoxAndNegativeInside) {
  OctreeDriver driver;
  struct Case {
    OctreeBox box;
    float scale;
    float expected;
  };
  const Case cases[] = {
      {{glm::vec3(2.0f), glm::vec3(3.0f)}, 1.0f, 2.0f * std::sqrt(3.0f)},
      {{glm::vec3(2.0f, -1.0f, -1.0f), glm::vec3(3.0f, 1.0f, 1.0f)}, 1.0f, 2.0f},
      {{glm::vec3(2.0f, -1.0f, -1.0f), glm::vec3(3.0f, 1.0f, 1.0f)}, 0.5f, 1.0f},
      {{glm::vec3(-1.0f), glm::vec3(1.0f)}, 1.0f, -1.0f},
      {{glm::vec3(-0.25f, -1.0f, -1.0f), glm::vec3(1.0f)}, 2.0f, -0.5f},
  };
  for (const Case& c : cases) {
    VolumePlacement placement;
    placement.scale = c.scale;
    driver.SetPlacement(placement);
    EXPECT_FLOAT_EQ(driver.GetBlockDistance({c.box, 1}), c.expected);
  }
}

}  // namespace
