// The masks' volumes before a project's mask file is open: what the ROI
// tool's readout and hosts ask for as soon as a project shows.
#include <gtest/gtest.h>

#include "foundation/voxels/octreedriver/octreedriver.h"

namespace {

TEST(OctreeDriverMaskedVolumeTest, BeforeTheMaskFileOpensEveryVolumeIsZeroAndWritesAreDropped) {
  OctreeDriver driver;
  for (const uint16_t id : {uint16_t{0}, uint16_t{7}, uint16_t{65535}}) {
    EXPECT_EQ(driver.GetMaskedVolumeByID(id), 0.0f) << id;
  }
  driver.SetMaskedVolume(7, 2.5f);
  EXPECT_EQ(driver.GetMaskedVolumeByID(7), 0.0f);
  EXPECT_TRUE(driver.GetMaskedTags().empty());
}

}  // namespace
