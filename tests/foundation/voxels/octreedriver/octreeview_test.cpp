// The view of a frame the octree driver streams from: the head of the VR
// world transform and the camera's projection at the streaming clip planes.
#include "foundation/voxels/octreedriver/octreeview.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "support/glmexpect.h"

namespace {

// Depth in normalised device coordinates of the point `distance` ahead.
float DeviceDepth(const glm::mat4& projection, float distance) {
  const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, -distance, 1.0f);
  return clip.z / clip.w;
}

TEST(OctreeViewTest, TheProjectionIsTheCamerasBetweenTheStreamingClipPlanes) {
  NQ::Camera camera;
  camera.SetPerspective(90.0f, 2.0f);
  camera.SetClipPlanes(0.5f, 20.0f);
  camera.UpdateProjectionMatrix();
  const glm::mat4 own = camera.GetProjectionMatrix();
  const OctreeViewInput view = BuildOctreeView(camera, NQ::VRWorldTransform(), OctreeDriver());
  EXPECT_NEAR(DeviceDepth(view.projection, 0.007f), -1.0f, 1e-4f);
  EXPECT_NEAR(DeviceDepth(view.projection, 100.0f), 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(view.projection[0][0], own[0][0]) << "the camera's field of view";
  EXPECT_FLOAT_EQ(view.projection[1][1], own[1][1]);
  EXPECT_EQ(camera.GetProjectionMatrix(), own) << "the camera keeps its own planes";
  EXPECT_EQ(camera.GetNear(), 0.5f);
}

TEST(OctreeViewTest, TheHeadIsInWorldSpaceAndThePlacementIsLeftToTheCaller) {
  NQ::VRWorldTransform world;
  world.SetPosition(glm::vec3(1.0f, 2.0f, 3.0f));
  world.SetRotation(glm::half_pi<float>());
  world.SetHeadPosition(glm::vec3(0.5f, 0.0f, 1.6f));
  const glm::mat4 pose = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(1.0f, 0.0f, 0.0f));
  world.SetHeadPose(pose);
  const OctreeDriver driver;
  const OctreeViewInput view = BuildOctreeView(NQ::Camera(), world, driver);
  // A quarter turn about +z takes +x to +y.
  testing_support::ExpectNear(view.headPosition, glm::vec3(1.0f, 2.5f, 4.6f));
  const glm::mat3 turned = glm::mat3(glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 0, 1)) * pose);
  for (int column = 0; column < 3; ++column)
    testing_support::ExpectNear(glm::vec3(view.headTransform[column]), turned[column]);
  EXPECT_EQ(view.modelToWorld, glm::mat4(1.0f));
  EXPECT_TRUE(view.boundingBox == driver.GetRootBox());
}

}  // namespace
