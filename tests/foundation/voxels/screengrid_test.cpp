/*
 * Checks the vertex grid that covers the screen, plain and warped, and two pieces of the dense
 * voxel renderer that are tested here on plain values: the choice of render size and the counting
 * of cut planes. The grid tests build flat lists of floats and indices and read single vertices
 * back by row and column. A warp factor of 1 gives the plain grid; 4 spreads the view near the
 * centre over more of the target.
 */
#include "foundation/voxels/screengrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/voxels/densevoxelrenderer.h"

namespace {

struct Vertex {
  float x, y, u, v;
};

// Vertices lie row by row, each one a run of position x, y and grid coordinate u, v.
Vertex At(const std::vector<float>& vertices, int columns, int row, int column) {
  const size_t i = (static_cast<size_t>(row) * columns + column) * kScreenGridFloatsPerVertex;
  return {vertices[i], vertices[i + 1], vertices[i + 2], vertices[i + 3]};
}

TEST(ScreenGridTest, HundredByHundredGridHasTenThousandVerticesAndEveryCellDrawn) {
  const std::vector<float> vertices = BuildScreenGridVertices(100, 100, 1.0f);
  const std::vector<uint16_t> indices = BuildScreenGridIndices(100, 100);
  EXPECT_EQ(vertices.size(), 10000u * kScreenGridFloatsPerVertex);
  // 99 x 99 cells with two triangles of three indices each: 99 * 99 * 6 = 58806.
  ASSERT_EQ(indices.size(), 58806u);
  // The last cell: b = 98 * 100 + 98.
  const std::vector<uint16_t> last(indices.end() - 6, indices.end());
  // The corners are b, b + 1, b + 100 and b + 101, and the two triangles share the edge from b + 1
  // to b + 100. The highest index, 9999, fits in the 16 bits of an index.
  EXPECT_EQ(last, (std::vector<uint16_t>{9898, 9899, 9998, 9899, 9999, 9998}));
  EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 9999);
}

TEST(ScreenGridTest, PlainGridPinsTheBorderToTheScreenEdges) {
  const std::vector<float> grid = BuildScreenGridVertices(5, 4, 1.0f);
  for (int row = 0; row < 4; ++row) {
    // The border is compared exactly, not nearly: a vertex just short of the edge could leave a
    // line of the screen uncovered.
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
  // Column 1 of 5 is at -1 + 2 * 1/4 = -0.5, and row 1 of 4 at -1 + 2 * 1/3 = -1/3.
  EXPECT_FLOAT_EQ(inner.u, -0.5f);
  EXPECT_FLOAT_EQ(inner.v, -1.0f / 3.0f);
}

TEST(ScreenGridTest, WarpedGridPushesTheBorderOneStepBeyondItsWarpedPlace) {
  const int n = 5;
  const std::vector<float> grid = BuildScreenGridVertices(n, n, 4.0f);
  const float step = 2.0f / (n - 1);
  // The corner (-1, -1): d = sqrt 2, k = 1 / (0.25 (1 - d) + d).
  const float d = std::sqrt(2.0f);
  // The 0.25 is one over the warp factor of 4. With d about 1.414, k is about 0.763, so the corner
  // lands at -0.763 - 0.5 = -1.263, outside the screen, while its grid coordinate stays at -1.
  const float k = 1.0f / (0.25f * (1.0f - d) + d);
  const Vertex corner = At(grid, n, 0, 0);
  EXPECT_FLOAT_EQ(corner.x, -k - step);
  EXPECT_FLOAT_EQ(corner.y, -k - step);
  EXPECT_EQ(corner.u, -1.0f);
  // The centre stays; the view near it spreads over more of the target.
  EXPECT_FLOAT_EQ(At(grid, n, 2, 2).x, 0.0f);
  const Vertex nearCentre = At(grid, n, 2, 3);
  // At (0.5, 0) d is 0.5 and k = 1 / (0.25 * 0.5 + 0.5) = 1.6, so the vertex moves out to 0.8. At
  // (1, 0) k is 1, and only the border step is added.
  EXPECT_FLOAT_EQ(nearCentre.x, 0.5f * 1.6f);
  EXPECT_FLOAT_EQ(At(grid, n, 2, 4).x, 1.0f + step);
}

TEST(DenseVoxelRendererTest, RenderSizeFollowsFoveationThenOverrideThenViewport) {
  const glm::ivec2 viewport(1920, 1080);
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(true, 1024, glm::ivec2(800, 600), viewport), glm::ivec2(1024));
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(false, 1024, glm::ivec2(800, 600), viewport),
            glm::ivec2(800, 600));
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(false, 1024, glm::ivec2(0, 0), viewport), viewport);
  // An override is ignored only when both its sides are 0; (0, 7) still counts as one and is
  // returned unchanged.
  EXPECT_EQ(DenseVoxelRenderer::ComputeRenderSize(false, 1024, glm::ivec2(0, 7), viewport), glm::ivec2(0, 7));
}

TEST(DenseVoxelRendererTest, CutPlaneCountFollowsTheSlotsSet) {
  DenseVoxelRenderer renderer;
  EXPECT_EQ(renderer.GetCutPlane(0), DenseVoxelRenderer::kNeutralCutPlane);
  renderer.SetCutPlane(0, glm::vec4(1, 0, 0, 0));
  EXPECT_EQ(renderer.GetCutPlaneCount(), 1);
  renderer.SetCutPlane(3, glm::vec4(0, 1, 0, 0));
  // Slot 3 raises the count to 4 although slots 1 and 2 were not set before.
  EXPECT_EQ(renderer.GetCutPlaneCount(), 4);
  renderer.SetCutPlane(1, glm::vec4(0.0f));
  EXPECT_EQ(renderer.GetCutPlaneCount(), 3);
  // Slots 10 and -1 are out of range: both calls leave the count and the stored planes alone.
  renderer.SetCutPlane(10, glm::vec4(0, 0, 1, 0));
  renderer.SetCutPlane(-1, glm::vec4(0, 0, 1, 0));
  EXPECT_EQ(renderer.GetCutPlaneCount(), 3);
  EXPECT_EQ(renderer.GetCutPlane(3), glm::vec4(0, 1, 0, 0));
  renderer.ClearCutPlanes();
  EXPECT_EQ(renderer.GetCutPlaneCount(), 0);
}

}  // namespace
