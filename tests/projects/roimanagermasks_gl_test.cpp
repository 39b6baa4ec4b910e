// Filling a mask from a surface mesh in the background, on Mesa's software
// rasteriser under Xvfb: the completion shows the mask and takes the box.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "projects/roimanager.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/roiboxproject.h"

namespace {

// A closed axis-aligned box mesh, twelve triangles.
std::shared_ptr<NQ::CollisionMesh> BoxMesh(const glm::vec3& low, const glm::vec3& high) {
  // Bit 0 of the corner number picks x, bit 1 picks y and bit 2 picks z, so corner 5 is (high.x,
  // low.y, high.z). The index table depends on this numbering.
  std::vector<float> vertices;
  for (int corner = 0; corner < 8; ++corner) {
    vertices.push_back((corner & 1) ? high.x : low.x);
    vertices.push_back((corner & 2) ? high.y : low.y);
    vertices.push_back((corner & 4) ? high.z : low.z);
  }
  // Two triangles per face, in the order z low, z high, y low, y high, x low, x high. All twelve
  // are wound alike, with right-hand normals pointing into the box.
  std::vector<int32_t> indices{0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                               2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  auto mesh = std::make_shared<NQ::CollisionMesh>();
  mesh->SetGeometry(vertices, indices);
  return mesh;
}

uint16_t MaskAt(const Raster& raster, int x, int y, int z) {
  return reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z))[x];
}

TEST(ROIManagerMasksGLTest, AMeshFillShowsTheMaskAndLocksItsBoxOnceDone) {
  testing_support::FreshSettings settings;
  ConfigManager::SetBoolVariable("demoMode", true);  // nothing stored
  // Declared before the renderer and the manager, so the context is destroyed after both.
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  auto renderer = std::make_shared<DenseVoxelRenderer>();
  renderer->GetMaskEdit().SetMaskVolumeSize(glm::ivec3(16));
  testing_support::BoxProject project(glm::vec3(16));
  project.SetDVR(renderer);
  ROIManager roi(&project);
  roi.SetMaskID(5);
  // Within the reference the box runs from (-4 + 8) / 16 = 0.25 to 0.75 on each axis, which over
  // 16 voxels is 4 to 12.
  const ROIManager::aabbf box{glm::vec3(-4.0f), glm::vec3(4.0f)};
  const ROIManager::aabbf reference{glm::vec3(-8.0f), glm::vec3(8.0f)};
  // Voxel centres at index + 0.5; the mesh spans voxels 4 to 11 on each axis.
  const glm::mat4 transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f));
  // The mesh faces lie well clear of the voxel centres: 4.5 to 11.5 fall inside, 3.5 and 12.5
  // outside.
  roi.MeshToMask(box, reference, transform, BoxMesh(glm::vec3(4.01f), glm::vec3(11.99f)));
  EXPECT_TRUE(roi.GetHasRunningTasks());
  // Had this second fill been taken, it would cover all 4096 voxels, and the count of 512 below
  // would fail.
  roi.MeshToMask(box, reference, transform, BoxMesh(glm::vec3(0.0f), glm::vec3(16.0f)));  // ignored
  // Gives up after 500 waits of 10 ms, about 5 seconds; the assertion after the loop tells a
  // timeout from a finished fill.
  for (int i = 0; i < 500 && roi.GetHasRunningTasks(); ++i) {
    roi.Update(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(roi.GetHasRunningTasks());
  const Raster& mask = renderer->GetMaskRaster();
  ASSERT_EQ(mask.GetSize(), glm::ivec3(16));
  int painted = 0;
  for (int z = 0; z < 16; ++z)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) painted += MaskAt(mask, x, y, z) == 5;
  EXPECT_EQ(painted, 8 * 8 * 8);
  EXPECT_EQ(MaskAt(mask, 4, 4, 4), 5);
  EXPECT_EQ(MaskAt(mask, 3, 4, 4), 0);
  // The test sets neither the box nor its lock or visibility itself, so these values come from the
  // fill.
  EXPECT_TRUE(roi.GetLocked());
  EXPECT_TRUE(roi.GetShowRoi());
  EXPECT_EQ(roi.GetMin(), box.minimum);
  EXPECT_EQ(roi.GetMax(), box.maximum);
  EXPECT_TRUE(roi.ResetNeedRunCountShader());
  EXPECT_EQ(roi.GetAreMenusDirty(), std::make_pair(true, true));
}

}  // namespace
