// Collision queries: the ray crossing counts callers use for inside tests,
// untouched outputs on a miss, and the tree's answers against an
// independent brute-force check over every triangle of random meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "nqframework/nqcollision/triangletree.h"
#include "support/logcapture.h"

namespace {

// A closed unit cube from (0,0,0) to (1,1,1): 8 vertices, 12 triangles.
void MakeCube(std::vector<float>& vertices, std::vector<int32_t>& indices) {
  vertices.clear();
  // The three bits of i are the x, y and z of the corner, so corner 5 (binary 101) is (1, 0, 1).
  for (int i = 0; i < 8; ++i) {
    vertices.insert(vertices.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  }
  // Six indices make a face, in the order z = 0, z = 1, y = 0, y = 1, x = 0, x = 1.
  indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
             2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
}

// The cube as a collision mesh.
void SetCube(NQ::CollisionMesh& mesh) {
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  MakeCube(vertices, indices);
  // The mesh swaps its lists with these, so the locals must not be used as the cube afterwards.
  mesh.SetGeometry(vertices, indices);
}

struct Tri {
  glm::vec3 a, b, c;
};

// Clips the triangle against the six planes of the box; anything left over
// overlaps it. Independent of the separating-axis test under the tree.
bool BruteTriangleTouchesBox(const Tri& t, const glm::vec3& lower, const glm::vec3& upper) {
  // Starts with the three corners and cuts the polygon by one plane at a time. The result of one
  // cut feeds the next, and an empty polygon ends both loops early.
  std::vector<glm::vec3> polygon = {t.a, t.b, t.c};
  for (int axis = 0; axis < 3 && !polygon.empty(); ++axis) {
    for (int side = 0; side < 2 && !polygon.empty(); ++side) {
      // The comparison includes the plane itself, so a triangle that just touches the box counts
      // as overlapping.
      const auto inside = [&](const glm::vec3& p) { return side == 0 ? p[axis] >= lower[axis] : p[axis] <= upper[axis]; };
      const float plane = side == 0 ? lower[axis] : upper[axis];
      std::vector<glm::vec3> clipped;
      for (size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec3 p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        if (inside(p)) clipped.push_back(p);
        // Where an edge crosses the plane, the crossing point joins the polygon: from 0 to 4 with
        // the plane at 1, it lies a quarter of the way along. The division cannot be by zero,
        // because p and q are on different sides and so differ on this axis.
        if (inside(p) != inside(q)) clipped.push_back(p + (q - p) * ((plane - p[axis]) / (q[axis] - p[axis])));
      }
      polygon = clipped;
    }
  }
  return !polygon.empty();
}

// Projects p onto the line and clamps to the segment's ends. For a = (0,0,0), b = (2,0,0) and p =
// (3,1,0), t is 1.5, clamped to 1, and the distance is measured to b: sqrt(2). The ends must
// differ, or the division is by zero.
float SegmentDistance(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 ab = b - a;
  const float t = glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
  return glm::length(p - (a + ab * t));
}

// Drops p onto the triangle's plane. If the foot lies within the triangle, the distance to the
// plane is the answer, otherwise the nearest edge decides. The triangle needs an area, since a
// zero normal cannot be normalised.
float BruteDistance(const glm::vec3& p, const Tri& t) {
  const glm::vec3 n = glm::normalize(glm::cross(t.b - t.a, t.c - t.a));
  const glm::vec3 projected = p - n * glm::dot(p - t.a, n);
  // Tells whether the foot lies on the inner side of the edge from x to y, or on the edge: the
  // cross product then points along n. It relies on n following the corner order a, b, c.
  const auto sameSide = [&](const glm::vec3& x, const glm::vec3& y) {
    return glm::dot(glm::cross(y - x, projected - x), n) >= 0.0f;
  };
  if (sameSide(t.a, t.b) && sameSide(t.b, t.c) && sameSide(t.c, t.a)) return glm::length(p - projected);
  return std::min({SegmentDistance(p, t.a, t.b), SegmentDistance(p, t.b, t.c), SegmentDistance(p, t.c, t.a)});
}

TEST(CollisionMeshTest, RaysCountTheFacesTheyCrossOfAClosedBox) {
  NQ::CollisionMesh mesh;
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  MakeCube(vertices, indices);
  mesh.SetGeometry(vertices, indices);
  EXPECT_TRUE(vertices.empty()) << "the caller gets the mesh's previous, empty lists";
  EXPECT_EQ(mesh.GetIndices().size(), 36u);

  float distance = -1.0f;
  int count = -1;
  // The ray leaves through x = 1 after 0.7. Its y + z is 0.9, which keeps it off the diagonal y +
  // z = 1 that the face's two triangles share, where one crossing might count twice.
  ASSERT_TRUE(mesh.RayIntersectCount({0.3f, 0.4f, 0.5f}, {1, 0, 0}, distance, count));
  EXPECT_EQ(count, 1) << "from inside: odd";
  EXPECT_NEAR(distance, 0.7f, 1e-6f);
  ASSERT_TRUE(mesh.RayIntersectCount({-2.0f, 0.4f, 0.3f}, {1, 0, 0}, distance, count));
  EXPECT_EQ(count, 2) << "through: even";
  EXPECT_NEAR(distance, 2.0f, 1e-6f) << "the nearest of the two, a back face included";
  // The face y = 0 is 4 units away and the direction has length 2, so the parameter is 4 / 2 = 2.
  ASSERT_TRUE(mesh.RayIntersect({0.3f, -4.0f, 0.6f}, {0, 2, 0}, distance));
  EXPECT_NEAR(distance, 2.0f, 1e-6f) << "a ray parameter, not a length, for a longer direction";

  // Values no hit here would give, so that a miss writing to its outputs would show.
  distance = 42.0f;
  count = 7;
  // The cube lies behind this ray, at negative parameters, which do not count as hits.
  EXPECT_FALSE(mesh.RayIntersectCount({-2.0f, 0.4f, 0.3f}, {-1, 0, 0}, distance, count));
  EXPECT_FALSE(mesh.RayIntersect({0.5f, 3.0f, 0.5f}, {1, 0, 0}, distance));
  EXPECT_EQ(distance, 42.0f);
  EXPECT_EQ(count, 7);
}

TEST(CollisionMeshTest, SpheresAndBoxesAgainstTheCube) {
  NQ::CollisionMesh mesh;
  SetCube(mesh);
  // The queries test the surface, not a solid: a sphere that contains all the faces touches them,
  // while one hanging free inside the cube does not.
  EXPECT_TRUE(mesh.SphereTouches({0.5f, 0.5f, 0.5f}, 5.0f)) << "a sphere enclosing the whole mesh";
  EXPECT_FALSE(mesh.SphereTouches({0.5f, 0.5f, 0.5f}, 0.4f)) << "inside, clear of the faces";
  EXPECT_TRUE(mesh.SphereTouches({2.0f, 0.5f, 0.5f}, 1.0f)) << "touching exactly";
  EXPECT_FALSE(mesh.SphereTouches({2.0f, 2.0f, 2.0f}, 1.7f)) << "the corner is sqrt(3) away";
  // The two corners may come in either order. The next box, given from high to low, spans 0.9 to
  // 1.5 and contains the cube's corner (1, 1, 1).
  EXPECT_EQ(mesh.BoxIsEmpty({1, 1, 1}, {0, 0, 0}), mesh.BoxIsEmpty({0, 0, 0}, {1, 1, 1}));
  EXPECT_FALSE(mesh.BoxIsEmpty({1.5f, 1.5f, 1.5f}, {0.9f, 0.9f, 0.9f}));
  EXPECT_TRUE(mesh.BoxIsEmpty({0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f})) << "inside, between the faces";
  EXPECT_TRUE(mesh.BoxIsEmpty({2, 2, 2}, {3, 3, 3}));
}

TEST(CollisionMeshTest, AMeshWithoutGeometryTouchesNothing) {
  NQ::CollisionMesh mesh;
  // The value must survive the query, since a mesh without geometry reports a miss like any other.
  float distance = 3.0f;
  EXPECT_FALSE(mesh.RayIntersect({0, 0, 0}, {1, 0, 0}, distance));
  EXPECT_EQ(distance, 3.0f);
  EXPECT_FALSE(mesh.SphereTouches({0, 0, 0}, 100.0f));
  EXPECT_TRUE(mesh.BoxIsEmpty({-1, -1, -1}, {1, 1, 1}));
}

TEST(CollisionMeshTest, TrianglesWithIndicesOutsideTheVerticesAreLeftOutWithAWarning) {
  // Has to exist before SetGeometry runs, which is when the warning is written.
  testing_support::LogCapture log;
  NQ::CollisionMesh mesh;
  std::vector<float> vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5};
  // With four vertices the valid indices are 0 to 3. The second triangle goes one past the end and
  // the third is negative; the first has to remain, and the ray below finds it.
  std::vector<int32_t> indices = {0, 1, 2, 0, 1, 4, 0, -1, 2};
  mesh.SetGeometry(vertices, indices);
  EXPECT_TRUE(log.Contains("2 triangles with indices outside the 4 vertices")) << log.Text();
  int count = 0;
  float distance = 0.0f;
  ASSERT_TRUE(mesh.RayIntersectCount({0.2f, 0.2f, 1.0f}, {0, 0, -1}, distance, count));
  EXPECT_EQ(count, 1);
}

// Coincident triangles give the cost split no cut and a geometric series
// of sizes makes it lopsided: both must still build and find every face.
TEST(CollisionMeshTest, StackedAndNestedTrianglesAreAllFound) {
  for (bool nested : {false, true}) {
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    const int kCount = 3000;
    for (int t = 0; t < kCount; ++t) {
      // The stacked case repeats one triangle at z = 0. The nested case shrinks by 0.5 % a step
      // while z grows by 1, from size 100 down to about 0.00003.
      const float size = nested ? std::pow(0.995f, float(t)) * 100.0f : 1.0f;
      const float z = nested ? float(t) : 0.0f;
      for (const glm::vec3& v : {glm::vec3(-size, -size, z), glm::vec3(size, -size, z), glm::vec3(0, size, z)}) {
        // No vertex is shared, so the next index is the number of vertices stored so far; it must
        // be taken before the vertex is added.
        indices.push_back(static_cast<int32_t>(vertices.size() / 3));
        vertices.insert(vertices.end(), {v.x, v.y, v.z});
      }
    }
    NQ::CollisionMesh mesh;
    mesh.SetGeometry(vertices, indices);
    float distance = 0.0f;
    int count = 0;
    // Every triangle contains the z axis, so the ray crosses all 3000, and the nearest, at z = 0,
    // is one unit from its start.
    ASSERT_TRUE(mesh.RayIntersectCount({0.0f, 0.0f, -1.0f}, {0, 0, 1}, distance, count)) << nested;
    EXPECT_EQ(count, kCount) << nested;
    EXPECT_FLOAT_EQ(distance, 1.0f) << nested;
    EXPECT_FALSE(mesh.BoxIsEmpty({-0.1f, -0.1f, -0.5f}, {0.1f, 0.1f, 0.5f})) << nested;
  }
}

TEST(CollisionMeshTest, SetGeometryAgainHandsBackThePreviousLists) {
  NQ::CollisionMesh mesh;
  SetCube(mesh);
  std::vector<float> triangle = {10, 10, 10, 11, 10, 10, 10, 11, 10};
  std::vector<int32_t> one = {0, 1, 2};
  mesh.SetGeometry(triangle, one);
  // The cube's lists come back in exchange: 8 vertices x 3 floats and 12 triangles x 3 indices.
  EXPECT_EQ(triangle.size(), 24u);
  EXPECT_EQ(one.size(), 36u);
  // The old cube filled this box, so an empty answer shows that the queries use the new triangle
  // alone.
  EXPECT_TRUE(mesh.BoxIsEmpty({0, 0, 0}, {1, 1, 1}));
  EXPECT_FALSE(mesh.BoxIsEmpty({10, 10, 9}, {10.2f, 10.2f, 11}));
}

// Random soups of small triangles, queried by random spheres, boxes and
// rays; each answer must equal the brute-force answer over all triangles.
TEST(CollisionMeshTest, QueriesMatchABruteForceCheckOnRandomMeshes) {
  // The fixed seed repeats the same meshes and queries on each run of a build, so a failing query
  // number can be found again.
  std::mt19937 random(20261217);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto point = [&](float scale) { return glm::vec3(unit(random), unit(random), unit(random)) * scale; };
  int touchedSpheres = 0, emptyBoxes = 0, hitRays = 0;
  const int kQueries = 300;
  for (int triangleCount : {1, 5, 37, 400, 3000}) {
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    std::vector<Tri> triangles;
    for (int t = 0; t < triangleCount; ++t) {
      const glm::vec3 base = point(10.0f);
      // The other two corners lie within 0.75 of the base on each axis, which keeps the triangles
      // small against the 10-unit space.
      const Tri tri = {base, base + point(1.5f) - 0.75f, base + point(1.5f) - 0.75f};
      triangles.push_back(tri);
      for (const glm::vec3& v : {tri.a, tri.b, tri.c}) {
        indices.push_back(static_cast<int32_t>(vertices.size() / 3));
        vertices.insert(vertices.end(), {v.x, v.y, v.z});
      }
    }
    NQ::CollisionMesh mesh;
    mesh.SetGeometry(vertices, indices);
    for (int q = 0; q < kQueries; ++q) {
      const glm::vec3 centre = point(10.0f);
      const float radius = unit(random) * 1.2f;
      bool expectedSphere = false;
      // A distance equal to the radius counts as touching, the same rule the mesh follows.
      for (const Tri& t : triangles) expectedSphere |= BruteDistance(centre, t) <= radius;
      ASSERT_EQ(mesh.SphereTouches(centre, radius), expectedSphere) << triangleCount << " triangles, query " << q;
      touchedSpheres += expectedSphere;

      // The second corner lies up to 1 away on either side, so the pair is usually unsorted. The
      // mesh gets it as it is; the brute-force check needs sorted bounds and gets the minimum and
      // maximum.
      const glm::vec3 corner = point(10.0f), opposite = corner + point(2.0f) - 1.0f;
      bool expectedEmpty = true;
      for (const Tri& t : triangles) {
        expectedEmpty &= !BruteTriangleTouchesBox(t, glm::min(corner, opposite), glm::max(corner, opposite));
      }
      ASSERT_EQ(mesh.BoxIsEmpty(corner, opposite), expectedEmpty) << triangleCount << " triangles, query " << q;
      emptyBoxes += expectedEmpty;

      // The origin may lie up to 1 outside the 10-unit space. The direction has unit length, so s
      // below is a distance.
      const glm::vec3 origin = point(12.0f) - 1.0f, direction = glm::normalize(point(2.0f) - 1.0f);
      int expectedCount = 0;
      float expectedNearest = 1e16f;
      for (const Tri& t : triangles) {
        // The normal is not normalised: its length cancels in the quotient for s and does not
        // change the signs of the edge tests.
        const glm::vec3 n = glm::cross(t.b - t.a, t.c - t.a);
        const float along = glm::dot(direction, n);
        // A ray parallel to the plane has no single crossing, and dividing by zero would follow.
        if (along == 0.0f) continue;
        const float s = glm::dot(t.a - origin, n) / along;
        if (s < 0.0f) continue;
        const glm::vec3 p = origin + direction * s;
        // The crossing point is inside when it lies on the inner side of all three edges; a point
        // on an edge is included.
        const bool inside = glm::dot(glm::cross(t.b - t.a, p - t.a), n) >= 0 &&
                            glm::dot(glm::cross(t.c - t.b, p - t.b), n) >= 0 &&
                            glm::dot(glm::cross(t.a - t.c, p - t.c), n) >= 0;
        if (!inside) continue;
        ++expectedCount;
        expectedNearest = std::min(expectedNearest, s);
      }
      float distance = -1.0f;
      int count = 0;
      const bool hit = mesh.RayIntersectCount(origin, direction, distance, count);
      ASSERT_EQ(hit, expectedCount > 0) << triangleCount << " triangles, ray " << q;
      // After a miss the outputs hold no result to compare.
      if (!hit) continue;
      ++hitRays;
      EXPECT_EQ(count, expectedCount) << triangleCount << " triangles, ray " << q;
      // The two sides may compute the crossing by different formulas, so rounding is allowed for;
      // the count above must match exactly.
      EXPECT_NEAR(distance, expectedNearest, 1e-3f) << triangleCount << " triangles, ray " << q;
    }
  }
  // Both answers of every query kind were exercised.
  EXPECT_GT(touchedSpheres, 50);
  // Five mesh sizes with 300 queries each make 1500 spheres, so between 51 and 1449 of them must
  // touch.
  EXPECT_LT(touchedSpheres, 5 * kQueries - 50);
  EXPECT_GT(emptyBoxes, 50);
  EXPECT_LT(emptyBoxes, 5 * kQueries - 50);
  EXPECT_GT(hitRays, 50);
}

// A strip of unit squares along x at z = 0, two triangles a square.
void MakeStrip(int squares, std::vector<float>& vertices, std::vector<int32_t>& indices) {
  vertices.clear();
  indices.clear();
  // Each step in x adds two vertices: the even index at y = 0, the odd one at y = 1. A strip of n
  // squares has 2n + 2 vertices.
  for (int i = 0; i <= squares; ++i) vertices.insert(vertices.end(), {float(i), 0.0f, 0.0f, float(i), 1.0f, 0.0f});
  for (int i = 0; i < squares; ++i) {
    // Square i starts at vertex 2i and shares c and d with its right neighbour. Square 0 gives the
    // triangles 0, 2, 3 and 0, 3, 1, split along the diagonal from a to d.
    const int32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
    indices.insert(indices.end(), {a, c, d, a, d, b});
  }
}

// A mesh large enough to have its tree built on the task pool, from lists
// given or from a source, answers its first queries as a small one does,
// hands its lists back on the next SetGeometry, and a queued build dropped
// by Release or by new lists reads nothing freed.
TEST(CollisionMeshTest, TreesBuiltOnTheTaskPoolAnswerAsBuiltAtOnce) {
  // Two triangles a square make twice the number the constant names.
  const int squares = int(NQ::CollisionMesh::kPooledBuildTriangles);
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  MakeStrip(squares, vertices, indices);
  // Copies are needed because SetGeometry takes the contents of the lists it is given.
  const std::vector<float> stripVertices = vertices;
  const std::vector<int32_t> stripIndices = indices;
  const auto expectStrip = [&](const NQ::CollisionMesh& mesh) {
    float distance = 0.0f;
    int count = 0;
    // Aims at the last square, a quarter of the way along it at y = 0.5. The diagonal is at y =
    // 0.25 there, so a single triangle is crossed.
    ASSERT_TRUE(mesh.RayIntersectCount({squares - 0.75f, 0.5f, 2.0f}, {0, 0, -1}, distance, count));
    EXPECT_EQ(count, 1);
    EXPECT_FLOAT_EQ(distance, 2.0f);
    EXPECT_TRUE(mesh.SphereTouches({10.5f, 0.5f, 0.3f}, 0.31f));
    EXPECT_TRUE(mesh.BoxIsEmpty({squares + 0.5f, 0.0f, -1.0f}, {squares + 1.5f, 1.0f, 1.0f}));
    EXPECT_EQ(mesh.GetVertices(), stripVertices);
    EXPECT_EQ(mesh.GetIndices(), stripIndices);
  };
  NQ::CollisionMesh given;
  given.SetGeometry(vertices, indices);
  EXPECT_TRUE(vertices.empty());
  // The queries follow at once, whether or not the pool has finished, so the first one has to get
  // a complete tree either way.
  expectStrip(given);

  NQ::CollisionMesh sourced;
  // The source fills the lists when it is called; the triangle count is passed separately because
  // it is needed before the lists exist.
  sourced.SetGeometryFrom(
      [&](std::vector<float>& v, std::vector<int32_t>& i) {
        v = stripVertices;
        i = stripIndices;
      },
      stripIndices.size() / 3);
  expectStrip(sourced);
  // The lists come back, built or not, and the new small mesh answers.
  std::vector<float> triangle = {100, 100, 100, 101, 100, 100, 100, 101, 100};
  std::vector<int32_t> one = {0, 1, 2};
  sourced.SetGeometry(triangle, one);
  EXPECT_EQ(triangle, stripVertices);
  EXPECT_EQ(one, stripIndices);
  EXPECT_FALSE(sourced.BoxIsEmpty({100, 100, 99}, {100.2f, 100.2f, 101}));

  for (int round = 0; round < 20; ++round) {
    NQ::CollisionMesh dropped;
    // The source holds its own share of the data, so it can still be called after this round's
    // other variables are gone.
    auto kept = std::make_shared<std::vector<float>>(stripVertices);
    dropped.SetGeometryFrom(
        [kept, count = stripIndices.size()](std::vector<float>& v, std::vector<int32_t>& i) {
          v = *kept;
          // Index 0 throughout is within range but gives triangles without area; these rounds ask
          // no queries.
          i.assign(count, 0);
        },
        stripIndices.size() / 3);
    // Even rounds drop the build by Release, odd ones by new lists. The mesh then goes out of
    // scope at once, so its destructor also runs close to the build.
    if (round % 2 == 0) dropped.Release();
    std::vector<float> small = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<int32_t> corners = {0, 1, 2};
    if (round % 2 == 1) dropped.SetGeometry(small, corners);
  }
}

// A build whose stop is asked ends with an empty tree that answers no
// query; the same lists without the stop give the full tree.
TEST(CollisionMeshTest, ATreeWhoseStopIsAskedEndsEmptyAndAnswersNothing) {
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  MakeStrip(1000, vertices, indices);
  const int vertexCount = int(vertices.size() / 3);
  const int triangleCount = int(indices.size() / 3);
  std::atomic<bool> stop{false};
  // The tree gets the address of the flag, which is still false here, so this build runs to its
  // end.
  const NQ::TriangleTree whole(vertices.data(), vertexCount, indices.data(), triangleCount, &stop);
  EXPECT_FALSE(whole.WasStopped());
  EXPECT_GT(whole.GetNodeCount(), 1);
  // A quarter into square 500 at y = 0.5, off the diagonal, so exactly one triangle is hit.
  EXPECT_EQ(whole.Ray({500.25f, 0.5f, 2.0f}, {0, 0, -1}).count, 1);
  // Set before the second build begins, which makes the outcome independent of timing.
  stop = true;
  const NQ::TriangleTree stopped(vertices.data(), vertexCount, indices.data(), triangleCount, &stop);
  EXPECT_TRUE(stopped.WasStopped());
  EXPECT_EQ(stopped.GetNodeCount(), 0);
  EXPECT_EQ(stopped.Ray({500.25f, 0.5f, 2.0f}, {0, 0, -1}).count, 0);
  EXPECT_FALSE(stopped.TouchesSphere({500.5f, 0.5f, 0.0f}, 1.0f));
  EXPECT_FALSE(stopped.TouchesBox({500.5f, 0.5f, 0.0f}, glm::vec3(1.0f)));
}

// A mesh released while the pool builds its tree stops that build and
// waits for it: the release returns, and nothing of the build outlives it.
TEST(CollisionMeshTest, ReleasingAMeshDuringItsTreesBuildStopsTheBuild) {
  const int squares = int(NQ::CollisionMesh::kPooledBuildTriangles);
  std::vector<float> stripVertices;
  std::vector<int32_t> stripIndices;
  MakeStrip(squares, stripVertices, stripIndices);
  // The two flags force the overlap: the test waits for `reading` before it releases, so the build
  // is running and not just queued, and the source waits for `releasing` before it returns.
  std::atomic<bool> reading{false};
  std::atomic<bool> releasing{false};
  NQ::CollisionMesh mesh;
  mesh.SetGeometryFrom(
      [&](std::vector<float>& v, std::vector<int32_t>& i) {
        reading = true;
        while (!releasing) std::this_thread::yield();
        // The release asks for the stop before it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        v = stripVertices;
        i = stripIndices;
      },
      stripIndices.size() / 3, true);
  // The build was passed as held, so the pool does not begin it before this call.
  mesh.StartHeldBuild();
  while (!reading) std::this_thread::yield();
  // Release waits for the build, and the build waits for `releasing`. Calling it on this thread
  // before the flag is set would leave both waiting for each other.
  std::thread release([&] { mesh.Release(); });
  releasing = true;
  // The source uses the lists and flags of this test by reference, so the release must have
  // finished before they go out of scope.
  release.join();
  EXPECT_TRUE(mesh.GetVertices().empty());
  float distance = 0.0f;
  EXPECT_FALSE(mesh.RayIntersect({squares - 0.75f, 0.5f, 2.0f}, {0, 0, -1}, distance));
}

// A held build reads nothing until it is started or first asked: started,
// the pool builds it; asked first, the query builds it and answers; the
// held build of geometry replaced or released before either never runs.
TEST(CollisionMeshTest, AHeldBuildWaitsForItsStartOrTheFirstQuery) {
  const int squares = int(NQ::CollisionMesh::kPooledBuildTriangles);
  std::vector<float> stripVertices;
  std::vector<int32_t> stripIndices;
  MakeStrip(squares, stripVertices, stripIndices);
  // Counts the calls of the source. It is atomic because the source may run on a pool thread while
  // the test reads the count.
  std::atomic<int> reads{0};
  const auto source = [&](std::vector<float>& v, std::vector<int32_t>& i) {
    ++reads;
    v = stripVertices;
    i = stripIndices;
  };
  const size_t triangles = stripIndices.size() / 3;
  // The ray starts 2 above the last square, so the hit must also report exactly that distance.
  const auto hits = [&](const NQ::CollisionMesh& mesh) {
    float distance = 0.0f;
    return mesh.RayIntersect({squares - 0.75f, 0.5f, 2.0f}, {0, 0, -1}, distance) && distance == 2.0f;
  };

  NQ::CollisionMesh started;
  started.SetGeometryFrom(source, triangles, true);
  // Gives the pool time to begin a build it should not begin.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reads, 0) << "a held build does not start by itself";
  started.StartHeldBuild();
  // Polls the counter for up to 2000 x 5 ms = 10 s. A query would not do here, because it would
  // run the build itself and hide whether the pool had started it.
  for (int waited = 0; reads == 0 && waited < 2000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(reads, 1) << "the pool builds a started one";
  EXPECT_TRUE(hits(started));
  // Starting again after the build must neither read the source a second time nor disturb the
  // finished tree.
  started.StartHeldBuild();
  EXPECT_TRUE(hits(started));
  EXPECT_EQ(reads, 1);

  NQ::CollisionMesh asked;
  asked.SetGeometryFrom(source, triangles, true);
  // No start was asked for, so this query has to run the build itself; the count goes from 1 to 2.
  EXPECT_TRUE(hits(asked));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(asked.GetIndices(), stripIndices);
  asked.StartHeldBuild();
  EXPECT_EQ(reads, 2) << "built once";

  NQ::CollisionMesh released;
  released.SetGeometryFrom(source, triangles, true);
  // Release drops the held source, so the start that follows finds nothing to build.
  released.Release();
  released.StartHeldBuild();
  EXPECT_EQ(reads, 2) << "a released held build never reads";
  EXPECT_TRUE(released.GetVertices().empty());

  NQ::CollisionMesh replaced;
  replaced.SetGeometryFrom(source, triangles, true);
  std::vector<float> small = {100, 100, 100, 101, 100, 100, 100, 101, 100};
  std::vector<int32_t> corners = {0, 1, 2};
  replaced.SetGeometry(small, corners);
  // The strip's lists can come from nowhere but the source, so the exchange still obtains them
  // from it although no tree was asked for.
  EXPECT_EQ(corners, stripIndices) << "the held lists come back";
  // A start after the replacement must not bring the strip back: the small triangle still answers,
  // and its three vertices make 9 floats.
  replaced.StartHeldBuild();
  EXPECT_FALSE(replaced.BoxIsEmpty({100, 100, 99}, {100.2f, 100.2f, 101}));
  EXPECT_EQ(replaced.GetVertices().size(), 9u);
}

}  // namespace
