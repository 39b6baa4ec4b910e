// The interactive objects' hit tests, placements and callbacks.
#include <gtest/gtest.h>

#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "interactiveobject/interactivebox.h"
#include "interactiveobject/interactivebutton.h"
#include "interactiveobject/interactivepoint.h"

namespace {

TEST(InteractiveBoxTest, HitsWithinFiveCentimetresOfItsSurface) {
  InteractiveBox box;
  box.SetSize(glm::vec3(1.0f));
  EXPECT_TRUE(box.IsHit(glm::vec3(0.5f, 0.5f, 0.5f), 0.0f));
  // The surface lies at z = 1 and the margin is 0.05, so 1.04 hits and 1.06 misses. The second
  // argument widens the reach: with 0.02 it ends at 1.07, and 1.06 hits.
  EXPECT_TRUE(box.IsHit(glm::vec3(0.5f, 0.5f, 1.04f), 0.0f));
  EXPECT_FALSE(box.IsHit(glm::vec3(0.5f, 0.5f, 1.06f), 0.0f));
  EXPECT_TRUE(box.IsHit(glm::vec3(0.5f, 0.5f, 1.06f), 0.02f));
  // The box spans [0, size], not [-size/2, size/2].
  EXPECT_FALSE(box.IsHit(glm::vec3(-0.2f, 0.5f, 0.5f), 0.0f));
}

TEST(InteractiveBoxTest, HitFollowsItsPlacementAndScale) {
  InteractiveBox box;
  box.SetSize(glm::vec3(1.0f));
  // The quarter turn takes local (x, y) to (-y, x). Scaled by 2, the unit box then spans x in [-2,
  // 0] and y in [0, 2] before the move by 10.
  box.SetTransform(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1)), glm::vec3(10, 0, 0));
  box.SetScale(2.0f);
  // Rotated a quarter turn about z, the box now covers x in [8, 10].
  EXPECT_TRUE(box.IsHit(glm::vec3(9.0f, 1.0f, 1.0f), 0.0f));
  // Without the rotation the box would cover x in [10, 12] and this point would be a hit, so the
  // miss shows that the rotation is applied.
  EXPECT_FALSE(box.IsHit(glm::vec3(11.0f, 1.0f, 1.0f), 0.0f));
}

TEST(InteractiveBoxTest, WorldTransformRoundTripsThroughScaleRotationAndPosition) {
  InteractiveBox box;
  // A turn about a skew axis fills the whole 3x3 part, so swapped rows, columns or signs cannot
  // hide behind zeros.
  const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 3)));
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * rotation *
                          glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
  // The setter splits the matrix into scale, rotation and position, and GetWorldTransform joins
  // them again. The parts go through rounding, hence the tolerance in the comparisons of scale and
  // matrix.
  box.SetWorldTransform(world);
  EXPECT_NEAR(box.GetScale(), 0.5f, 1e-5f);
  EXPECT_EQ(box.GetPosition(), glm::vec3(1, 2, 3));
  const glm::mat4 back = box.GetWorldTransform();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(back[c][r], world[c][r], 1e-5f);
  // The rotation must carry no translation, or the position would be applied twice when the parts
  // are joined.
  EXPECT_EQ(box.GetRotation()[3], glm::vec4(0, 0, 0, 1));
}

TEST(InteractivePointTest, HitsWithinBothRadiiWhileEnabled) {
  InteractivePoint point;
  // No radius is set yet, so these two lines pin the default: 0.15 is within reach with 0.06 added
  // but not with 0.05, which puts it between about 0.09 and 0.10.
  EXPECT_TRUE(point.IsHit(glm::vec3(0.15f, 0, 0), 0.06f));
  EXPECT_FALSE(point.IsHit(glm::vec3(0.15f, 0, 0), 0.05f));
  point.SetRadius(0.2f);
  EXPECT_TRUE(point.IsHit(glm::vec3(0.15f, 0, 0), 0.0f));
  // The radius still covers the spot; the flag alone turns the hit into a miss.
  point.m_enabled = false;
  EXPECT_FALSE(point.IsHit(glm::vec3(0.15f, 0, 0), 0.0f));
}

TEST(InteractivePointTest, WorldTransformKeepsTheAxesUnnormalised) {
  InteractivePoint point;
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6)) * glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
  point.SetWorldTransform(world);
  EXPECT_EQ(point.GetPosition(), glm::vec3(4, 5, 6));
  // Unlike the box, the point does not split off a scale: the factor 3 stays in its axes, and the
  // matrix comes back exactly.
  EXPECT_EQ(point.GetWorldTransform(), world);
}

TEST(InteractiveObjectTest, CapabilitiesDifferByKind) {
  const InteractiveBox box;
  const InteractivePoint point;
  const InteractiveButton button;
  EXPECT_TRUE(box.IsScalable());
  EXPECT_TRUE(box.IsMovable());
  EXPECT_FALSE(point.IsScalable());
  EXPECT_TRUE(point.IsMovable());
  EXPECT_FALSE(button.IsScalable());
  EXPECT_FALSE(button.IsMovable());
}

TEST(InteractiveObjectTest, SettersTakeTheCallbacksOverAndEmptyOnesAreSkipped) {
  auto point = std::make_shared<InteractivePoint>();
  point->Grab();  // nothing set: nothing happens
  int grabs = 0;
  bool hoveredHand = false;
  // Declared as a Callback and not with auto, so that std::move hands over this very object. A
  // lambda would be converted to a temporary and could not be tested for emptiness afterwards.
  InteractiveObject::Callback onGrab = [&grabs] { ++grabs; };
  point->SetOnGrab(std::move(onGrab));
  point->SetOnHoverStart([&hoveredHand](bool hand) { hoveredHand = hand; });
  // An empty local shows that the setter moved the callback instead of copying it.
  EXPECT_FALSE(onGrab);
  point->Grab();
  point->HoverStart(true);
  // These four have no callback yet. Calling an empty std::function would throw
  // std::bad_function_call, so they must check first.
  point->Release();
  point->Click();
  point->Deselect();
  point->HoverEnd(false);
  EXPECT_EQ(grabs, 1);
  EXPECT_TRUE(hoveredHand);
  int deselects = 0;
  point->SetOnDeselect([&deselects] { ++deselects; });
  // Only this call counts: the earlier Deselect, made before the callback was set, is not made up
  // for.
  point->Deselect();
  EXPECT_EQ(deselects, 1);
}

}  // namespace
