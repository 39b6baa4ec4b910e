// The editor's arithmetic without a window: the histogram's unit square,
// the opacity point a pointer grabs, the colours of hues and the colour
// table sampled from a function's ramp.
#include "menustates/transferfunctioneditrules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace TransferRules = TransferFunctionEditRules;

TEST(TransferFunctionEditRulesTest, PointerPositionsMapToTheHistogramsClampedUnitSquare) {
  struct Case {
    glm::vec2 position;
    glm::vec2 expected;
  };
  // A histogram centred at (0.5, -0.2), half size (1.0, 0.4).
  const glm::vec2 centre(0.5f, -0.2f);
  // Each axis is (position - centre + half) / (2 * half), then clamped to 0..1. For the point (0,
  // 0) that gives x = (-0.5 + 1.0) / 2.0 = 0.25 and y = (0.2 + 0.4) / 0.8 = 0.75. The axes are
  // clamped separately, so a point far to the left still keeps its height.
  const glm::vec2 half(1.0f, 0.4f);
  const std::vector<Case> cases{
      {{-0.5f, -0.6f}, {0.0f, 0.0f}},  // bottom-left corner
      {{1.5f, 0.2f}, {1.0f, 1.0f}},    // top-right corner
      {{0.5f, -0.2f}, {0.5f, 0.5f}},   // centre
      {{0.0f, 0.0f}, {0.25f, 0.75f}},
      {{-3.0f, 0.1f}, {0.0f, 0.875f}},  // left of it: clamped
      {{0.7f, 5.0f}, {0.6f, 1.0f}},     // above it: clamped
  };
  for (const Case& c : cases) {
    const glm::vec2 unit = TransferRules::UnitSquarePosition(c.position, centre, half);
    EXPECT_NEAR(unit.x, c.expected.x, 1e-6f) << c.position.x << ", " << c.position.y;
    EXPECT_NEAR(unit.y, c.expected.y, 1e-6f) << c.position.x << ", " << c.position.y;
  }
}

TEST(TransferFunctionEditRulesTest, TheNearestOpacityPointWinsAndAnEarlierOneKeepsATie) {
  float distance = 0.0f;
  // The distance is an output and is written even when there are no points, so a caller that
  // compares it with a grab radius finds nothing in reach.
  EXPECT_EQ(TransferRules::NearestOpacityPoint({}, {0.5f, 0.5f}, distance), -1);
  EXPECT_FLOAT_EQ(distance, 1000.0f);
  // Points are (step, opacity); 1 and 2 lie equally far from (0.5, 0.5).
  const std::vector<TransferFunction::OpacityPoint> points{{0.0f, 0.0f}, {0.4f, 0.5f}, {0.6f, 0.5f}, {1.0f, 1.0f}};
  EXPECT_EQ(TransferRules::NearestOpacityPoint(points, {0.5f, 0.5f}, distance), 1);
  EXPECT_NEAR(distance, 0.1f, 1e-6f);
  // Both axes count: the last point is sqrt(0.1² + 0.2²), about 0.22, away and the one before it
  // about 0.42.
  EXPECT_EQ(TransferRules::NearestOpacityPoint(points, {0.9f, 0.8f}, distance), 3);
  EXPECT_EQ(TransferRules::NearestOpacityPoint(points, {0.1f, 0.0f}, distance), 0);
  EXPECT_NEAR(distance, 0.1f, 1e-6f);
}

TEST(TransferFunctionEditRulesTest, HuesGiveTheirFullySaturatedColours) {
  struct Case {
    float hue;
    glm::vec3 color;
  };
  // Between the multiples of 60 degrees a single channel changes, so 30 is red with green half way
  // up and 330 is red with blue half way down. 360 comes round to the red of 0.
  const std::vector<Case> cases{
      {0.0f, {1, 0, 0}},   {30.0f, {1, 0.5f, 0}}, {60.0f, {1, 1, 0}},  {90.0f, {0.5f, 1, 0}},
      {120.0f, {0, 1, 0}}, {180.0f, {0, 1, 1}},   {240.0f, {0, 0, 1}}, {270.0f, {0.5f, 0, 1}},
      {300.0f, {1, 0, 1}}, {330.0f, {1, 0, 0.5f}}, {360.0f, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const glm::vec3 color = TransferRules::HueColor(c.hue);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], c.color[i], 1e-5f) << "hue " << c.hue << " component " << i;
  }
}

TEST(TransferFunctionEditRulesTest, WithoutColourPointsTheTableIsWhiteWithTheRampsAlpha) {
  // Colour points are the first argument and opacity points the second.
  const TransferFunction function({}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
  const std::vector<glm::vec4> table = TransferRules::ColorTable(function);
  ASSERT_EQ(table.size(), 256u);
  for (size_t k = 0; k < table.size(); ++k) {
    EXPECT_EQ(glm::vec3(table[k]), glm::vec3(1.0f)) << k;
  }
  EXPECT_LT(table[0].a, 0.01f);
  EXPECT_GT(table[254].a, 0.99f);
  EXPECT_LT(table[100].a, table[200].a) << "the opacity ramp rises with the step";
  // The last entry repeats the one before it, so the ramp's own samples are entries 0 to 254.
  EXPECT_EQ(table[255], table[254]);
}

TEST(TransferFunctionEditRulesTest, ColourPointsAtTheEndsGiveTheirColoursAtTheTablesEnds) {
  const TransferFunction function({{0.0f, {1.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 1.0f}}}, {{0.0f, 1.0f}});
  const std::vector<glm::vec4> table = TransferRules::ColorTable(function);
  // The end entries may be off by one 255th, with a little more for rounding.
  const float step = 1.0f / 255.0f + 1e-6f;
  EXPECT_NEAR(table[0].r, 1.0f, step);
  EXPECT_NEAR(table[0].b, 0.0f, step);
  EXPECT_NEAR(table[254].r, 0.0f, step);
  EXPECT_NEAR(table[254].b, 1.0f, step);
  // Entry 127 is the middle of the samples 0 to 254, so neither end's colour may dominate there.
  EXPECT_GT(table[127].r, 0.3f) << "halfway both mix";
  EXPECT_GT(table[127].b, 0.3f);
  EXPECT_EQ(table[255], table[254]);
  EXPECT_NEAR(table[40].a, 1.0f, step) << "a single opacity point holds everywhere";
}

}  // namespace
