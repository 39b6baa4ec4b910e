/*
 * Checks the geometry used to put a volume on the screen: the vertex grid with its optional warp,
 * the outline a box projects to, and the render size and cut planes of DenseVoxelRenderer. The
 * grid tests compare against values worked out by hand. The outline test compares against a
 * separate ray and box intersection, so the two methods must agree point by point.
 */
#include "foundation/voxels/rendering/screengrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "foundation/voxels/rendering/densevoxelrenderer.h"

namespace {

// One grid vertex in buffer order: x and y are the position drawn at, u and v the unwarped grid
// coordinate.
struct Vertex {
  float x, y, u, v;
};

Vertex At(const std::vector<float>& vertices, int columns, int row, int column) {
  // Vertices lie row by row: with 5 columns, row 1 and column 1 is vertex 6.
  const size_t i = (static_cast<size_t>(row) * columns + column) * kScreenGridFloatsPerVertex;
  return {vertices[i], vertices[i + 1], vertices[i + 2], vertices[i + 3]};
}

TEST(ScreenGridTest, HundredByHundredGridHasTenThousandVerticesAndEveryCellDrawn) {
  const std::vector<float> vertices = BuildScreenGridVertices(100, 100, 1.0f);
  const std::vector<uint16_t> indices = BuildScreenGridIndices(100, 100);
  EXPECT_EQ(vertices.size(), 10000u * kScreenGridFloatsPerVertex);
  // The grid has 99 by 99 cells of two triangles: 9801 * 6 = 58806 indices.
  ASSERT_EQ(indices.size(), 58806u);
  // The last cell: b = 98 * 100 + 98.
  const std::vector<uint16_t> last(indices.end() - 6, indices.end());
  // The triangles are b, b + 1, b + 100 and b + 1, b + 101, b + 100, sharing the diagonal and
  // winding the same way.
  EXPECT_EQ(last, (std::vector<uint16_t>{9898, 9899, 9998, 9899, 9999, 9998}));
  EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 9999);
}

TEST(ScreenGridTest, PlainGridPinsTheBorderToTheScreenEdges) {
  const std::vector<float> grid = BuildScreenGridVertices(5, 4, 1.0f);
  for (int row = 0; row < 4; ++row) {
    // The borders are compared exactly, since an edge rounded inwards could leave a strip of the
    // screen uncovered.
    EXPECT_EQ(At(grid, 5, row, 0).x, -1.0f);
    EXPECT_EQ(At(grid, 5, row, 4).x, 1.0f);
  }
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(At(grid, 5, 0, column).y, -1.0f);
    EXPECT_EQ(At(grid, 5, 3, column).y, 1.0f);
  }
  // Inside, position and grid coordinate agree.
  const Vertex inner = At(grid, 5, 1, 1);
  EXPECT_FLOAT_EQ(inner.x, inner.u);
  EXPECT_FLOAT_EQ(inner.y, inner.v);
  // Five columns lie 2 / 4 apart and four rows 2 / 3 apart, so vertex (1, 1) sits at -1 + 0.5 and
  // -1 + 2 / 3.
  EXPECT_FLOAT_EQ(inner.u, -0.5f);
  EXPECT_FLOAT_EQ(inner.v, -1.0f / 3.0f);
}

TEST(ScreenGridTest, WarpedGridPushesTheBorderOneStepBeyondItsWarpedPlace) {
  const int n = 5;
  const std::vector<float> grid = BuildScreenGridVertices(n, n, 4.0f);
  // Five vertices span the range from -1 to 1, so a step is 0.5.
  const float step = 2.0f / (n - 1);
  // The corner (-1, -1): d = sqrt 2, k = 1 / (0.25 (1 - d) + d).
  const float d = std::sqrt(2.0f);
  const float k = 1.0f / (0.25f * (1.0f - d) + d);
  const Vertex corner = At(grid, n, 0, 0);
  // Here k is about 0.763, so the corner is drawn at about -1.263 while its grid coordinate below
  // stays at -1.
  EXPECT_FLOAT_EQ(corner.x, -k - step);
  EXPECT_FLOAT_EQ(corner.y, -k - step);
  EXPECT_EQ(corner.u, -1.0f);
  // The centre stays; the view near it spreads over more of the target.
  EXPECT_FLOAT_EQ(At(grid, n, 2, 2).x, 0.0f);
  const Vertex nearCentre = At(grid, n, 2, 3);
  // At d = 0.5, k = 1 / (0.25 * 0.5 + 0.5) = 1.6, which moves the vertex from 0.5 to 0.8.
  EXPECT_FLOAT_EQ(nearCentre.x, 0.5f * 1.6f);
  // In the middle of an edge d = 1 makes k = 1, so only the extra step moves the vertex, to 1.5.
  EXPECT_FLOAT_EQ(At(grid, n, 2, 4).x, 1.0f + step);
}

// Only the first count entries belong to the outline, so the rest of the storage is kept out of
// comparisons.
std::vector<glm::vec2> OutlineCorners(const ViewOutline& outline) {
  return std::vector<glm::vec2>(outline.corners.begin(), outline.corners.begin() + static_cast<long>(outline.count));
}

// Whether the point lies inside the convex counter-clockwise polygon (its
// border counts as inside).
bool InsidePolygon(const ViewOutline& polygon, const glm::vec2& point) {
  // A polygon without corners would pass every point, so callers check the count first.
  for (size_t i = 0; i < polygon.count; ++i) {
    const glm::vec2 a = polygon.corners[i];
    const glm::vec2 b = polygon.corners[(i + 1) % polygon.count];
    // The cross product is negative when the point lies to the right of the edge a to b, which is
    // outside for counter-clockwise corners. The small tolerance keeps points on the border inside
    // despite rounding.
    if ((b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x) < -1e-6f) return false;
  }
  return true;
}

// Whether the view ray through `ndc` meets the box [-half, half].
bool RayMeetsBox(const glm::mat4& modelViewProjection, const glm::vec2& ndc, const glm::vec3& half) {
  const glm::mat4 inverse = glm::inverse(modelViewProjection);
  // Undoing the projection at depths -1 and 1 gives the ray's ends on the near and far planes;
  // each must be divided by its own w to become a point.
  const glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1.0f, 1.0f);
  const glm::vec4 farPoint = inverse * glm::vec4(ndc, 1.0f, 1.0f);
  const glm::vec3 origin = glm::vec3(nearPoint) / nearPoint.w;
  const glm::vec3 direction = glm::vec3(farPoint) / farPoint.w - origin;
  // The ray is inside the box where it is between both faces on all three axes. The range starts
  // unbounded and each axis narrows it; if enter passes leave, the ray misses.
  float enter = -INFINITY, leave = INFINITY;
  for (int axis = 0; axis < 3; ++axis) {
    const float a = (-half[axis] - origin[axis]) / direction[axis];
    const float b = (half[axis] - origin[axis]) / direction[axis];
    enter = std::max(enter, std::min(a, b));
    leave = std::min(leave, std::max(a, b));
  }
  // The ray starts on the near plane, so a negative leave means the box lies wholly before it and
  // is not seen.
  return enter <= leave && leave >= 0.0f;
}

TEST(ProjectedBoxOutlineTest, HoldsExactlyThePixelsWhoseRaysMeetTheBox) {
  const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 16.0f / 9.0f, 0.01f, 100.0f);
  const glm::mat4 view = glm::lookAt(glm::vec3(0.55f, -1.5f, 1.0f), glm::vec3(0.0f), glm::vec3(0, 0, 1));
  const glm::vec3 half(0.125f, 0.125f, 0.0625f);
  // The fixed seed repeats the same blocks and sample points on every run, so a failure can be
  // reproduced.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> place(-0.5f, 0.5f), ndc(-1.0f, 1.0f);
  for (int block = 0; block < 20; ++block) {
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(place(random), place(random), place(random)));
    const glm::mat4 mvp = projection * view * model;
    const ViewOutline outline = ProjectedBoxOutline(mvp, half);
    ASSERT_GE(outline.count, 4u) << block;
    // From outside, a box shows one, two or three faces, and their joint silhouette has at most
    // six corners.
    ASSERT_LE(outline.count, 6u) << block;
    int inside = 0;
    for (int sample = 0; sample < 2000; ++sample) {
      const glm::vec2 point(ndc(random), ndc(random));
      const bool meets = RayMeetsBox(mvp, point, half);
      EXPECT_EQ(InsidePolygon(outline, point), meets) << block << " at " << point.x << ", " << point.y;
      inside += meets ? 1 : 0;
    }
    // Without a hit, an empty outline and rays that all miss would agree and prove nothing.
    EXPECT_GT(inside, 0) << block;
  }
}

TEST(ProjectedBoxOutlineTest, TheWholeViewWhenACornerIsBehindTheEyeAndNothingWhenOffTheView) {
  const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.0f, 0.01f, 100.0f);
  const glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 0.0f, 2.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
  const glm::vec3 half(0.5f);
  // The eye inside the box.
  const ViewOutline around =
      ProjectedBoxOutline(projection * view * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 2)), half);
  // The comparison also fixes the order: counter-clockwise from the lower left corner.
  EXPECT_EQ(OutlineCorners(around), (std::vector<glm::vec2>{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}));
  // Far to the side, in front of the eye.
  EXPECT_FALSE(ProjectedBoxOutline(projection * view * glm::translate(glm::mat4(1.0f), glm::vec3(50, 0, 0)), half)
                   .Covers());
  // Looked at along an axis without perspective: the front face, corner
  // points only once.
  const ViewOutline square = ProjectedBoxOutline(glm::mat4(1.0f), glm::vec3(0.25f, 0.5f, 0.5f));
  // With the identity matrix each back corner lands on the front corner before it, so eight
  // projected points must reduce to four.
  EXPECT_EQ(OutlineCorners(square), (std::vector<glm::vec2>{{-0.25f, -0.5f}, {0.25f, -0.5f}, {0.25f, 0.5f}, {-0.25f, 0.5f}}));
}

TEST(DenseVoxelRendererTest, RenderSizeFollowsFoveationThenOverrideThenViewport) {
  const glm::ivec2 viewport(1920, 1080);
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(true, 1024, glm::ivec2(800, 600), viewport), glm::ivec2(1024));
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(false, 1024, glm::ivec2(800, 600), viewport),
            glm::ivec2(800, 600));
  // An override of (0, 0) means none is set and the viewport decides.
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(false, 1024, glm::ivec2(0, 0), viewport), viewport);
  // Zero on one axis alone still counts as an override and is passed on unchanged.
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(false, 1024, glm::ivec2(0, 7), viewport), glm::ivec2(0, 7));
}

// A hand-edited side the menu never gives: 100000 made no target at all
// (the volume vanished), 0 an empty one.
TEST(DenseVoxelRendererTest, AFoveatedSideNoTargetCanTakeIsHeldWithinTheSidesTargetsAreMadeOf) {
  const glm::ivec2 viewport(1920, 1080);
  // Each pair is the stored side and the side used: values from 64 to 4096 pass unchanged, 100000
  // drops to 4096, and 0 and -5 rise to 64. The 4096 case shows that the 1920 by 1080 viewport is
  // not the limit.
  for (const auto& [stored, side] : std::vector<std::pair<int, int>>{
           {512, 512}, {600, 600}, {1080, 1080}, {4096, 4096}, {100000, 4096}, {64, 64}, {0, 64}, {-5, 64}}) {
    EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(true, stored, glm::ivec2(0), viewport), glm::ivec2(side))
        << stored;
  }
}

TEST(DenseVoxelRendererTest, CutPlaneCountFollowsTheSlotsSet) {
  DenseVoxelRenderer renderer;
  // A slot that was never set reads as the neutral plane.
  EXPECT_EQ(renderer.GetCutPlane(0), DenseVoxelRenderer::kNeutralCutPlane);
  renderer.SetCutPlane(0, glm::vec4(1, 0, 0, 0));
  EXPECT_EQ(renderer.GetCutPlaneCount(), 1);
  renderer.SetCutPlane(3, glm::vec4(0, 1, 0, 0));
  // The count reaches past the highest slot set, so slot 3 makes it 4 although slots 1 and 2 were
  // not set.
  EXPECT_EQ(renderer.GetCutPlaneCount(), 4);
  renderer.SetCutPlane(1, glm::vec4(0.0f));
  EXPECT_EQ(renderer.GetCutPlaneCount(), 3);
  // Indices outside the slots, above or below, are ignored and leave the count as it was.
  renderer.SetCutPlane(10, glm::vec4(0, 0, 1, 0));
  renderer.SetCutPlane(-1, glm::vec4(0, 0, 1, 0));
  EXPECT_EQ(renderer.GetCutPlaneCount(), 3);
  EXPECT_EQ(renderer.GetCutPlane(3), glm::vec4(0, 1, 0, 0));
  renderer.ClearCutPlanes();
  EXPECT_EQ(renderer.GetCutPlaneCount(), 0);
}

}  // namespace
