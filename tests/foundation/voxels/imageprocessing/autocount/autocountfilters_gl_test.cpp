// Automatic counting's compute passes on a real context (Mesa's software
// rasteriser under Xvfb): the smoothing and the distance field, their
// dispatches, bindings and barriers, and the bytes the CPU passes give
// against theirs.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/gpu/distancefieldfilter.h"
#include "foundation/voxels/imageprocessing/autocount/ballvolume.h"
#include "foundation/voxels/imageprocessing/autocount/depthshapes.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/separableconvolutionfilter.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/smoothingsourcereader.h"
#include "foundation/voxels/imageprocessing/autocount/tiledistancefield.h"
#include "foundation/voxels/imageprocessing/autocount/tilesmoothing.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/glcallspy.h"
#include "support/logcapture.h"
#include "support/volumeglfixture.h"

using testing_support::GLCallSpy;

namespace {

uint8_t AutoCountVoxel(const Raster& raster, const glm::ivec3& at) { return raster.GetScanLinePtr(at.y, at.z)[at.x]; }

// Balls of `radius` voxels (value 220) on a background of 10.
Raster AutoCountBallsRaster(const glm::ivec3& size, const std::vector<glm::vec3>& centres, float radius) {
  Raster raster = Raster::ConstructEmpty(Raster::R8, size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x) {
        row[x] = 10;
        for (const glm::vec3& centre : centres)
          if (glm::distance(glm::vec3(x, y, z) + 0.5f, centre) <= radius) row[x] = 220;
      }
    }
  return raster;
}

// The 8-bit voxels of `raster` as floats v / 255 x 4 - 0.5.
Raster FloatsBeyondZeroAndOne(const Raster& raster) {
  Raster floats = raster.ConvertToFloat();
  auto* value = reinterpret_cast<float*>(floats.GetData());
  for (size_t i = 0; i < floats.GetLength() / sizeof(float); ++i) value[i] = value[i] * 4.0f - 0.5f;
  return floats;
}

class AutoCountFiltersTest : public testing_support::VolumeGLTest {
 protected:
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    UseDataArchive();
  }
  // The smoothed region of `input` (threshold 0.2, extent `kernel`).
  std::shared_ptr<Raster> Smooth(const Raster& input, float kernel) {
    input_.Upload(input);
    output_ = std::make_shared<VolumeTexture>();
    output_->Create();
    convolution_.SetKernelExtent(glm::vec3(kernel));
    convolution_.SetChannel(0);
    convolution_.SetRegion(glm::ivec3(0), input.GetSize(), glm::vec3(1.0f));
    convolution_.SetInputTexture(&input_);
    convolution_.SetOutputTexture(output_);
    return convolution_.Apply();
  }
  std::shared_ptr<Raster> Field(const std::shared_ptr<Raster>& smoothed) {
    field_.SetTexture(output_);
    field_.SetRaster(smoothed);
    return field_.Apply();
  }
  GLint UniformInt(NQ::Shader* program, const char* name, int component = 0) {
    GLint values[3] = {-1, -1, -1};
    glGetUniformiv(program->GetProgramId(), program->GetUniformLocation(name).location, values);
    return values[component];
  }

  VolumeTexture input_;
  std::shared_ptr<VolumeTexture> output_;
  SeparableConvolutionFilter convolution_{glm::vec3(32.0f), glm::vec3(1.0f), 0.2f};
  DistanceFieldFilter field_{glm::vec3(1.0f), 0.5f};
};

TEST_F(AutoCountFiltersTest, ConvolutionRunsThreeCoveringDispatchesIntoR8AndKeepsFlatRegionsFlat) {
  Raster bright = Raster::ConstructEmpty(Raster::R8, glm::ivec3(10));
  for (int z = 0; z < 10; ++z)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) bright.GetScanLinePtr(y, z)[x] = x < 5 ? 30 : 200;
  GLCallSpy spy;
  const std::shared_ptr<Raster> smoothed = Smooth(bright, 3.0f);
  // 10 voxels a side in groups of 8 x 4 x 2.
  EXPECT_EQ(spy.Dispatches(), (std::vector<std::vector<uint32_t>>(3, {2, 3, 5})));
  EXPECT_EQ(spy.Barriers(), (std::vector<uint32_t>(3, 0x120)));
  ASSERT_EQ(spy.ImageBindings().size(), 3u);
  for (const GLCallSpy::ImageBinding& binding : spy.ImageBindings()) {
    EXPECT_EQ(binding.unit, 1u);
    EXPECT_EQ(binding.format, static_cast<uint32_t>(GL_R8));
    EXPECT_EQ(binding.access, static_cast<uint32_t>(GL_WRITE_ONLY));
    EXPECT_TRUE(binding.layered);
  }
  EXPECT_EQ(spy.ImageBindings()[2].texture, output_->GetTextureID());
  // Values below the threshold (0.2 of 255) read as 0; the bright half
  // stays 200 away from the edge between the halves.
  ASSERT_EQ(smoothed->GetSize(), glm::ivec3(10));
  EXPECT_EQ(AutoCountVoxel(*smoothed, glm::ivec3(1, 4, 4)), 0);
  EXPECT_NEAR(AutoCountVoxel(*smoothed, glm::ivec3(8, 4, 4)), 200, 1);
  const uint8_t edge = AutoCountVoxel(*smoothed, glm::ivec3(5, 4, 4));
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 200);
  // The later passes read the intermediate: no region offset, threshold 0.
  NQ::Shader* program = NQ::ShaderManager::GetInstance().GetComputeShader("SeparableConv.cs");
  for (int c = 0; c < 3; ++c) EXPECT_EQ(UniformInt(program, "u_min", c), 0);
  GLfloat threshold = -1.0f;
  glGetUniformfv(program->GetProgramId(), program->GetUniformLocation("u_threshold").location, &threshold);
  EXPECT_EQ(threshold, 0.0f);
  EXPECT_EQ(UniformInt(program, "u_voxels"), 6);
  EXPECT_EQ(UniformInt(program, "u_kernelSize"), 3);
}

TEST_F(AutoCountFiltersTest, DistanceFieldPassesFollowTheHalvingStrides) {
  struct Case {
    glm::ivec3 size;
    size_t propagationPasses;
  } cases[] = {{glm::ivec3(8), 3}, {glm::ivec3(100, 1, 1), 7}, {glm::ivec3(1), 0}};
  for (const Case& c : cases) {
    const std::shared_ptr<Raster> smoothed = Smooth(AutoCountBallsRaster(c.size, {}, 0.0f), 1.0f);
    GLCallSpy spy;
    const std::shared_ptr<Raster> field = Field(smoothed);
    EXPECT_EQ(field.get(), smoothed.get());
    ASSERT_EQ(spy.Dispatches().size(), c.propagationPasses + 2) << c.size.x;
    EXPECT_EQ(spy.Barriers(), std::vector<uint32_t>(c.propagationPasses + 2, 0x120));
    const std::vector<GLCallSpy::ImageBinding> bindings = spy.ImageBindings();
    ASSERT_EQ(bindings.size(), 4 + c.propagationPasses);
    // Marking: the smoothed volume read as R8, the sites written as RGBA8.
    EXPECT_EQ(bindings[0].access, static_cast<uint32_t>(GL_READ_ONLY));
    EXPECT_EQ(bindings[1].unit, 2u);
    EXPECT_EQ(bindings[1].format, static_cast<uint32_t>(GL_RGBA8));
    // The depth pass reads what the last propagation wrote (the sites when
    // none ran) and writes the smoothed texture.
    const GLCallSpy::ImageBinding& depthField = bindings[bindings.size() - 2];
    const GLCallSpy::ImageBinding& depthSites = bindings.back();
    EXPECT_EQ(depthField.texture, output_->GetTextureID());
    EXPECT_EQ(depthField.access, static_cast<uint32_t>(GL_WRITE_ONLY));
    EXPECT_EQ(depthSites.access, static_cast<uint32_t>(GL_READ_ONLY));
    const uint32_t lastWritten = c.propagationPasses == 0 ? bindings[1].texture : bindings[bindings.size() - 3].texture;
    EXPECT_EQ(depthSites.texture, lastWritten);
  }
}

// The depth of every voxel against the nearest background voxel found by
// scanning them all: exact up to where the value saturates, 255 beyond and
// where the region holds no background, whatever the objects' shapes (a
// ball, a box against the region's faces, a slab one voxel thin, a disc
// deeper than the value saturates at).
TEST_F(AutoCountFiltersTest, TheFieldIsTheExactDepthOfEveryVoxel) {
  for (const testing_support::DepthShape& shape : testing_support::DepthShapes()) {
    auto raster = std::make_shared<Raster>(testing_support::DepthShapeRaster(shape));
    auto texture = std::make_shared<VolumeTexture>();
    texture->Upload(*raster);
    field_.SetTexture(texture);
    field_.SetRaster(raster);
    field_.Apply();
    EXPECT_EQ(testing_support::WrongDepths(*raster, shape), 0) << shape.size.x;
  }
}

// The nearest background voxel travels in 8 bits per axis.
TEST_F(AutoCountFiltersTest, ARegionWiderThan256VoxelsIsRefusedAndItsRasterKept) {
  auto raster = std::make_shared<Raster>(AutoCountBallsRaster(glm::ivec3(257, 1, 1), {}, 0.0f));
  auto texture = std::make_shared<VolumeTexture>();
  texture->Upload(*raster);
  field_.SetTexture(texture);
  field_.SetRaster(raster);
  testing_support::LogCapture log;
  GLCallSpy spy;
  EXPECT_EQ(field_.Apply().get(), raster.get());
  EXPECT_TRUE(spy.Dispatches().empty());
  EXPECT_TRUE(log.Contains("at most 256 voxels per axis")) << log.Text();
  EXPECT_EQ(AutoCountVoxel(*raster, glm::ivec3(0)), 10);
}

TEST_F(AutoCountFiltersTest, TheFieldIsZeroOutsideAndPeaksAtTheBallCentre) {
  const std::shared_ptr<Raster> field = Field(Smooth(AutoCountBallsRaster(glm::ivec3(24), {glm::vec3(12.0f)}, 7.0f), 3.0f));
  EXPECT_EQ(AutoCountVoxel(*field, glm::ivec3(1, 1, 1)), 0);
  const uint8_t centre = AutoCountVoxel(*field, glm::ivec3(11, 11, 11));
  EXPECT_GE(centre, 128);
  EXPECT_GE(centre, AutoCountVoxel(*field, glm::ivec3(14, 11, 11)));
  EXPECT_GT(AutoCountVoxel(*field, glm::ivec3(14, 11, 11)), AutoCountVoxel(*field, glm::ivec3(17, 11, 11)));
}

// The CPU smoothing and distance field against the compute passes on the
// same voxels, byte for byte (the smoothing's float sums and the CPU's
// integer ones round alike away from a hair of a half step): a region
// inside its texture, one reaching past the texture's edge, a kernel wider
// than the region, voxels three times as deep as wide, thirty balls, and
// the balls as float voxels from -0.5 to 3.5, as a float project's blocks
// hold them (the compute pass samples them unclamped).
TEST_F(AutoCountFiltersTest, TheCpuPassesGiveTheComputePassesBytes) {
  const std::vector<glm::vec3> spread{glm::vec3(10.0f, 9.0f, 8.0f), glm::vec3(27.0f, 11.0f, 12.0f),
                                       glm::vec3(12.0f, 26.0f, 22.0f), glm::vec3(29.0f, 27.0f, 24.0f)};
  struct Case {
    glm::ivec3 texture, origin, size;
    float kernel;
    glm::vec3 voxel;
    std::vector<glm::vec3> centres;
    float radius, threshold;
    bool floats = false;
  } cases[] = {
      {glm::ivec3(40, 36, 32), glm::ivec3(0), glm::ivec3(40, 36, 32), 5.0f, glm::vec3(1.0f), spread, 6.0f, 0.3f},
      {glm::ivec3(40, 36, 32), glm::ivec3(6, 4, 8), glm::ivec3(24, 20, 16), 5.0f, glm::vec3(1.0f), spread, 6.0f,
       0.3f},
      {glm::ivec3(30, 30, 30), glm::ivec3(18, 20, 22), glm::ivec3(16, 12, 12), 7.0f, glm::vec3(1.0f),
       {glm::vec3(23.0f, 24.0f, 24.0f)}, 4.0f, 0.3f},
      {glm::ivec3(16, 16, 16), glm::ivec3(0), glm::ivec3(16, 16, 16), 31.0f, glm::vec3(1.0f), {glm::vec3(8.0f)}, 6.0f,
       0.1f},
      {glm::ivec3(40, 36, 32), glm::ivec3(0), glm::ivec3(40, 36, 32), 5.0f, glm::vec3(0.5f, 0.5f, 1.5f), spread, 6.0f,
       0.3f},
      // Thirty balls at random, as the end-to-end count has them.
      {glm::ivec3(128, 128, 64), glm::ivec3(0), glm::ivec3(128, 128, 64), 5.0f, glm::vec3(1.0f), {}, 6.0f, 0.3f},
      {glm::ivec3(40, 36, 32), glm::ivec3(6, 4, 8), glm::ivec3(24, 20, 16), 5.0f, glm::vec3(1.0f), spread, 6.0f,
       0.3f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.origin.x << ", kernel " << c.kernel << ", voxel z "
                                    << c.voxel.z << (c.floats ? ", floats" : ""));
    testing_support::BallLayout layout;
    layout.count = c.centres.empty() ? 30 : int(c.centres.size());
    layout.radius = c.radius;
    size_t next = 0;
    layout.propose = [&c, &next](std::mt19937& random) {
      std::uniform_real_distribution<float> along(0.0f, 1.0f);
      if (c.centres.empty())
        return glm::vec3(9.0f) + glm::vec3(along(random), along(random), along(random)) * glm::vec3(c.texture - 18);
      return c.centres[next++];
    };
    const Raster balls = testing_support::MakeBallVolume(c.texture, layout).raster;
    input_.Upload(c.floats ? FloatsBeyondZeroAndOne(balls) : balls);
    output_ = std::make_shared<VolumeTexture>();
    output_->Create();
    SeparableConvolutionFilter convolution(glm::vec3(c.texture), c.voxel, c.threshold);
    convolution.SetKernelExtent(glm::vec3(c.kernel));
    convolution.SetChannel(0);
    convolution.SetRegion(c.origin, c.size, glm::vec3(1.0f));
    convolution.SetInputTexture(&input_);
    convolution.SetOutputTexture(output_);
    const std::shared_ptr<Raster> gpuSmoothed = convolution.Apply();

    const TileSmoothing smoothing(TileSmoothing::KernelSize(glm::vec3(c.kernel), glm::vec3(1.0f)), c.threshold);
    const TileSmoothing::Source source =
        SmoothingSourceReader::Read(input_, 0, c.origin, c.size, smoothing.GetKernelSize());
    const Raster cpuSmoothed = smoothing.Apply(source, c.origin, c.size, nullptr, 0);
    ASSERT_TRUE(cpuSmoothed.Valid());
    int differing = 0, furthest = 0, inside = 0;
    for (int z = 0; z < c.size.z; ++z)
      for (int y = 0; y < c.size.y; ++y)
        for (int x = 0; x < c.size.x; ++x) {
          const int gpu = AutoCountVoxel(*gpuSmoothed, glm::ivec3(x, y, z));
          const int cpu = AutoCountVoxel(cpuSmoothed, glm::ivec3(x, y, z));
          differing += gpu != cpu;
          furthest = std::max(furthest, std::abs(gpu - cpu));
          inside += float(gpu) >= c.threshold * 255.0f;
        }
    EXPECT_EQ(differing, 0) << "by up to " << furthest;
    EXPECT_GT(inside, 0);

    // The field of the same smoothed bytes.
    Raster cpuField = Raster::ConstructEmpty(Raster::R8, c.size);
    std::memcpy(cpuField.GetData(), gpuSmoothed->GetData(), gpuSmoothed->GetLength());
    DistanceFieldFilter field(c.voxel, c.threshold);
    field.SetTexture(output_);
    field.SetRaster(gpuSmoothed);
    field.Apply();
    ASSERT_TRUE(TileDistanceField(c.voxel, c.threshold).Apply(cpuField, nullptr, 0));
    int wrong = 0;
    for (int z = 0; z < c.size.z; ++z)
      for (int y = 0; y < c.size.y; ++y)
        for (int x = 0; x < c.size.x; ++x) {
          const int gpu = AutoCountVoxel(*gpuSmoothed, glm::ivec3(x, y, z));
          const int cpu = AutoCountVoxel(cpuField, glm::ivec3(x, y, z));
          if (gpu != cpu && ++wrong <= 5)
            ADD_FAILURE() << "(" << x << ", " << y << ", " << z << "): " << cpu << " for " << gpu;
        }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
