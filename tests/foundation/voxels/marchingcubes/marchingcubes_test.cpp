#include "foundation/voxels/marchingcubes/marchingcubes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/marchingcubes/maskvolumes.h"
#include "nqframework/nqbase/nqassert.h"
#include "support/densenoise.h"
#include "support/logcapture.h"

using testing_support::ExtractWholeRaster;
using testing_support::LogCapture;
using testing_support::MakeMaskRaster;
using testing_support::MessageBoxRecorder;

namespace {

TEST(MarchingCubesNodeGeometryTest, ForwardNeighboursFollowTheLinearOctree) {
  struct Case {
    int32_t node;
    int direction;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 0, 2},    {2, 0, -1}, {0, 0, -1}, {0, 6, -1}, {9, 0, 10}, {10, 0, 17},
      {1, 7, -1},   {1, -1, -1}, {1, 6, 8},  {2, 1, 4},  {4, 0, -1}, {12, 3, 33},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarchingCubes::GetNeighbourNode(c.node, c.direction), c.expected)
        << "node " << c.node << " direction " << c.direction;
  }
}

TEST(MarchingCubesNodeGeometryTest, SlabsCoverTheExtraLayerOfEachForwardDirection) {
  const glm::ivec3 size(4, 5, 6);
  const NeighbourSlab expected[7] = {
      {{1, 5, 6}, {4, 0, 0}}, {{4, 1, 6}, {0, 5, 0}}, {{4, 5, 1}, {0, 0, 6}}, {{1, 1, 6}, {4, 5, 0}},
      {{1, 5, 1}, {4, 0, 6}}, {{4, 1, 1}, {0, 5, 6}}, {{1, 1, 1}, {4, 5, 6}},
  };
  for (int direction = 0; direction < 7; ++direction) {
    const NeighbourSlab slab = MarchingCubes::GetNeighbourSlab(size, direction);
    EXPECT_EQ(slab.size, expected[direction].size) << direction;
    EXPECT_EQ(slab.offset, expected[direction].offset) << direction;
  }
}

TEST(MarchingCubesNodeGeometryTest, ChildBoxesHalveTheNodeAndOnlyRealOverlapCounts) {
  const NodeBox node{glm::vec3(0.0f), glm::vec3(2.0f, 4.0f, 8.0f)};
  const NodeBox lower = MarchingCubes::GetChildNodeBox(node, 0);
  const NodeBox upper = MarchingCubes::GetChildNodeBox(node, 7);
  const NodeBox upperX = MarchingCubes::GetChildNodeBox(node, 1);
  EXPECT_EQ(lower.max, glm::vec3(1.0f, 2.0f, 4.0f));
  EXPECT_EQ(upper.min, glm::vec3(1.0f, 2.0f, 4.0f));
  EXPECT_EQ(upper.max, node.max);
  EXPECT_EQ(upperX.min, glm::vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(upperX.max, glm::vec3(2.0f, 2.0f, 4.0f));
  // Siblings share a face only.
  EXPECT_FALSE(MarchingCubes::BoxesOverlap(lower, upperX));
  const NodeBox unitA{glm::vec3(0.0f), glm::vec3(1.0f)};
  const NodeBox unitB{glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(2.0f, 1.0f, 1.0f)};
  const NodeBox straddling{glm::vec3(0.5f), glm::vec3(1.5f)};
  EXPECT_FALSE(MarchingCubes::BoxesOverlap(unitA, unitB));
  EXPECT_TRUE(MarchingCubes::BoxesOverlap(unitA, straddling));
  EXPECT_TRUE(MarchingCubes::BoxesOverlap(straddling, unitB));
}

TEST(MarchingCubesNodeGeometryTest, ChildBeyondSevenFailsTheAssertion) {
  LogCapture log;
  MessageBoxRecorder boxes;
  const NodeBox node{glm::vec3(0.0f), glm::vec3(1.0f)};
  const NodeBox result = MarchingCubes::GetChildNodeBox(node, 8);
  ForgetAssertIgnores();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("false"), std::string::npos);
  EXPECT_EQ(result.max, node.max);
}

TEST(MarchingCubesNodeGeometryTest, RoiInNodeNormalisesAndCutsOnlyWhenWatertight) {
  const NodeBox roi{glm::vec3(0.25f, 0.0f, 0.6f), glm::vec3(0.75f, 1.0f, 0.9f)};
  const NodeBox node{glm::vec3(0.5f, 0.0f, 0.5f), glm::vec3(1.0f, 0.5f, 1.0f)};
  bool cut[6];
  const bool saved = ConfigManager::GetBoolVariable("watertight");
  ConfigManager::SetBoolVariable("watertight", false);
  const NodeBox inNode = MarchingCubes::GetRoiInNode(roi, node, 0.5f, cut);
  for (bool flag : cut) EXPECT_FALSE(flag);
  EXPECT_FLOAT_EQ(inNode.min.x, 0.0f);
  EXPECT_FLOAT_EQ(inNode.max.x, 0.5f);
  EXPECT_FLOAT_EQ(inNode.max.y, 1.0f);
  EXPECT_NEAR(inNode.min.z, 0.2f, 1e-6f);
  EXPECT_NEAR(inNode.max.z, 0.8f, 1e-6f);
  ConfigManager::SetBoolVariable("watertight", true);
  MarchingCubes::GetRoiInNode(roi, node, 0.5f, cut);
  ConfigManager::SetBoolVariable("watertight", saved);
  // x: minimum outside, maximum inside; y: both faces on the node's range
  // (0 is its lower face); z: both inside.
  const bool expected[6] = {false, true, true, true, false, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cut[i], expected[i]) << i;
}

TEST(MarchingCubesCaseAreaTest, AreasOfTheCasesFollowTheVoxelSize) {
  const auto unit = MarchingCubes::BuildCaseAreaTable(glm::vec3(1.0f));
  struct Case {
    int cube;
    double area;
  };
  const Case cases[] = {{0, 0.0}, {255, 0.0}, {1, 0.216506}, {3, 0.707107}, {15, 1.0}, {254, 0.216506}};
  for (const Case& c : cases) EXPECT_NEAR((*unit)[c.cube], c.area, 1e-6) << c.cube;
  const auto scaled = MarchingCubes::BuildCaseAreaTable(glm::vec3(2.0f, 3.0f, 4.0f));
  EXPECT_NEAR((*scaled)[15], 6.0, 1e-6);
}

TEST(MarchingCubesEdgeTest, KeysAndMidpointsOfTheCubeEdges) {
  const glm::ivec3 origin(2, 3, 4);
  const int32_t w = 10, h = 20;
  auto key = [&](int gx, int gy, int gz, int axis) {
    return ((static_cast<uint64_t>(gz + 1) * (h + 2) + gy + 1) * (w + 2) + gx + 1) * 3 + axis;
  };
  EXPECT_EQ(MarchingCubes::GetEdgeKey(origin, 0, w, h), key(2, 3, 4, 1));
  EXPECT_EQ(MarchingCubes::GetEdgeKey(origin, 5, w, h), key(2, 4, 5, 0));
  EXPECT_EQ(MarchingCubes::GetEdgeKey(origin, 10, w, h), key(3, 4, 4, 2));
  EXPECT_EQ(MarchingCubes::GetEdgeKey(origin, 12, w, h), ~uint64_t{0});
  EXPECT_EQ(MarchingCubes::GetEdgeKey(origin, -1, w, h), ~uint64_t{0});
  EXPECT_EQ(MarchingCubes::GetEdgeMidpoint(origin, 6), glm::vec3(3.5f, 4.0f, 5.5f));
  EXPECT_EQ(MarchingCubes::GetEdgeMidpoint(origin, 12), glm::vec3(2.5f, 3.5f, 4.5f));
  // A key beyond 32 bits stays exact.
  EXPECT_EQ(MarchingCubes::GetEdgeKey(glm::ivec3(0, 0, 4000), 3, 4096, 4096),
            ((uint64_t{4001} * 4098 + 1) * 4098 + 1) * 3);
  // The layer before voxel 0 has keys of its own, below every other.
  EXPECT_LT(MarchingCubes::GetEdgeKey(glm::ivec3(-1, -1, -1), 0, w, h), key(0, 0, 0, 0));
  EXPECT_NE(MarchingCubes::GetEdgeKey(glm::ivec3(-1, 1, 0), 3, w, h), MarchingCubes::GetEdgeKey(glm::ivec3(w - 1, 0, 0), 3, w, h));
}

// Every triangle of every raster of `slot` whose walk kept its corner
// places has its corners' places in its raster's map; returns how many
// rasters kept them.
size_t ExpectCornerPlacesHoldTheirKeys(const RasterResultStore& store, size_t slot, const std::string& what) {
  if (slot >= store.triangleLists.size()) return 0;  // past the last slot appended to
  EXPECT_EQ(store.entryTriangleLists[slot].size(), store.triangleLists[slot].size()) << what;
  size_t placed = 0;
  for (size_t i = 0; i < store.entryTriangleLists[slot].size(); ++i) {
    const EdgeTriangleList& triangles = store.triangleLists[slot][i];
    const EntryTriangleList& places = store.entryTriangleLists[slot][i];
    const auto& entries = store.vertexMaps[slot][i].Entries();
    if (places.empty()) continue;
    ++placed;
    EXPECT_EQ(places.size(), triangles.size()) << what;
    if (places.size() != triangles.size()) continue;
    for (size_t t = 0; t < triangles.size(); ++t) {
      for (int k = 0; k < 3; ++k) {
        const bool holds = places[t][k] < entries.size() && entries[places[t][k]].key == triangles[t][k];
        EXPECT_TRUE(holds) << what << ", triangle " << t;
        if (!holds) return placed;
      }
    }
  }
  return placed;
}

// One inside voxel in the middle of an empty raster.
Raster SingleVoxelRaster() {
  return MakeMaskRaster(Raster::R8, glm::ivec3(5), [](int x, int y, int z) -> uint16_t {
    return x == 2 && y == 2 && z == 2 ? 1 : 0;
  });
}

TEST(MarchingCubesExtractionTest, SingleVoxelGivesAnOutwardOctahedron) {
  RasterResultStore store;
  store.Reset(false);
  ExtractWholeRaster(SingleVoxelRaster(), store);
  ASSERT_EQ(store.counts[0], 1);
  const EdgeVertexMap& vertices = store.vertexMaps[0][0];
  const EdgeTriangleList& triangles = store.triangleLists[0][0];
  const glm::vec3 centre(2.5f);
  ASSERT_EQ(vertices.Size(), 6u);
  for (const auto& entry : vertices.Entries()) {
    EXPECT_FLOAT_EQ(glm::length(entry.vertex.position - centre), 0.5f);
  }
  ASSERT_EQ(triangles.size(), 8u);
  for (const EdgeTriangle& triangle : triangles) {
    glm::vec3 p[3];
    for (int k = 0; k < 3; ++k) {
      const auto* entry = vertices.Find(triangle[k]);
      ASSERT_NE(entry, nullptr);
      p[k] = entry->vertex.position;
    }
    const glm::vec3 normal = glm::cross(p[1] - p[0], p[2] - p[0]);
    EXPECT_GT(glm::dot(normal, (p[0] + p[1] + p[2]) / 3.0f - centre), 0.0f);
  }
}

TEST(MarchingCubesExtractionTest, NothingToWalkLeavesTheStoreAlone) {
  RasterResultStore store;
  store.Reset(false);
  const Raster voxel = SingleVoxelRaster();
  MarchingCubes::ExtractSurface(voxel, ExtractionRegion{2, 0, 0, 2, 4, 4}, glm::ivec3(0), glm::ivec3(5), store, 0);
  const Raster empty = MakeMaskRaster(Raster::R8, glm::ivec3(5), [](int, int, int) -> uint16_t { return 0; });
  ExtractWholeRaster(empty, store);
  const Raster full = MakeMaskRaster(Raster::R8, glm::ivec3(5), [](int, int, int) -> uint16_t { return 1; });
  ExtractWholeRaster(full, store);
  EXPECT_EQ(store.counts[0], 0);
  EXPECT_TRUE(store.vertexMaps[0].empty());
}

TEST(MarchingCubesExtractionTest, RegionBeyondTheRasterIsClampedWithAWarning) {
  LogCapture log;
  RasterResultStore clamped;
  clamped.Reset(false);
  RasterResultStore inside;
  inside.Reset(false);
  const Raster voxel = SingleVoxelRaster();
  MarchingCubes::ExtractSurface(voxel, ExtractionRegion{-3, -1, 0, 50, 5, 9}, glm::ivec3(0), glm::ivec3(5), clamped, 0);
  EXPECT_TRUE(log.Contains("clamped"));
  ExtractWholeRaster(voxel, inside);
  ASSERT_EQ(clamped.counts[0], 1);
  EXPECT_EQ(clamped.triangleLists[0][0], inside.triangleLists[0][0]);

  // One warning per call, however many labels it walks.
  LogCapture perLabelLog;
  const Raster labels = MakeMaskRaster(Raster::R16, glm::ivec3(5), [](int x, int y, int z) -> uint16_t {
    return x == 2 && y == 2 && z == 2 ? 2 : 0;
  });
  RasterResultStore perLabel;
  perLabel.Reset(true);
  MarchingCubes::ExtractSurfacePerLabel(labels, ExtractionRegion{0, 0, 0, 9, 9, 9}, {1, 2, 3}, glm::ivec3(0),
                                        glm::ivec3(5), perLabel, false);
  size_t warnings = 0;
  for (const std::string& call : perLabelLog.Calls()) warnings += call.find("clamped") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
  ASSERT_EQ(perLabel.counts[1], 1);
  EXPECT_EQ(perLabel.triangleLists[1][0].size(), 8u);
}

TEST(MarchingCubesExtractionTest, ChannelOffsetSelectsTheByteTested) {
  // Two-channel 8-bit voxels: only the second channel holds the voxel.
  Raster raster = Raster::ConstructEmpty(Raster::RG8, glm::ivec3(5));
  std::memset(raster.GetData(), 0, raster.GetLength());
  raster.GetScanLinePtr(2, 2)[2 * 2 + 1] = 7;
  RasterResultStore store;
  store.Reset(false);
  const ExtractionRegion region{0, 0, 0, 4, 4, 4};
  MarchingCubes::ExtractSurface(raster, region, glm::ivec3(0), glm::ivec3(5), store, 0);
  EXPECT_EQ(store.counts[0], 0);
  MarchingCubes::ExtractSurface(raster, region, glm::ivec3(0), glm::ivec3(5), store, 1);
  ASSERT_EQ(store.counts[0], 1);
  EXPECT_EQ(store.triangleLists[0][0].size(), 8u);
}

// The walk skips cubes by whole rows and runs of corners; it must still
// visit exactly the crossed cubes, in order, with their own cube index:
// every cube's eight-corner test and PolygoniseCube give the reference.
// Random voxels cross nearly every cube; voxels in runs of random length
// leave rows and runs of eight cubes alike, with crossings on every side
// of a run's end; a second channel, a region that starts inside the
// raster and padded rows move the offsets. Voxels in only a few slices
// leave slices of cubes without a crossing between others. Where most
// cubes are crossed the walk also gives every corner its key's place in
// the map, and so does the walk of one 16-bit label.
TEST(MarchingCubesExtractionTest, WalkMatchesTheCubeByCubeTestOnRandomVoxels) {
  struct Case {
    Raster::DataType type;
    int32_t channel;
    glm::ivec3 size;
    ExtractionRegion region;
    bool runs;
    // Voxels only in the slices z with z % sliceStride == 2 (1: in all).
    int sliceStride;
  };
  const Case cases[] = {{Raster::R8, 0, {11, 9, 7}, {0, 0, 0, 10, 8, 6}, false, 1},
                        {Raster::RG8, 1, {11, 9, 7}, {0, 0, 0, 10, 8, 6}, false, 1},
                        {Raster::R8, 0, {11, 9, 7}, {3, 2, 1, 9, 7, 5}, false, 1},
                        {Raster::R8, 0, {45, 9, 7}, {0, 0, 0, 44, 8, 6}, true, 1},
                        {Raster::R8, 0, {45, 9, 7}, {5, 1, 1, 42, 8, 6}, true, 1},
                        {Raster::R8, 0, {11, 9, 30}, {0, 0, 0, 10, 8, 29}, false, 3},
                        {Raster::R8, 0, {21, 21, 30}, {1, 1, 2, 20, 20, 28}, false, 7}};
  const glm::ivec3 offset(20, 10, 30);
  const glm::ivec3 levelSize(64, 32, 48);
  std::mt19937 random(99);
  for (const Case& c : cases) {
    Raster raster = Raster::ConstructEmpty(c.type, c.size);
    uint8_t value = 0;
    for (uint64_t i = 0, runLeft = 0; i < raster.GetLength(); ++i) {
      const uint64_t z = i / (raster.GetLength() / static_cast<uint64_t>(c.size.z));
      if (z % static_cast<uint64_t>(c.sliceStride) != 2 % static_cast<uint64_t>(c.sliceStride)) {
        raster.GetData()[i] = 0;
        continue;
      }
      if (!c.runs) {
        raster.GetData()[i] = random() % 3 == 0 ? 0 : uint8_t(random());
        continue;
      }
      if (runLeft-- == 0) {
        runLeft = random() % 24;
        value = value == 0 ? uint8_t(1 + random() % 255) : 0;
      }
      raster.GetData()[i] = value;
    }
    RasterResultStore walked;
    walked.Reset(false);
    MarchingCubes::ExtractSurface(raster, c.region, offset, levelSize, walked, c.channel);

    EdgeVertexMap vertices;
    EdgeTriangleList triangles;
    const int bytes = raster.GetBytesPerVoxel();
    const glm::ivec3 regionEnd = glm::ivec3(c.region.x1, c.region.y1, c.region.z1) + offset;
    for (int z = c.region.z0; z < c.region.z1; ++z)
      for (int y = c.region.y0; y < c.region.y1; ++y)
        for (int x = c.region.x0; x < c.region.x1; ++x) {
          const glm::ivec3 corners[8] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                         {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
          int cubeIndex = 0;
          for (int k = 0; k < 8; ++k) {
            const glm::ivec3 p = glm::ivec3(x, y, z) + corners[k];
            if (raster.GetScanLinePtr(p.y, p.z)[p.x * bytes + c.channel] != 0) cubeIndex |= 1 << k;
          }
          MarchingCubes::PolygoniseCube(vertices, triangles, cubeIndex, glm::ivec3(x, y, z) + offset, levelSize,
                                        regionEnd);
        }
    vertices.Seal();
    ASSERT_EQ(walked.counts[0], 1);
    EXPECT_GT(triangles.size(), 100u);
    EXPECT_EQ(walked.triangleLists[0][0], triangles);
    const auto& got = walked.vertexMaps[0][0].Entries();
    ASSERT_EQ(got.size(), vertices.Size());
    for (size_t v = 0; v < got.size(); ++v) {
      EXPECT_EQ(got[v].key, vertices.Entries()[v].key);
      EXPECT_EQ(got[v].vertex.position, vertices.Entries()[v].vertex.position);
    }
    const std::string what = "size " + std::to_string(c.size.x) + ", stride " + std::to_string(c.sliceStride);
    const size_t placed = ExpectCornerPlacesHoldTheirKeys(walked, 0, what);
    if (!c.runs) {
      EXPECT_EQ(placed, 1u) << what;
    }
    if (c.type != Raster::R8 || c.sliceStride != 1 || c.runs) continue;
    Raster labels = Raster::ConstructEmpty(Raster::R16, c.size);
    for (int z = 0; z < c.size.z; ++z)
      for (int y = 0; y < c.size.y; ++y)
        for (int x = 0; x < c.size.x; ++x) {
          const uint16_t label = raster.GetScanLinePtr(y, z)[x] != 0 ? 5 : 0;
          std::memcpy(labels.GetScanLinePtr(y, z) + 2 * x, &label, sizeof(label));
        }
    RasterResultStore labelled;
    labelled.Reset(true);
    MarchingCubes::ExtractSurfacePerLabel(labels, c.region, {5}, offset, levelSize, labelled, false);
    ASSERT_EQ(labelled.counts[4], 1);
    EXPECT_EQ(labelled.triangleLists[4][0], triangles);
    EXPECT_EQ(ExpectCornerPlacesHoldTheirKeys(labelled, 4, what + ", one label"), 1u);
  }
}

TEST(MarchingCubesExtractionTest, LabelsFillTheirOwnSlots) {
  // Label 3 at (1,1,1), label 5 at (3,3,3); as bits, 5 = 0b101 holds bits
  // 0 and 2, so labels 1 and 3 see it.
  const Raster labels = MakeMaskRaster(Raster::R16, glm::ivec3(6), [](int x, int y, int z) -> uint16_t {
    if (x == 1 && y == 1 && z == 1) return 3;
    if (x == 3 && y == 3 && z == 3) return 5;
    return 0;
  });
  const ExtractionRegion region{0, 0, 0, 5, 5, 5};
  RasterResultStore exact;
  exact.Reset(true);
  MarchingCubes::ExtractSurfacePerLabel(labels, region, {3, 5, 4}, glm::ivec3(0), glm::ivec3(6), exact, false);
  EXPECT_EQ(exact.counts[2], 1);
  EXPECT_EQ(exact.counts[4], 1);
  EXPECT_EQ(exact.counts[3], 0);
  EXPECT_EQ(exact.triangleLists[2][0].size(), 8u);

  RasterResultStore bits;
  bits.Reset(true);
  std::vector<uint16_t> wanted = {1, 2, 3};
  for (uint16_t high = 17; high <= 32; ++high) wanted.push_back(high);
  MarchingCubes::ExtractSurfacePerLabel(labels, region, wanted, glm::ivec3(0), glm::ivec3(6), bits, true);
  EXPECT_EQ(bits.counts[0], 1);  // bit 0: labels 3 and 5
  EXPECT_EQ(bits.triangleLists[0][0].size(), 16u);
  EXPECT_EQ(bits.counts[1], 1);  // bit 1: label 3 only
  EXPECT_EQ(bits.triangleLists[1][0].size(), 8u);
  EXPECT_EQ(bits.counts[2], 1);  // bit 2: label 5 only
  for (int slot = 16; slot < 32; ++slot) EXPECT_EQ(bits.counts[slot], 0) << slot;
}

// What ExtractSurfacePerLabel gives `label` over `labels` (listed in
// `wanted`, `listed` times) is what a walk of its corner test alone gives
// (a byte mask through ExtractSurface): the same triangles in the same
// order and the same vertices, once a listing.
void ExpectLabelWalkEqualsItsOwnWalk(const RasterResultStore& together, const Raster& labels,
                                     const std::function<uint16_t(int, int, int)>& inside,
                                     const ExtractionRegion& region, const glm::ivec3& offset,
                                     const glm::ivec3& levelSize, uint16_t label, int listed, const std::string& what) {
  RasterResultStore alone;
  alone.Reset(false);
  MarchingCubes::ExtractSurface(MakeMaskRaster(Raster::R8, labels.GetSize(), inside), region, offset, levelSize, alone,
                                0);
  const size_t slot = label - 1u;
  ASSERT_EQ(together.counts[slot], alone.counts[0] * listed) << what;
  for (int i = 0; i < together.counts[slot]; ++i) {
    EXPECT_EQ(together.triangleLists[slot][i], alone.triangleLists[0][0]) << what;
    const auto& got = together.vertexMaps[slot][i].Entries();
    const auto& expected = alone.vertexMaps[0][0].Entries();
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t v = 0; v < got.size(); ++v) {
      EXPECT_EQ(got[v].key, expected[v].key) << what;
      EXPECT_EQ(got[v].vertex.position, expected[v].vertex.position) << what;
    }
  }
}

// The labels' walk shared by every label gives each label what a walk of
// its corner test alone gives, also where labels touch, for a label listed
// twice and for one that is absent; and so does the walk of a request for
// one label (a word of voxels tested at once), on rows that are not a
// whole number of words, on a region that starts inside the raster, in
// runs of a label inside a field of another label and with a label that
// no voxel holds. One label is walked over 8-bit labels as over 16-bit
// ones, and a label an 8-bit voxel cannot hold (259, whose low byte is 3)
// has no surface there.
TEST(MarchingCubesExtractionTest, OneWalkForAllLabelsGivesEachLabelItsOwnWalksSurface) {
  // Blobs of labels 1 to 6 that touch one another, and scattered voxels.
  const auto blobs = [](int x, int y, int z) -> uint16_t {
    if ((x * 7 + y * 3 + z * 5) % 11 == 0) return static_cast<uint16_t>(1 + (x + z) % 6);
    if (x > 2 && x < 10 && y > 1 && y < 9 && z > 1 && z < 7) return static_cast<uint16_t>(1 + (x / 3 + y / 4) % 6);
    return 0;
  };
  // A ball of label 7 in a field of label 3 (runs a word long and longer
  // on both sides), a few voxels of label 7 and 0 scattered through it.
  const auto ballInField = [](int x, int y, int z) -> uint16_t {
    if ((x * 5 + y * 11 + z * 3) % 29 == 0) return static_cast<uint16_t>((x + y) % 2 == 0 ? 7 : 0);
    const glm::vec3 d = glm::vec3(x, y, z) - glm::vec3(11.5f, 8.0f, 9.0f);
    return glm::dot(d, d) < 42.0f ? 7 : 3;
  };
  struct Volume {
    const char* name;
    std::function<uint16_t(int, int, int)> labelAt;
    glm::ivec3 size;
    ExtractionRegion region;
  };
  const Volume volumes[] = {
      {"blobs", blobs, {13, 11, 9}, {0, 0, 0, 12, 10, 8}},
      {"blobs, inner region", blobs, {13, 11, 9}, {1, 2, 1, 11, 10, 7}},
      {"ball in a field", ballInField, {27, 17, 19}, {0, 0, 0, 26, 16, 18}},
      {"ball in a field, inner region", ballInField, {27, 17, 19}, {3, 1, 2, 22, 16, 18}},
  };
  const glm::ivec3 offset(26, 0, 9);
  const glm::ivec3 levelSize(64, 32, 32);
  const std::vector<uint16_t> wanted = {3, 1, 5, 3, 9, 2, 6, 4, 19, 7};
  for (const Volume& volume : volumes) {
    const Raster labels = MakeMaskRaster(Raster::R16, volume.size, volume.labelAt);
    for (bool asBits : {false, true}) {
      RasterResultStore together;
      together.Reset(true);
      MarchingCubes::ExtractSurfacePerLabel(labels, volume.region, wanted, offset, levelSize, together, asBits);
      for (uint16_t label : {1, 2, 3, 4, 5, 6, 7, 9, 19}) {
        const auto inside = [&](int x, int y, int z) -> uint16_t {
          const uint16_t v = volume.labelAt(x, y, z);
          const uint16_t target = static_cast<uint16_t>(1u << ((label - 1u) % 32u));
          return asBits ? (v & target) == target : v == label;
        };
        const int listed = static_cast<int>(std::count(wanted.begin(), wanted.end(), label));
        ExpectLabelWalkEqualsItsOwnWalk(together, labels, inside, volume.region, offset, levelSize, label, listed,
                                        std::string(volume.name) + ", label " + std::to_string(label) +
                                            (asBits ? " as bits" : ""));
      }
    }
    const Raster bytes = MakeMaskRaster(Raster::R8, volume.size, volume.labelAt);
    for (uint16_t label : {1, 3, 7, 19, 259}) {
      const auto inside = [&](int x, int y, int z) -> uint16_t { return volume.labelAt(x, y, z) == label; };
      for (const Raster* raster : {&labels, &bytes}) {
        for (int listed : {1, 2}) {
          RasterResultStore alone;
          alone.Reset(true);
          MarchingCubes::ExtractSurfacePerLabel(*raster, volume.region, std::vector<uint16_t>(size_t(listed), label),
                                                offset, levelSize, alone, false);
          const std::string what = std::string(volume.name) + ", label " + std::to_string(label) + " alone x" +
                                   std::to_string(listed) + (raster == &bytes ? ", 8-bit" : "");
          ExpectLabelWalkEqualsItsOwnWalk(alone, *raster, inside, volume.region, offset, levelSize, label, listed,
                                          what);
          ExpectCornerPlacesHoldTheirKeys(alone, label - 1u, what);
        }
      }
    }
  }
}

// A dense surface (more triangles than a walk first reserves room for)
// moves the walk's lists to larger room on huge pages partway through: the
// walk still gives what the labels' walk, whose lists grow where they are,
// gives, and keeps its corner places, each holding its key.
TEST(MarchingCubesExtractionTest, DenseSurfaceWhoseListsMoveMidWalkGivesTheLabelWalksSurface) {
  constexpr int kSide = 96;
  const std::vector<uint8_t> mask = testing_support::DenseNoiseMask(kSide, 24);
  const auto inside = [&](int x, int y, int z) -> uint16_t {
    return mask[(static_cast<size_t>(z) * kSide + y) * kSide + x];
  };
  const glm::ivec3 size(kSide);
  const ExtractionRegion region{0, 0, 0, kSide - 1, kSide - 1, kSide - 1};
  RasterResultStore alone;
  alone.Reset(false);
  MarchingCubes::ExtractSurface(MakeMaskRaster(Raster::R8, size, inside), region, glm::ivec3(0), size, alone, 0);
  ASSERT_EQ(alone.counts[0], 1);
  // Five triangles a cube of the region's face areas are reserved at first.
  ASSERT_GT(alone.triangleLists[0][0].size(), 5u * 3 * (kSide - 1) * (kSide - 1));
  EXPECT_EQ(ExpectCornerPlacesHoldTheirKeys(alone, 0, "dense"), 1u);
  // Two labels, one of them absent: the walk shared by the labels.
  const Raster labels = MakeMaskRaster(Raster::R16, size, inside);
  RasterResultStore together;
  together.Reset(true);
  MarchingCubes::ExtractSurfacePerLabel(labels, region, {1, 2}, glm::ivec3(0), size, together, false);
  ExpectLabelWalkEqualsItsOwnWalk(together, labels, inside, region, glm::ivec3(0), size, 1, 1, "dense");
}

// A thin slab of a dense raster is as dense as the raster, though its two
// wide faces are most of its face area: its walk keeps its corner places,
// as the whole raster's does, and a sparse slab (a small ball's) does not.
TEST(MarchingCubesExtractionTest, ThinSlabOfADenseRasterKeepsItsCornerPlaces) {
  constexpr int kSide = 96;
  const std::vector<uint8_t> mask = testing_support::DenseNoiseMask(kSide, 24);
  const glm::ivec3 size(kSide);
  const Raster dense = MakeMaskRaster(Raster::R8, size, [&](int x, int y, int z) -> uint16_t {
    return mask[(static_cast<size_t>(z) * kSide + y) * kSide + x];
  });
  const Raster ball = MakeMaskRaster(Raster::R8, size, [](int x, int y, int z) -> uint16_t {
    return (x - 48) * (x - 48) + (y - 48) * (y - 48) + (z - 48) * (z - 48) < 30 * 30 ? 1 : 0;
  });
  struct SlabCase {
    const char* what;
    const Raster& raster;
    int32_t layers;
    size_t placed;
  };
  const SlabCase cases[] = {
      {"dense, 16 layers", dense, 16, 1},
      {"dense, 32 layers", dense, 32, 1},
      {"ball, 16 layers", ball, 16, 0},
  };
  for (const SlabCase& c : cases) {
    const ExtractionRegion slab{0, 0, 40, kSide - 1, kSide - 1, 40 + c.layers};
    RasterResultStore store;
    store.Reset(false);
    MarchingCubes::ExtractSurface(c.raster, slab, glm::ivec3(0), size, store, 0);
    ASSERT_EQ(store.counts[0], 1) << c.what;
    EXPECT_EQ(ExpectCornerPlacesHoldTheirKeys(store, 0, c.what), c.placed) << c.what;
  }
}

// A mesh's triangles as their corners' indices, each kept in its corner
// order, the triangles sorted.
std::vector<std::array<MeshIndex, 3>> SortedTriangles(const ExtractedMesh& mesh) {
  std::vector<std::array<MeshIndex, 3>> triangles(mesh.triangleCount);
  for (size_t t = 0; t < triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) triangles[t][k] = mesh.indices[3 * t + k];
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

// `mesh` has the vertices, the triangles (in the same order with
// `sameOrder`) and the components' sizes of `expected`.
void ExpectSameMesh(const ExtractedMesh& mesh, const ExtractedMesh& expected, bool sameOrder) {
  ASSERT_EQ(mesh.vertexCount, expected.vertexCount);
  ASSERT_EQ(mesh.triangleCount, expected.triangleCount);
  for (size_t v = 0; v < mesh.vertexCount; ++v) {
    ASSERT_EQ(std::memcmp(&mesh.vertices[v], &expected.vertices[v], 3 * sizeof(float)), 0) << "vertex " << v;
  }
  if (sameOrder) {
    EXPECT_TRUE(std::equal(mesh.indices.get(), mesh.indices.get() + 3 * mesh.triangleCount, expected.indices.get()));
  }
  EXPECT_EQ(SortedTriangles(mesh), SortedTriangles(expected));
  auto sizes = [](const ExtractedMesh& m) {
    std::multiset<std::pair<uint64_t, uint64_t>> counts;
    for (size_t c = 0; c < m.componentCount; ++c) counts.emplace(m.componentVertexCounts[c], m.componentTriangleCounts[c]);
    return counts;
  };
  EXPECT_GT(expected.componentCount, 1u);
  EXPECT_EQ(sizes(mesh), sizes(expected));
}

// The rasters of a dense volume, walked by the library on one thread
// (uncut, in walk order) or on several (each cut into slabs of cube
// layers, a result each), through both of its entries, weld into the mesh
// of the rasters' whole walks: the same vertices, triangles and components.
TEST(MarchingCubesExtractionTest, RastersWalkedInSlabsWeldIntoTheMeshOfTheirWholeWalks) {
  constexpr int kSide = 96;
  constexpr int kHalf = kSide / 2;
  const std::vector<uint8_t> mask = testing_support::DenseNoiseMask(kSide, 24);
  const glm::ivec3 size(kSide);
  // Two rasters side by side in x, the lower one with the upper one's
  // first voxel layer.
  const glm::ivec3 origins[2] = {glm::ivec3(0), glm::ivec3(kHalf, 0, 0)};
  const glm::ivec3 extents[2] = {glm::ivec3(kHalf + 1, kSide, kSide), glm::ivec3(kHalf, kSide, kSide)};
  for (Raster::DataType type : {Raster::R8, Raster::R16}) {
    std::vector<Raster> rasters;
    std::vector<RasterWalk> walks;
    for (int r = 0; r < 2; ++r) {
      rasters.push_back(MakeMaskRaster(type, extents[r], [&, r](int x, int y, int z) -> uint16_t {
        const glm::ivec3 p = origins[r] + glm::ivec3(x, y, z);
        return mask[(static_cast<size_t>(p.z) * kSide + p.y) * kSide + p.x];
      }));
    }
    for (int r = 0; r < 2; ++r) {
      const glm::ivec3 end = extents[r] - 1;
      walks.push_back({&rasters[r], ExtractionRegion{0, 0, 0, end.x, end.y, end.z}, origins[r]});
    }
    // The 16-bit rasters, with two labels listed, take the walk shared by
    // several labels.
    const bool labelled = type == Raster::R16;
    auto walkAll = [&](RasterResultStore& store, size_t threads) {
      store.Reset(labelled);
      if (labelled) {
        MarchingCubes::ExtractSurfacesPerLabel(walks, {1, 2}, size, store, false, threads);
      } else {
        MarchingCubes::ExtractSurfaces(walks, size, store, 0, threads);
      }
    };
    RasterResultStore whole;
    whole.Reset(labelled);
    for (const RasterWalk& walk : walks) {
      if (labelled) {
        MarchingCubes::ExtractSurfacePerLabel(*walk.raster, walk.region, {1, 2}, walk.rasterOffset, size, whole,
                                              false);
      } else {
        MarchingCubes::ExtractSurface(*walk.raster, walk.region, walk.rasterOffset, size, whole, 0);
      }
    }
    const auto expected = MarchingCubes::MergeRasterResults(whole, 1, 1, 1);
    struct ThreadCase {
      size_t threads;
      int32_t results;
    };
    // Two walks of 95 cube layers on three threads: six slabs a walk wanted,
    // three (47, 32 and 16 layers) so that the last is not thinner than 16.
    for (const ThreadCase c : {ThreadCase{1, 2}, ThreadCase{3, 6}}) {
      SCOPED_TRACE(testing::Message() << (labelled ? "labels" : "bytes") << ", threads " << c.threads);
      RasterResultStore store;
      walkAll(store, c.threads);
      EXPECT_EQ(store.counts[0], c.results);
      ExpectSameMesh(*MarchingCubes::MergeRasterResults(store, 1, 1, 1), *expected, c.threads == 1);
    }
  }
}

TEST(MarchingCubesExtractionTest, LabelsWithoutASlotAreDroppedWithAWarning) {
  LogCapture log;
  RasterResultStore store;
  store.Reset(false);
  EdgeVertexMap vertices;
  vertices.Insert(3, glm::vec3(1.0f));
  const EdgeTriangleList triangles = {{3, 3, 3}};
  MarchingCubes::AppendRasterResult(store, vertices, triangles, 0);
  MarchingCubes::AppendRasterResult(store, vertices, triangles, 2);
  EXPECT_EQ(store.counts, std::vector<int32_t>{0});
  EXPECT_TRUE(store.triangleLists[0].empty());
  EXPECT_TRUE(log.Contains("dropped"));
  MarchingCubes::AppendRasterResult(store, vertices, triangles, 1);
  EXPECT_EQ(store.counts[0], 1);
  store.Reset(true);
  EXPECT_EQ(store.SlotCount(), 65535u);
  EXPECT_TRUE(store.perLabel);
  EXPECT_EQ(store.counts[0], 0);
  MarchingCubes::AppendRasterResult(store, vertices, triangles, 65535);
  EXPECT_EQ(store.counts[65534], 1);
}

}  // namespace
