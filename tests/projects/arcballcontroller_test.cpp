#include "projects/arcballcontroller.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

using NQ::BasicEvents::OnKeyEvent;
using NQ::BasicEvents::OnMouseButtonEvent;
using NQ::BasicEvents::OnScrollEvent;

OnScrollEvent Wheel(float delta) {
  OnScrollEvent event;
  event.delta = delta;
  return event;
}

OnKeyEvent Key(int key, int action) {
  OnKeyEvent event;
  event.key = key;
  event.action = action;
  return event;
}

// A controller over a Core whose current project is a plain holder.
struct Fixture {
  Fixture() : arcball(&camera) {
    core.SetProject(new VoxelProject());
    arcball.SetCore(&core);
  }
  Core core;
  NQ::Camera camera;
  ArcballController arcball;
};

TEST(ArcballControllerTest, WheelMovementBecomesWholeStepsOnly) {
  ArcballController arcball(nullptr);
  arcball.OnEvent(Wheel(0.5f));
  EXPECT_FALSE(arcball.IsZoomPending());
  arcball.OnEvent(Wheel(0.5f));
  EXPECT_TRUE(arcball.IsZoomPending());
  EXPECT_TRUE(arcball.IsZoomIn());
  arcball.ApplyWheelZoom();  // no project: nothing to zoom, the step waits
  ArcballController big(nullptr);
  big.OnEvent(Wheel(-3.0f));
  EXPECT_TRUE(big.IsZoomPending());
  EXPECT_FALSE(big.IsZoomIn());
  // One step, not three: the rest is dropped with the accumulator.
  big.OnEvent(Wheel(0.9f));
  EXPECT_FALSE(big.IsZoomIn());
}

TEST(ArcballControllerTest, AnOpenMenuTakesTheWheelUnlessAButtonIsHeld) {
  Fixture f;
  f.arcball.SetMenuOpen(true);
  f.arcball.OnEvent(Wheel(2.0f));
  EXPECT_FALSE(f.arcball.IsZoomPending());
  OnMouseButtonEvent press;
  press.button = NQ::BasicEvents::kMouseMiddle;
  press.action = NQ::BasicEvents::kActionPress;
  f.arcball.OnEvent(press);
  ASSERT_TRUE(f.arcball.IsDragging());
  f.arcball.OnEvent(Wheel(2.0f));
  EXPECT_TRUE(f.arcball.IsZoomPending());
}

TEST(ArcballControllerTest, ShiftHoldsCutPlaneModeWhereTheWheelMovesAndSpaceFlipsThePlane) {
  Fixture f;
  f.arcball.OnEvent(Key(ArcballController::kSpace, NQ::BasicEvents::kActionPress));
  EXPECT_EQ(f.arcball.GetPlaneNormal(), glm::vec3(-1, 0, 0)) << "space outside cut-plane mode";
  f.arcball.OnEvent(Key(ArcballController::kLeftShift, NQ::BasicEvents::kActionPress));
  EXPECT_TRUE(f.arcball.IsCutPlaneMode());
  f.arcball.OnEvent(Key(ArcballController::kLeftShift, NQ::BasicEvents::kActionRepeat));
  EXPECT_TRUE(f.arcball.IsCutPlaneMode()) << "a repeat changes nothing";
  for (int i = 0; i < 50; ++i) f.arcball.OnEvent(Wheel(1.0f));
  EXPECT_EQ(f.arcball.GetPlaneOffset(), 1.0f);
  EXPECT_FALSE(f.arcball.IsZoomPending());
  f.arcball.OnEvent(Key(ArcballController::kSpace, NQ::BasicEvents::kActionPress));
  EXPECT_EQ(f.arcball.GetPlaneNormal(), glm::vec3(1, 0, 0));
  EXPECT_EQ(f.arcball.GetPlaneOffset(), -1.0f);
  for (int i = 0; i < 10; ++i) f.arcball.OnEvent(Wheel(-1.0f));
  EXPECT_EQ(f.arcball.GetPlaneOffset(), -1.0f) << "the offset stays in [-1, 1]";
  f.arcball.OnEvent(Key(ArcballController::kLeftShift, NQ::BasicEvents::kActionRelease));
  EXPECT_FALSE(f.arcball.IsCutPlaneMode());
  f.arcball.OnEvent(Key(ArcballController::kLeftShift, NQ::BasicEvents::kActionPress));
  f.arcball.SetDisabled(true);
  EXPECT_FALSE(f.arcball.IsCutPlaneMode()) << "disabling ends the mode";
}

TEST(ArcballControllerTest, WithoutAProjectKeysEndCutPlaneMode) {
  ArcballController arcball(nullptr);
  arcball.OnEvent(Key(ArcballController::kLeftShift, NQ::BasicEvents::kActionPress));
  EXPECT_FALSE(arcball.IsCutPlaneMode());
}

TEST(ArcballControllerTest, ArcballVectorsLieOnTheSphereOrItsRim) {
  EXPECT_EQ(ArcballController::ArcballVector(50.0f, 50.0f, 100, 100), glm::vec3(0.0f, 0.0f, -1.0f));
  const glm::vec3 corner = ArcballController::ArcballVector(0.0f, 0.0f, 100, 100);
  EXPECT_EQ(corner.z, 0.0f);
  EXPECT_NEAR(glm::length(corner), 1.0f, 1e-6f);
  EXPECT_LT(corner.x, 0.0f);
  EXPECT_GT(corner.y, 0.0f) << "window y runs down";
  // A wide window stretches x by its aspect.
  const glm::vec3 wide = ArcballController::ArcballVector(150.0f, 50.0f, 200, 100);
  EXPECT_NEAR(wide.x, 1.0f, 1e-6f);
  EXPECT_NEAR(wide.z, 0.0f, 1e-6f);
}

TEST(ArcballControllerTest, RotationCarriesOneVectorOntoTheOtherAndIsIdentityWithoutAMove) {
  NQ::Camera camera;
  camera.SetProjectionMatrix(glm::mat4(1.0f));
  camera.SetViewMatrix(glm::mat4(1.0f));
  ArcballController arcball(&camera);
  const glm::vec4 a(0.0f, 0.0f, -1.0f, 1.0f);
  EXPECT_EQ(arcball.ComputeRotation(a, a, glm::mat4(1.0f)), glm::mat4(1.0f));
  const glm::vec4 b(glm::normalize(glm::vec3(0.6f, 0.0f, -0.8f)), 1.0f);
  const glm::mat4 r = arcball.ComputeRotation(a, b, glm::mat4(1.0f));
  // The model turns by the inverse of the drag seen through it; applied to
  // the later vector it gives the earlier one.
  const glm::vec3 turned(r * glm::vec4(glm::vec3(b), 0.0f));
  EXPECT_NEAR(glm::distance(turned, glm::vec3(a)), 0.0f, 1e-5f);
}

}  // namespace
