#include "foundation/voxels/marchingcubes/edgevertexmap.h"

#include <gtest/gtest.h>

namespace {

TEST(EdgeVertexMapTest, SealKeepsTheFirstInsertionOfEachKeyInKeyOrder) {
  EdgeVertexMap map;
  map.Insert(30, glm::vec3(3.0f));
  map.Insert(10, glm::vec3(1.0f));
  map.Insert(30, glm::vec3(99.0f));
  map.Insert(20, glm::vec3(2.0f));
  map.Seal();
  ASSERT_EQ(map.Size(), 3u);
  EXPECT_EQ(map.Entries()[0].key, 10u);
  EXPECT_EQ(map.Entries()[2].key, 30u);
  EXPECT_EQ(map.Find(30)->vertex.position, glm::vec3(3.0f));
  EXPECT_EQ(map.IndexOf(20), 1);
  EXPECT_EQ(map.IndexOf(25), -1);
  EXPECT_EQ(map.Find(5), nullptr);
}

TEST(EdgeVertexMapTest, MergeHoldsEveryKeyOnceInAscendingOrder) {
  std::vector<EdgeVertexMap> maps(3);
  for (EdgeKey key : {5, 1, 9}) maps[0].Insert(key, glm::vec3(static_cast<float>(key)));
  for (EdgeKey key : {9, 2, 5, 12}) maps[1].Insert(key, glm::vec3(static_cast<float>(key)));
  for (auto& map : maps) map.Seal();
  const EdgeVertexMap merged = EdgeVertexMap::Merge(maps);
  std::vector<EdgeKey> keys;
  for (const auto& entry : merged.Entries()) {
    keys.push_back(entry.key);
    EXPECT_EQ(entry.vertex.position.x, static_cast<float>(entry.key));
  }
  EXPECT_EQ(keys, (std::vector<EdgeKey>{1, 2, 5, 9, 12}));
  EXPECT_TRUE(EdgeVertexMap::Merge({}).Empty());

  // Where each map's entries went, keys shared between maps included.
  std::vector<std::vector<uint64_t>> positions;
  EdgeVertexMap::Merge(maps, &positions);
  EXPECT_EQ(positions, (std::vector<std::vector<uint64_t>>{{0, 2, 3}, {1, 2, 3, 4}, {}}));
}

}  // namespace
