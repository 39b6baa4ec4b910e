/*
 * Turns per-block uint32 counters into volume figures: histograms, averages, thresholds,
 * colocalisation, mask volumes and ray profiles. For histograms, HistogramSums::Add folds buffer
 * after buffer into running sums, each block scaled by its weight, and Normalise then divides them
 * into shares per channel. Averages, auto windows and auto thresholds read those linear shares, so
 * ToDisplayScale must come after them; porosity, mean samples and valued shares are taken straight
 * from the sums. Functions that take a counter buffer check its size first and return false with
 * their totals untouched when it is too short. The remaining helpers map positions to octree nodes
 * and read single samples.
 */
#include "foundation/voxels/statistics/volumestatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/matrix.hpp>
#include <glm/vector_relational.hpp>

namespace VolumeStatistics {

using namespace ProjectIO;

namespace {

// The largest finite float and the smallest normal one, held as doubles. EstimateThreshold uses
// them as practically infinite and practically zero prior strengths, and Clip uses the smaller as
// a floor.
constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kFloatMin = 1.1754943508222875e-38;
constexpr double kPriorVariance = 484.0;  // 22 squared
// A share of nothing: shown as absent, where 0 would read as a measure.
constexpr double kNoShare = std::numeric_limits<double>::quiet_NaN();
// The steps of a sample's 0 to 1 range in the histogram pass's sample sums.
constexpr double kSampleSteps = 65535.0;

// Keeps divisors and logarithm arguments above zero, so a class of zero weight scores a finite
// number instead of NaN.
double Clip(double v) { return std::max(v, kFloatMin); }

// Prefix sums of h, h·x and h·x² over positions 0 .. n-1.
struct Moments {
  std::vector<double> w, wx, wxx;
  explicit Moments(const std::vector<double>& h) : w(h.size()), wx(h.size()), wxx(h.size()) {
    double a = 0.0, b = 0.0, c = 0.0;
    for (size_t i = 0; i < h.size(); ++i) {
      const double x = static_cast<double>(i);
      a += h[i];
      b += h[i] * x;
      c += h[i] * x * x;
      w[i] = a;
      wx[i] = b;
      wxx[i] = c;
    }
  }
};

// One class's part of the threshold objective.
double ClassScore(double w, double sumX, double sumXX, double p, double nu, double kappa) {
  // A class is weighed by its size and by its spread about its own mean. With nu near 3.4e38 the
  // prior outweighs the measured spread, so variance comes out at practically 484 whatever the
  // data: the spread acts through the last term, roughly spread / 484.
  const double cw = Clip(w);
  const double mean = sumX / cw;
  const double spread = sumXX - cw * mean * mean;
  const double variance = Clip((p * nu * kPriorVariance + spread) / (p * nu + cw));
  return (2.0 * cw + kappa) * std::log(cw) - cw * std::log(variance) - spread / variance;
}

// Copies the bytes out because a row pointer need not be aligned for T, and reading through a cast
// pointer would be undefined.
template <typename T>
T ReadElement(const uint8_t* row, uint64_t index) {
  T value;
  std::memcpy(&value, row + index * sizeof(T), sizeof(T));
  return value;
}

// A NaN sample stays NaN, no value; an infinite one reads as 0.
double Finite(float value) { return std::isinf(value) ? 0.0 : value; }

uint64_t ElementBytes(ProjectIO::DataType type) {
  switch (type) {
    case UINT8: return 1;
    case UINT16:
    case HALF_FLOAT: return 2;
    case UINT32:
    case FLOAT: return 4;
  }
  // Zero marks a type without a known size; ReadVoxelSample then reads nothing and returns 0.
  return 0;
}

}  // namespace

// Volume one voxel of the block covers, in the units of the box: a block of 64 voxels per axis
// whose box spans 128 per axis gives 2 * 2 * 2 = 8. An empty block size gives 0, so its counters
// would add nothing.
double BlockVoxelWeight(const OctreeBox& box, const glm::ivec3& blockSize) {
  if (blockSize.x <= 0 || blockSize.y <= 0 || blockSize.z <= 0) return 0.0;
  const glm::dvec3 extent = glm::dvec3(box.max - box.min) / glm::dvec3(blockSize);
  return extent.x * extent.y * extent.z;
}

// Whole blocks that fit, rounded down: 1028 counters take 4112 bytes, so 16384 bytes hold 3. Zero
// means that not even one fits, or that there is nothing to count.
uint64_t BlocksPerBuffer(uint64_t countersPerBlock, uint64_t maxBufferBytes) {
  if (countersPerBlock == 0) return 0;
  const uint64_t bytesPerBlock = countersPerBlock * sizeof(uint32_t);
  // Dividing back reveals a product that wrapped around 64 bits, which would otherwise pass for a
  // small block.
  if (bytesPerBlock / sizeof(uint32_t) != countersPerBlock) return 0;
  return maxBufferBytes / bytesPerBlock;
}

// Per block, one porosity counter plus three per channel: the high and low parts of the sample sum
// and the number of samples without a value. One channel gives 4, four give 13.
uint64_t HistogramExtraCounters(int channels) { return 1 + 3 * static_cast<uint64_t>(std::max(channels, 0)); }

bool HistogramSums::Add(const std::vector<uint32_t>& counters, int channels, const std::vector<double>& weights) {
  // The bin count comes from bins, which must be sized before the first call; the block count
  // comes from weights.
  const uint64_t resolution = bins.size();
  const uint64_t perBlock = static_cast<uint64_t>(channels) * resolution;
  const uint64_t blocks = weights.size();
  if (channels < 1 || channels > 4 || counters.size() < blocks * (perBlock + HistogramExtraCounters(channels))) {
    return false;
  }
  // The buffer holds the bins of all blocks, then one porosity counter per block, then the
  // triples. With 2 blocks, 1 channel and 256 bins, the bins fill 0 to 511, porosity 512 and 513,
  // and the triples start at 514.
  const uint64_t sumsStart = blocks * perBlock + blocks;
  for (uint64_t i = 0; i < blocks; ++i) {
    porosity += counters[blocks * perBlock + i] * weights[i];
    for (uint64_t c = 0; c < static_cast<uint64_t>(channels); ++c) {
      const uint32_t* sums = counters.data() + sumsStart + (i * static_cast<uint64_t>(channels) + c) * 3;
      // The sum is split over two counters so it can exceed 32 bits: 2 and 10 stand for 522 steps,
      // a share sum of 522 / 65535.
      const double steps = 256.0 * static_cast<double>(sums[0]) + static_cast<double>(sums[1]);
      sampleShares[static_cast<int>(c)] += steps / kSampleSteps * weights[i];
      noValues[static_cast<int>(c)] += static_cast<double>(sums[2]) * weights[i];
      const uint32_t* block = counters.data() + i * perBlock + c * resolution;
      for (uint64_t b = 0; b < resolution; ++b) {
        const double value = block[b] * weights[i];
        bins[b][static_cast<int>(c)] += value;
        totals[static_cast<int>(c)] += value;
      }
    }
  }
  return true;
}

// Each channel is divided by its own total, so its bins add up to 1. A channel with a total of 0
// keeps its bins undivided, as 0 / 0 would turn them into NaN.
std::vector<glm::vec4> Normalise(const HistogramSums& sums, int channels) {
  std::vector<glm::vec4> histogram(sums.bins.size());
  for (size_t b = 0; b < sums.bins.size(); ++b) {
    glm::dvec4 bin = sums.bins[b];
    for (int c = 0; c < std::min(channels, 4); ++c)
      if (sums.totals[c] != 0.0) bin[c] /= sums.totals[c];
    histogram[b] = glm::vec4(bin);
  }
  return histogram;
}

// The first channel's total is the denominator, whatever the number of channels.
float Porosity(const HistogramSums& sums) {
  return static_cast<float>(sums.totals[0] != 0.0 ? sums.porosity / sums.totals[0] : kNoShare);
}

// Expects normalised shares and answers in bin numbers: half the voxels in bin 0 and half in bin
// 100 give 50. Bin 0 adds nothing to the sum, but its voxels still lower the mean through the
// normalisation. Channels the image lacks are marked -1.
glm::vec4 AverageIntensities(const std::vector<glm::vec4>& histogram, int channels) {
  glm::dvec4 mean(0.0);
  for (size_t b = 1; b < std::min<size_t>(histogram.size(), kDisplayBins); ++b)
    mean += static_cast<double>(b) * glm::dvec4(histogram[b]);
  for (int c = std::max(channels, 0); c < 4; ++c) mean[c] = -1.0;
  return glm::vec4(mean);
}

// Uses the sample sums instead of the bins, so the result is not rounded to bin positions.
// Channels that are absent or hold no valued sample stay NaN.
glm::dvec4 MeanSampleShares(const HistogramSums& sums, int channels) {
  glm::dvec4 mean(kNoShare);
  for (int c = 0; c < std::min(channels, 4); ++c)
    if (sums.totals[c] > 0.0) mean[c] = sums.sampleShares[c] / sums.totals[c];
  return mean;
}

// Weighted 30 with a value and 10 without give 0.75. A channel where nothing was counted keeps 1.
glm::dvec4 ValuedShares(const HistogramSums& sums, int channels) {
  glm::dvec4 shares(1.0);
  for (int c = 0; c < std::min(channels, 4); ++c) {
    const double counted = sums.totals[c] + sums.noValues[c];
    if (counted > 0.0) shares[c] = sums.totals[c] / counted;
  }
  return shares;
}

// Stretches a 0 to 1 share over the integer type's full range, unrounded: 0.5 of UINT8 is 127.5.
// Float types pass through unchanged.
double StoredSampleOfShare(double share, ProjectIO::DataType type) {
  switch (type) {
    case ProjectIO::UINT8: return share * 255.0;
    case ProjectIO::UINT16: return share * 65535.0;
    case ProjectIO::UINT32: return share * 4294967295.0;
    case ProjectIO::HALF_FLOAT:
    case ProjectIO::FLOAT: return share;
  }
  return share;
}

// Maps 0 to 0 and 1 to 1 while lifting small shares: 0.01 becomes log2(2) / log2(101), about 0.15.
// It works in place, so a second call would compress the values again.
void ToDisplayScale(std::vector<glm::vec4>& histogram) {
  const float scale = 1.0f / std::log2(101.0f);
  for (glm::vec4& bin : histogram)
    for (int c = 0; c < 4; ++c) bin[c] = std::log2(100.0f * bin[c] + 1.0f) * scale;
}

// Inverse of ToDisplayScale, since 101 to the power of the shown value is 100 * share + 1.
double FromDisplayScale(float shown) { return (std::pow(101.0, static_cast<double>(shown)) - 1.0) / 100.0; }

// Lists the occupied bins of the first channel in ascending order, leaving out bin 0.
std::vector<uint16_t> IntensityList(const std::vector<glm::vec4>& histogram) {
  std::vector<uint16_t> list;
  for (size_t b = 1; b < std::min<size_t>(histogram.size(), kIntensityBins); ++b)
    if (histogram[b].x > 0.0f) list.push_back(static_cast<uint16_t>(b));
  return list;
}

// Bin 0 gives exactly 0 and the last display bin exactly 1, hence the division by one less than
// the bin count.
float BinValue(int bin) { return static_cast<float>(bin) / static_cast<float>(kDisplayBins - 1); }

glm::vec2 SaturatedPercentage(const glm::vec2& requested) {
  // Tails that together cover everything would leave no range between them, so both take the
  // smaller request: 0.9 and 0.2 become 0.2 and 0.2.
  if (requested.x + requested.y >= 1.0f) return glm::vec2(std::min(requested.x, requested.y));
  return requested;
}

// Cuts the given share of voxels off each end, measured among voxels outside bin 0. With shares
// 0.5 in bin 0, 0.1 in bin 10 and 0.4 in bin 200, and 0.01 cut at each end, the window is 9 to
// 200. The histogram must be normalised, because 1 minus bin 0 is taken as the rest.
glm::ivec2 AutoWindowBins(const std::vector<glm::vec4>& histogram, int channel, const glm::vec2& saturated) {
  glm::ivec2 bins(0, kDisplayBins - 1);
  if (histogram.size() < static_cast<size_t>(kDisplayBins)) return bins;
  const double zero = histogram[0][channel];
  // With everything in bin 0 the rest is 0 and could not be divided by, so the full range stays.
  if (zero == 1.0) return bins;
  const double rest = 1.0 - zero;
  double sum = 0.0;
  for (int i = 1; i < kDisplayBins; ++i) {
    const double v = histogram[static_cast<size_t>(i)][channel];
    sum += v / rest;
    if (v > 0.0 && sum > saturated.x) {
      // One bin lower, so that the first bin kept lies above the window's lower end instead of on
      // it.
      bins.x = i - 1;
      break;
    }
  }
  if (bins.x >= kDisplayBins - 1) return bins;
  sum = 0.0;
  // Stopping above the lower edge keeps the upper edge strictly greater.
  for (int j = kDisplayBins - 1; j > bins.x; --j) {
    const double v = histogram[static_cast<size_t>(j)][channel];
    sum += v / rest;
    if (v > 0.0 && sum > saturated.y) {
      bins.y = j;
      break;
    }
  }
  return bins;
}

std::pair<glm::vec4, glm::vec4> AutoWindow(const std::vector<glm::vec4>& histogram, int channels,
                                           const glm::vec2& saturated) {
  glm::vec4 low(0.0f), high(1.0f);
  for (int c = 0; c < std::min(channels, 4); ++c) {
    const glm::ivec2 bins = AutoWindowBins(histogram, c, saturated);
    low[c] = BinValue(bins.x);
    high[c] = BinValue(bins.y);
  }
  return {low, high};
}

// Tries each split into indices 0 to t and t + 1 to n - 1 and returns the t with the highest
// summed class score. The prefix sums make each trial constant time, the upper class being the
// total minus the lower. Fewer than two values, or all zeros, give 0.
int EstimateThreshold(const std::vector<double>& values) {
  const size_t n = values.size();
  if (n < 2) return 0;
  const Moments m(values);
  const double total = m.w[n - 1];
  const double nu = kFloatMax + total;
  const double kappa = kFloatMin + total;
  int best = 0;
  double bestScore = -std::numeric_limits<double>::infinity();
  for (size_t t = 0; t + 1 < n; ++t) {
    const double w0 = Clip(m.w[t]);
    const double w1 = Clip(total - m.w[t]);
    const double p0 = w0 / (w0 + w1);
    const double p1 = w1 / (w0 + w1);
    const double score = ClassScore(m.w[t], m.wx[t], m.wxx[t], p0, nu, kappa) +
                         ClassScore(total - m.w[t], m.wx[n - 1] - m.wx[t], m.wxx[n - 1] - m.wxx[t], p1, nu, kappa);
    // The strict comparison keeps the lowest split among equal scores.
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<int>(t);
    }
  }
  return best;
}

glm::vec4 AutoThreshold(const std::vector<glm::vec4>& histogram, int channels) {
  glm::vec4 threshold(0.0f);
  if (histogram.size() < static_cast<size_t>(kDisplayBins)) return threshold;
  for (int c = 0; c < std::min(channels, 4); ++c) {
    int t = 0;
    if (histogram[0][c] != 1.0f) {
      // Bin 0 is left out so that a large empty background does not form a class of its own; index
      // 0 of values is therefore bin 1.
      std::vector<double> values(kDisplayBins - 1);
      for (int b = 1; b < kDisplayBins; ++b) values[static_cast<size_t>(b - 1)] = histogram[static_cast<size_t>(b)][c];
      t = EstimateThreshold(values);
    }
    threshold[c] = BinValue(t);
  }
  return threshold;
}

// The counters lie block after block, kColocCounters to a block, and sums keeps growing across
// calls.
bool AddColocCounters(const std::vector<uint32_t>& counters, const std::vector<double>& weights, glm::dvec3& sums) {
  if (counters.size() < weights.size() * kColocCounters) return false;
  for (size_t i = 0; i < weights.size(); ++i)
    for (int k = 0; k < kColocCounters; ++k) sums[k] += counters[i * kColocCounters + static_cast<size_t>(k)] * weights[i];
  return true;
}

// The first sum is the shared part, divided by each of the other two: 30, 60 and 40 give 0.5 and
// 0.75. An empty denominator gives NaN rather than 0.
glm::vec2 ColocCoefficients(const glm::dvec3& sums) {
  return glm::vec2(sums[1] > 0.0 ? sums[0] / sums[1] : kNoShare, sums[2] > 0.0 ? sums[0] / sums[2] : kNoShare);
}

// The caller sizes volumes to at least kMaskIds entries beforehand; it is not grown here.
bool AddMaskedVolumes(const std::vector<uint32_t>& counters, const std::vector<double>& weights,
                      std::vector<double>& volumes) {
  if (volumes.size() < static_cast<size_t>(kMaskIds) || counters.size() < weights.size() * kMaskIds) return false;
  for (size_t i = 0; i < weights.size(); ++i) {
    const uint32_t* block = counters.data() + i * kMaskIds;
    for (size_t id = 0; id < static_cast<size_t>(kMaskIds); ++id) volumes[id] += block[id] * weights[i];
  }
  return true;
}

// Number of finest-level voxels a voxel at this level stands for, k to the power of height -
// level: treeK 8, height 3 and level 1 give 64. At or below the finest level it is 1.
uint32_t ProfileVoxelWeight(int treeK, int height, int level) {
  const uint64_t k = treeK == 8 ? 8 : 4;
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t weight = 1;
  // The 64-bit product cannot wrap, since weight is below 2^32 before each step; larger results
  // stay at the uint32 maximum.
  for (int step = level; step < height && weight < kMax; ++step) weight = std::min(weight * k, kMax);
  return static_cast<uint32_t>(weight);
}

// Eight intervals per voxel along the box's second axis, times levelScale: a column of length 10
// with voxels of 0.5 spans 20 voxels and gives 160. The result stays within 1 to 512.
int DistanceIntervals(const glm::mat4& box, const glm::vec3& voxelSize, double levelScale) {
  constexpr int kMaxIntervals = 512;
  const glm::dvec3 axis = glm::dvec3(glm::vec3(box[1])) / glm::max(glm::dvec3(voxelSize), glm::dvec3(1e-30));
  const double steps = std::round(levelScale * 8.0 * glm::length(axis));
  if (!(steps >= 1.0)) return 1;  // also NaN
  // The limit is tested before the cast, as converting a double beyond int's range is undefined.
  return steps >= kMaxIntervals ? kMaxIntervals : static_cast<int>(steps);
}

// Widens the box along its own first and third axes about its centre; the second axis, which
// DistanceIntervals divides, keeps its length.
glm::mat4 WidenedBox(const glm::mat4& box, float gridWidth) {
  glm::mat4 rotation(1.0f);
  for (int axis = 0; axis < 3; ++axis) {
    const glm::vec3 column(box[axis]);
    const float length = glm::length(column);
    rotation[axis] = glm::vec4(length > 0.0f ? column / length : column, 0.0f);
  }
  const glm::vec3 centre(box[3]);
  const float f = gridWidth > 0.0f ? (gridWidth + kProfileGridMargin) / gridWidth : 1.0f;
  const glm::mat4 stretch = glm::scale(glm::mat4(1.0f), glm::vec3(f, 1.0f, f));
  // Applied right to left: centre to the origin, rotation undone, stretch, rotation and centre
  // restored. Stretching without undoing the rotation would shear a tilted box.
  return glm::translate(glm::mat4(1.0f), centre) * rotation * stretch * glm::inverse(rotation) *
         glm::translate(glm::mat4(1.0f), -centre) * box;
}

// The two count tables copy the shape of greySums, so greySums must be declared before them in the
// class. Negative sizes count as 0.
RayProfiles::RayProfiles(int rays, int steps)
    : greySums(static_cast<size_t>(std::max(rays, 0)), std::vector<float>(static_cast<size_t>(std::max(steps, 0)))),
      keptCounts(greySums),
      voxelCounts(greySums) {}

// Stores the results of rays first to first + n - 1, overwriting earlier values. The buffer starts
// at ray first, not at ray 0, with three counters per step and the steps of a ray together.
bool RayProfiles::Take(const std::vector<uint32_t>& counters, int first, int n) {
  const uint64_t steps = greySums.empty() ? 0 : greySums[0].size();
  if (first < 0 || n < 0 || static_cast<uint64_t>(first) + static_cast<uint64_t>(n) > greySums.size() ||
      counters.size() < static_cast<uint64_t>(n) * steps * 3)
    return false;
  const uint32_t* cell = counters.data();
  for (int ray = first; ray < first + n; ++ray)
    for (uint64_t step = 0; step < steps; ++step, cell += 3) {
      greySums[static_cast<size_t>(ray)][step] = static_cast<float>(cell[0]);
      keptCounts[static_cast<size_t>(ray)][step] = static_cast<float>(cell[1]);
      voxelCounts[static_cast<size_t>(ray)][step] = static_cast<float>(cell[2]);
    }
  return true;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  // Comparing with the room left detects the overflow before the addition could wrap.
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Multiplies by 8 per level, so 5 at height 2 becomes 320. Once at the maximum, the sum stays
// there.
uint64_t ScaleByOctreeVolume(uint64_t sum, int height) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (int level = 0; level < std::max(height, 0) && sum != 0; ++level) sum = sum > kMax / 8 ? kMax : sum * 8;
  return sum;
}

// Takes a position in finest voxels from the volume's centre and returns the finest node and the
// voxel inside it. With treeK 8, height 1 and 64-voxel blocks, (10, -5, 20) shifts to (74, 59,
// 84), which is node 6, voxel (10, 59, 20). Input out of range returns the location without valid
// being set.
VoxelLocation LocateFinestVoxel(const glm::vec3& position, const glm::ivec3& blockSize, int treeK, int height) {
  VoxelLocation location;
  if ((treeK != 4 && treeK != 8) || height < 0 || height > 20 || glm::any(glm::lessThanEqual(blockSize, glm::ivec3(0))))
    return location;
  const int64_t blocksPerAxis = int64_t{1} << height;
  const glm::ivec3 extentBlocks(static_cast<int>(blocksPerAxis), static_cast<int>(blocksPerAxis),
                                treeK == 4 ? 1 : static_cast<int>(blocksPerAxis));
  glm::dvec3 p = glm::dvec3(position) + glm::dvec3(extentBlocks) * glm::dvec3(blockSize) * 0.5;
  for (int i = 0; i < 3; ++i) {
    // The upper bound is exclusive, because a point on it would floor to a block past the last
    // one.
    if (!std::isfinite(p[i]) || p[i] < 0.0 || p[i] >= static_cast<double>(extentBlocks[i]) * blockSize[i])
      return location;
  }
  glm::ivec3 blockIndex(glm::floor(p / glm::dvec3(blockSize)));
  int64_t levelPower = 1;  // K^l, from l = 0 up
  std::vector<int64_t> powers(static_cast<size_t>(height) + 1);
  for (int l = 0; l <= height; ++l) {
    powers[static_cast<size_t>(l)] = levelPower;
    levelPower *= treeK;
  }
  // Coarser levels are numbered first, so the finest level starts after their total: for treeK 8
  // and height 2 that is (64 - 1) / 7 = 9.
  int64_t node = height > 0 ? (powers[static_cast<size_t>(height)] - 1) / (treeK - 1) : 0;
  glm::ivec3 extent = extentBlocks;
  const int splitAxes = treeK == 8 ? 3 : 2;
  for (int l = height - 1; l >= 0; --l) {
    // Each level halves the extent; lying in the upper half along axis i sets bit i of the child
    // number, worth K^l finest nodes. A treeK of 4 has one block in z and does not split there.
    for (int i = 0; i < splitAxes; ++i) {
      const int half = extent[i] / 2;
      if (blockIndex[i] >= half) {
        blockIndex[i] -= half;
        p[i] -= static_cast<double>(half) * blockSize[i];
        node += (int64_t{1} << i) * powers[static_cast<size_t>(l)];
      }
      extent[i] = half;
    }
  }
  location.valid = true;
  location.node = node;
  location.voxel = glm::ivec3(glm::floor(p));
  return location;
}

// Channels are interleaved along a row. Invalid rasters, voxels or channels read as 0, while a NaN
// sample is passed on as NaN.
double ReadVoxelSample(const Raster& raster, const glm::ivec3& voxel, int channels, int channel,
                       ProjectIO::DataType type) {
  const glm::ivec3 size = raster.GetSize();
  if (!raster.Valid() || channel < 0 || channel >= channels || glm::any(glm::lessThan(voxel, glm::ivec3(0))) ||
      glm::any(glm::greaterThanEqual(voxel, size)))
    return 0.0;
  const uint64_t element = static_cast<uint64_t>(voxel.x) * static_cast<uint64_t>(channels) +
                           static_cast<uint64_t>(channel);
  const uint64_t bytes = ElementBytes(type);
  // Checked against the raster's real row size, since channels and type come from the caller and
  // may not match it.
  if (bytes == 0 || (element + 1) * bytes > raster.GetScanLineSize()) return 0.0;
  const uint8_t* row = raster.GetScanLinePtr(voxel.y, voxel.z);
  switch (type) {
    case UINT8: return row[element];
    case UINT16: return ReadElement<uint16_t>(row, element);
    case UINT32: return ReadElement<uint32_t>(row, element);
    case FLOAT: return Finite(ReadElement<float>(row, element));
    case HALF_FLOAT: return Finite(glm::unpackHalf1x16(ReadElement<uint16_t>(row, element)));
  }
  return 0.0;
}

}  // namespace VolumeStatistics
