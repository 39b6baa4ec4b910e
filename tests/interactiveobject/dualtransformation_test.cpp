// The handles that keep a second pose in a project: a tool's move runs
// their callback, the owner's placement does not, and the scale bar's
// second pose is its unit cube in the project.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "interactiveobject/interactivecuboiddualtransformation.h"
#include "interactiveobject/interactivepointdualtransformation.h"

namespace {

TEST(DualTransformationTest, AToolsMoveRunsTheCallbackTheOwnersPlacementDoesNot) {
  InteractivePointDualTransformation point;
  InteractiveCuboidDualTransformation cuboid;
  int pointCalls = 0;
  int cuboidCalls = 0;
  point.SetUpdateCallback([&] { ++pointCalls; });
  cuboid.SetTransformCallback([&] { ++cuboidCalls; });
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
  point.SetWorldTransform(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
  cuboid.SetWorldTransform(moved);
  EXPECT_EQ(pointCalls, 1);
  EXPECT_EQ(cuboidCalls, 1);
  EXPECT_EQ(point.GetPosition(), glm::vec3(1, 2, 3));
  EXPECT_FLOAT_EQ(cuboid.GetScale(), 0.5f);
  point.SetTransform(glm::mat4(1.0f), glm::vec3(0.0f));
  cuboid.SetTransform(glm::mat4(1.0f), glm::vec3(0.0f));
  EXPECT_EQ(pointCalls, 1);
  EXPECT_EQ(cuboidCalls, 1);
  // Without a callback a move is only a move.
  point.SetUpdateCallback(nullptr);
  point.SetWorldTransform(moved);
  EXPECT_EQ(pointCalls, 1);
  EXPECT_FALSE(point.IsScalable());
  EXPECT_TRUE(cuboid.IsScalable());
}

TEST(DualTransformationTest, TheCuboidsModelMatrixIsItsSecondPoseScaledByItsLength) {
  InteractiveCuboidDualTransformation cuboid;
  const glm::mat4 quarter = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
  cuboid.SetSecondTransform(glm::vec3(1, 2, 3), quarter, 4.0f);
  const glm::mat4 model = cuboid.GetModelMatrix();
  const glm::vec4 xEnd = model * glm::vec4(1, 0, 0, 1);
  EXPECT_NEAR(xEnd.x, 1.0f, 1e-5f);
  EXPECT_NEAR(xEnd.y, 6.0f, 1e-5f);
  EXPECT_NEAR(xEnd.z, 3.0f, 1e-5f);
  EXPECT_EQ(glm::vec3(model[3]), glm::vec3(1, 2, 3));
  EXPECT_EQ(cuboid.GetSecondLength(), 4.0f);
}

}  // namespace
