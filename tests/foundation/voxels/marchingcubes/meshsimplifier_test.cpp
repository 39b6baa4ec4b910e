/*
 * Checks the simplification of triangle meshes by edge collapses. The builders fill the
 * simplifier's public vertex and triangle arrays directly, with a flat grid, a ball's surface or a
 * tetrahedron. Tests of border flags and collapse errors call UpdateMesh(0) before reading them,
 * while the others run SimplifyMesh, which changes the arrays in place, and then inspect what is
 * left in them.
 */
#include "foundation/voxels/marchingcubes/meshsimplifier.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/maskvolumes.h"

using testing_support::ExtractWholeRaster;
using testing_support::MakeBallRaster;

namespace {

// An open flat grid of n x n squares in the z = 0 plane, two triangles each,
// wound towards +z. Vertex (i, j) is j * (n + 1) + i.
MeshSimplifier MakeFlatGridSimplifier(int n) {
  MeshSimplifier simplifier;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      SimplifierVertex v;
      v.p = glm::vec3(static_cast<float>(i), static_cast<float>(j), 0.0f);
      simplifier.vertices.push_back(v);
    }
  }
  auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run counter-clockwise
      // seen from +z. With n = 4 the first square gives 0, 1, 6 and 0, 6, 5.
      SimplifierTriangle a;
      a.v[0] = at(i, j), a.v[1] = at(i + 1, j), a.v[2] = at(i + 1, j + 1);
      SimplifierTriangle b;
      b.v[0] = at(i, j), b.v[1] = at(i + 1, j + 1), b.v[2] = at(i, j + 1);
      simplifier.triangles.push_back(a);
      simplifier.triangles.push_back(b);
    }
  }
  return simplifier;
}

// The closed marching-cubes surface of a ball, loaded as the assembly does.
MeshSimplifier MakeBallSimplifier(float radius) {
  // Leaves three voxels empty on each side, so the surface closes inside the raster: radius 6
  // gives size 18 and centre 9, and the ball spans 3 to 15.
  const int size = static_cast<int>(2 * radius) + 6;
  RasterResultStore store;
  store.Reset(false);
  ExtractWholeRaster(MakeBallRaster(glm::ivec3(size), glm::vec3(size * 0.5f), radius), store);
  const auto mesh = MarchingCubes::MergeRasterResults(store, 0, 1);
  MeshSimplifier simplifier;
  simplifier.triangles.resize(mesh->triangleCount);
  for (uint64_t t = 0; t < mesh->triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) simplifier.triangles[t].v[k] = static_cast<int32_t>(mesh->indices[3 * t + k]);
  }
  simplifier.vertices.resize(mesh->vertexCount);
  for (uint64_t v = 0; v < mesh->vertexCount; ++v) {
    simplifier.vertices[v].p = glm::vec3(mesh->vertices[v].x, mesh->vertices[v].y, mesh->vertices[v].z);
  }
  return simplifier;
}

std::vector<std::string> VerboseLines(MeshSimplifier& simplifier, int target) {
  // The capture has to begin before the call and ends when the text is fetched. The simplifier is
  // taken by reference, so the caller can inspect the simplified mesh afterwards.
  testing::internal::CaptureStdout();
  simplifier.SimplifyMesh(target, 7.0, true);
  std::istringstream text(testing::internal::GetCapturedStdout());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(MeshSimplifierTest, ThresholdRisesWithThePassNumber) {
  // Both expected values fit 1e-9 * (pass + 3)^7: 3^7 = 2187 for pass 0 and 8^7 = 2097152 for pass
  // 5.
  EXPECT_NEAR(MeshSimplifier::PassThreshold(0, 7.0), 2.187e-6, 1e-9);
  EXPECT_NEAR(MeshSimplifier::PassThreshold(5, 7.0), 2.097e-3, 1e-6);
}

TEST(MeshSimplifierTest, BorderIsTheOpenEdgeOfAGridAndAbsentOnAClosedSurface) {
  MeshSimplifier grid = MakeFlatGridSimplifier(4);
  grid.UpdateMesh(0);
  for (int j = 0; j <= 4; ++j) {
    for (int i = 0; i <= 4; ++i) {
      const bool onEdge = i == 0 || j == 0 || i == 4 || j == 4;
      EXPECT_EQ(grid.vertices[j * 5 + i].border, onEdge ? 1 : 0) << i << "," << j;
    }
  }
  // On a closed surface each edge has a triangle on both sides, so no vertex may be flagged.
  MeshSimplifier ball = MakeBallSimplifier(6.0f);
  ball.UpdateMesh(0);
  for (const SimplifierVertex& v : ball.vertices) ASSERT_EQ(v.border, 0);
}

TEST(MeshSimplifierTest, FlatCollapsesMoveToTheEdgeMidpoint) {
  MeshSimplifier grid = MakeFlatGridSimplifier(4);
  grid.UpdateMesh(0);
  glm::vec3 position;
  // Interior (1,1)-(2,1), and border (0,0)-(1,0).
  EXPECT_EQ(grid.CalculateError(6, 7, position), 0.0);
  // Each point of the plane has zero error, so the error cannot favour a position; the midpoint of
  // (1, 1) and (2, 1) is expected.
  EXPECT_EQ(position, glm::vec3(1.5f, 1.0f, 0.0f));
  EXPECT_EQ(grid.CalculateError(0, 1, position), 0.0);
  EXPECT_EQ(position, glm::vec3(0.5f, 0.0f, 0.0f));
  // Every flat triangle is a candidate of the first pass.
  for (const SimplifierTriangle& t : grid.triangles) EXPECT_EQ(t.err[3], 0.0);
}

TEST(MeshSimplifierTest, ABorderVertexNeverMergesWithAnInteriorOne) {
  // A hexagonal fan: every spoke joins the interior centre to the border.
  MeshSimplifier fan;
  SimplifierVertex centre;
  fan.vertices.push_back(centre);
  for (int k = 0; k < 6; ++k) {
    SimplifierVertex rim;
    const float angle = static_cast<float>(k) * 3.14159265f / 3.0f;
    rim.p = glm::vec3(std::cos(angle), std::sin(angle), 0.0f) * 4.0f;
    fan.vertices.push_back(rim);
    SimplifierTriangle t;
    // The modulo closes the fan: k = 5 gives the triangle 0, 6, 1.
    t.v[0] = 0, t.v[1] = 1 + k, t.v[2] = 1 + (k + 1) % 6;
    fan.triangles.push_back(t);
  }
  // Target 0 cannot be met, so the passes go on for as long as they can and the centre survives
  // only if its spokes are refused.
  fan.SimplifyMesh(0, 7.0, false);
  ASSERT_FALSE(fan.triangles.empty());
  bool centreKept = false;
  // Exact comparison is intended: a centre merged with a rim vertex would have moved, even
  // slightly.
  for (const SimplifierVertex& v : fan.vertices) centreKept = centreKept || v.p == glm::vec3(0.0f);
  EXPECT_TRUE(centreKept);
  // Some rim vertices must have merged, or the kept centre would prove nothing.
  EXPECT_LT(fan.triangles.size(), 6u);
}

TEST(MeshSimplifierTest, TargetAtOrAboveTheCountOnlyCompacts) {
  MeshSimplifier grid = MakeFlatGridSimplifier(2);
  SimplifierVertex unused;
  unused.p = glm::vec3(-5.0f);
  // An unreferenced vertex in front shifts the others by one, so compaction must drop it and lower
  // each index by one, leaving 3 * 3 = 9 vertices.
  grid.vertices.insert(grid.vertices.begin(), unused);
  for (auto& t : grid.triangles) {
    for (int& v : t.v) ++v;
  }
  const auto before = grid.triangles;
  grid.SimplifyMesh(static_cast<int32_t>(before.size()), 7.0, false);
  ASSERT_EQ(grid.triangles.size(), before.size());
  ASSERT_EQ(grid.vertices.size(), 9u);
  for (size_t t = 0; t < before.size(); ++t) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(grid.triangles[t].v[k], before[t].v[k] - 1);
  }
  EXPECT_EQ(grid.vertices[0].p, glm::vec3(0.0f));
  // The normals are preset to a pattern to show that WriteResult fills in positions and leaves the
  // normal bytes as they were.
  std::vector<MeshVertex> written(grid.vertices.size(), MeshVertex{0, 0, 0, {1, 2, 3, 4}});
  std::vector<MeshIndex> indices(3 * grid.triangles.size());
  grid.WriteResult(written.data(), indices.data());
  EXPECT_EQ(written[8].x, 2.0f);
  EXPECT_EQ(written[8].normal[3], 4);
  EXPECT_EQ(indices[2], static_cast<MeshIndex>(grid.triangles[0].v[2]));
}

// A large tetrahedron: every collapse costs far more than the last pass's
// threshold, so no pass collapses anything and none ends the loop early.
MeshSimplifier MakeLargeTetrahedronSimplifier() {
  MeshSimplifier tetrahedron;
  const glm::vec3 corners[4] = {{0, 0, 0}, {1e4f, 0, 0}, {0, 1e4f, 0}, {0, 0, 1e4f}};
  for (const glm::vec3& corner : corners) {
    SimplifierVertex v;
    v.p = corner;
    tetrahedron.vertices.push_back(v);
  }
  // The faces wind outwards and use each edge once in either direction, so the surface is closed
  // and has no border.
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  for (const auto& face : faces) {
    SimplifierTriangle t;
    std::copy(face, face + 3, t.v);
    tetrahedron.triangles.push_back(t);
  }
  return tetrahedron;
}

TEST(MeshSimplifierTest, VerboseReportsEveryFifthPassOfAllHundred) {
  MeshSimplifier tetrahedron = MakeLargeTetrahedronSimplifier();
  const std::vector<std::string> lines = VerboseLines(tetrahedron, 0);
  // One hundred passes reported every fifth time give 20 lines, for passes 0, 5 and so on up to
  // 95.
  ASSERT_EQ(lines.size(), 20u);
  const std::regex format(R"(iteration (\d+) - triangles 4 threshold (\S+))");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, format)) << lines[i];
    EXPECT_EQ(std::stoi(match[1]), static_cast<int>(5 * i));
    // The tolerance is relative because the threshold is read back from text with few digits and
    // grows by orders of magnitude over the passes.
    EXPECT_NEAR(std::stod(match[2]), MeshSimplifier::PassThreshold(static_cast<int>(5 * i), 7.0),
                1e-5 * MeshSimplifier::PassThreshold(static_cast<int>(5 * i), 7.0));
  }
  EXPECT_EQ(lines[0], "iteration 0 - triangles 4 threshold 2.187e-06");
  EXPECT_EQ(tetrahedron.triangles.size(), 4u);

  // A reachable target ends the passes early.
  MeshSimplifier ball = MakeBallSimplifier(5.0f);
  const size_t initial = ball.triangles.size();
  const std::vector<std::string> few = VerboseLines(ball, static_cast<int>(initial) / 2);
  EXPECT_LE(ball.triangles.size(), initial / 2);
  // A collapse on a closed surface usually removes two triangles, so the count may end slightly
  // under the target: for 100, the results 98 to 100 pass.
  EXPECT_GT(ball.triangles.size(), initial / 2 - 3);
  EXPECT_LT(few.size(), 20u);
}

}  // namespace
