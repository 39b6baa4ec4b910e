// Automatic counting end to end on Mesa's software rasteriser under Xvfb:
// a volume of 30 soft-edged, noisy balls goes through the smoothing, the
// distance field and the GPU climb; the centres found are checked against
// the balls, the CPU climb against the GPU climb, and the count against
// SciPy's distance transform and local maxima of the same volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/gpu/distancefieldfilter.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/separableconvolutionfilter.h"
#include "foundation/voxels/imageprocessing/autocount/kdtree.h"
#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/volumeglfixture.h"

namespace {

// Small enough for two sanitised cores; the rate checks hold at any size.
constexpr int kEndToEndBalls = 30;
constexpr float kEndToEndRadius = 6.0f;
constexpr float kEndToEndThreshold = 0.3f;
constexpr float kEndToEndKernel = 5.0f;

struct BallVolume {
  Raster raster;
  std::vector<glm::vec3> centres;  // voxel coordinates
};

// Balls at least 16 voxels apart and 9 from the faces, 200 bright with an
// edge a voxel wide, on a background of 20, with noise of +-12 everywhere.
BallVolume MakeBallVolume(const glm::ivec3& size) {
  std::mt19937 random(2024);
  BallVolume volume{Raster::ConstructEmpty(Raster::R8, size), {}};
  std::vector<float> values(static_cast<size_t>(size.x) * size.y * size.z, 20.0f);
  std::uniform_real_distribution<float> along(0.0f, 1.0f);
  while (static_cast<int>(volume.centres.size()) < kEndToEndBalls) {
    const glm::vec3 centre = glm::vec3(9.0f) + glm::vec3(along(random), along(random), along(random)) *
                                                   (glm::vec3(size) - 18.0f);
    const bool apart = std::all_of(volume.centres.begin(), volume.centres.end(),
                                   [&centre](const glm::vec3& other) { return glm::distance(centre, other) >= 16.0f; });
    if (!apart) continue;
    volume.centres.push_back(centre);
    const glm::ivec3 low(glm::floor(centre - 8.0f)), high(glm::ceil(centre + 8.0f));
    for (int z = low.z; z < high.z; ++z)
      for (int y = low.y; y < high.y; ++y)
        for (int x = low.x; x < high.x; ++x) {
          const float inside = std::clamp(kEndToEndRadius + 0.5f - glm::distance(glm::vec3(x, y, z) + 0.5f, centre),
                                          0.0f, 1.0f);
          float& value = values[(static_cast<size_t>(z) * size.y + y) * size.x + x];
          value = std::max(value, 20.0f + 180.0f * inside);
        }
  }
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = volume.raster.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x)
        row[x] = static_cast<uint8_t>(
            std::clamp(values[(static_cast<size_t>(z) * size.y + y) * size.x + x] + noise(random), 0.0f, 255.0f));
    }
  return volume;
}

// How many of `found` lie within `reach` of some point of `truth`.
size_t CountBallsMatched(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& truth, double reach) {
  std::vector<KdTree::Point> points;
  for (const glm::vec3& p : truth) points.push_back({p.x, p.y, p.z});
  const KdTree tree = KdTree::Build(points);
  return static_cast<size_t>(std::count_if(found.begin(), found.end(), [&tree, reach](const glm::vec3& p) {
    return !tree.RadiusSearchIndices({p.x, p.y, p.z}, reach).empty();
  }));
}

class AutoCountEndToEndTest : public testing_support::VolumeGLTest {
 protected:
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    UseDataArchive();
  }
};

TEST_F(AutoCountEndToEndTest, NoisyBallsAreFoundByTheGpuAndCpuClimbsAndTheReference) {
  const glm::ivec3 size(128, 128, 64);
  const BallVolume volume = MakeBallVolume(size);

  VolumeTexture input;
  input.Upload(volume.raster);
  auto smoothedTexture = std::make_shared<VolumeTexture>();
  smoothedTexture->Create();
  SeparableConvolutionFilter convolution(glm::vec3(size), glm::vec3(1.0f), kEndToEndThreshold);
  convolution.SetKernelExtent(glm::vec3(kEndToEndKernel));
  convolution.SetChannel(0);
  convolution.SetRegion(glm::ivec3(0), size, glm::vec3(1.0f));
  convolution.SetInputTexture(&input);
  convolution.SetOutputTexture(smoothedTexture);
  DistanceFieldFilter field(glm::vec3(1.0f), kEndToEndThreshold);
  field.SetTexture(smoothedTexture);
  field.SetRaster(convolution.Apply());
  const std::shared_ptr<Raster> distance = field.Apply();

  // Region centre at the volume's centre: positions are then voxel
  // coordinates less half the size.
  const glm::vec3 half = glm::vec3(size) * 0.5f;
  PeakClimber gpu(glm::vec3(1.0f), glm::vec3(kEndToEndKernel), 0);
  gpu.SetKernelSize(static_cast<int32_t>(kEndToEndKernel));
  gpu.SetInput(smoothedTexture, distance, glm::vec3(0.0f), glm::vec3(1.0f));
  std::vector<glm::vec3> found = gpu.RunClimberPass();
  for (glm::vec3& p : found) p += half;
  const size_t truePositives = CountBallsMatched(found, volume.centres, 3.0);
  EXPECT_GE(static_cast<double>(truePositives), 0.95 * static_cast<double>(found.size())) << found.size();
  EXPECT_GE(static_cast<double>(CountBallsMatched(volume.centres, found, 3.0)), 0.95 * kEndToEndBalls);

  PeakClimber cpu(glm::vec3(1.0f), glm::vec3(kEndToEndKernel), 1);
  std::vector<glm::vec3> cpuFound = cpu.CollectPeaks(cpu.ClimbRaster(*distance, glm::vec3(0.0f), glm::vec3(1.0f)));
  // The CPU positions sit half a voxel further on every axis.
  for (glm::vec3& p : cpuFound) p += half - 0.5f;
  EXPECT_EQ(cpuFound.size(), found.size());
  EXPECT_EQ(CountBallsMatched(cpuFound, found, 1.0), cpuFound.size());

  const testing_support::TempFolder folder;
  const std::string raw(reinterpret_cast<const char*>(volume.raster.GetData()), volume.raster.GetLength());
  const std::string path = folder.WriteFile("balls.raw", raw).string();
  const std::string reference = testing_support::CommandOutput(
      "/usr/bin/python3 " DISTANCE_PEAKS_PEER_SCRIPT " " + path + " 128 128 64 0.3 1.25 5");
  ASSERT_FALSE(reference.empty());
  const int referenceCount = std::stoi(reference);
  EXPECT_NEAR(referenceCount, kEndToEndBalls, 0.05 * kEndToEndBalls);
  EXPECT_NEAR(static_cast<double>(found.size()), referenceCount, 0.05 * referenceCount);
}

}  // namespace
