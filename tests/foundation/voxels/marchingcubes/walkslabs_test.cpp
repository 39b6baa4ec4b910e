// How a run's walks are cut into slabs of cube layers for the threads.
#include "foundation/voxels/marchingcubes/walkslabs.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(WalkSlabsTest, WalksAreCutIntoAFewSlabsAThreadButNoneThin) {
  struct SlabCountCase {
    const char* what;
    int32_t blocks;
    int threads;
    int32_t layers;
    int expected;
  };
  const SlabCountCase cases[] = {
      {"eight blocks on eight threads", 8, 8, 129, 4},
      {"eight blocks a layer short on eight threads", 8, 8, 127, 4},
      {"eight blocks too short for four slabs", 8, 8, 110, 3},
      {"eight blocks on three threads", 8, 3, 130, 2},
      {"many blocks already share the threads", 64, 8, 129, 1},
      {"one block on many threads stops at the thinnest last slab", 1, 14, 129, 4},
      {"a block too thin to cut", 1, 8, 20, 1},
      {"no threads", 8, 0, 129, 1},
      {"no blocks", 0, 8, 129, 1},
      {"one thread keeps a deep walk whole", 1, 1, 255, 1},
      {"one thread keeps many walks whole", 8, 1, 129, 1},
      {"two threads already cut a single deep walk", 1, 2, 255, 8},
  };
  for (const SlabCountCase& c : cases) {
    EXPECT_EQ(WalkSlabs::Count(c.blocks, c.threads, c.layers), c.expected) << c.what;
  }
}

// Each slab no deeper than the one before it, but for the rounding of
// their boundaries to whole layers.
TEST(WalkSlabsTest, SlabsFollowEachOtherThinnerAndThinnerAndCoverTheLayersOnce) {
  const WalkLayers cases[] = {{0, 129}, {-1, 128}, {0, 128}, {5, 6}, {3, 3}};
  for (const WalkLayers& layers : cases) {
    for (int slabs = 1; slabs <= 8; ++slabs) {
      const std::string what = std::to_string(layers.first) + ".." + std::to_string(layers.last) + " in " +
                               std::to_string(slabs);
      int32_t next = layers.first;
      int32_t before = layers.last - layers.first;
      for (int slab = 0; slab < slabs; ++slab) {
        const WalkLayers part = WalkSlabs::Slab(layers, slab, slabs);
        EXPECT_EQ(part.first, next) << what << ", slab " << slab;
        EXPECT_LE(part.last - part.first, before + 1) << what << ", slab " << slab;
        before = part.last - part.first;
        next = part.last;
      }
      EXPECT_EQ(next, layers.last) << what;
    }
  }
  // 128 layers in four: 3/2 of the mean, then down to half of it.
  const int32_t depths[] = {48, 37, 27, 16};
  for (int slab = 0; slab < 4; ++slab) {
    const WalkLayers part = WalkSlabs::Slab({0, 128}, slab, 4);
    EXPECT_EQ(part.last - part.first, depths[slab]) << "slab " << slab;
  }
}

}  // namespace
