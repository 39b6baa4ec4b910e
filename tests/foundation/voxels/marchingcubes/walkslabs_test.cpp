// The split of a run's walks into slabs beyond what the mesh manager's
// plan tests ask of it: one thread keeps every walk whole.
#include "foundation/voxels/marchingcubes/walkslabs.h"

#include <gtest/gtest.h>

namespace {

TEST(WalkSlabsTest, OneThreadKeepsEveryWalkWhole) {
  EXPECT_EQ(WalkSlabs::Count(1, 1, 255), 1);
  EXPECT_EQ(WalkSlabs::Count(8, 1, 129), 1);
  // Two threads already cut a single deep walk.
  EXPECT_EQ(WalkSlabs::Count(1, 2, 255), 8);
}

}  // namespace
