// The CPU half of the statistics passes, checked against a plain voxel count
// of the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/vector_relational.hpp>

#include "foundation/voxels/streaming/octreetree.h"
#include "foundation/voxels/statistics/volumestatistics.h"

namespace VS = VolumeStatistics;

namespace {

constexpr int kChannels = 2;
constexpr int kBins = VS::kDisplayBins;

// A block of voxels with two 8-bit channels; `counters` is what the
// histogram program writes for a list of such blocks (bins per block and
// channel, then one porosity counter per block: voxels of channel 0 at 0,
// then per block and channel the sums of the high and the low bytes of
// the samples in 16-bit steps: an 8-bit v is v x 257 of them).
struct Block {
  std::vector<glm::ivec2> voxels;
  OctreeBox box;
};

std::vector<uint32_t> HistogramCounters(const std::vector<Block>& blocks) {
  const size_t perBlock = kChannels * kBins;
  const size_t sums = blocks.size() * perBlock + blocks.size();
  std::vector<uint32_t> counters(sums + blocks.size() * kChannels * 3, 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (const glm::ivec2& v : blocks[i].voxels) {
      for (int c = 0; c < kChannels; ++c) {
        ++counters[i * perBlock + c * kBins + static_cast<size_t>(v[c])];
        const auto steps = static_cast<uint32_t>(v[c] * 257);
        counters[sums + (i * kChannels + c) * 3] += steps >> 8;
        counters[sums + (i * kChannels + c) * 3 + 1] += steps & 255u;
      }
      if (v.x == 0) ++counters[blocks.size() * perBlock + i];
    }
  }
  return counters;
}

std::vector<double> Weights(const std::vector<Block>& blocks, const glm::ivec3& blockSize) {
  std::vector<double> weights;
  for (const Block& block : blocks) weights.push_back(VS::BlockVoxelWeight(block.box, blockSize));
  return weights;
}

// Two blocks of 4 x 4 x 4 voxels: a fine one (unit voxels) and a coarse one
// covering twice the extent per axis, whose every voxel stands for eight.
std::vector<Block> Fixture() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(0, 255);
  std::vector<Block> blocks(2);
  blocks[0].box = {glm::vec3(0.0f), glm::vec3(4.0f)};
  blocks[1].box = {glm::vec3(4.0f, 0.0f, 0.0f), glm::vec3(12.0f, 8.0f, 8.0f)};
  for (Block& block : blocks)
    for (int i = 0; i < 64; ++i) block.voxels.emplace_back(value(random) / 4 * 4, i % 3 == 0 ? 0 : value(random));
  return blocks;
}

TEST(VolumeStatisticsTest, HistogramEqualsAPlainCountWithCoarseVoxelsCountedEightTimes) {
  const std::vector<Block> blocks = Fixture();
  const glm::ivec3 blockSize(4);
  VS::HistogramSums sums(kBins);
  ASSERT_TRUE(sums.Add(HistogramCounters(blocks), kChannels, Weights(blocks, blockSize)));

  std::vector<glm::dvec2> expected(kBins, glm::dvec2(0.0));
  double zeros = 0.0, total = 0.0;
  glm::dvec2 sampleSum(0.0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int copies = i == 0 ? 1 : 8;
    for (const glm::ivec2& v : blocks[i].voxels) {
      for (int c = 0; c < kChannels; ++c) expected[static_cast<size_t>(v[c])][c] += copies;
      zeros += v.x == 0 ? copies : 0;
      total += copies;
      sampleSum += glm::dvec2(v) * static_cast<double>(copies);
    }
  }
  const std::vector<glm::vec4> histogram = VS::Normalise(sums, kChannels);
  glm::dvec2 mean(0.0);
  for (int b = 0; b < kBins; ++b) {
    for (int c = 0; c < kChannels; ++c)
      EXPECT_NEAR(histogram[static_cast<size_t>(b)][c], expected[static_cast<size_t>(b)][c] / total, 1e-7) << b;
    if (b > 0) mean += static_cast<double>(b) * expected[static_cast<size_t>(b)] / total;
  }
  EXPECT_NEAR(VS::Porosity(sums), zeros / total, 1e-7);
  const glm::vec4 averages = VS::AverageIntensities(histogram, kChannels);
  EXPECT_NEAR(averages.x, mean.x, 1e-3);
  EXPECT_NEAR(averages.y, mean.y, 1e-3);
  EXPECT_EQ(averages.z, -1.0f);
  EXPECT_EQ(averages.w, -1.0f);
  // The samples' own mean, each 8-bit sample back from its share.
  const glm::dvec4 shares = VS::MeanSampleShares(sums, kChannels);
  for (int c = 0; c < kChannels; ++c)
    EXPECT_NEAR(VS::StoredSampleOfShare(shares[c], ProjectIO::UINT8), sampleSum[c] / total, 1e-9) << c;
  EXPECT_TRUE(std::isnan(shares.z));
  EXPECT_TRUE(std::isnan(shares.w));
  EXPECT_EQ(VS::ValuedShares(sums, kChannels), glm::dvec4(1.0)) << "bytes are never NaN";
}

// The NaN samples of a channel (its third sum counter) are in no bin: the
// share of its voxels holding a value is weighted as the bins are.
TEST(VolumeStatisticsTest, NaNSamplesGiveTheShareOfVoxelsHoldingAValue) {
  const std::vector<Block> blocks = Fixture();
  std::vector<uint32_t> counters = HistogramCounters(blocks);
  const size_t sums = blocks.size() * kChannels * kBins + blocks.size();
  counters[sums + 2] = 16;                  // block 0 (unit voxels), channel 1
  counters[sums + (1 * kChannels) * 3 + 2] = 8;  // block 1 (voxels of 8), channel 1
  VS::HistogramSums valued(kBins);
  ASSERT_TRUE(valued.Add(counters, kChannels, Weights(blocks, glm::ivec3(4))));
  // 64 + 64 x 8 voxels hold a value, 16 + 8 x 8 do not.
  const glm::dvec4 shares = VS::ValuedShares(valued, kChannels);
  EXPECT_DOUBLE_EQ(shares.x, 576.0 / (576.0 + 80.0));
  EXPECT_DOUBLE_EQ(shares.y, 1.0);
  EXPECT_DOUBLE_EQ(shares.z, 1.0) << "a channel the project lacks";
}

TEST(VolumeStatisticsTest, BatchedBuffersGiveTheSameSumsAsOne) {
  std::vector<Block> blocks;
  for (int copy = 0; copy < 5; ++copy)
    for (const Block& block : Fixture()) blocks.push_back(block);
  const glm::ivec3 blockSize(4);
  VS::HistogramSums whole(kBins);
  ASSERT_TRUE(whole.Add(HistogramCounters(blocks), kChannels, Weights(blocks, blockSize)));
  VS::HistogramSums batched(kBins);
  const size_t perBuffer = 3;
  for (size_t first = 0; first < blocks.size(); first += perBuffer) {
    const std::vector<Block> batch(blocks.begin() + static_cast<long>(first),
                                   blocks.begin() + static_cast<long>(std::min(blocks.size(), first + perBuffer)));
    ASSERT_TRUE(batched.Add(HistogramCounters(batch), kChannels, Weights(batch, blockSize)));
  }
  EXPECT_EQ(whole.bins, batched.bins);
  EXPECT_EQ(whole.totals, batched.totals);
  EXPECT_EQ(whole.porosity, batched.porosity);
  EXPECT_EQ(whole.sampleShares, batched.sampleShares);
}

TEST(VolumeStatisticsTest, ShortCounterBuffersAreRefused) {
  VS::HistogramSums sums(kBins);
  // Bins only; bins and the pore counter without the sample sums, or
  // without the NaN counters.
  for (size_t counters : {kChannels * kBins, kChannels * kBins + 1, kChannels * kBins + 5}) {
    EXPECT_FALSE(sums.Add(std::vector<uint32_t>(counters), kChannels, {1.0})) << counters;
  }
  glm::dvec3 coloc(0.0);
  EXPECT_FALSE(VS::AddColocCounters({1, 2}, {1.0}, coloc));
  std::vector<double> volumes(VS::kMaskIds, 0.0);
  EXPECT_FALSE(VS::AddMaskedVolumes(std::vector<uint32_t>(10), {1.0}, volumes));
}

TEST(VolumeStatisticsTest, BuffersHoldWholeBlocksWithinTheStorageLimit) {
  constexpr uint64_t kLimit = 128ull << 20;
  EXPECT_EQ(VS::BlocksPerBuffer(VS::kMaskIds, kLimit), 512u);
  EXPECT_EQ(VS::BlocksPerBuffer(4 * VS::kIntensityBins + 1, kLimit), 127u);
  EXPECT_EQ(VS::BlocksPerBuffer(kLimit, kLimit), 0u);
  EXPECT_EQ(VS::BlocksPerBuffer(0, kLimit), 0u);
}

TEST(VolumeStatisticsTest, DisplayScaleIsLogarithmic) {
  std::vector<glm::vec4> histogram{glm::vec4(0.0f, 1.0f, 0.5f, 0.01f)};
  VS::ToDisplayScale(histogram);
  EXPECT_FLOAT_EQ(histogram[0].x, 0.0f);
  EXPECT_FLOAT_EQ(histogram[0].y, 1.0f);
  EXPECT_FLOAT_EQ(histogram[0].z, std::log2(51.0f) / std::log2(101.0f));
  EXPECT_FLOAT_EQ(histogram[0].w, 1.0f / std::log2(101.0f));
}

std::vector<glm::vec4> AllInBinZero() {
  std::vector<glm::vec4> histogram(kBins, glm::vec4(0.0f));
  histogram[0] = glm::vec4(1.0f);
  return histogram;
}

TEST(VolumeStatisticsTest, EverythingInBinZeroGivesTheFullWindowAndNoThreshold) {
  const auto [low, high] = VS::AutoWindow(AllInBinZero(), 1, glm::vec2(0.3f, 0.0f));
  EXPECT_EQ(low.x, 0.0f);
  EXPECT_EQ(high.x, 1.0f);
  EXPECT_EQ(low.y, 0.0f);
  EXPECT_EQ(high.y, 1.0f);
  EXPECT_EQ(VS::AutoThreshold(AllInBinZero(), 1).x, 0.0f);
}

TEST(VolumeStatisticsTest, AutoWindowCutsTheSaturatedFractions) {
  std::vector<glm::vec4> histogram(kBins, glm::vec4(0.0f));
  histogram[0].x = 0.5f;
  for (int b : {10, 20, 30, 40, 50}) histogram[static_cast<size_t>(b)].x = 0.1f;
  // Each full bin is a fifth of the voxels outside bin 0: a 30 % cut passes
  // 0.3 at the second full bin from either end.
  EXPECT_EQ(VS::AutoWindowBins(histogram, 0, glm::vec2(0.3f, 0.0f)), glm::ivec2(19, 50));
  EXPECT_EQ(VS::AutoWindowBins(histogram, 0, glm::vec2(0.0f, 0.3f)), glm::ivec2(9, 40));
}

TEST(VolumeStatisticsTest, SaturatedPercentagesThatReachOneBecomeTheSmaller) {
  struct Case {
    glm::vec2 in, out;
  };
  for (const Case& c : {Case{{0.7f, 0.4f}, {0.4f, 0.4f}}, Case{{0.3f, 0.0f}, {0.3f, 0.0f}},
                        Case{{0.5f, 0.5f}, {0.5f, 0.5f}}, Case{{0.2f, 0.9f}, {0.2f, 0.2f}}})
    EXPECT_EQ(VS::SaturatedPercentage(c.in), c.out) << c.in.x << ", " << c.in.y;
}

TEST(VolumeStatisticsTest, ThresholdLandsBetweenTheModesOfABimodalHistogram) {
  std::vector<glm::vec4> histogram(kBins, glm::vec4(0.0f));
  for (int b = 1; b < kBins; ++b) {
    const double low = std::exp(-0.5 * std::pow((b - 50) / 8.0, 2));
    const double high = 0.6 * std::exp(-0.5 * std::pow((b - 180) / 12.0, 2));
    histogram[static_cast<size_t>(b)].x = static_cast<float>((low + high) / 40.0);
  }
  const float threshold = VS::AutoThreshold(histogram, 1).x;
  // The split index t covers bins 1 .. t + 1.
  EXPECT_GT(threshold, VS::BinValue(70));
  EXPECT_LT(threshold, VS::BinValue(160));
  EXPECT_EQ(VS::AutoThreshold(histogram, 1).y, 0.0f);
}

TEST(VolumeStatisticsTest, ThresholdTiesGoToTheSmallestSplit) {
  EXPECT_EQ(VS::EstimateThreshold({}), 0);
  EXPECT_EQ(VS::EstimateThreshold({0.0, 0.0, 0.0, 0.0}), 0);
  const int t = VS::EstimateThreshold({5.0, 5.0, 0.0, 0.0, 0.0, 0.0, 5.0, 5.0});
  EXPECT_GE(t, 1);
  EXPECT_LE(t, 5);
}

TEST(VolumeStatisticsTest, IntensityListSkipsBinZeroAndEmptyBins) {
  std::vector<glm::vec4> histogram(VS::kIntensityBins, glm::vec4(0.0f));
  for (int b : {0, 3, 1000, 65535}) histogram[static_cast<size_t>(b)].x = 0.25f;
  histogram[7].y = 1.0f;  // other channels do not count
  EXPECT_EQ(VS::IntensityList(histogram), (std::vector<uint16_t>{3, 1000, 65535}));
}

TEST(VolumeStatisticsTest, ColocalisationWeighsBlocksAndGuardsEmptyDenominators) {
  glm::dvec3 sums(0.0);
  ASSERT_TRUE(VS::AddColocCounters({2, 4, 8, 1, 1, 0}, {1.0, 8.0}, sums));
  EXPECT_EQ(sums, glm::dvec3(10.0, 12.0, 8.0));
  EXPECT_FLOAT_EQ(VS::ColocCoefficients(sums).x, 10.0f / 12.0f);
  EXPECT_FLOAT_EQ(VS::ColocCoefficients(sums).y, 10.0f / 8.0f);
  // No voxel of a channel: no share of it, where 0 % would read as a
  // measure of no overlap.
  const glm::vec2 none = VS::ColocCoefficients(glm::dvec3(0.0, 4.0, 0.0));
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_TRUE(std::isnan(none.y));
  EXPECT_TRUE(glm::all(glm::isnan(VS::ColocCoefficients(glm::dvec3(3.0, 0.0, 0.0)))));
}

// A histogram of no voxels (an ROI beside the volume) has no porosity; it
// read 0 %.
TEST(VolumeStatisticsTest, NoCountedVoxelsGiveNoPorosity) {
  VS::HistogramSums sums(kBins);
  ASSERT_TRUE(sums.Add(std::vector<uint32_t>(kChannels * kBins + VS::HistogramExtraCounters(kChannels), 0u), kChannels,
                       {1.0}));
  EXPECT_TRUE(std::isnan(VS::Porosity(sums)));
  EXPECT_TRUE(glm::all(glm::isnan(VS::MeanSampleShares(sums, kChannels)))) << "no average either";
}

// A block of 2^22 voxels at the top of the range sums 255 x 2^22 in each
// byte's counter, far below a counter's limit, and reads as the top again.
TEST(VolumeStatisticsTest, SampleSumsOfFullBlocksReadBackExactly) {
  VS::HistogramSums sums(kBins);
  std::vector<uint32_t> counters(kBins + VS::HistogramExtraCounters(1), 0u);
  constexpr uint32_t kVoxels = 1u << 22;
  counters[kBins - 1] = kVoxels;
  counters[kBins + 1] = 255u * kVoxels;
  counters[kBins + 2] = 255u * kVoxels;
  ASSERT_TRUE(sums.Add(counters, 1, {0.5}));
  EXPECT_EQ(VS::MeanSampleShares(sums, 1).x, 1.0);
  struct Case {
    ProjectIO::DataType type;
    double share;
    double stored;
  };
  for (const Case& c : {Case{ProjectIO::UINT8, 1.0, 255.0}, Case{ProjectIO::UINT16, 0.5, 32767.5},
                        Case{ProjectIO::UINT32, 1.0, 4294967295.0}, Case{ProjectIO::FLOAT, 0.25, 0.25},
                        Case{ProjectIO::HALF_FLOAT, 0.75, 0.75}}) {
    EXPECT_EQ(VS::StoredSampleOfShare(c.share, c.type), c.stored) << c.type;
  }
}

TEST(VolumeStatisticsTest, MaskedVolumesAddWeightedCountsPerId) {
  std::vector<uint32_t> counters(2 * VS::kMaskIds, 0);
  counters[5] = 10;
  counters[VS::kMaskIds + 5] = 2;
  counters[VS::kMaskIds + 65535] = 4294967295u;
  std::vector<double> volumes(VS::kMaskIds, 0.0);
  ASSERT_TRUE(VS::AddMaskedVolumes(counters, {0.5, 8.0}, volumes));
  EXPECT_EQ(volumes[5], 21.0);
  EXPECT_EQ(volumes[65535], 4294967295.0 * 8.0);
}

TEST(VolumeStatisticsTest, TotalsSaturateInsteadOfWrapping) {
  constexpr uint64_t kMax = ~uint64_t{0};
  EXPECT_EQ(VS::ScaleByOctreeVolume(1000, 3), 512000u);
  EXPECT_EQ(VS::ScaleByOctreeVolume(1000, 0), 1000u);
  EXPECT_EQ(VS::ScaleByOctreeVolume(0, 40), 0u);
  EXPECT_EQ(VS::ScaleByOctreeVolume(1, 21), uint64_t{1} << 63);
  EXPECT_EQ(VS::ScaleByOctreeVolume(1, 22), kMax);
  EXPECT_EQ(VS::ScaleByOctreeVolume(kMax / 7, 1), kMax);
  EXPECT_EQ(VS::SaturatingAdd(kMax - 1, 1), kMax);
  EXPECT_EQ(VS::SaturatingAdd(kMax, 5), kMax);
  EXPECT_EQ(VS::SaturatingAdd(2, 3), 5u);
}

// The finest node and voxel found for a position agree with the node boxes
// of the tree, for both arities.
TEST(VolumeStatisticsTest, LocatedVoxelLiesInTheNodeBoxOfTheTree) {
  const glm::ivec3 blockSize(8, 6, 4);
  for (int k : {8, 4}) {
    const int height = 3;
    OctreeTree tree;
    ASSERT_TRUE(tree.Init(k, height));
    const glm::vec3 blocks(8.0f, 8.0f, k == 8 ? 8.0f : 1.0f);
    const glm::vec3 half = blocks * glm::vec3(blockSize) * 0.5f;
    const OctreeBox root{-half, half};
    std::mt19937 random(3);
    for (int i = 0; i < 200; ++i) {
      std::uniform_real_distribution<float> u(0.0f, 1.0f);
      const glm::vec3 position = -half + glm::vec3(u(random), u(random), u(random)) * 2.0f * half * 0.999f;
      const VS::VoxelLocation at = VS::LocateFinestVoxel(position, blockSize, k, height);
      ASSERT_TRUE(at.valid);
      EXPECT_EQ(tree.LevelOf(at.node), height);
      const OctreeBox box = tree.NodeBox(root, at.node);
      EXPECT_EQ(at.voxel, glm::ivec3(glm::floor(position - box.min))) << k << " node " << at.node;
    }
  }
}

TEST(VolumeStatisticsTest, PositionsOutsideTheVolumeAreNotLocated) {
  const glm::ivec3 blockSize(4);
  for (const glm::vec3& p : {glm::vec3(-8.0f, 0.0f, 0.0f), glm::vec3(0.0f, 8.0f, 0.0f), glm::vec3(NAN, 0.0f, 0.0f),
                             glm::vec3(INFINITY)})
    EXPECT_FALSE(VS::LocateFinestVoxel(p, blockSize, 8, 1).valid) << p.x << " " << p.y;
  EXPECT_FALSE(VS::LocateFinestVoxel(glm::vec3(0.0f), blockSize, 3, 1).valid);
  const VS::VoxelLocation root = VS::LocateFinestVoxel(glm::vec3(1.5f, -2.0f, 0.0f), blockSize, 8, 0);
  ASSERT_TRUE(root.valid);
  EXPECT_EQ(root.node, 0);
  EXPECT_EQ(root.voxel, glm::ivec3(3, 0, 2));
}

TEST(VolumeStatisticsTest, VoxelValuesAreReadFromPaddedRowsByType) {
  // Three voxels of two 8-bit channels per row: 6 bytes padded to 8.
  Raster bytes = Raster::ConstructEmpty(Raster::RG8, glm::ivec3(3, 2, 2));
  ASSERT_TRUE(bytes.Valid());
  bytes.GetScanLinePtr(1, 1)[2 * 2 + 1] = 200;
  EXPECT_EQ(VS::ReadVoxelSample(bytes, glm::ivec3(2, 1, 1), 2, 1, ProjectIO::UINT8), 200);
  EXPECT_EQ(VS::ReadVoxelSample(bytes, glm::ivec3(3, 1, 1), 2, 1, ProjectIO::UINT8), 0);
  EXPECT_EQ(VS::ReadVoxelSample(bytes, glm::ivec3(2, 1, 1), 2, 2, ProjectIO::UINT8), 0);

  Raster shorts = Raster::ConstructEmpty(Raster::R16, glm::ivec3(3, 1, 1));
  const uint16_t big = 65000;
  std::memcpy(shorts.GetScanLinePtr(0) + 4, &big, 2);
  EXPECT_EQ(VS::ReadVoxelSample(shorts, glm::ivec3(2, 0, 0), 1, 0, ProjectIO::UINT16), 65000);

  Raster words = Raster::ConstructEmpty(Raster::R32, glm::ivec3(2, 1, 1));
  const uint32_t huge = 4000000000u;
  std::memcpy(words.GetScanLinePtr(0) + 4, &huge, 4);
  EXPECT_EQ(VS::ReadVoxelSample(words, glm::ivec3(1, 0, 0), 1, 0, ProjectIO::UINT32), 4000000000);
  const float value = 12.75f;
  std::memcpy(words.GetScanLinePtr(0), &value, 4);
  // As samples, floats and half floats keep their fractions; an infinity
  // reads as 0, and NaN as NaN: no value, which a readout must not give as
  // the 0 a sample can hold.
  EXPECT_EQ(VS::ReadVoxelSample(words, glm::ivec3(0, 0, 0), 1, 0, ProjectIO::FLOAT), 12.75);
  EXPECT_EQ(VS::ReadVoxelSample(words, glm::ivec3(1, 0, 0), 1, 0, ProjectIO::UINT32), 4000000000.0);
  const uint16_t halves[2] = {glm::packHalf1x16(0.375f), glm::packHalf1x16(INFINITY)};
  std::memcpy(shorts.GetScanLinePtr(0), halves, 4);
  EXPECT_EQ(VS::ReadVoxelSample(shorts, glm::ivec3(0, 0, 0), 1, 0, ProjectIO::HALF_FLOAT), 0.375);
  EXPECT_EQ(VS::ReadVoxelSample(shorts, glm::ivec3(1, 0, 0), 1, 0, ProjectIO::HALF_FLOAT), 0.0);
  const float notANumber = NAN;
  std::memcpy(words.GetScanLinePtr(0), &notANumber, 4);
  EXPECT_TRUE(std::isnan(VS::ReadVoxelSample(words, glm::ivec3(0, 0, 0), 1, 0, ProjectIO::FLOAT)));
}

TEST(VolumeStatisticsTest, ProfileWeightsAndStepsFollowTheDrawnLevel) {
  struct Case {
    int k, height, level;
    uint32_t weight;
  };
  const Case cases[] = {
      {8, 3, 3, 1u}, {8, 3, 1, 64u}, {4, 3, 0, 64u}, {8, 11, 0, 0xFFFFFFFFu},  // 8^11 saturates
  };
  for (const Case& c : cases) EXPECT_EQ(VS::ProfileVoxelWeight(c.k, c.height, c.level), c.weight) << c.level;

  // A box 10 model units high (half height 5) in voxels of 0.5: 20 voxels,
  // 8 steps each, at the finest level and at half that.
  const glm::mat4 box = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 5.0f, 1.0f));
  EXPECT_EQ(VS::DistanceIntervals(box, glm::vec3(0.5f), 1.0), 80);
  EXPECT_EQ(VS::DistanceIntervals(box, glm::vec3(0.5f), 0.5), 40);
  EXPECT_EQ(VS::DistanceIntervals(box, glm::vec3(0.01f), 1.0), 512);
  EXPECT_EQ(VS::DistanceIntervals(glm::mat4(0.0f), glm::vec3(1.0f), 1.0), 1);
  EXPECT_EQ(VS::DistanceIntervals(box, glm::vec3(0.0f), 1.0), 512);
}

TEST(VolumeStatisticsTest, AWidenedBoxGrowsAcrossTheRaysAboutItsCentre) {
  // A turned, shifted box: 2 x 6 x 4 (half extents 1, 3, 2).
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, 0.5f)));
  const glm::mat4 box = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, -1.0f, 2.0f)) * turn *
                        glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 3.0f, 2.0f));
  const glm::mat4 wide = VS::WidenedBox(box, 8.0f);  // (8 + 24) / 8 = 4 times wider
  const float halfExtents[] = {4.0f, 3.0f, 8.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(glm::length(glm::vec3(wide[i])), halfExtents[i], 1e-4f) << i;
    EXPECT_NEAR(glm::dot(glm::normalize(glm::vec3(wide[i])), glm::normalize(glm::vec3(box[i]))), 1.0f, 1e-5f) << i;
  }
  EXPECT_NEAR(glm::distance(glm::vec3(wide[3]), glm::vec3(box[3])), 0.0f, 1e-5f);
}

TEST(VolumeStatisticsTest, RayProfilesTakeBatchesOfRaysInOrder) {
  VS::RayProfiles profiles(3, 2);
  EXPECT_TRUE(profiles.Take({1, 2, 3, 4, 5, 6}, 0, 1));
  EXPECT_TRUE(profiles.Take({7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 1, 2));
  EXPECT_EQ(profiles.greySums, (std::vector<std::vector<float>>{{1, 4}, {7, 10}, {13, 16}}));
  EXPECT_EQ(profiles.keptCounts, (std::vector<std::vector<float>>{{2, 5}, {8, 11}, {14, 17}}));
  EXPECT_EQ(profiles.voxelCounts, (std::vector<std::vector<float>>{{3, 6}, {9, 12}, {15, 18}}));
  EXPECT_FALSE(profiles.Take({1, 2, 3, 4, 5}, 0, 1));   // short
  EXPECT_FALSE(profiles.Take(std::vector<uint32_t>(12), 2, 2));  // past the last ray
  EXPECT_FALSE(profiles.Take(std::vector<uint32_t>(6), -1, 1));
  EXPECT_EQ(profiles.greySums[2][0], 13.0f);
}

}  // namespace
