/*
 * Prepares a camera and an offscreen target, then feeds an octree driver and draws it. Init must
 * come first: Stream builds its view from the camera and Draw binds the target that Init made.
 */
#include "foundation/voxels/drawingrig.h"

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/octreedriver/octreeviewinput.h"
#include "foundation/voxels/octreedriver/volumeplacement.h"
#include "support/volumeglfixture.h"

namespace testing_support {

namespace {

constexpr int kUpdates = 4;

}  // namespace

bool DrawingRig::Init(int side) {
  VolumeGLTest::StreamEverything(false);
  ConfigManager::SetBoolVariable("demoMode", false);
  VolumeGLTest::LookDownZ(m_camera, kEye);
  m_side = side;
  return m_target.Init(side, side, true, false, true, false) == 0;
}

void DrawingRig::Attach(OctreeDriver& driver, DenseVoxelRenderer& renderer, const OctreeBox& box) const {
  driver.SetRenderer(&renderer);
  driver.SetPlacement(VolumePlacement{glm::mat4(1.0f), glm::mat4(1.0f), box, 1.0f});
  driver.SetHeadPositions(kEye, kEye);
  driver.SetPixelsPerRadian(1e6f);
}

void DrawingRig::Stream(OctreeDriver& driver, const OctreeBox& box) const {
  OctreeViewInput view;
  // Uses the same eye as Attach and Init, so head position and camera matrices describe one
  // viewpoint.
  view.headPosition = kEye;
  view.headTransform = m_camera.GetInverseViewMatrix();
  view.projection = m_camera.GetProjectionMatrix();
  view.boundingBox = box;
  // The view stays the same, so what changes between updates is the driver's own progress.
  for (int i = 0; i < kUpdates; ++i) driver.Update(view);
}

void DrawingRig::Draw(OctreeDriver& driver) {
  m_target.Bind();
  glViewport(0, 0, m_side, m_side);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  driver.Draw(m_target.GetDepthTexture()->GetId(), false, &m_camera);
  // Waits until the GPU is done, so the target holds the finished drawing on return.
  glFinish();
}

}  // namespace testing_support
