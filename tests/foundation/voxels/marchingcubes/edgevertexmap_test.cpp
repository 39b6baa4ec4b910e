#include "foundation/voxels/marchingcubes/edgevertexmap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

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

// Insertions as a walk makes them, mostly ascending with runs of larger
// keys early and repeats on both sides of them: sealed, the map holds what
// an ordered map's insert would, the first insertion of each key, and
// every insertion's place is its key's entry (a repeated key's too); a
// map sealed again keeps its places.
TEST(EdgeVertexMapTest, SealOfNearlyAscendingInsertionsEqualsAnOrderedMap) {
  std::mt19937 random(83);
  for (int round = 0; round < 4; ++round) {
    EdgeVertexMap map;
    std::map<EdgeKey, float> reference;
    std::vector<EdgeKey> inserted;
    auto insert = [&](EdgeKey key) {
      const float tag = static_cast<float>(inserted.size());
      inserted.push_back(key);
      map.Insert(key, glm::vec3(tag));
      reference.emplace(key, tag);
    };
    for (EdgeKey key = 0; key < 3000; key += 1 + random() % 3) {
      insert(key);
      if (random() % 16 == 0) insert(key + 40 + random() % 200);
      if (random() % 16 == 0) insert(key > 30 ? key - random() % 30 : key);
    }
    std::vector<uint32_t> places;
    map.Seal(&places);
    ASSERT_EQ(map.Size(), reference.size());
    size_t k = 0;
    for (const auto& [key, tag] : reference) {
      ASSERT_EQ(map.Entries()[k].key, key) << "entry " << k;
      ASSERT_EQ(map.Entries()[k++].vertex.position.x, tag) << "key " << key;
    }
    ASSERT_EQ(places.size(), inserted.size());
    for (size_t i = 0; i < inserted.size(); ++i) ASSERT_EQ(map.Entries()[places[i]].key, inserted[i]) << i;
    map.Seal(&places);
    ASSERT_EQ(places.size(), map.Size());
    for (size_t i = 0; i < places.size(); ++i) ASSERT_EQ(places[i], i);
  }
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
  // More key ranges than keys: some ranges stay empty.
  std::vector<std::vector<uint64_t>> splitPositions;
  EXPECT_EQ(EdgeVertexMap::Merge(maps, &splitPositions, 4).Size(), 5u);
  EXPECT_EQ(splitPositions, positions);
}

// Maps as raster walks leave them: runs of keys of their own with keys shared
// with the neighbours between them, and empty maps. A shared key's
// position names its map, so the merge's choice among equal keys shows.
std::vector<EdgeVertexMap> OverlappingMaps(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<EdgeVertexMap> maps(9);
  for (EdgeKey key = 0; key < 6000; ++key) {
    const size_t owner = random() % maps.size();
    if (owner == 4) continue;
    maps[owner].Insert(key, glm::vec3(static_cast<float>(owner), static_cast<float>(key), 0.0f));
    if (random() % 4 == 0) {
      const size_t twin = (owner + 1 + random() % 2) % maps.size();
      if (twin != 4) maps[twin].Insert(key, glm::vec3(static_cast<float>(twin), static_cast<float>(key), 0.0f));
    }
  }
  for (auto& map : maps) map.Seal();
  return maps;
}

// Cut into key ranges merged on several threads, the merge keeps every
// entry, the later map's value of a shared key and every position of the
// one-thread merge.
TEST(EdgeVertexMapTest, MergeOnSeveralThreadsEqualsTheOneThreadMerge) {
  for (uint32_t seed : {1u, 2u}) {
    const std::vector<EdgeVertexMap> maps = OverlappingMaps(seed);
    std::vector<std::vector<uint64_t>> onePositions;
    const EdgeVertexMap one = EdgeVertexMap::Merge(maps, &onePositions, 1);
    std::map<EdgeKey, float> latestOwner;
    for (const auto& map : maps) {
      for (const auto& entry : map.Entries()) latestOwner[entry.key] = entry.vertex.position.x;
    }
    ASSERT_EQ(one.Size(), latestOwner.size());
    size_t k = 0;
    for (const auto& [key, owner] : latestOwner) {
      ASSERT_EQ(one.Entries()[k].key, key);
      ASSERT_EQ(one.Entries()[k++].vertex.position.x, owner);
    }
    for (size_t threads : {2u, 3u, 8u}) {
      std::vector<std::vector<uint64_t>> positions;
      const EdgeVertexMap merged = EdgeVertexMap::Merge(maps, &positions, threads);
      ASSERT_EQ(merged.Size(), one.Size()) << "threads " << threads;
      for (size_t k = 0; k < one.Size(); ++k) {
        ASSERT_EQ(merged.Entries()[k].key, one.Entries()[k].key) << "threads " << threads << " entry " << k;
        ASSERT_EQ(merged.Entries()[k].vertex.position, one.Entries()[k].vertex.position);
      }
      EXPECT_EQ(positions, onePositions) << "threads " << threads;
    }
  }
}

// On one thread and cut into key ranges, the merge marks exactly the
// entries whose key another map holds too, with the side of each holder (a
// key in three maps, the first, a middle and the last, included).
TEST(EdgeVertexMapTest, MergeMarksTheEntriesWhoseKeyAnotherMapHolds) {
  std::vector<EdgeVertexMap> maps = OverlappingMaps(3);
  maps[8].Insert(maps[0].Entries()[0].key, glm::vec3(0.0f));
  maps[7].Insert(maps[0].Entries()[0].key, glm::vec3(0.0f));
  for (auto& map : maps) map.Seal();
  // Per key, the maps holding it.
  std::map<EdgeKey, std::vector<size_t>> holders;
  for (size_t m = 0; m < maps.size(); ++m) {
    for (const auto& entry : maps[m].Entries()) holders[entry.key].push_back(m);
  }
  for (size_t threads : {1u, 3u, 8u}) {
    std::vector<EdgeVertexMap::PositionList> positions;
    std::vector<EdgeVertexMap::SharedList> shared;
    EdgeVertexMap::MergeInPlace(
        maps, positions, threads, [](size_t) {}, [](uint64_t, const EdgeVertexMap::Entry&) {}, &shared);
    ASSERT_EQ(shared.size(), maps.size());
    for (size_t m = 0; m < maps.size(); ++m) {
      ASSERT_EQ(shared[m].size(), maps[m].Size());
      for (size_t k = 0; k < maps[m].Size(); ++k) {
        const std::vector<size_t>& held = holders[maps[m].Entries()[k].key];
        const uint8_t expected = (held.front() < m ? EdgeVertexMap::kHeldEarlier : 0) |
                                 (held.back() > m ? EdgeVertexMap::kHeldLater : 0);
        ASSERT_EQ(shared[m][k], expected) << "threads " << threads << " map " << m << " entry " << k;
      }
    }
  }
}

}  // namespace
