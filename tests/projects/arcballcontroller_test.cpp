#include "projects/arcballcontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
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

bool IsFinite(const glm::mat4& matrix) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(matrix[c][r])) return false;
  return true;
}

// A window squeezed to no width gives the desktop camera a projection of
// infinite slope, and a host may pass any cursor position. A drag then turns
// nothing: a rotation of NaN would leave the project lost to every view
// until it is reset.
TEST(ArcballControllerTest, ADragThroughADegenerateViewOrCursorTurnsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float aspect;
    float x;
    int width;
  };
  const Case cases[] = {
      {"a window of no width", 0.0f, 10.0f, 0},
      {"a cursor at NaN", 1.0f, nan, 100},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.core.GetCurrentProject()->Init();
    f.camera.SetPerspective(60.0f, c.aspect);
    f.camera.SetClipPlanes(0.1f, 100.0f);
    f.camera.UpdateProjectionMatrix();
    OnMouseButtonEvent press;
    press.button = NQ::BasicEvents::kMouseMiddle;
    press.action = NQ::BasicEvents::kActionPress;
    f.arcball.OnEvent(press);
    for (float y : {20.0f, 60.0f}) {
      NQ::BasicEvents::OnMouseMoveEvent move;
      move.x = c.x;
      move.y = y;
      move.width = c.width;
      move.height = 100;
      f.arcball.OnEvent(move);
    }
    const ITransformation& placement = *f.core.GetCurrentProject()->GetTransformation();
    EXPECT_TRUE(IsFinite(placement.GetTransform())) << c.name;
    EXPECT_EQ(placement.GetRotation(), glm::mat4(1.0f)) << c.name;
  }
}

// A drag's first move only records where it starts, even when the release
// of the drag before went unheard (the controller was disabled, say, for
// the virtual display, while the button was held): the next press must not
// turn the project from where that drag left off to where the new one
// starts.
TEST(ArcballControllerTest, ADragEndedWhileDisabledDoesNotTurnTheNextOne) {
  Fixture f;
  f.core.GetCurrentProject()->Init();
  f.camera.SetPerspective(60.0f, 1.0f);
  f.camera.SetClipPlanes(0.1f, 100.0f);
  f.camera.UpdateProjectionMatrix();
  const auto button = [&](int action) {
    OnMouseButtonEvent event;
    event.button = NQ::BasicEvents::kMouseMiddle;
    event.action = action;
    f.arcball.OnEvent(event);
  };
  const auto move = [&](float x, float y) {
    NQ::BasicEvents::OnMouseMoveEvent event;
    event.x = x;
    event.y = y;
    event.width = 100;
    event.height = 100;
    f.arcball.OnEvent(event);
  };
  const ITransformation& placement = *f.core.GetCurrentProject()->GetTransformation();
  button(NQ::BasicEvents::kActionPress);
  move(50.0f, 50.0f);
  move(60.0f, 50.0f);
  const glm::mat4 turned = placement.GetRotation();
  ASSERT_NE(turned, glm::mat4(1.0f));
  f.arcball.SetDisabled(true);
  button(NQ::BasicEvents::kActionRelease);
  f.arcball.SetDisabled(false);
  button(NQ::BasicEvents::kActionPress);
  move(10.0f, 90.0f);
  EXPECT_EQ(placement.GetRotation(), turned);
}

}  // namespace
