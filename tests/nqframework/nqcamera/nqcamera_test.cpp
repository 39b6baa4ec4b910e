/*
 * Checks the camera's projection and view matrices and how its position, direction and target
 * depend on each other. The setters for lens, clip planes and pose supply the inputs, and
 * UpdateProjectionMatrix or UpdateViewMatrix must run before the matching matrix is read. Expected
 * values come from the perspective formulas or from points sent through the matrices. Camera space
 * has +X to the right, +Y up and the view along -Z.
 */
#include "nqframework/nqcamera/nqcamera.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "support/glmexpect.h"

namespace {

using testing_support::ExpectNear;

constexpr float kTolerance = 1e-5f;

// Divides by w to get from clip space to the clip cube. With a perspective matrix w is the depth
// in front of the eye, so p must not have z = 0.
glm::vec3 Project(const glm::mat4& m, const glm::vec3& p) {
  const glm::vec4 clip = m * glm::vec4(p, 1.0f);
  return glm::vec3(clip) / clip.w;
}

// Up +Z, at the origin, looking along +Y: the desktop start-up camera.
NQ::Camera LookingAlongY() {
  NQ::Camera camera;
  camera.SetUp({0.0f, 0.0f, 1.0f});
  camera.SetDirection({0.0f, 1.0f, 0.0f});
  return camera;
}

TEST(CameraTest, PerspectiveGivesSymmetricProjection) {
  NQ::Camera camera = LookingAlongY();
  // The angle is vertical and in degrees: 1 / tan(45°) = 1 goes to p[1][1], and dividing by the
  // aspect of 2 gives 0.5 in p[0][0].
  camera.SetPerspective(90.0f, 2.0f);
  camera.SetClipPlanes(0.07f, 100.0f);
  camera.UpdateProjectionMatrix();
  const glm::mat4& p = camera.GetProjectionMatrix();
  EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
  EXPECT_NEAR(p[0][0], 0.5f, kTolerance);
  EXPECT_NEAR(p[1][1], 1.0f, kTolerance);
  EXPECT_NEAR(p[2][0], 0.0f, kTolerance);
  EXPECT_NEAR(p[2][1], 0.0f, kTolerance);
  // With near n and far f these two entries are -(f + n) / (f - n) and -2fn / (f - n); 2 x 100 x
  // 0.07 = 14.
  EXPECT_NEAR(p[2][2], -100.07f / 99.93f, kTolerance);
  EXPECT_NEAR(p[3][2], -14.0f / 99.93f, kTolerance);
  EXPECT_EQ(p[2][3], -1.0f);
  EXPECT_EQ(p[3][3], 0.0f);
  EXPECT_FLOAT_EQ(camera.GetFar(), 100.0f);
}

TEST(CameraTest, OffCentreFrustumMapsItsCornersToTheClipCube) {
  NQ::Camera camera;
  // The third tangent opens upwards and the fourth downwards. The aspect is total width over total
  // height, 2 / 2 = 1, and the vertical shift is (0.5 - 1.5) / 2 = -0.5.
  camera.SetFrustumTangents(1.0f, 1.0f, 0.5f, 1.5f);
  camera.SetClipPlanes(0.5f, 20.0f);
  camera.UpdateProjectionMatrix();
  EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);
  const glm::mat4& p = camera.GetProjectionMatrix();
  EXPECT_NEAR(p[2][1], -0.5f, kTolerance);
  // Camera space looks along -Z: the near plane's top right corner and the
  // far plane's bottom left corner.
  ExpectNear(Project(p, {1.0f * 0.5f, 0.5f * 0.5f, -0.5f}), {1.0f, 1.0f, -1.0f});
  // A corner is tangent times depth, here y = -30 at depth 20. The matrix gives -30 + 0.5 x 20 =
  // -20, and dividing by w = 20 gives -1.
  ExpectNear(Project(p, {-1.0f * 20.0f, -1.5f * 20.0f, -20.0f}), {-1.0f, -1.0f, 1.0f});
}

TEST(CameraTest, ViewMatrixLooksAlongTheDirectionWithUpOnScreen) {
  NQ::Camera camera = LookingAlongY();
  camera.UpdateViewMatrix();
  const glm::mat4& view = camera.GetViewMatrix();
  ExpectNear(glm::vec3(view * glm::vec4(0.0f, 5.0f, 0.0f, 1.0f)), {0.0f, 0.0f, -5.0f});
  ExpectNear(glm::vec3(view * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)), {1.0f, 0.0f, 0.0f});
  ExpectNear(glm::vec3(view * glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)), {0.0f, 1.0f, 0.0f});
}

TEST(CameraTest, InverseViewUndoesTheViewFromAnyPlace) {
  NQ::Camera camera;
  // Neither vector has unit length and they are not perpendicular, so the view has to build its
  // own axes from them.
  camera.SetUp({0.0f, 0.0f, 2.0f});
  camera.SetPosition({3.0f, -1.0f, 2.0f});
  camera.SetDirection({1.0f, 2.0f, -0.5f});
  camera.UpdateViewMatrix();
  const glm::vec3 point(-4.0f, 7.0f, 1.5f);
  const glm::vec4 there = camera.GetViewMatrix() * glm::vec4(point, 1.0f);
  ExpectNear(glm::vec3(camera.GetInverseViewMatrix() * there), point);
  // The eye sits at the camera-space origin.
  ExpectNear(glm::vec3(camera.GetViewMatrix() * glm::vec4(camera.GetPosition(), 1.0f)), glm::vec3(0.0f));
}

TEST(CameraTest, DirectionIsNormalisedAndSetsTheTarget) {
  NQ::Camera camera;
  camera.SetPosition({1.0f, 1.0f, 1.0f});
  camera.SetDirection({0.0f, 2.0f, 0.0f});
  ExpectNear(camera.GetDirection(), {0.0f, 1.0f, 0.0f});
  // The target (1, 3, 1) shows once the camera aims at it from elsewhere.
  camera.SetAimAtTarget(true);
  // The target was position plus the direction as given, (1, 1, 1) + (0, 2, 0). Had the normalised
  // direction been used it would be (1, 2, 1), and the view from here would not be straight along
  // +Z.
  camera.SetPosition({1.0f, 3.0f, 0.0f});
  ExpectNear(camera.GetDirection(), {0.0f, 0.0f, 1.0f});
}

TEST(CameraTest, MovingKeepsTheDirectionUnlessAimingAtTheTarget) {
  NQ::Camera camera;
  camera.LookAt({0.0f, 10.0f, 0.0f});
  camera.SetPosition({10.0f, 0.0f, 0.0f});
  ExpectNear(camera.GetDirection(), {0.0f, 1.0f, 0.0f});
  camera.SetAimAtTarget(true);
  // Setting the same position again now turns the camera: the target (0, 10, 0) survived the first
  // move, so the direction is (0, 10, 0) - (10, 0, 0), normalised.
  camera.SetPosition({10.0f, 0.0f, 0.0f});
  ExpectNear(camera.GetDirection(), glm::normalize(glm::vec3(-10.0f, 10.0f, 0.0f)));
}

TEST(CameraTest, StartsLookingAlongYWithIdentityMatrices) {
  NQ::Camera camera;
  ExpectNear(camera.GetDirection(), {0.0f, 1.0f, 0.0f});
  // The view matrix stays the identity until it is updated, so it does not yet match the +Y
  // direction.
  EXPECT_EQ(camera.GetViewMatrix(), glm::mat4(1.0f));
  EXPECT_EQ(camera.GetProjectionMatrix(), glm::mat4(1.0f));
  EXPECT_FALSE(camera.IsPanoramaCapture());
  EXPECT_EQ(camera.GetPixelsPerRadian(), 0.0f);
}

}  // namespace
