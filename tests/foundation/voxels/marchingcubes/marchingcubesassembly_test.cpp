// Welding a store slot into one mesh, its components and the split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/maskvolumes.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"

using testing_support::ExtractWholeRaster;
using testing_support::MakeBallRaster;
using testing_support::MakeMaskRaster;

namespace {

const glm::ivec3 kWeldLevelSize(18);
const glm::vec3 kWeldBallCentre(8.0f);
constexpr float kWeldBallRadius = 6.0f;

// The ball's voxels x0 <= x < x0 + width of a 17-voxel-wide level, as one
// raster at offset (x0, 0, 0) whose cubes are walked from 0 to width - 1.
void ExtractBallColumns(int x0, int width, RasterResultStore& store) {
  const Raster raster = MakeMaskRaster(Raster::R8, glm::ivec3(width, 17, 17), [&](int x, int y, int z) -> uint16_t {
    const glm::vec3 centre = glm::vec3(x + x0, y, z) + glm::vec3(0.5f);
    return glm::length(centre - kWeldBallCentre) <= kWeldBallRadius ? 1 : 0;
  });
  MarchingCubes::ExtractSurface(raster, ExtractionRegion{0, 0, 0, width - 1, 16, 16}, glm::ivec3(x0, 0, 0),
                                kWeldLevelSize, store, 0);
}

std::map<std::pair<uint64_t, uint64_t>, int> CountEdgeUses(const ExtractedMesh& mesh) {
  std::map<std::pair<uint64_t, uint64_t>, int> uses;
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const uint64_t a = mesh.indices[3 * t + k];
      const uint64_t b = mesh.indices[3 * t + (k + 1) % 3];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  return uses;
}

void ExpectClosedSurface(const ExtractedMesh& mesh) {
  for (const auto& [edge, count] : CountEdgeUses(mesh)) {
    ASSERT_EQ(count, 2) << "edge " << edge.first << "-" << edge.second;
  }
}

std::unique_ptr<NQ::CollisionMesh> MakeCollisionMesh(const ExtractedMesh& mesh) {
  std::vector<float> positions;
  for (const MeshVertex& v : mesh.vertices) positions.insert(positions.end(), {v.x, v.y, v.z});
  std::vector<int32_t> indices(mesh.indices.get(), mesh.indices.get() + 3 * mesh.triangleCount);
  auto collision = std::make_unique<NQ::CollisionMesh>();
  collision->SetGeometry(positions, indices);
  return collision;
}

TEST(MarchingCubesAssemblyTest, RastersSharingAFaceWeldIntoOneClosedSurface) {
  RasterResultStore split;
  split.Reset(false);
  ExtractBallColumns(0, 9, split);
  ExtractBallColumns(8, 9, split);
  ASSERT_EQ(split.counts[0], 2);

  // Both rasters give the shared face's edges the same keys and positions.
  const auto& left = split.vertexMaps[0][0];
  const auto& right = split.vertexMaps[0][1];
  size_t shared = 0;
  for (const auto& entry : right.Entries()) {
    const auto* twin = left.Find(entry.key);
    if (!twin) continue;
    ++shared;
    EXPECT_EQ(twin->vertex.position, entry.vertex.position);
    EXPECT_FLOAT_EQ(entry.vertex.position.x, 8.5f);
  }
  EXPECT_GT(shared, 20u);

  std::set<EdgeKey> keys;
  for (const auto& map : split.vertexMaps[0]) {
    for (const auto& entry : map.Entries()) keys.insert(entry.key);
  }
  const auto welded = MarchingCubes::MergeRasterResults(split, 0, 1);
  EXPECT_EQ(welded->vertexCount, keys.size());
  ExpectClosedSurface(*welded);
  EXPECT_EQ(welded->triangleComponent, nullptr);

  // The same surface as one raster over the whole level.
  RasterResultStore whole;
  whole.Reset(false);
  ExtractBallColumns(0, 17, whole);
  const auto reference = MarchingCubes::MergeRasterResults(whole, 0, 1);
  EXPECT_EQ(reference->vertexCount, welded->vertexCount);
  EXPECT_EQ(reference->triangleCount, welded->triangleCount);

  const auto collision = MakeCollisionMesh(*welded);
  std::mt19937 random(83);
  std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
  const glm::vec3 direction = glm::normalize(glm::vec3(0.31f, 0.57f, 0.76f));
  for (int i = 0; i < 100; ++i) {
    const glm::vec3 point = kWeldBallCentre + glm::vec3(coordinate(random), coordinate(random), coordinate(random));
    float distance = 0.0f;
    int count = 0;
    ASSERT_TRUE(collision->RayIntersectCount(point, direction, distance, count));
    EXPECT_EQ(count % 2, 1) << "from " << point.x << " " << point.y << " " << point.z;
  }
}

// Random voxels of a level of 40^3 in eight rasters: they cross nearly every
// cube, well above the size a weld keeps to one thread, and form many
// components, the largest listed.
void ExtractRandomVoxels(RasterResultStore& store) {
  const int side = 20;
  const glm::ivec3 levelSize(2 * side);
  std::mt19937 random(7);
  const Raster voxels = MakeMaskRaster(Raster::R8, levelSize + glm::ivec3(1),
                                       [&](int, int, int) -> uint16_t { return random() % 2; });
  store.Reset(false);
  for (int octant = 0; octant < 8; ++octant) {
    const glm::ivec3 origin = side * glm::ivec3(octant & 1, (octant >> 1) & 1, (octant >> 2) & 1);
    const Raster piece = voxels.Crop(origin, glm::ivec3(side + 1));
    MarchingCubes::ExtractSurface(piece, ExtractionRegion{0, 0, 0, side, side, side}, origin, levelSize, store, 0);
  }
}

// A weld large enough to spread its rasters over several threads: every
// corner of every raster's triangles, in store order, is its key's place in
// the merged map, as the one-thread weld gives it.
TEST(MarchingCubesAssemblyTest, LargeWeldNumbersEveryCornerByItsKey) {
  RasterResultStore store;
  ExtractRandomVoxels(store);
  ASSERT_EQ(store.counts[0], 8);
  const auto mesh = MarchingCubes::MergeRasterResults(store, 0, 1);
  ASSERT_GT(mesh->triangleCount, 65536u);
  const EdgeVertexMap merged = EdgeVertexMap::Merge(store.vertexMaps[0]);
  ASSERT_EQ(mesh->vertexCount, merged.Size());
  const MeshIndex* corner = mesh->indices.get();
  for (const EdgeTriangleList& list : store.triangleLists[0]) {
    for (const EdgeTriangle& triangle : list) {
      for (EdgeKey key : triangle) ASSERT_EQ(*corner++, static_cast<uint64_t>(merged.IndexOf(key)));
    }
  }
}

// The weld that sums the normals as it goes, with and without its
// components and on any threads, gives the vertex bytes the one-thread
// weld's packed normals give, and its indices and components.
void ExpectWeldsWithNormalsEqual(const RasterResultStore& store, const ExtractedMesh& one) {
  const auto packed = MarchingCubes::MergeRasterResults(store, 0, 1, 1);
  packed->ComputePackedNormals(1);
  ASSERT_TRUE(std::any_of(packed->vertices.begin(), packed->vertices.end(),
                          [](const MeshVertex& v) { return v.normal[0] != 0 || v.normal[2] != 0; }));
  for (int components : {0, 1}) {
    for (size_t threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << "components " << components << ", threads " << threads);
      const auto mesh = MarchingCubes::MergeRasterResultsWithNormals(store, components, 1, threads);
      ASSERT_EQ(mesh->vertexCount, packed->vertexCount);
      ASSERT_EQ(mesh->triangleCount, packed->triangleCount);
      EXPECT_EQ(0, std::memcmp(mesh->vertices.data(), packed->vertices.data(), packed->vertexCount * sizeof(MeshVertex)));
      EXPECT_TRUE(std::equal(packed->indices.get(), packed->indices.get() + 3 * packed->triangleCount,
                             mesh->indices.get()));
      if (components == 0) continue;
      EXPECT_EQ(mesh->componentRoots, one.componentRoots);
      EXPECT_EQ(mesh->componentTriangleCounts, one.componentTriangleCounts);
    }
  }
}

// Two welds with their components, word for word.
void ExpectSameComponentMesh(const ExtractedMesh& mesh, const ExtractedMesh& expected) {
  ASSERT_EQ(mesh.vertexCount, expected.vertexCount);
  ASSERT_EQ(mesh.triangleCount, expected.triangleCount);
  EXPECT_EQ(0, std::memcmp(mesh.vertices.data(), expected.vertices.data(), expected.vertexCount * sizeof(MeshVertex)));
  EXPECT_TRUE(
      std::equal(expected.indices.get(), expected.indices.get() + 3 * expected.triangleCount, mesh.indices.get()));
  EXPECT_TRUE(std::equal(expected.triangleComponent.get(), expected.triangleComponent.get() + expected.triangleCount,
                         mesh.triangleComponent.get()));
  EXPECT_EQ(mesh.componentRoots, expected.componentRoots);
  EXPECT_EQ(mesh.componentVertexCounts, expected.componentVertexCounts);
  EXPECT_EQ(mesh.componentTriangleCounts, expected.componentTriangleCounts);
}

// The weld with its components on several threads, checked against the
// one-thread weld word for word; with its normals too.
void ExpectWeldsOnThreadsEqual(const RasterResultStore& store) {
  const auto one = MarchingCubes::MergeRasterResults(store, 1, 1, 1);
  ASSERT_GT(one->componentCount, 0u);
  for (size_t threads : {3u, 8u}) ExpectSameComponentMesh(*MarchingCubes::MergeRasterResults(store, 1, 1, threads), *one);
  ExpectWeldsWithNormalsEqual(store, *one);
}

// The walks' corner places spare the weld its key look-ups, and change
// nothing: a store without them (looked up by key) welds into the same
// mesh, components and normals, on one thread and on several, with the
// normals and without; so does a store whose places no longer name their
// keys (a map changed after its walk) or name no entry of the map at all,
// each such corner looked up instead.
TEST(MarchingCubesAssemblyTest, WeldByTheWalksCornerPlacesEqualsTheWeldByKeys) {
  RasterResultStore walked;
  ExtractRandomVoxels(walked);
  for (const EntryTriangleList& places : walked.entryTriangleLists[0]) ASSERT_FALSE(places.empty());
  RasterResultStore byKeys;
  ExtractRandomVoxels(byKeys);
  for (EntryTriangleList& places : byKeys.entryTriangleLists[0]) places.clear();
  RasterResultStore shifted;
  ExtractRandomVoxels(shifted);
  for (EntryTriangle& places : shifted.entryTriangleLists[0][3]) {
    for (uint32_t& place : places) place = place % 3 == 0 ? place + 1 : place;
  }
  // One corner past the end of its raster's map, in a raster's last triangle.
  RasterResultStore beyond;
  ExtractRandomVoxels(beyond);
  beyond.entryTriangleLists[0][2].back()[1] = static_cast<uint32_t>(beyond.vertexMaps[0][2].Size());
  for (size_t threads : {1u, 3u}) {
    for (bool withNormals : {true, false}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << (withNormals ? ", with normals" : ""));
      auto weld = withNormals ? MarchingCubes::MergeRasterResultsWithNormals : MarchingCubes::MergeRasterResults;
      const auto expected = weld(byKeys, 1, 1, threads);
      for (const RasterResultStore* store : {&walked, &shifted, &beyond}) {
        ExpectSameComponentMesh(*weld(*store, 1, 1, threads), *expected);
      }
    }
  }
}

// Split into key ranges and triangle stretches on several threads, the
// weld with its components is the one-thread weld's, word for word. The
// shared vertices' normals come from every raster holding them, whatever
// the number of rasters (merged in pairs, an odd one left over in a pass).
TEST(MarchingCubesAssemblyTest, LargeWeldOnSeveralThreadsEqualsTheOneThreadWeld) {
  for (size_t rasters : {8u, 7u, 5u}) {
    SCOPED_TRACE(testing::Message() << rasters << " rasters");
    RasterResultStore store;
    ExtractRandomVoxels(store);
    store.triangleLists[0].resize(rasters);
    store.vertexMaps[0].resize(rasters);
    store.entryTriangleLists[0].resize(rasters);
    store.counts[0] = static_cast<int32_t>(rasters);
    size_t triangles = 0;
    for (const EdgeTriangleList& list : store.triangleLists[0]) triangles += list.size();
    ASSERT_GT(triangles, 65536u) << "too few triangles for a weld on several threads";
    ExpectWeldsOnThreadsEqual(store);
  }
}

// Two rasters of random voxels, a level of 40 x 40 x 48 cut at z = 24:
// each has more triangles than one stretch of a weld's indices, so its
// indices are written in several stretches on several threads, beside
// the other raster's unions; the weld is still the one-thread weld.
TEST(MarchingCubesAssemblyTest, RastersWhoseIndicesTakeSeveralStretchesWeldAsOnOneThread) {
  const glm::ivec3 levelSize(40, 40, 48);
  std::mt19937 random(5);
  const Raster voxels = MakeMaskRaster(Raster::R8, levelSize + glm::ivec3(1),
                                       [&](int, int, int) -> uint16_t { return random() % 2; });
  RasterResultStore store;
  store.Reset(false);
  for (int z0 : {0, 24}) {
    const Raster slab = voxels.Crop(glm::ivec3(0, 0, z0), glm::ivec3(41, 41, 25));
    MarchingCubes::ExtractSurface(slab, ExtractionRegion{0, 0, 0, 40, 40, 24}, glm::ivec3(0, 0, z0), levelSize,
                                  store, 0);
  }
  ASSERT_EQ(store.counts[0], 2);
  for (const EdgeTriangleList& list : store.triangleLists[0]) ASSERT_GT(list.size(), 65536u);
  ExpectWeldsOnThreadsEqual(store);
}

// Eight rasters of 32^3 (with their extra layer) over a level of 64^3: a
// ball in the middle of each, a whole component of one raster's own; a
// ball about the level's centre, across all eight; and random voxels below
// z = 6, many small components and some that reach the neighbours. Raster
// jobs append in the order they finish, so the rasters come in level
// order, reversed and shuffled: which raster is earlier decides what a
// raster's joins depend on.
TEST(MarchingCubesAssemblyTest, ComponentsWithinOneRasterAndAcrossRastersWeldAsOnOneThread) {
  const int side = 32;
  const glm::ivec3 levelSize(2 * side);
  std::mt19937 random(11);
  const Raster voxels = MakeMaskRaster(Raster::R8, levelSize + glm::ivec3(1), [&](int x, int y, int z) -> uint16_t {
    const glm::vec3 p = glm::vec3(x, y, z) + glm::vec3(0.5f);
    const glm::vec3 octantCentre = glm::vec3(glm::ivec3(x, y, z) / side * side) + glm::vec3(side / 2);
    if (glm::length(p - octantCentre) <= 6.0f || glm::length(p - glm::vec3(side)) <= 8.0f) return 1;
    return z < 6 && random() % 2 == 0 ? 1 : 0;
  });
  for (const std::vector<int>& order : std::vector<std::vector<int>>{
           {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {5, 2, 7, 0, 3, 6, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << "first raster " << order[0]);
    RasterResultStore store;
    store.Reset(false);
    for (int octant : order) {
      const glm::ivec3 origin = side * glm::ivec3(octant & 1, (octant >> 1) & 1, (octant >> 2) & 1);
      const Raster piece = voxels.Crop(origin, glm::ivec3(side + 1));
      MarchingCubes::ExtractSurface(piece, ExtractionRegion{0, 0, 0, side, side, side}, origin, levelSize, store,
                                    0);
    }
    const auto one = MarchingCubes::MergeRasterResults(store, 1, 1, 1);
    ASSERT_GT(one->triangleCount, 65536u);
    // The eight balls of one raster each and the one across them are listed.
    ASSERT_GE(one->componentCount, 9u);
    ExpectWeldsOnThreadsEqual(store);
  }
}

// A store no walk leaves: a raster's map lacks keys of its own triangles
// (another raster's map holds them). The several-thread weld finds them
// there and its components are still those of triangle order.
TEST(MarchingCubesAssemblyTest, TriangleKeysOnlyAnotherRasterHoldsWeldAsOnOneThread) {
  RasterResultStore store;
  ExtractRandomVoxels(store);
  auto& maps = store.vertexMaps[0];
  std::set<EdgeKey> elsewhere;
  for (size_t m = 1; m < maps.size(); ++m) {
    for (const auto& entry : maps[m].Entries()) elsewhere.insert(entry.key);
  }
  // Every other key that another map holds too leaves raster 0's map.
  EdgeVertexMap thinned;
  size_t sharedKeys = 0;
  for (const auto& entry : maps[0].Entries()) {
    if (elsewhere.count(entry.key) && sharedKeys++ % 2 == 0) continue;
    thinned.Insert(entry.key, entry.vertex.position);
  }
  ASSERT_GT(sharedKeys, 20u);
  thinned.Seal();
  maps[0] = std::move(thinned);
  ExpectWeldsOnThreadsEqual(store);
}

TEST(MarchingCubesAssemblyTest, VerticesAreNumberedInKeyOrder) {
  RasterResultStore store;
  store.Reset(false);
  ExtractWholeRaster(MakeBallRaster(glm::ivec3(8), glm::vec3(4.0f), 2.0f), store);
  const auto mesh = MarchingCubes::MergeRasterResults(store, 0, 1);
  const auto& entries = store.vertexMaps[0][0].Entries();
  ASSERT_EQ(mesh->vertexCount, entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    EXPECT_EQ(mesh->vertices[k].x, entries[k].vertex.position.x);
    EXPECT_EQ(mesh->vertices[k].z, entries[k].vertex.position.z);
  }
  // Triangle keys map to the entries they name.
  const EdgeTriangle& first = store.triangleLists[0][0][0];
  for (int k = 0; k < 3; ++k) EXPECT_EQ(entries[mesh->indices[k]].key, first[k]);
}

TEST(MarchingCubesAssemblyTest, EmptyAndMissingSlotsGiveEmptyMeshes) {
  RasterResultStore store;
  store.Reset(true);
  for (uint16_t label : {uint16_t{0}, uint16_t{1}, uint16_t{65535}}) {
    const auto mesh = MarchingCubes::MergeRasterResults(store, 1, label);
    EXPECT_EQ(mesh->vertexCount, 0u);
    EXPECT_EQ(mesh->triangleCount, 0u);
    EXPECT_EQ(mesh->componentCount, 0u);
    EXPECT_TRUE(MarchingCubes::SplitComponents(*mesh).empty());
  }
  const auto simplified = MarchingCubes::MergeAndSimplifyRasterResults(store, 1, 4);
  EXPECT_EQ(simplified->triangleCount, 0u);
}

TEST(MarchingCubesAssemblyTest, SingleVoxelIsOneUnlistedComponent) {
  RasterResultStore store;
  store.Reset(false);
  ExtractWholeRaster(MakeBallRaster(glm::ivec3(5), glm::vec3(2.5f), 0.1f), store);
  const auto mesh = MarchingCubes::MergeRasterResults(store, 1, 1);
  EXPECT_EQ(mesh->vertexCount, 6u);
  EXPECT_EQ(mesh->triangleCount, 8u);
  EXPECT_EQ(mesh->componentCount, 0u);
  ASSERT_NE(mesh->triangleComponent, nullptr);
  for (uint64_t t = 1; t < 8; ++t) EXPECT_EQ(mesh->triangleComponent[t], mesh->triangleComponent[0]);
  EXPECT_TRUE(MarchingCubes::SplitComponents(*mesh).empty());
}

TEST(MarchingCubesAssemblyTest, TwoBallsSplitIntoTwoListedComponents) {
  // Two balls of radius 8 beside a lone voxel, which stays unlisted.
  const Raster raster = MakeMaskRaster(Raster::R8, glm::ivec3(48, 24, 24), [](int x, int y, int z) -> uint16_t {
    const glm::vec3 p = glm::vec3(x, y, z) + glm::vec3(0.5f);
    if (x == 24 && y == 2 && z == 2) return 1;
    const bool first = glm::length(p - glm::vec3(12.0f)) <= 8.0f;
    const bool second = glm::length(p - glm::vec3(36.0f, 12.0f, 12.0f)) <= 8.0f;
    return first || second ? 1 : 0;
  });
  RasterResultStore store;
  store.Reset(false);
  ExtractWholeRaster(raster, store);
  const auto mesh = MarchingCubes::MergeRasterResults(store, 1, 1);
  ASSERT_EQ(mesh->componentCount, 2u);
  EXPECT_LT(mesh->componentRoots[0], mesh->componentRoots[1]);
  EXPECT_EQ(mesh->componentVertexCounts[0] + mesh->componentVertexCounts[1] + 6, mesh->vertexCount);
  EXPECT_EQ(mesh->componentTriangleCounts[0] + mesh->componentTriangleCounts[1] + 8, mesh->triangleCount);
  mesh->ComputePackedNormals();

  const auto parts = MarchingCubes::SplitComponents(*mesh);
  ASSERT_EQ(parts.size(), 2u);
  const float centres[2] = {12.0f, 36.0f};
  for (size_t i = 0; i < 2; ++i) {
    const ExtractedMesh& part = *parts[i];
    EXPECT_EQ(part.vertexCount, mesh->componentVertexCounts[i]);
    EXPECT_EQ(part.triangleCount, mesh->componentTriangleCounts[i]);
    ExpectClosedSurface(part);
    EXPECT_NEAR((part.boundsMin[0] + part.boundsMax[0]) * 0.5f, centres[i], 0.01f);
    EXPECT_NEAR(part.boundsMax[1] - part.boundsMin[1], 16.0f, 1.01f);
    // Vertices are copied whole, with their packed normals.
    const MeshVertex& v = part.vertices[0];
    const glm::vec3 outward = glm::vec3(v.x, v.y, v.z) - glm::vec3(centres[i], 12.0f, 12.0f);
    EXPECT_GT(glm::dot(outward, glm::vec3(v.normal[0], v.normal[1], v.normal[2])), 0.0f);
  }
}

TEST(MarchingCubesAssemblyTest, SimplifiedBallKeepsItsShapeWithAThirdOfTheTriangles) {
  RasterResultStore store;
  store.Reset(false);
  ExtractWholeRaster(MakeBallRaster(glm::ivec3(24), glm::vec3(12.0f), 9.0f), store);
  const auto full = MarchingCubes::MergeRasterResults(store, 0, 1);
  const auto simplified = MarchingCubes::MergeAndSimplifyRasterResults(store, 1, 1);
  EXPECT_LE(simplified->triangleCount, full->triangleCount / 3);
  EXPECT_GT(simplified->triangleCount, full->triangleCount / 4);
  ASSERT_EQ(simplified->componentCount, 1u);
  EXPECT_EQ(simplified->componentVertexCounts[0], simplified->vertexCount);
  double deviation = 0.0;
  for (const MeshVertex& v : simplified->vertices) {
    deviation += std::abs(glm::length(glm::vec3(v.x, v.y, v.z) - glm::vec3(12.0f)) - 9.0f);
  }
  EXPECT_LT(deviation / static_cast<double>(simplified->vertexCount), 0.5);
  ExpectClosedSurface(*simplified);
}

}  // namespace
