// Where the menu panel goes when it is called back, and its views.
#include "virtualdisplay/virtualdisplay.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <glm/geometric.hpp>

namespace {

testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected) {
  if (glm::distance(actual, expected) < 1e-5f) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                     << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// A head at `eye` looking along `gaze`, the world's z up.
glm::mat4 HeadPose(glm::vec3 eye, glm::vec3 gaze) {
  return glm::inverse(glm::lookAt(eye, eye + gaze, glm::vec3(0.0f, 0.0f, 1.0f)));
}

}  // namespace

TEST(VirtualDisplayTest, AResetPutsThePanelUprightInFrontOfTheViewer) {
  VirtualDisplay display;
  ASSERT_TRUE(display.IsResetPending()) << "placed at the first update";
  const glm::vec3 eye(1.0f, 2.0f, 1.7f);
  // Looking along +x and somewhat down: the panel stays at eye height.
  display.Update(HeadPose(eye, glm::vec3(1.0f, 0.0f, -0.5f)));
  EXPECT_FALSE(display.IsResetPending());
  const glm::mat4& placed = display.GetTransform();
  const float h = VirtualDisplay::kHalfHeightMetres;
  EXPECT_TRUE(Near(glm::vec3(placed[3]), eye + glm::vec3(VirtualDisplay::kDistanceMetres, 0.0f, 0.0f)));
  EXPECT_TRUE(Near(glm::vec3(placed[1]), glm::vec3(0.0f, 0.0f, h)));
  EXPECT_TRUE(Near(glm::vec3(placed[2]), glm::vec3(-h, 0.0f, 0.0f))) << "facing the viewer";
  EXPECT_TRUE(Near(glm::vec3(placed[0]), glm::vec3(0.0f, -h, 0.0f))) << "the viewer's right";

  // Only a reset moves it; straight down it goes ahead along +y.
  display.Update(HeadPose(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  EXPECT_TRUE(Near(glm::vec3(display.GetTransform()[3]), glm::vec3(placed[3])));
  display.ResetPosition();
  display.Update(glm::inverse(glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f))));
  EXPECT_TRUE(Near(glm::vec3(display.GetTransform()[3]), glm::vec3(0.0f, VirtualDisplay::kDistanceMetres, 0.0f)));
}

TEST(VirtualDisplayTest, APanelHeldInPlaceIgnoresResets) {
  VirtualDisplay display;
  display.SetHeldInPlace(true);
  EXPECT_FALSE(display.IsResetPending());
  display.ResetPosition();
  EXPECT_FALSE(display.IsResetPending());
  display.SetHeldInPlace(false);
  display.ResetPosition();
  EXPECT_TRUE(display.IsResetPending());
}

TEST(VirtualDisplayTest, OnlyTheMenuViewIsShownAtFirst) {
  VirtualDisplay display;
  EXPECT_TRUE(display.IsViewVisible(VirtualDisplay::kMenuView));
  EXPECT_FALSE(display.IsViewVisible(1));
  display.SetViewVisible(VirtualDisplay::kMenuView, false);
  display.SetViewVisible(2, true);
  display.SetViewVisible(-1, true);
  display.SetViewVisible(VirtualDisplay::kViewCount, true);
  EXPECT_FALSE(display.IsViewVisible(VirtualDisplay::kMenuView));
  EXPECT_TRUE(display.IsViewVisible(2));
  EXPECT_FALSE(display.IsViewVisible(-1));
  EXPECT_FALSE(display.IsViewVisible(VirtualDisplay::kViewCount));
}
