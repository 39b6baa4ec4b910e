#include "foundation/voxels/marchingcubes/extractedmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "foundation/voxels/marchingcubes/marchingcubes.h"

namespace {

// One triangle in the z = 0 plane, wound towards +z or -z.
std::shared_ptr<ExtractedMesh> MakeFlatTriangle(bool towardsPlusZ) {
  auto mesh = ExtractedMesh::Create(3, 1);
  mesh->vertices[0] = {0.0f, 0.0f, 0.0f, {}};
  mesh->vertices[1] = {1.0f, 0.0f, 0.0f, {}};
  mesh->vertices[2] = {0.0f, 1.0f, 0.0f, {}};
  const uint64_t order[3] = {0, towardsPlusZ ? 1u : 2u, towardsPlusZ ? 2u : 1u};
  for (int k = 0; k < 3; ++k) mesh->indices[k] = order[k];
  return mesh;
}

TEST(ExtractedMeshTest, PackedNormalsRoundDownOnTheByteScale) {
  struct Case {
    glm::vec3 normal;
    int8_t expected[3];
  };
  // A triangle in a plane through the origin whose normal is `normal`.
  const float half = 0.5f;
  const float rest = std::sqrt(1.0f - half * half);
  const Case cases[] = {
      {{0.0f, 0.0f, 1.0f}, {0, 0, 127}},
      {{0.0f, 0.0f, -1.0f}, {0, 0, -127}},
      {{half, 0.0f, rest}, {63, 0, static_cast<int8_t>(std::floor(127.0f * rest))}},
      {{-half, 0.0f, rest}, {-64, 0, static_cast<int8_t>(std::floor(127.0f * rest))}},
  };
  for (const Case& c : cases) {
    const glm::vec3 n = glm::normalize(c.normal);
    const glm::vec3 u = glm::normalize(glm::cross(n, std::abs(n.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
    const glm::vec3 w = glm::cross(n, u);
    auto mesh = ExtractedMesh::Create(3, 1);
    const glm::vec3 points[3] = {glm::vec3(0.0f), u * 4.0f, w * 4.0f};
    for (int k = 0; k < 3; ++k) {
      mesh->vertices[k] = {points[k].x, points[k].y, points[k].z, {9, 9, 9, 9}};
      mesh->indices[k] = k;
    }
    mesh->ComputePackedNormals();
    for (int k = 0; k < 3; ++k) {
      for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(mesh->vertices[k].normal[axis], c.expected[axis]) << axis;
      EXPECT_EQ(mesh->vertices[k].normal[3], 0);
    }
  }
}

// The pack is floor(127 x component / length) byte for byte, with a zero
// fourth byte, for the weld's sums (quarter steps, where a component can
// land on a whole step of 1/127 or just below one) and for any floats (a
// smoothed mesh's sums), negative ones with a fraction included; four at
// a time it gives each sum's bytes in its place, zero sums among them.
TEST(ExtractedMeshTest, PackedNormalsAreTheFloorOfTheUnitSumOnTheByteScale) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> quarters(-48, 48);
  std::uniform_real_distribution<float> any(-3.0f, 3.0f);
  std::vector<glm::vec3> sums = {{0.0f, 0.0f, 2.5f}, {-0.25f, 0.0f, 0.0f}, {0.25f, -0.25f, 0.0f}, {3.0f, 4.0f, 0.0f},
                                 {0.0f, 0.0f, 0.0f}};
  for (int i = 0; i < 20000; ++i) {
    sums.emplace_back(0.25f * quarters(random), 0.25f * quarters(random), 0.25f * quarters(random));
    sums.emplace_back(any(random), any(random), any(random));
    if (i % 7 == 0) sums.emplace_back(0.0f);
  }
  for (const glm::vec3& sum : sums) {
    const float length = glm::length(sum);
    int8_t packed[4] = {9, 9, 9, 9};
    PackMeshNormal(sum, packed);
    for (int axis = 0; axis < 3; ++axis) {
      const int8_t expected = length == 0.0f ? 0 : static_cast<int8_t>(std::floor(127.0f * (sum[axis] / length)));
      ASSERT_EQ(packed[axis], expected) << sum.x << " " << sum.y << " " << sum.z << " axis " << axis;
    }
    ASSERT_EQ(packed[3], 0);
  }
  for (size_t first = 0; first + 4 <= sums.size(); first += 4) {
    uint32_t words[4];
    PackFourMeshNormals(&sums[first], words);
    const glm::vec4 wide[4] = {glm::vec4(sums[first], 1.0f), glm::vec4(sums[first + 1], 1.0f),
                               glm::vec4(sums[first + 2], 1.0f), glm::vec4(sums[first + 3], 1.0f)};
    uint32_t wideWords[4];
    PackFourMeshNormals(wide, wideWords);
    for (size_t k = 0; k < 4; ++k) {
      int8_t packed[4];
      PackMeshNormal(sums[first + k], packed);
      uint32_t word;
      std::memcpy(&word, packed, sizeof(word));
      ASSERT_EQ(words[k], word) << "sum " << first + k;
      ASSERT_EQ(wideWords[k], word) << "sum " << first + k << " with a fourth float";
    }
  }
}

// Indices are 32 bits: a mesh of more vertices than they number is refused
// before anything of its size is allocated.
TEST(ExtractedMeshTest, MoreVerticesThanIndicesNumberAreRefused) {
  EXPECT_THROW(ExtractedMesh::Create(uint64_t{1} << 32, 1), std::length_error);
  EXPECT_EQ(ExtractedMesh::Create(3, 1)->vertexCount, 3u);
}

TEST(ExtractedMeshTest, NormalsSumOverTrianglesAndAZeroSumPacksToZero) {
  // The same triangle wound both ways: the sums cancel.
  auto mesh = ExtractedMesh::Create(4, 2);
  mesh->vertices[0] = {0.0f, 0.0f, 0.0f, {1, 1, 1, 1}};
  mesh->vertices[1] = {1.0f, 0.0f, 0.0f, {1, 1, 1, 1}};
  mesh->vertices[2] = {0.0f, 1.0f, 0.0f, {1, 1, 1, 1}};
  mesh->vertices[3] = {5.0f, 5.0f, 5.0f, {1, 1, 1, 1}};  // used by no triangle
  const uint64_t indices[6] = {0, 1, 2, 0, 2, 1};
  std::copy(indices, indices + 6, mesh->indices.get());
  mesh->ComputePackedNormals();
  for (const MeshVertex& v : mesh->vertices) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v.normal[k], 0);
  }
  auto upward = MakeFlatTriangle(true);
  upward->ComputePackedNormals();
  EXPECT_EQ(upward->vertices[0].normal[2], 127);
  auto downward = MakeFlatTriangle(false);
  downward->ComputePackedNormals();
  EXPECT_EQ(downward->vertices[0].normal[2], -127);
}

TEST(ExtractedMeshTest, TransformGrowsTheBoundsOnlyWhenAsked) {
  auto mesh = ExtractedMesh::Create(1, 0);
  mesh->vertices[0] = {1.0f, 2.0f, 3.0f, {4, 5, 6, 0}};
  TransformMeshVertices(*mesh, glm::mat4(1.0f), false);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(mesh->boundsMin[axis], 1.0e12f);
    EXPECT_EQ(mesh->boundsMax[axis], -1.0e24f);
  }
  TransformMeshVertices(*mesh, glm::mat4(1.0f), true);
  const float expected[3] = {1.0f, 2.0f, 3.0f};
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(mesh->boundsMin[axis], expected[axis]);
    EXPECT_EQ(mesh->boundsMax[axis], expected[axis]);
  }
  // Scale then translate, column-major; the bounds are grown, not reset.
  const glm::mat4 world = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)),
                                     glm::vec3(2.0f, 3.0f, 4.0f));
  TransformMeshVertices(*mesh, world, true);
  EXPECT_EQ(mesh->vertices[0].x, 12.0f);
  EXPECT_EQ(mesh->vertices[0].y, 6.0f);
  EXPECT_EQ(mesh->vertices[0].z, 12.0f);
  EXPECT_EQ(mesh->boundsMin[0], 1.0f);
  EXPECT_EQ(mesh->boundsMax[0], 12.0f);
  auto empty = ExtractedMesh::Create(0, 0);
  TransformMeshVertices(*empty, world, true);
  EXPECT_EQ(empty->boundsMin[0], 1.0e12f);
}

// The packed normals of a mesh in one tilted plane, mapped with its
// positions, are the mapped plane's normal: square to it where the axes
// scale apart (voxels three times longer in z, a coarse level of a tree
// that halves only x and y, a scale and a turn), and not a byte changed by
// a uniform scale, with or without a translation, or by a scale that
// flattens an axis, which has no inverse to turn them by.
TEST(ExtractedMeshTest, MappedNormalsStaySquareToTheirMappedSurface) {
  const glm::vec3 plane(1.0f, -2.0f, 3.0f);
  auto tilted = [&] {
    // A grid of the plane x - 2y + 3z = 0, wound towards `plane`.
    const int side = 5;
    auto mesh = ExtractedMesh::Create(side * side, 2 * (side - 1) * (side - 1));
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const float x = float(i), y = float(j);
        mesh->vertices[uint64_t(j * side + i)] = {x, y, (2.0f * y - x) / 3.0f, {}};
      }
    uint64_t t = 0;
    for (int j = 0; j + 1 < side; ++j)
      for (int i = 0; i + 1 < side; ++i) {
        const uint64_t a = uint64_t(j * side + i), b = a + 1, c = a + side, d = c + 1;
        for (const uint64_t corner : {a, b, d, a, d, c}) mesh->indices[t++] = MeshIndex(corner);
      }
    mesh->ComputePackedNormals(1);
    return mesh;
  };
  struct Case {
    const char* name;
    glm::mat4 transform;
    bool keepsBytes;
  };
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.0f, 1.0f, 0.0f));
  const Case cases[] = {
      {"voxels three times longer in z", glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 3.0f)), false},
      {"a level halving x and y only", glm::scale(glm::mat4(1.0f), glm::vec3(4.0f, 4.0f, 1.0f)), false},
      {"a scale apart, a turn and a move",
       glm::translate(turn, glm::vec3(5.0f, -1.0f, 2.0f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.37f, 1.3f, 2.1f)),
       false},
      {"a uniform scale and a move", glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(3.0f)), glm::vec3(2.5f)),
       true},
      {"an axis flattened to nothing (a voxel size of 0)", glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.0f)),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = tilted();
    const auto before = mesh->vertices;
    TransformMeshVertices(*mesh, c.transform, false);
    const glm::vec3 expected = glm::normalize(glm::transpose(glm::inverse(glm::mat3(c.transform))) * plane);
    for (uint64_t v = 0; v < mesh->vertexCount; ++v) {
      const int8_t* packed = mesh->vertices[v].normal;
      if (c.keepsBytes) {
        ASSERT_EQ(0, std::memcmp(packed, before[v].normal, 4)) << v;
        continue;
      }
      const glm::vec3 normal = glm::normalize(glm::vec3(packed[0], packed[1], packed[2]));
      ASSERT_GT(glm::dot(normal, expected), 0.999f) << "vertex " << v;
      ASSERT_EQ(packed[3], 0);
    }
  }
}

// A bumpy height field of `side` x `side` vertices, its triangles in a
// random order, so that the stretches of triangles of a parallel pass
// share most vertices; the heights make every normal sum order-sensitive.
std::shared_ptr<ExtractedMesh> ShuffledHeightField(int side) {
  const uint64_t cells = uint64_t(side - 1) * uint64_t(side - 1);
  auto mesh = ExtractedMesh::Create(uint64_t(side) * side, 2 * cells);
  std::mt19937 random(175);
  std::uniform_real_distribution<float> height(-3.0f, 3.0f);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) mesh->vertices[uint64_t(y) * side + x] = {float(x), float(y), height(random), {}};
  std::vector<std::array<uint64_t, 3>> triangles;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const uint64_t a = uint64_t(y) * side + x, b = a + 1, c = a + side, d = c + 1;
      triangles.push_back({a, b, d});
      triangles.push_back({a, d, c});
    }
  std::shuffle(triangles.begin(), triangles.end(), random);
  for (size_t t = 0; t < triangles.size(); ++t) std::copy_n(triangles[t].begin(), 3, &mesh->indices[3 * t]);
  return mesh;
}

// Packed normals and the mapping of a mesh large enough for several
// threads give the bytes and bounds of one thread.
TEST(ExtractedMeshTest, SeveralThreadsPackTheNormalsAndMapTheVerticesAsOneDoes) {
  const glm::mat4 world = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(-7.0f, 0.5f, 3.0f)),
                                     glm::vec3(0.37f, 1.3f, 2.1f));
  auto one = ShuffledHeightField(260);
  ASSERT_GT(one->triangleCount, uint64_t{1} << 17);
  auto several = ExtractedMesh::Create(one->vertexCount, one->triangleCount);
  std::copy(one->vertices.begin(), one->vertices.end(), several->vertices.begin());
  std::copy_n(one->indices.get(), 3 * one->triangleCount, several->indices.get());
  one->ComputePackedNormals(1);
  TransformMeshVertices(*one, world, true, 1);
  several->ComputePackedNormals(8);
  TransformMeshVertices(*several, world, true, 8);
  ASSERT_EQ(std::memcmp(one->vertices.data(), several->vertices.data(), one->vertexCount * sizeof(MeshVertex)), 0);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(one->boundsMin[axis], several->boundsMin[axis]);
    EXPECT_EQ(one->boundsMax[axis], several->boundsMax[axis]);
  }
  EXPECT_LT(one->boundsMin[0], one->boundsMax[0]);
}

TEST(ExtractedMeshTest, SmoothingAveragesEachVertexWithItsNeighbours) {
  auto mesh = MakeFlatTriangle(true);
  const MeshVertexArray before = mesh->vertices;
  MarchingCubes::SmoothMesh(*mesh, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(mesh->vertices[k].x, before[k].x);
    EXPECT_EQ(mesh->vertices[k].y, before[k].y);
  }
  MarchingCubes::SmoothMesh(*mesh, 1);
  // Every vertex of a lone triangle has the other two as neighbours.
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(mesh->vertices[k].x, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[k].y, 1.0f / 3.0f);
  }
}

TEST(ExtractedMeshTest, SmoothingPassesReadOnlyThePreviousPass) {
  // A strip 0-1-2-3: vertex 0 has neighbours 1, 2; vertex 3 has 1, 2.
  auto mesh = ExtractedMesh::Create(4, 2);
  const float xs[4] = {0.0f, 3.0f, 6.0f, 9.0f};
  for (int k = 0; k < 4; ++k) mesh->vertices[k] = {xs[k], 0.0f, 0.0f, {}};
  const uint64_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::copy(indices, indices + 6, mesh->indices.get());
  const auto neighbours = MarchingCubes::BuildVertexNeighbours(*mesh);
  EXPECT_EQ(neighbours[0], (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(neighbours[1], (std::vector<uint64_t>{0, 2, 3}));
  EXPECT_EQ(neighbours[3], (std::vector<uint64_t>{1, 2}));
  MarchingCubes::SmoothMesh(*mesh, 2);
  // Pass 1: 3, 4.5, 4.5, 6. Pass 2 from those.
  EXPECT_FLOAT_EQ(mesh->vertices[0].x, (3.0f + 4.5f + 4.5f) / 3.0f);
  EXPECT_FLOAT_EQ(mesh->vertices[1].x, (4.5f + 3.0f + 4.5f + 6.0f) / 4.0f);
  EXPECT_FLOAT_EQ(mesh->vertices[3].x, (6.0f + 4.5f + 4.5f) / 3.0f);
}

// Each triangle's representative as uniting every triangle's corners in
// turn gives it, b's root moving below a's: the numbering the components
// keep on any number of threads.
std::vector<uint64_t> UnitedInTriangleOrder(const ExtractedMesh& mesh) {
  std::vector<uint64_t> parent(mesh.vertexCount);
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) parent[v] = v;
  auto find = [&](uint64_t v) {
    while (parent[v] != v) v = parent[v];
    return v;
  };
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const uint64_t rootA = find(mesh.indices[3 * t + k]);
      const uint64_t rootB = find(mesh.indices[3 * t + (k + 1) % 3]);
      if (rootA != rootB) parent[rootB] = rootA;
    }
  }
  std::vector<uint64_t> roots(mesh.triangleCount);
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) roots[t] = find(mesh.indices[3 * t]);
  return roots;
}

// The components `mesh` has after a one-thread search (made by the caller)
// are found on every thread count of `threadCounts`, and each triangle's
// representative is that of uniting in triangle order (`expected`).
void ExpectSameComponentsOnThreads(ExtractedMesh& mesh, const std::vector<uint64_t>& expected,
                                   std::initializer_list<size_t> threadCounts) {
  const std::vector<uint64_t> oneRoots = mesh.componentRoots;
  const std::vector<uint64_t> oneVertexCounts = mesh.componentVertexCounts;
  const std::vector<uint64_t> oneTriangleCounts = mesh.componentTriangleCounts;
  for (size_t threads : threadCounts) {
    mesh.FindComponents(threads);
    const std::vector<uint64_t> roots(mesh.triangleComponent.get(), mesh.triangleComponent.get() + mesh.triangleCount);
    EXPECT_EQ(roots, expected) << "threads " << threads;
    EXPECT_EQ(mesh.componentRoots, oneRoots) << "threads " << threads;
    EXPECT_EQ(mesh.componentVertexCounts, oneVertexCounts) << "threads " << threads;
    EXPECT_EQ(mesh.componentTriangleCounts, oneTriangleCounts) << "threads " << threads;
  }
}

// Random triangles over a few hundred vertices, some with a repeated
// corner: sets that meet only in a later stretch of triangles, a listed
// giant component and unlisted small ones, and vertices no triangle uses.
TEST(ExtractedMeshTest, ComponentsOnAnyThreadCountKeepTheRepresentativesOfTriangleOrder) {
  const uint64_t vertexCount = 900;
  const uint64_t triangleCount = 700;
  std::mt19937 random(85);
  auto mesh = ExtractedMesh::Create(vertexCount, triangleCount);
  for (uint64_t c = 0; c < 3 * triangleCount; ++c) mesh->indices[c] = random() % (vertexCount - 50);
  const std::vector<uint64_t> expected = UnitedInTriangleOrder(*mesh);
  mesh->FindComponents(1);
  ASSERT_EQ(mesh->componentCount, 1u);
  const uint64_t listedRoot = mesh->componentRoots[0];
  const uint64_t listedVertexCount = mesh->componentVertexCounts[0];
  ExpectSameComponentsOnThreads(*mesh, expected, {1u, 2u, 3u, 7u});
  // The listed component's vertices are those its triangles use.
  std::vector<bool> used(vertexCount, false);
  for (uint64_t t = 0; t < triangleCount; ++t) {
    if (expected[t] != listedRoot) continue;
    for (int k = 0; k < 3; ++k) used[mesh->indices[3 * t + k]] = true;
  }
  EXPECT_EQ(listedVertexCount, static_cast<uint64_t>(std::count(used.begin(), used.end(), true)));
}

// Strips of triangles over shuffled vertices, each strip a component of
// its own, a few strips starting on a vertex of an earlier strip far back:
// on several threads most components lie within one stretch of triangles,
// some cross into the next stretch and the bridged ones reach across many,
// large ones are listed. Representatives and counts must be those of
// uniting in triangle order however the stretches fall.
TEST(ExtractedMeshTest, ComponentsWithinAndAcrossStretchesKeepTheRepresentativesOfTriangleOrder) {
  std::mt19937 random(86);
  std::vector<uint64_t> triangleCorners;
  std::vector<uint64_t> stripStarts;
  uint64_t vertexCount = 0;
  while (triangleCorners.size() < 3 * 1500) {
    const uint64_t length = 1 + random() % 140;
    const bool bridged = !stripStarts.empty() && random() % 6 == 0;
    uint64_t previous[2] = {bridged ? stripStarts[random() % stripStarts.size()] : vertexCount++, vertexCount++};
    stripStarts.push_back(previous[1]);
    for (uint64_t t = 0; t < length; ++t) {
      const uint64_t next = vertexCount++;
      triangleCorners.insert(triangleCorners.end(), {previous[t % 2], previous[(t + 1) % 2], next});
      previous[t % 2] = next;
    }
  }
  std::vector<uint64_t> shuffled(vertexCount);
  for (uint64_t v = 0; v < vertexCount; ++v) shuffled[v] = v;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  const uint64_t triangleCount = triangleCorners.size() / 3;
  auto mesh = ExtractedMesh::Create(vertexCount, triangleCount);
  for (uint64_t c = 0; c < triangleCorners.size(); ++c) mesh->indices[c] = shuffled[triangleCorners[c]];
  const std::vector<uint64_t> expected = UnitedInTriangleOrder(*mesh);
  mesh->FindComponents(1);
  ASSERT_GT(mesh->componentCount, 1u);
  ExpectSameComponentsOnThreads(*mesh, expected, {1u, 2u, 3u, 7u, 16u});
}

}  // namespace
