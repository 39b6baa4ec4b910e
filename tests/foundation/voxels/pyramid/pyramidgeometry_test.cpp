#include "foundation/voxels/pyramid/pyramidgeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct GeometryCase {
  glm::ivec3 size;
  int k;
  int height;
  glm::ivec3 block;
};

TEST(PyramidGeometryTest, ChoosesKHeightAndBlockSizeFromTheVolume) {
  const GeometryCase cases[] = {
      {{100, 70, 40}, 8, 1, {50, 35, 20}},         // small volumes still get an overview root
      {{1024, 1024, 512}, 8, 3, {128, 128, 64}},   // 1024 / 8 = 128 exactly
      {{1025, 10, 17}, 8, 4, {65, 1, 2}},           // one voxel over 1024 needs one more level
      {{300, 200, 16}, 4, 2, {75, 50, 16}},         // at most 16 planes: z is never split
      {{256, 256, 128}, 8, 1, {128, 128, 64}},
      {{1, 1, 1}, 4, 1, {1, 1, 1}},
  };
  for (const GeometryCase& c : cases) {
    const PyramidGeometry g = PyramidGeometry::ForVolume(c.size);
    ASSERT_TRUE(g.Valid());
    EXPECT_EQ(g.GetK(), c.k) << c.size.x << "x" << c.size.y << "x" << c.size.z;
    EXPECT_EQ(g.GetHeight(), c.height) << c.size.x;
    EXPECT_EQ(g.GetBlockSize(), c.block) << c.size.x;
    const glm::ivec3 padded = g.GetPaddedExtent();
    EXPECT_TRUE(padded.x >= c.size.x && padded.y >= c.size.y && padded.z >= c.size.z);
  }
}

TEST(PyramidGeometryTest, RefusesEmptyAndOverlongVolumes) {
  EXPECT_FALSE(PyramidGeometry::ForVolume(glm::ivec3(0, 10, 10)).Valid());
  EXPECT_FALSE(PyramidGeometry::ForVolume(glm::ivec3(10, -1, 10)).Valid());
  // 2^30 voxels wide would need height 23.
  EXPECT_FALSE(PyramidGeometry::ForVolume(glm::ivec3(1 << 30, 1, 1)).Valid());
  // A header's largest sizes: refused without overflowing the block sizes.
  const int largest = std::numeric_limits<int>::max();
  for (const glm::ivec3& size : {glm::ivec3(largest), glm::ivec3(largest, 1, 1), glm::ivec3(1, 1, largest)}) {
    EXPECT_FALSE(PyramidGeometry::ForVolume(size).Valid()) << size.x << "x" << size.y << "x" << size.z;
  }
}

TEST(PyramidGeometryTest, NodesFollowTheBreadthFirstNumberingAndPathDigits) {
  const PyramidGeometry octree(8, 2, glm::ivec3(64), glm::ivec3(256));
  EXPECT_EQ(octree.GetNodeCount(), 73u);
  EXPECT_EQ(octree.GetLevelStart(2), 9u);
  EXPECT_EQ(octree.GetNode(0, glm::ivec3(0)), 0u);
  // Digits 5 then 1: x and z high at the first split, x high at the second.
  EXPECT_EQ(octree.GetNode(2, glm::ivec3(3, 0, 2)), 9u + 5 * 8 + 1);
  const PyramidGeometry quadtree(4, 3, glm::ivec3(16, 16, 8), glm::ivec3(128, 128, 8));
  EXPECT_EQ(quadtree.GetNodeCount(), 85u);
  for (const PyramidGeometry* g : {&octree, &quadtree}) {
    for (int level = 0; level <= g->GetHeight(); ++level) {
      const glm::ivec3 blocks = g->GetBlocksAtLevel(level);
      for (int z = 0; z < blocks.z; ++z) {
        for (int y = 0; y < blocks.y; ++y) {
          for (int x = 0; x < blocks.x; ++x) {
            const uint64_t node = g->GetNode(level, glm::ivec3(x, y, z));
            ASSERT_EQ(g->GetCell(level, node), glm::ivec3(x, y, z));
            ASSERT_EQ(g->GetLevelOfNode(node), level);
            if (level > 0) {  // the parent's node holds the halved cell
              ASSERT_EQ((node - 1) / g->GetK(), g->GetNode(level - 1, glm::ivec3(x / 2, y / 2,
                                                                               blocks.z > 1 ? z / 2 : 0)));
            }
          }
        }
      }
    }
  }
}

}  // namespace
