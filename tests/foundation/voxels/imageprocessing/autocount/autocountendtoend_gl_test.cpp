// Automatic counting end to end on Mesa's software rasteriser under Xvfb:
// a volume of 30 soft-edged, noisy balls is read back from its texture and
// goes through the smoothing, the distance field, the climb and the merge;
// the centres found are checked against the balls, and the count against
// SciPy's distance transform and local maxima of the same volume.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/ballvolume.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/smoothingsourcereader.h"
#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "foundation/voxels/imageprocessing/autocount/tilepeaks.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "support/glmexpect.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/volumeglfixture.h"

namespace {

using testing_support::ExpectNear;

// Small enough for two sanitised cores; the rate checks hold at any size.
constexpr int kEndToEndBalls = 30;
constexpr float kEndToEndRadius = 6.0f;
constexpr float kEndToEndThreshold = 0.3f;
constexpr float kEndToEndKernel = 5.0f;

// Balls at least 16 voxels apart and 9 from the faces.
testing_support::BallVolume MakeEndToEndBalls(const glm::ivec3& size) {
  testing_support::BallLayout layout;
  layout.count = kEndToEndBalls;
  layout.radius = kEndToEndRadius;
  layout.propose = [size](std::mt19937& random) {
    std::uniform_real_distribution<float> along(0.0f, 1.0f);
    return glm::vec3(9.0f) + glm::vec3(along(random), along(random), along(random)) * (glm::vec3(size) - 18.0f);
  };
  return testing_support::MakeBallVolume(size, layout);
}

using AutoCountEndToEndTest = testing_support::VolumeGLTest;

TEST_F(AutoCountEndToEndTest, NoisyBallsAreFoundAsTheReferenceFindsThem) {
  const glm::ivec3 size(128, 128, 64);
  const testing_support::BallVolume volume = MakeEndToEndBalls(size);
  VolumeTexture input;
  input.Upload(volume.raster);

  // The centres found in voxels, for voxels of `voxelSize` world units
  // and the kernel of the same voxels.
  const auto find = [&](float voxelSize) {
    PeakClimber climber(glm::vec3(voxelSize), glm::vec3(kEndToEndKernel), 1);
    climber.SetKernelSize(static_cast<int32_t>(kEndToEndKernel));
    const TilePeaks tile(glm::vec3(voxelSize), glm::vec3(kEndToEndKernel), kEndToEndThreshold, climber);
    const TileSmoothing::Source source =
        SmoothingSourceReader::Read(input, 0, glm::ivec3(0), size, tile.KernelSize(glm::vec3(1.0f)));
    // Region centre at the volume's centre: positions are then voxel
    // centres less half the size, in world units.
    std::vector<glm::vec3> centres = climber.CollectPeaks(
        tile.Find(source, glm::ivec3(0), size, glm::vec3(1.0f), glm::vec3(0.0f), nullptr, 0));
    for (glm::vec3& p : centres) p = p / voxelSize + glm::vec3(size) * 0.5f - 0.5f;
    return centres;
  };
  const std::vector<glm::vec3> found = find(1.0f);
  // Voxels of a quarter unit: the same balls, the same count; the merge
  // radius was the kernel's 5 voxels taken as world units, 20 voxels.
  const std::vector<glm::vec3> quarter = find(0.25f);
  ASSERT_EQ(quarter.size(), found.size());
  for (size_t i = 0; i < found.size(); ++i) ExpectNear(quarter[i], found[i], 1e-3f);
  const size_t truePositives = testing_support::CountPointsNear(found, volume.centres, 3.0);
  EXPECT_GE(static_cast<double>(truePositives), 0.95 * static_cast<double>(found.size())) << found.size();
  EXPECT_GE(static_cast<double>(testing_support::CountPointsNear(volume.centres, found, 3.0)), 0.95 * kEndToEndBalls);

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
