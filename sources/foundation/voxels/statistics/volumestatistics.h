#pragma once
// VolumeStatistics: the CPU half of the octree driver's statistics passes.
// The compute programs count voxels per drawn block into 32-bit counters;
// these functions weight each block's counters by the model volume one of
// its voxels covers (so a block one level coarser counts eight times per
// voxel) and turn the sums into histograms, averages, automatic window and
// threshold, colocalisation coefficients and per-mask volumes.
//
// Sums are kept in double precision whatever the number of blocks: 32-bit
// counters of many blocks would overflow a float's exact range long before
// they overflow a counter.
//
// Counters arrive in batches of whole blocks (a storage buffer holds at most
// GL_MAX_SHADER_STORAGE_BLOCK_SIZE bytes); accumulating batch after batch in
// list order gives the same sums as one buffer would.
//
// Pure functions and value types; any thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/streaming/octreebox.h"
#include "foundation/voxels/raster/raster.h"

namespace VolumeStatistics {

constexpr int kDisplayBins = 256;
constexpr int kIntensityBins = 65536;
constexpr int kMaskIds = 65536;
constexpr int kColocCounters = 3;

// The model volume of one voxel of a block whose box is `box` and whose
// raster is `blockSize` voxels; 0 for an empty block size.
double BlockVoxelWeight(const OctreeBox& box, const glm::ivec3& blockSize);

// Blocks per storage buffer when every block needs `countersPerBlock`
// 32-bit counters and a buffer may hold `maxBufferBytes`; 0 when not even
// one block fits (the pass must not run).
uint64_t BlocksPerBuffer(uint64_t countersPerBlock, uint64_t maxBufferBytes);

// Weighted sums of the histogram pass. Per block the program writes
// channels x resolution bin counters; after all blocks of the buffer one
// porosity counter per block; then per block and channel the sums of the
// unshaded samples in 16-bit steps of their 0 to 1 range, split into the
// high bytes' sum and the low bytes' sum, then the NaN samples (in no bin).
struct HistogramSums {
  std::vector<glm::dvec4> bins;  // resolution entries, component c = channel c
  glm::dvec4 totals{0.0};
  double porosity = 0.0;
  glm::dvec4 sampleShares{0.0};  // weighted sums of the samples on 0 to 1
  glm::dvec4 noValues{0.0};      // weighted NaN samples

  explicit HistogramSums(int resolution) : bins(static_cast<size_t>(resolution), glm::dvec4(0.0)) {}
  // Adds one buffer of `weights.size()` blocks laid out as above; false
  // (nothing added) when `counters` is shorter than that layout.
  bool Add(const std::vector<uint32_t>& counters, int channels, const std::vector<double>& weights);
};

// The normalised histogram: every channel below `channels` with a non-zero
// total divided by it; other channels stay as summed (0 for missing ones).
std::vector<glm::vec4> Normalise(const HistogramSums& sums, int channels);
// Porosity: the weighted extra counters over the first channel's total;
// NaN (no share to give) when no voxel was counted.
float Porosity(const HistogramSums& sums);
// The mean bin index per channel over bins 1 .. 255 of a normalised
// histogram; -1 for channels at or above `channels`.
glm::vec4 AverageIntensities(const std::vector<glm::vec4>& histogram, int channels);
// Counters per block of the histogram pass beyond its bins: the pore
// counter and three per channel (two sample sums and the NaN samples).
uint64_t HistogramExtraCounters(int channels);
// The mean unshaded sample per channel on 0 to 1, whatever the render
// shows; NaN for channels at or above `channels` and channels without a
// voxel.
glm::dvec4 MeanSampleShares(const HistogramSums& sums, int channels);
// The share of each channel's counted voxels whose sample holds a value
// (is no NaN); 1 for channels at or above `channels` and for channels
// without a voxel.
glm::dvec4 ValuedShares(const HistogramSums& sums, int channels);
// The stored sample a share of the 0 to 1 range a sample texture gives
// stands for: integer samples span their type's range, float samples are
// the share itself.
double StoredSampleOfShare(double share, ProjectIO::DataType type);
// log2(100 v + 1) / log2(101) in every component of every bin.
void ToDisplayScale(std::vector<glm::vec4>& histogram);
// The share a value of the display scale stands for: (101^shown - 1) / 100.
double FromDisplayScale(float shown);
// Bins 1 .. size-1 whose first channel is positive, ascending.
std::vector<uint16_t> IntensityList(const std::vector<glm::vec4>& histogram);

// The share of the value range where display bin b (0 .. 255) starts:
// bin 0 gives 0, bin 255 1. The automatic window and threshold are given
// in these shares, which a render's sliders store in their own scale
// (RenderSlider::StoredValueOf).
float BinValue(int bin);
// The percentages the automatic window cuts off at the low and high end;
// two that together reach 1 both become the smaller.
glm::vec2 SaturatedPercentage(const glm::vec2& requested);
// Lowest and highest bin of channel c that the automatic window keeps.
glm::ivec2 AutoWindowBins(const std::vector<glm::vec4>& histogram, int channel, const glm::vec2& saturated);
// Window low and high of every channel as BinValue shares (0 and 1, the
// whole range, beyond `channels`).
std::pair<glm::vec4, glm::vec4> AutoWindow(const std::vector<glm::vec4>& histogram, int channels,
                                           const glm::vec2& saturated);
// The split of a histogram (values h[0 .. n-1] at positions 0 .. n-1) that
// the generalised histogram threshold prefers: the last index of the lower
// class; the smallest among equal maxima; 0 for fewer than two values.
int EstimateThreshold(const std::vector<double>& values);
// Lower threshold of every channel as a BinValue share: bins 1 .. 255 are
// split; a channel all in bin 0 (and channels at or above `channels`) give 0.
glm::vec4 AutoThreshold(const std::vector<glm::vec4>& histogram, int channels);

// Colocalisation: three counters per block, weighted and summed; the
// coefficients are S0/S1 and S0/S2, NaN for an empty denominator (no voxel
// of that channel to share). False when `counters` is short.
bool AddColocCounters(const std::vector<uint32_t>& counters, const std::vector<double>& weights, glm::dvec3& sums);
glm::vec2 ColocCoefficients(const glm::dvec3& sums);

// Volume count: 65,536 counters per block (one per mask id) added, weighted,
// into `volumes` (65,536 entries). False when `counters` is short.
bool AddMaskedVolumes(const std::vector<uint32_t>& counters, const std::vector<double>& weights,
                      std::vector<double>& volumes);

// Intensity against distance. The finest-level voxels one voxel of a block
// at `level` stands for: k^(height - level), k = 8 for an octree and 4
// otherwise; saturates at the largest uint32 (the programs' counters).
uint32_t ProfileVoxelWeight(int treeK, int height, int level);
// Steps per ray: 8 per drawn voxel along the box's y axis (the second
// column of `box`, model units, over `voxelSize`), times `levelScale`;
// rounded, at least 1 and at most 512.
int DistanceIntervals(const glm::mat4& box, const glm::vec3& voxelSize, double levelScale);
// The box widened about its centre along its x and z axes so that a grid
// `gridWidth` rays wide gains 24 rays (12 each side) of margin.
glm::mat4 WidenedBox(const glm::mat4& box, float gridWidth);
constexpr float kProfileGridMargin = 24.0f;
// Per ray (grid order) and step: weighted grey sums, kept voxels, voxels.
struct RayProfiles {
  std::vector<std::vector<float>> greySums, keptCounts, voxelCounts;
  RayProfiles(int rays, int steps);
  // Counters of rays first .. first + n - 1, three per (ray, step) in ray
  // then step order. False (nothing taken) when `counters` is short or the
  // rays lie outside the tables.
  bool Take(const std::vector<uint32_t>& counters, int first, int n);
};

// a + b, and sum x 8^height (the voxels of the finest level one root voxel
// stands for), saturating at the largest uint64 instead of wrapping.
uint64_t SaturatingAdd(uint64_t a, uint64_t b);
uint64_t ScaleByOctreeVolume(uint64_t sum, int height);

// Where a position (voxels of the finest level, centred on the volume) lies:
// the finest node holding it and the voxel within that node's block.
struct VoxelLocation {
  bool valid = false;  // false for a position outside the volume or not finite
  int64_t node = 0;
  glm::ivec3 voxel{0};
};
VoxelLocation LocateFinestVoxel(const glm::vec3& position, const glm::ivec3& blockSize, int treeK, int height);
// Channel `channel` of voxel `voxel` of a block raster with `channels`
// interleaved channels of `type`; 0 outside the raster. Floats and half
// floats as they are: NaN (no value) as NaN, an infinity as 0.
double ReadVoxelSample(const Raster& raster, const glm::ivec3& voxel, int channels, int channel,
                       ProjectIO::DataType type);

}  // namespace VolumeStatistics
