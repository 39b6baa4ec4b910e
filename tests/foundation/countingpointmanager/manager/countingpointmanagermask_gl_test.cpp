// Counted points written into the dense renderer's mask volume of an
// opened project, on Mesa's software rasteriser under Xvfb.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "support/glcallspy.h"

using testing_support::GLCallSpy;

namespace {

// The tests insert points, let the manager run its compute pass and look at it from two sides: the
// spy lists the GL calls made during the pass, and MaskIdAt reads the finished mask texture back.
class CountingMaskGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  // The project opened, its ROI the box from -10 to 10 on every axis.
  VoxelProject& OpenWithRoi() {
    // A copy is opened because inserted points are stored in the project.
    VoxelProject* project = OpenMain(CopyOf(*s_project, copies_));
    EXPECT_TRUE(Settle(*project));
    project->GetROIManager()->SetRoiBB(glm::vec3(-10.0f), glm::vec3(10.0f));
    // The renderer is held weakly and may be gone. A fatal assertion needs a function that returns
    // void, so each test checks renderer_ itself.
    renderer_ = project->GetDVR().lock();
    if (renderer_ != nullptr) renderer_->GetMaskEdit().SetMaskVolumeSize(project->GetProjectFile().GetBlockSize());
    return *project;
  }
  // The mask id at the block voxel that `position` maps to in the ROI.
  uint16_t MaskIdAt(VoxelProject& project, const glm::vec3& position) {
    const glm::ivec3 block = project.GetProjectFile().GetBlockSize();
    // Maps -10..10 to 0..1 and then to voxels: 2 gives 12 / 20 = 0.6 of the block's width. A
    // position of exactly 10 would give an index one past the end, so callers stay below it.
    const glm::ivec3 voxel(glm::floor((position + 10.0f) / 20.0f * glm::vec3(block)));
    const VolumeTexture mask = renderer_->GetMaskVolume();
    Raster read = Raster::ConstructEmpty(Raster::R16, mask.GetSize());
    glGetTextureImage(mask.GetTextureID(), 0, GL_RED, GL_UNSIGNED_SHORT, static_cast<GLsizei>(read.GetLength()),
                      read.GetData());
    uint16_t id = 0;
    // Two bytes per voxel along x, within the row picked by y and z.
    std::memcpy(&id, read.GetScanLinePtr(voxel.y, voxel.z) + 2 * voxel.x, sizeof(id));
    return id;
  }

  testing_support::TempFolder copies_;
  std::shared_ptr<DenseVoxelRenderer> renderer_;
};

TEST_F(CountingMaskGLTest, PointsInsideTheRoiBecomeMaskIdOneAndBoundaryPointsAreLeftOut) {
  VoxelProject& project = OpenWithRoi();
  ASSERT_NE(renderer_, nullptr);
  CountingPointManager& points = *project.GetCountingPointManager();
  points.InsertPoint(glm::vec3(2.0f, -3.0f, 4.0f), 1);
  points.InsertPoint(glm::vec3(10.0f, 0.0f, 0.0f), 1);  // on the ROI's face
  points.InsertPoint(glm::vec3(25.0f, 0.0f, 0.0f), 1);  // outside the ROI
  points.InsertPoint(glm::vec3(-6.0f, 5.0f, -7.0f), 2);
  // Switched off first, so that finding it active afterwards shows that the call turned it on.
  renderer_->SetMaskActive(false);
  GLCallSpy spy;
  points.CreateMaskRasterWithPoints(project);
  ASSERT_EQ(spy.Dispatches().size(), 1u);
  EXPECT_EQ(spy.Dispatches()[0], (std::vector<uint32_t>{1, 1, 1}));
  EXPECT_EQ(spy.Barriers(), (std::vector<uint32_t>{0x120}));
  ASSERT_EQ(spy.ImageBindings().size(), 1u);
  const GLCallSpy::ImageBinding binding = spy.ImageBindings()[0];
  EXPECT_EQ(binding.unit, 2u);
  EXPECT_EQ(binding.format, static_cast<uint32_t>(GL_R16));
  EXPECT_EQ(binding.access, static_cast<uint32_t>(GL_WRITE_ONLY));
  EXPECT_EQ(binding.texture, renderer_->GetMaskVolume().GetTextureID());
  EXPECT_TRUE(renderer_->GetMaskActive());
  EXPECT_EQ(MaskIdAt(project, glm::vec3(2.0f, -3.0f, 4.0f)), 1);
  // The two points have colours 1 and 2 and both give the id 1: the colour does not reach the
  // mask.
  EXPECT_EQ(MaskIdAt(project, glm::vec3(-6.0f, 5.0f, -7.0f)), 1);
  // 19.9 / 20 = 0.995 is the last voxel on an axis of up to 200, where the point on the face would
  // appear if it were clamped into the box.
  EXPECT_EQ(MaskIdAt(project, glm::vec3(9.9f, 0.0f, 0.0f)), 0);
  EXPECT_EQ(MaskIdAt(project, glm::vec3(0.0f)), 0);
}

TEST_F(CountingMaskGLTest, NoPointsRunNoGroupAndLeaveAnEmptyMaskWhileManyFoldIntoRows) {
  VoxelProject& project = OpenWithRoi();
  ASSERT_NE(renderer_, nullptr);
  CountingPointManager& points = *project.GetCountingPointManager();
  {
    GLCallSpy spy;
    points.CreateMaskRasterWithPoints(project);
    ASSERT_EQ(spy.Dispatches().size(), 1u);
    // The dispatch is still issued, with zero groups, so no shader runs and the mask stays empty.
    EXPECT_EQ(spy.Dispatches()[0], (std::vector<uint32_t>{0, 1, 1}));
  }
  EXPECT_EQ(MaskIdAt(project, glm::vec3(0.0f)), 0);
  // 512 points at one place fill the first row exactly, and the next one, put elsewhere, opens the
  // second.
  for (int i = 0; i < 512; ++i) points.InsertPoint(glm::vec3(-5.0f), 0);
  points.InsertPoint(glm::vec3(5.0f), 0);
  GLCallSpy spy;
  points.CreateMaskRasterWithPoints(project);
  ASSERT_EQ(spy.Dispatches().size(), 1u);
  // 512 columns over 128 groups are four to a group; the second row adds no group, as the count in
  // y is still 1.
  EXPECT_EQ(spy.Dispatches()[0], (std::vector<uint32_t>{128, 1, 1}));
  // The last point, past the first row of 512, is written too.
  EXPECT_EQ(MaskIdAt(project, glm::vec3(5.0f)), 1);
  EXPECT_EQ(MaskIdAt(project, glm::vec3(-5.0f)), 1);
}

}  // namespace
