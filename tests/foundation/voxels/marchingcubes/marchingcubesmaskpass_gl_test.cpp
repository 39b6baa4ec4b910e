// The mesh preparation pass on a real context (Mesa's software rasteriser
// under Xvfb).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/maskvolumes.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/glcallspy.h"
#include "support/volumeglfixture.h"

using testing_support::GLCallSpy;
using testing_support::MakeMaskRaster;

namespace {

// Runs the mesh preparation compute shader over small 8-voxel cubes and checks both the GL calls
// it makes and the voxels it leaves in the raster. Set-up fetches the linked program, sets its
// threshold uniforms and uploads an all-zero mask, so that brightness and the cut range alone
// decide the result. Each test then builds a half-bright raster and sends it through Prepare,
// which rewrites that raster in place.
class MaskPreparationTest : public testing_support::VolumeGLTest {
 protected:
  // This static hides the base class's, so the base set-up has to be called by name.
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    UseDataArchive();
  }
  // A failed fatal assertion here keeps the test body from running, so the tests use program_
  // without checking it.
  void SetUp() override {
    VolumeGLTest::SetUp();
    program_ = NQ::ShaderManager::GetInstance().GetComputeShader("MESH_PREPARATION", "Mask.cs");
    ASSERT_NE(program_, nullptr);
    ASSERT_TRUE(program_->IsLinked());
    // glUniform calls write to the program in use, so this comes before them.
    program_->Use();
    glUniform2f(program_->GetUniformLocation("u_nativeThreshold").location, 0.5f, 1.0f);
    glUniform1i(program_->GetUniformLocation("u_cullPaint").location, 0);
    mask_.Upload(MakeMaskRaster(Raster::R16, glm::ivec3(8), [](int, int, int) -> uint16_t { return 0; }));
  }
  // Bright voxels (200 of 255) in x >= 4, the rest dark (40 of 255).
  static Raster HalfBrightRaster(Raster::DataType type = Raster::R8) {
    // 65535 = 257 * 255, so 200 * 257 = 51400 normalises to the same 200/255 as the byte 200, and
    // one threshold serves both formats.
    const uint16_t scale = type == Raster::R16 ? 257 : 1;
    return MakeMaskRaster(type, glm::ivec3(8),
                          [scale](int x, int, int) -> uint16_t { return (x >= 4 ? 200 : 40) * scale; });
  }
  void Prepare(Raster& raster, const int32_t range[6], bool splitById) {
    const NodeBox whole{glm::vec3(0.0f), glm::vec3(1.0f)};
    MarchingCubes::PrepareMaskShader(raster, program_, mask_, range, whole, whole, glm::ivec3(0), 0, 1, splitById,
                                     false, false);
  }

  NQ::Shader* program_ = nullptr;
  VolumeTexture mask_;
};

// -1 leaves a side uncut; the order is the lower x, y, z and then the upper x, y, z.
const int32_t kMaskPassNoCuts[6] = {-1, -1, -1, -1, -1, -1};

TEST_F(MaskPreparationTest, DispatchesFourCubedGroupsThenBarriersImageAccessAndTextureUpdates) {
  Raster raster = HalfBrightRaster();
  GLCallSpy spy;
  Prepare(raster, kMaskPassNoCuts, false);
  ASSERT_EQ(spy.Dispatches().size(), 1u);
  // Eight voxels per axis in groups of four make two groups per axis.
  EXPECT_EQ(spy.Dispatches()[0], (std::vector<uint32_t>{2, 2, 2}));
  // 0x120 is the image access bit 0x20 together with the texture update bit 0x100.
  EXPECT_EQ(spy.Barriers(), (std::vector<uint32_t>{0x120}));
  ASSERT_EQ(spy.ImageBindings().size(), 1u);
  const auto binding = spy.ImageBindings()[0];
  EXPECT_EQ(binding.unit, 1u);
  EXPECT_EQ(binding.format, static_cast<uint32_t>(GL_R8));
  EXPECT_EQ(binding.access, static_cast<uint32_t>(GL_WRITE_ONLY));
  EXPECT_TRUE(binding.layered);
  EXPECT_EQ(binding.level, 0);
  GLint unit6 = 0, unit7 = 0;
  glGetUniformiv(program_->GetProgramId(), program_->GetUniformLocation("u_mask").location, &unit6);
  glGetUniformiv(program_->GetProgramId(), program_->GetUniformLocation("u_voxels").location, &unit7);
  EXPECT_EQ(unit6, 6);
  EXPECT_EQ(unit7, 7);
}

TEST_F(MaskPreparationTest, BrightVoxelsComeBackInsideAndSplitByIdGivesLabels) {
  Raster bytes = HalfBrightRaster();
  Prepare(bytes, kMaskPassNoCuts, false);
  // Labels come back in 16-bit voxels.
  Raster labels = HalfBrightRaster(Raster::R16);
  // Created after the byte pass, so the single binding expected below is the label pass's own.
  GLCallSpy spy;
  Prepare(labels, kMaskPassNoCuts, true);
  ASSERT_EQ(spy.ImageBindings().size(), 1u);
  EXPECT_EQ(spy.ImageBindings()[0].unit, 2u);
  EXPECT_EQ(spy.ImageBindings()[0].format, static_cast<uint32_t>(GL_R16));
  for (int z = 0; z < 8; ++z) {
    for (int y = 0; y < 8; ++y) {
      const uint8_t* byteRow = bytes.GetScanLinePtr(y, z);
      const uint8_t* labelRow = labels.GetScanLinePtr(y, z);
      for (int x = 0; x < 8; ++x) {
        uint16_t label;
        // The scan line is addressed in bytes, so voxel x starts at byte 2 * x.
        std::memcpy(&label, labelRow + 2 * x, sizeof(label));
        ASSERT_EQ(byteRow[x] != 0, x >= 4) << x << "," << y << "," << z;
        ASSERT_EQ(label, x >= 4 ? 1 : 0) << x << "," << y << "," << z;
      }
    }
  }
  // The prepared raster is what the extraction walks: one flat face.
  RasterResultStore store;
  store.Reset(false);
  testing_support::ExtractWholeRaster(bytes, store);
  ASSERT_EQ(store.counts[0], 1);
  // Eight voxels span seven cubes per axis; only the 7 * 7 cubes between x = 3 and x = 4 cross the
  // surface, with two triangles each, 98 in all.
  EXPECT_EQ(store.triangleLists[0][0].size(), 2u * 7 * 7);
}

TEST_F(MaskPreparationTest, VoxelsBeyondACutReadAsOutside) {
  Raster raster = HalfBrightRaster();
  // Cuts y below 2, x above 6 and z above 5; the limits themselves stay inside, so bright voxels
  // at x = 7 read as outside while those at x = 6 remain.
  const int32_t range[6] = {-1, 2, -1, 6, -1, 5};
  Prepare(raster, range, false);
  for (int z = 0; z < 8; ++z) {
    for (int y = 0; y < 8; ++y) {
      const uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 4 && x <= 6 && y >= 2 && z <= 5;
        ASSERT_EQ(row[x] != 0, inside) << x << "," << y << "," << z;
      }
    }
  }
}

}  // namespace
