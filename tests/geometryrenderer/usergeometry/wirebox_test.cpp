// The wire box and the dashed line: the lines each draws, read from the
// renderer's vertex list and the sink's record of ended lines.
#include "geometryrenderer/usergeometry/wirebox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"

namespace {

// The four channels all differ, so a swap of any two on the way into the vertex colour would fail
// the colour check.
const glm::ivec4 kWireColor(10, 20, 30, 255);

// Google Test builds a new fixture for each test, so the vertex list and the sink's text hold only
// what that test drew.
class WireBoxTest : public testing::Test {
 protected:
  // How many lines were ended on the sink ("l:" per line).
  size_t EndedLines() const {
    size_t count = 0;
    // The search resumes two characters on, past the "l:" just found, so no line is counted twice.
    for (size_t at = m_sync.GetText().find("l:"); at != std::string::npos; at = m_sync.GetText().find("l:", at + 2)) {
      ++count;
    }
    return count;
  }
  std::vector<glm::vec3> Positions() const {
    std::vector<glm::vec3> positions;
    for (const GeometryVertex& vertex : m_renderer.GetVertices()) positions.push_back(vertex.position);
    return positions;
  }
  // Two indices make one segment, so a strip of n points counts as n - 1 segments however many
  // vertices it shares.
  size_t Segments() const { return m_renderer.GetIndices(GeometryRenderer::GlowLines).size() / 2; }

  GeometryRenderer m_renderer{0};
  UserGeometrySync m_sync;
};

TEST_F(WireBoxTest, ASolidBoxIsOneStripAndThreeEdgesInCornerOrder) {
  // A negative dash length asks for solid lines. The first ten positions are one strip around both
  // z faces, nine segments, and the last six are the pairs c1-c5, c2-c6 and c3-c7: four lines and
  // 9 + 3 = 12 segments.
  DrawWireBox(m_renderer, m_sync, glm::vec3(0.0f), glm::vec3(1.0f, 2.0f, 3.0f), glm::mat4(1.0f), -1.0f, 0.5f,
              kWireColor);
  EXPECT_EQ(EndedLines(), 4u);
  EXPECT_EQ(Segments(), 12u);
  const glm::vec3 c0(0, 0, 0), c1(1, 0, 0), c2(1, 2, 0), c3(0, 2, 0), c4(0, 0, 3), c5(1, 0, 3), c6(1, 2, 3),
      c7(0, 2, 3);
  const std::vector<glm::vec3> expected = {c0, c1, c2, c3, c0, c4, c5, c6, c7, c4, c1, c5, c2, c6, c3, c7};
  EXPECT_EQ(Positions(), expected);
  EXPECT_FLOAT_EQ(m_renderer.GetVertices()[0].size, 0.5f);
  EXPECT_EQ(m_renderer.GetVertices()[0].color, (GeometryColor{10, 20, 30, 255}));
}

TEST_F(WireBoxTest, ADashedUnitCubeHasTwoDashesPerEdgeInEdgeOrder) {
  // Dash and gap are both 0.25, so a unit edge has dashes at 0 to 0.25 and 0.5 to 0.75. That makes
  // 12 * 2 = 24 lines with two vertices each.
  DrawWireBox(m_renderer, m_sync, glm::vec3(0.0f), glm::vec3(1.0f), glm::mat4(1.0f), 0.25f, 1.0f, kWireColor);
  ASSERT_EQ(EndedLines(), 24u);
  const std::vector<glm::vec3> positions = Positions();
  // The loop below indexes up to 4 * 11 + 3 = 47, so a wrong count has to stop the test here.
  ASSERT_EQ(positions.size(), 48u);
  const glm::vec3 c[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                            {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (int e = 0; e < 12; ++e) {
    const glm::vec3 from = c[edges[e][0]];
    const glm::vec3 direction = c[edges[e][1]] - from;
    SCOPED_TRACE(e);
    // An edge owns four vertices in a row: 4e and 4e + 1 bound its first dash, 4e + 2 and 4e + 3
    // its second.
    EXPECT_EQ(positions[4 * e], from);
    EXPECT_EQ(positions[4 * e + 2], from + 0.5f * direction);
    EXPECT_EQ(positions[4 * e + 3], from + 0.75f * direction);
  }
}

TEST_F(WireBoxTest, TheTransformPlacesTheCorners) {
  const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 0.0f, 0.0f));
  // A dash length of zero means solid as well, hence four lines again and not 24.
  DrawWireBox(m_renderer, m_sync, glm::vec3(0.0f), glm::vec3(1.0f), model, 0.0f, 1.0f, kWireColor);
  EXPECT_EQ(EndedLines(), 4u);
  EXPECT_EQ(Positions().front(), glm::vec3(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(Positions()[1], glm::vec3(6.0f, 0.0f, 0.0f));
}

TEST_F(WireBoxTest, ALineSegmentStartsAtItsFromAndCutsItsLastDashAtItsTo) {
  // The dashes start at 0 and 0.8, one dash and one gap apart. The second would run to 1.2 and is
  // cut at the segment's end, 1.0.
  DrawLineSegment(m_renderer, m_sync, glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 0.4f, 1.0f, kWireColor);
  ASSERT_EQ(EndedLines(), 2u);
  const std::vector<glm::vec3> positions = Positions();
  ASSERT_EQ(positions.size(), 4u);
  EXPECT_FLOAT_EQ(positions[0].x, 0.0f);
  EXPECT_FLOAT_EQ(positions[1].x, 0.4f);
  EXPECT_FLOAT_EQ(positions[2].x, 0.8f);
  EXPECT_FLOAT_EQ(positions[3].x, 1.0f);
}

TEST_F(WireBoxTest, CoincidingEndsDrawNothingAndAFlatDashedBoxKeepsItsOtherEdges) {
  DrawLineSegment(m_renderer, m_sync, glm::vec3(2.0f), glm::vec3(2.0f), 0.4f, 1.0f, kWireColor);
  EXPECT_EQ(EndedLines(), 0u);
  EXPECT_TRUE(m_renderer.GetVertices().empty());
  // Flat on z: the four vertical edges have no length.
  DrawWireBox(m_renderer, m_sync, glm::vec3(0.0f), glm::vec3(1.0f, 1.0f, 0.0f), glm::mat4(1.0f), 0.25f, 1.0f,
              kWireColor);
  // The eight edges that keep their length of 1 give two dashes each.
  EXPECT_EQ(EndedLines(), 16u);
  // A NaN does not equal itself, so comparing a position with itself finds one. Normalising the
  // direction of an edge without length would produce it.
  for (const glm::vec3& position : Positions()) EXPECT_TRUE(glm::all(glm::equal(position, position)));
}

TEST_F(WireBoxTest, ATinyDashIsHeldToAThousandDashes) {
  // At this dash length ten units would take five million dashes. Held to 1000, dash and gap share
  // 0.01 units, so the last dash runs from 9.99 to 9.995.
  DrawLineSegment(m_renderer, m_sync, glm::vec3(0.0f), glm::vec3(10.0f, 0.0f, 0.0f), 1e-6f, 1.0f, kWireColor);
  EXPECT_EQ(EndedLines(), 1000u);
  EXPECT_NEAR(Positions().back().x, 9.995f, 1e-4f);
}

}  // namespace
