// The anchor solver: edges, sizes, aspect and centres in their passes.
#include "nqframework/nqgui/guilayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A parent 2.0 wide and 1.0 high, centred on (0, 0).
const GUIRect kParent{-1.0f, 0.5f, 1.0f, -0.5f};
// Only anchors in points are expected to depend on these two scales. Absolute values are layout
// units already, and percentages are taken of the parent's own width or height.
const glm::vec2 kUnitsPerPixel(0.01f, 0.01f);
const glm::vec2 kPointsPerPixel(0.5f, 0.5f);  // 144 dpi

// GUIRect lists left, top, right, bottom with y pointing up, so an expected top is never below its
// bottom. The order of `anchors` matters when a kind is repeated, since the later one wins.
struct Case {
  std::string name;
  std::vector<GUIAnchor> anchors;
  GUIRect expected;
};

// Insets run inwards from the parent's edges at x -1 and 1 and y 0.5 and -0.5: 0.1 from the left
// is -0.9, 0.1 from the bottom is -0.4. An axis with no anchors collapses to 0.
TEST(GUILayoutTest, AnchorsPlaceTheRectangleInsideTheParent) {
  // Aspect is width over height. With top 0.2 and bottom 0.5 the height is 0.3 - 0.0 = 0.3, so
  // aspect 2 gives a width of 0.6 from the left edge at -0.5. Centre anchors come after the sizes:
  // cright 0.5 puts the centre at 1.0 - 0.5 = 0.5, and a width of 0.2 spreads to 0.4 and 0.6. In
  // the unknown unit case the left edge stays at 0 yet counts as set, so the width grows from 0
  // and not from the parent's left edge.
  const std::vector<Case> cases = {
      {"no anchors: no size at the origin", {}, {0, 0, 0, 0}},
      {"left and right 10 % of a 2.0-wide parent: 1.6 wide, centred",
       {{kAnchorLeft, kUnitPercent, 10}, {kAnchorRight, kUnitPercent, 10}},
       {-0.8f, 0, 0.8f, 0}},
      {"top 0.1 and height 0.2 without a bottom",
       {{kAnchorTop, kUnitAbsolute, 0.1f}, {kAnchorHeight, kUnitAbsolute, 0.2f}},
       {0, 0.4f, 0, 0.2f}},
      {"width is ignored when both edges are set",
       {{kAnchorLeft, kUnitAbsolute, 0.1f}, {kAnchorRight, kUnitAbsolute, 0.2f}, {kAnchorWidth, kUnitAbsolute, 1.5f}},
       {-0.9f, 0, 0.8f, 0}},
      {"a right edge and a width grow leftwards",
       {{kAnchorRight, kUnitAbsolute, 0.5f}, {kAnchorWidth, kUnitAbsolute, 0.25f}},
       {0.25f, 0, 0.5f, 0}},
      {"a width alone starts at the parent's left edge, a height at its top",
       {{kAnchorWidth, kUnitAbsolute, 0.5f}, {kAnchorHeight, kUnitPercent, 50}},
       {-1.0f, 0.5f, -0.5f, 0.0f}},
      {"a bottom and a height grow upwards",
       {{kAnchorBottom, kUnitAbsolute, 0.1f}, {kAnchorHeight, kUnitAbsolute, 0.3f}},
       {0, -0.1f, 0, -0.4f}},
      {"a later anchor of a kind wins",
       {{kAnchorLeft, kUnitAbsolute, 0.1f}, {kAnchorLeft, kUnitAbsolute, 0.3f}, {kAnchorWidth, kUnitAbsolute, 0.1f}},
       {-0.7f, 0, -0.6f, 0}},
      {"constAspect 2 with top, bottom and left: twice as wide as high",
       {{kAnchorTop, kUnitAbsolute, 0.2f}, {kAnchorBottom, kUnitAbsolute, 0.5f}, {kAnchorLeft, kUnitAbsolute, 0.5f},
        {kAnchorConstAspect, kUnitPercent, 2}},
       {-0.5f, 0.3f, -0.5f + 0.6f, 0.0f}},
      {"constAspect without horizontal anchors starts at x = 0",
       {{kAnchorTop, kUnitAbsolute, 0.0f}, {kAnchorHeight, kUnitAbsolute, 0.4f}, {kAnchorConstAspect, kUnitAbsolute, 0.5f}},
       {0, 0.5f, 0.2f, 0.1f}},
      {"constAspect with a top edge sets the height from the width",
       {{kAnchorLeft, kUnitAbsolute, 0}, {kAnchorWidth, kUnitAbsolute, 0.8f}, {kAnchorTop, kUnitAbsolute, 0},
        {kAnchorConstAspect, kUnitAbsolute, 2}},
       {-1.0f, 0.5f, -0.2f, 0.1f}},
      {"cleft 50 % after left and width centres on the parent, keeping the width",
       {{kAnchorLeft, kUnitAbsolute, 0.1f}, {kAnchorWidth, kUnitAbsolute, 0.4f}, {kAnchorCentreLeft, kUnitPercent, 50}},
       {-0.2f, 0, 0.2f, 0}},
      {"cright, ctop and cbottom measure from their own edges",
       {{kAnchorWidth, kUnitAbsolute, 0.2f}, {kAnchorHeight, kUnitAbsolute, 0.2f}, {kAnchorCentreRight, kUnitAbsolute, 0.5f},
        {kAnchorCentreTop, kUnitAbsolute, 0.25f}},
       {0.4f, 0.35f, 0.6f, 0.15f}},
      {"cbottom",
       {{kAnchorHeight, kUnitAbsolute, 0.2f}, {kAnchorCentreBottom, kUnitAbsolute, 0.25f}},
       {0, -0.15f, 0, -0.35f}},
      {"points: 72 pt at 0.5 pt per pixel are 144 pixels, 1.44 units",
       {{kAnchorLeft, kUnitAbsolute, 0}, {kAnchorWidth, kUnitPoints, 72}},
       {-1.0f, 0, 0.44f, 0}},
      {"an unknown unit counts as given but moves nothing",
       {{kAnchorLeft, 7, 0.5f}, {kAnchorWidth, kUnitAbsolute, 0.25f}, {kAnchorCentreLeft, 9, 0.3f}},
       {0, 0, 0.25f, 0}},
      {"an ignored kind", {{kAnchorIgnored, kUnitAbsolute, 3}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The edges are sums of decimals that floats can't hold exactly, so they are compared within
    // 1e-5. The case name in each message tells which row failed, as the loop goes on after a
    // mismatch.
    const GUIRect rect = SolveAnchors(c.anchors, kParent, kUnitsPerPixel, kPointsPerPixel);
    EXPECT_NEAR(rect.left, c.expected.left, 1e-5f) << c.name;
    EXPECT_NEAR(rect.top, c.expected.top, 1e-5f) << c.name;
    EXPECT_NEAR(rect.right, c.expected.right, 1e-5f) << c.name;
    EXPECT_NEAR(rect.bottom, c.expected.bottom, 1e-5f) << c.name;
  }
}

// The half width is halfHeight times aspect, 1 x 2 = 2, around the origin.
TEST(GUILayoutTest, TheViewportIsCentredAndPointsOnAnEdgeAreOutside) {
  GUIViewport viewport;
  viewport.halfHeight = 1.0f;
  viewport.aspect = 2.0f;
  const GUIRect whole = ViewportRect(viewport);
  EXPECT_FLOAT_EQ(whole.left, -2.0f);
  EXPECT_FLOAT_EQ(whole.right, 2.0f);
  EXPECT_FLOAT_EQ(whole.top, 1.0f);
  EXPECT_FLOAT_EQ(whole.bottom, -1.0f);
  EXPECT_TRUE(whole.ContainsStrictly({1.99f, -0.99f}));
  // The comparison is strict on every side, so a cursor on a border shared by two neighbouring
  // rectangles hits neither of them.
  EXPECT_FALSE(whole.ContainsStrictly({2.0f, 0.0f}));
  EXPECT_FALSE(whole.ContainsStrictly({0.0f, -1.0f}));
}

}  // namespace
