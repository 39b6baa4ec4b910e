// How a run's walks are cut into slabs of cube layers for the threads.
#include "foundation/voxels/marchingcubes/walkslabs.h"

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
      {"eight blocks on three threads", 8, 3, 130, 2},
      {"many blocks already share the threads", 64, 8, 129, 1},
      {"one block on many threads stops at the thinnest slab", 1, 14, 129, 8},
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

TEST(WalkSlabsTest, SlabsFollowEachOtherAndCoverTheLayersOnce) {
  const WalkLayers cases[] = {{0, 129}, {-1, 128}, {5, 6}, {3, 3}};
  for (const WalkLayers& layers : cases) {
    for (int slabs = 1; slabs <= 8; ++slabs) {
      int32_t next = layers.first;
      for (int slab = 0; slab < slabs; ++slab) {
        const WalkLayers part = WalkSlabs::Slab(layers, slab, slabs);
        EXPECT_EQ(part.first, next) << layers.first << ".." << layers.last << " slab " << slab << " of " << slabs;
        EXPECT_LE(part.last - part.first, (layers.last - layers.first + slabs - 1) / slabs);
        next = part.last;
      }
      EXPECT_EQ(next, layers.last) << layers.first << ".." << layers.last << " in " << slabs;
    }
  }
}

}  // namespace
