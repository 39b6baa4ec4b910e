// The mouse pointer ray: which eye a window point falls in, the ray through
// the eye's matrices, and when the beam is drawn.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "scene/monitorlaser.h"
#include "vrselector/vrselector.h"

namespace {

using Display = MonitorLaser::Display;

TEST(MonitorLaserTest, SplitEyeHalvesEachBecomeAWholeEye) {
  Display split;
  split.splitEyes = true;
  int eye = -1;
  // The window's horizontal centre already belongs to the second eye.
  glm::vec2 p = MonitorLaser::AdjustForDisplay(glm::vec2(0.0f, 0.3f), split, eye);
  EXPECT_EQ(eye, 1);
  EXPECT_FLOAT_EQ(p.x, -1.0f);
  EXPECT_FLOAT_EQ(p.y, 0.3f);
  p = MonitorLaser::AdjustForDisplay(glm::vec2(-0.5f, 0.0f), split, eye);
  EXPECT_EQ(eye, 0);
  EXPECT_FLOAT_EQ(p.x, 0.0f);
}

TEST(MonitorLaserTest, OtherViewsPickTheirEyeAndTheOculusLensPullsTowardsItsCentre) {
  int eye = -1;
  Display headset;
  headset.virtualDisplay = true;
  EXPECT_FLOAT_EQ(MonitorLaser::AdjustForDisplay(glm::vec2(0.2f, 0.8f), headset, eye).y, 0.4f);
  EXPECT_EQ(eye, 0);
  Display anaglyph;
  anaglyph.state = VRSelector::Anaglyph;
  MonitorLaser::AdjustForDisplay(glm::vec2(0.2f, 0.8f), anaglyph, eye);
  EXPECT_EQ(eye, 1);
  Display oculus;
  oculus.state = VRSelector::Oculus;
  // The lens centre stays; a point one unit away comes in by 1 + 0.55 - 0.25.
  const glm::vec2 centre = MonitorLaser::AdjustForDisplay(glm::vec2(0.33f, 0.37f), oculus, eye);
  EXPECT_NEAR(centre.x, 0.33f, 1e-6f);
  EXPECT_NEAR(centre.y, 0.37f, 1e-6f);
  const glm::vec2 pulled = MonitorLaser::AdjustForDisplay(glm::vec2(1.33f, 0.37f), oculus, eye);
  EXPECT_NEAR(pulled.x, 0.33f + 1.0f / 1.3f, 1e-5f);
}

TEST(MonitorLaserTest, RayStartsAtTheEyeAndPassesThroughTheMouse) {
  MonitorLaser laser(nullptr);
  const glm::vec3 eye(1.0f, 2.0f, 3.0f);
  laser.SetFirstEyePosition(eye);
  laser.SetFirstEyeProjection(glm::perspective(glm::radians(90.0f), 2.0f, 0.1f, 100.0f));
  laser.SetFirstEyeView(glm::lookAt(eye, eye + glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)));
  const int viewport[4] = {200, 100, 200, 100};
  // The pixel (100, 50) of a 200 x 100 window, as the application passes it.
  laser.OnMouseMove(glm::vec2(0.0f, 0.0f), viewport, Display());
  EXPECT_EQ(laser.GetCursorPosition(), eye);
  const glm::vec3 direction = laser.GetDirection();
  EXPECT_NEAR(direction.y, 1.0f, 1e-3f);
  EXPECT_NEAR(direction.x, 0.0f, 1e-6f);
  // The right edge of the window, 45 degrees to the right of a 90-degree view.
  laser.OnMouseMove(glm::vec2(2.0f, 0.01f), viewport, Display());
  EXPECT_NEAR(laser.GetDirection().x, laser.GetDirection().y * 2.0f, 1e-3f);
  // A degenerate viewport keeps the last ray.
  const int empty[4] = {0, 0, 0, 0};
  laser.OnMouseMove(glm::vec2(-2.0f, 0.0f), empty, Display());
  EXPECT_GT(laser.GetDirection().x, 0.5f);
}

TEST(MonitorLaserTest, BeamShowsOnlyWhileTheButtonIsHeldInAHeadsetState) {
  MonitorLaser laser(nullptr);
  const int viewport[4] = {100, 100, 100, 100};
  laser.OnMouseMove(glm::vec2(0.0f, 0.01f), viewport, Display());
  GeometryRenderer renderer(0);
  laser.DrawBeam(renderer, VRSelector::Vive, false);
  EXPECT_TRUE(renderer.GetVertices().empty()) << "button up";
  laser.SetButtonState(true);
  for (int state : {int(VRSelector::Desktop), int(VRSelector::Anaglyph)}) {
    laser.DrawBeam(renderer, state, false);
    EXPECT_TRUE(renderer.GetVertices().empty()) << "state " << state;
  }
  laser.DrawBeam(renderer, VRSelector::Oculus, true);
  EXPECT_TRUE(renderer.GetVertices().empty()) << "a menu has the view";
  laser.DrawBeam(renderer, VRSelector::Vive, false);
  ASSERT_EQ(renderer.GetVertices().size(), 3u);
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowPoints).size(), 1u);
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowCylinders).size(), 2u);
}

}  // namespace
