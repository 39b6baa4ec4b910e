// Dashed measurement lines: the half-coloured first dash, alternation, the
// shortened last dash, and the degenerate lines that draw nothing.
#include "foundation/measuringtoolmanager/manager/measurementdrawing.h"

#include <gtest/gtest.h>

#include "geometryrenderer/geometryrenderer.h"

namespace {

// Draws dashed lines into a GeometryRenderer and reads its vertices back, two for each dash, to
// compare colours, dash ends and counts. The helper widens a vertex's colour channels to an ivec4,
// so that they compare directly with the colours passed in.
glm::ivec4 DashVertexColour(const GeometryVertex& vertex) {
  return glm::ivec4(vertex.color[0], vertex.color[1], vertex.color[2], vertex.color[3]);
}

TEST(MeasurementDrawingTest, DashesAlternateFromHalfColourAndEndAtTheEnd) {
  // Each channel, alpha included, is halved and rounded down: 25 gives 12 and 255 gives 127.
  EXPECT_EQ(MeasurementDrawing::HalfColour({25, 25, 25, 255}), glm::ivec4(12, 12, 12, 127));
  GeometryRenderer renderer(0);
  const glm::ivec4 colour(25, 25, 25, 255);
  MeasurementDrawing::DrawDashedLine(renderer, nullptr, {0, 0, 0}, {0, 0, 0.25f}, 0.1f, 0.001f, colour);
  const std::vector<GeometryVertex>& vertices = renderer.GetVertices();
  // A length of 0.25 in dashes of 0.1 gives 0 to 0.1, 0.1 to 0.2 and a last one cut to 0.2 to
  // 0.25: three dashes, six vertices.
  ASSERT_EQ(vertices.size(), 6u);
  EXPECT_EQ(DashVertexColour(vertices[0]), glm::ivec4(12, 12, 12, 127));
  EXPECT_EQ(DashVertexColour(vertices[2]), colour);
  EXPECT_EQ(DashVertexColour(vertices[4]), glm::ivec4(12, 12, 12, 127));
  EXPECT_NEAR(vertices[1].position.z, 0.1f, 1e-6f);
  EXPECT_EQ(vertices[5].position, glm::vec3(0, 0, 0.25f));
  EXPECT_EQ(vertices[0].size, 0.001f);
}

TEST(MeasurementDrawingTest, ShortAndDegenerateLines) {
  struct DashCase {
    glm::vec3 to;
    float dash;
    size_t vertices;
  };
  // Steps of zero or negative length would never reach the line's end, so such dashes must draw
  // nothing.
  const DashCase cases[] = {
      {{0.01f, 0, 0}, 0.1f, 2},  // shorter than one dash: one half-coloured dash
      {{0, 0, 0}, 0.1f, 0},      // from = to
      {{1, 0, 0}, 0.0f, 0},
      {{1, 0, 0}, -1.0f, 0},
  };
  for (const DashCase& c : cases) {
    GeometryRenderer renderer(0);
    MeasurementDrawing::DrawDashedLine(renderer, nullptr, {0, 0, 0}, c.to, c.dash, 0.001f, {100, 100, 100, 255});
    EXPECT_EQ(renderer.GetVertices().size(), c.vertices) << c.to.x << " " << c.dash;
  }
}

}  // namespace
