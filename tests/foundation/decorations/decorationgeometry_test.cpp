// Picking arrows and boxes by a point, and the rule that decides whether a
// room's list replaces the own one.
#include "foundation/decorations/decorationgeometry.h"

#include <gtest/gtest.h>

namespace {

using DG = DecorationGeometry;

TEST(DecorationGeometryTest, AnArrowIsTouchedWithinItsRadiusAndAlongItsLength) {
  const StateRecords::Arrow arrow = DG::MakeArrow({10, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, {}, 0);
  const struct {
    glm::vec3 point;
    bool touched;
  } cases[] = {
      {{5, 0.4f, 0}, true},   // t 0.5, distance 0.4
      {{5, 0.6f, 0}, false},  // too far from the line
      {{-1, 0, 0}, false},    // t 1.1, past the shaft's end
      {{10, 0, 0}, true},     // the tip, t 0
      {{0, 0, 0.5f}, true},   // the end, on the radius
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << "," << c.point.z);
    EXPECT_EQ(DG::ArrowTouches(arrow, c.point), c.touched);
  }
  const StateRecords::Arrow point = DG::MakeArrow({1, 1, 1, 1}, {1, 1, 1, 1}, 5.0f, {}, 1);
  EXPECT_FALSE(DG::ArrowTouches(point, glm::vec3(1.0f)));
}

TEST(DecorationGeometryTest, ABoxHoldsThePointsOnItsFacesAndEdges) {
  const StateRecords::Box box = DG::MakeBox({3, 1, 5, 1}, {1, 4, 2, 1}, 1, {}, 0);
  EXPECT_EQ(box.min, glm::vec4(1, 1, 2, 1));
  EXPECT_EQ(box.max, glm::vec4(3, 4, 5, 1));
  EXPECT_TRUE(DG::BoxContains(box, {2, 2, 3}));
  EXPECT_TRUE(DG::BoxContains(box, {3, 2, 3}));  // face
  EXPECT_TRUE(DG::BoxContains(box, {1, 1, 3}));  // edge
  EXPECT_FALSE(DG::BoxContains(box, {3.01f, 2, 3}));
}

TEST(DecorationGeometryTest, AReceivedListIsTakenWhenItsLengthOrItsLastElementDiffers) {
  const std::vector<StateRecords::Arrow> own = {DG::MakeArrow({1, 0, 0, 1}, {0, 0, 0, 1}, 1, {1, 1, 1, 1}, 0),
                                                DG::MakeArrow({2, 0, 0, 1}, {0, 0, 0, 1}, 1, {1, 1, 1, 1}, 1)};
  std::vector<StateRecords::Arrow> received = own;
  received[0].a = glm::vec4(7, 7, 7, 1);
  received[1].bRadius = 9.0f;
  EXPECT_FALSE(DG::ShouldTakeOver(own, received));
  received[1].color = glm::ivec4(2, 1, 1, 1);
  EXPECT_TRUE(DG::ShouldTakeOver(own, received));
  EXPECT_TRUE(DG::ShouldTakeOver(own, {}));
  EXPECT_FALSE(DG::ShouldTakeOver(std::vector<StateRecords::Box>{}, std::vector<StateRecords::Box>{}));
}

}  // namespace
