#include "foundation/voxels/imageprocessing/autocount/tilesmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

#include "taskmanager/chunkedwork.h"

namespace {

// 16-bit full scale over 8-bit full scale: an 8-bit value v is v x 257 of
// 65535, and an 8-bit result r stands for r x 257 of 65535.
constexpr uint32_t kEightBitStep = 257;
// Slabs per joining thread: enough to even out slabs of unequal cost.
constexpr int kSlabsPerThread = 4;

// Sums of 8-bit values times weights summing to kWeightTotal (2^24) fit 32
// bits; those of 16-bit values take 64. Both round half up to 8 bits.
uint8_t RoundEightBitSum(uint32_t sum) {
  return static_cast<uint8_t>((uint64_t{sum} + TileSmoothing::kWeightTotal / 2) / TileSmoothing::kWeightTotal);
}

uint8_t RoundSixteenBitSum(uint64_t sum) {
  constexpr uint64_t kDivisor = uint64_t{TileSmoothing::kWeightTotal} * kEightBitStep;
  return static_cast<uint8_t>((sum + kDivisor / 2) / kDivisor);
}

// Float sources hold any value: the mean is clamped to 0..1 before it is
// rounded to 8 bits, as a store into an 8-bit texture does.
uint8_t RoundFloatSum(double sum) {
  const double mean = sum / TileSmoothing::kWeightTotal;
  if (!(mean > 0.0)) return 0;
  if (mean >= 1.0) return 255;
  return static_cast<uint8_t>(std::floor(mean * 255.0 + 0.5));
}

// Whether a source value is kept by the threshold: integers at 16 bits (an
// 8-bit value v as v x 257) against `cutoff`, floats as they are against
// `threshold` (NaN is dropped).
template <typename Value>
bool KeptByThreshold(Value value, uint32_t cutoff, float threshold) {
  if constexpr (std::is_floating_point_v<Value>) return value >= threshold;
  else return uint32_t(value) * (sizeof(Value) == 1 ? kEightBitStep : 1) >= cutoff;
}

// The taps of `weights` (odd width, half width h) as 2 reach + 1 taps for
// lines where every tap further out than `reach` reads the same voxel as
// the one at the reach: the outer weights are folded into the last ones.
std::vector<uint32_t> FoldWeights(const std::vector<uint32_t>& weights, int reach) {
  const int half = static_cast<int>(weights.size()) / 2;
  if (reach >= half) return weights;
  std::vector<uint32_t> folded(weights.begin() + (half - reach), weights.begin() + (half + reach + 1));
  folded.front() = std::accumulate(weights.begin(), weights.begin() + (half - reach + 1), 0u);
  folded.back() = std::accumulate(weights.begin() + (half + reach), weights.end(), 0u);
  return folded;
}

// sum[x] = sum over taps t of weights[t] x rows[t][x]; rows that hold only
// zeros are null. False when every row is null (the sums are then 0 and
// not written).
template <typename Value, typename Sum>
bool AccumulateRows(const std::vector<const Value*>& rows, const std::vector<uint32_t>& weights, int width,
                    Sum* sum) {
  bool any = false;
  for (size_t tap = 0; tap < rows.size(); ++tap) {
    const Value* row = rows[tap];
    const uint32_t weight = weights[tap];
    if (row == nullptr || weight == 0) continue;
    if (!any) std::fill(sum, sum + width, Sum{0});
    any = true;
    for (int x = 0; x < width; ++x) sum[x] += static_cast<Sum>(weight) * row[x];
  }
  return any;
}

// Rounds a row of sums into `out`; true when some value is not 0.
template <typename Sum, uint8_t (*Round)(Sum)>
bool WriteRow(const Sum* sum, int width, uint8_t* out) {
  uint8_t any = 0;
  for (int x = 0; x < width; ++x) {
    out[x] = Round(sum[x]);
    any |= out[x];
  }
  return any != 0;
}

// The reach beyond which every tap of a line of `count` voxels starting at
// `first` of an input of `extent` voxels reads the input's edge.
int FoldReach(int half, int first, int count, int extent) {
  return std::min(half, std::max({0, first + count - 1, extent - 1 - first}));
}

// Slabs of whole slices: [slab x depth, min((slab + 1) x depth, slices)).
struct Slabs {
  int depth = 1;
  int count = 1;
  Slabs(int slices, int helpers) {
    const int wanted = std::max(1, (helpers + 1) * kSlabsPerThread);
    depth = std::max(1, (slices + wanted - 1) / wanted);
    count = (slices + depth - 1) / depth;
  }
};

// One 8-bit pass along y (axis 1) or z (axis 2) of `input` into `output`;
// rows flagged 0 in `inputRows` hold only zeros, and `outputRows` is set
// likewise.
void SmoothAlong(int axis, const std::vector<uint32_t>& weights, const Raster& input,
                 const std::vector<uint8_t>& inputRows, Raster& output, std::vector<uint8_t>& outputRows,
                 TaskManager* pool, int helpers) {
  const glm::ivec3 size = input.GetSize();
  const int extent = size[axis];
  const int half = static_cast<int>(weights.size()) / 2;
  const int reach = FoldReach(half, 0, extent, extent);
  const std::vector<uint32_t> taps = FoldWeights(weights, reach);
  const Slabs slabs(size.z, helpers);
  ChunkedWork::Run(pool, helpers, slabs.count, [&](int slab) {
    std::vector<uint32_t> sum(static_cast<size_t>(size.x));
    std::vector<const uint8_t*> rows(taps.size());
    const int zEnd = std::min(size.z, (slab + 1) * slabs.depth);
    for (int z = slab * slabs.depth; z < zEnd; ++z) {
      for (int y = 0; y < size.y; ++y) {
        for (size_t tap = 0; tap < taps.size(); ++tap) {
          glm::ivec2 at(y, z);
          at[axis - 1] = std::clamp(at[axis - 1] - reach + static_cast<int>(tap), 0, extent - 1);
          rows[tap] = inputRows[size_t(at.y) * size.y + at.x] != 0 ? input.GetScanLinePtr(at.x, at.y) : nullptr;
        }
        uint8_t* out = output.GetScanLinePtr(y, z);
        const bool any = AccumulateRows(rows, taps, size.x, sum.data()) &&
                         WriteRow<uint32_t, RoundEightBitSum>(sum.data(), size.x, out);
        if (!any) std::memset(out, 0, size_t(size.x));
        outputRows[size_t(z) * size.y + y] = any ? 1 : 0;
      }
    }
  });
}

// The first pass: along x over the source, values the threshold drops
// (KeptByThreshold) taken as 0, into `output`.
template <typename Value, typename Sum, uint8_t (*Round)(Sum)>
void SmoothSourceAlongX(const std::vector<uint32_t>& weights, uint32_t cutoff, float threshold,
                        const TileSmoothing::Source& source, const glm::ivec3& origin, Raster& output,
                        std::vector<uint8_t>& outputRows, TaskManager* pool, int helpers) {
  const glm::ivec3 size = output.GetSize();
  const int half = static_cast<int>(weights.size()) / 2;
  const int reach = FoldReach(half, origin.x, size.x, source.textureSize.x);
  const std::vector<uint32_t> taps = FoldWeights(weights, reach);
  const Slabs slabs(size.z, helpers);
  ChunkedWork::Run(pool, helpers, slabs.count, [&](int slab) {
    const int padded = size.x + 2 * reach;
    std::vector<Value> line(static_cast<size_t>(padded));
    std::vector<Sum> sum(static_cast<size_t>(size.x));
    std::vector<const Value*> rows(taps.size());
    const int zEnd = std::min(size.z, (slab + 1) * slabs.depth);
    for (int z = slab * slabs.depth; z < zEnd; ++z) {
      const int sourceZ = std::clamp(origin.z + z, 0, source.textureSize.z - 1) - source.first.z;
      for (int y = 0; y < size.y; ++y) {
        const int sourceY = std::clamp(origin.y + y, 0, source.textureSize.y - 1) - source.first.y;
        const auto* in = reinterpret_cast<const Value*>(source.voxels.GetScanLinePtr(sourceY, sourceZ));
        bool kept = false;
        for (int i = 0; i < padded; ++i) {
          const int x = std::clamp(origin.x - reach + i, 0, source.textureSize.x - 1) - source.first.x;
          line[size_t(i)] = KeptByThreshold(in[x], cutoff, threshold) ? in[x] : Value{0};
          kept |= line[size_t(i)] != 0;
        }
        for (size_t tap = 0; tap < taps.size(); ++tap) rows[tap] = kept ? line.data() + tap : nullptr;
        uint8_t* out = output.GetScanLinePtr(y, z);
        const bool any =
            AccumulateRows(rows, taps, size.x, sum.data()) && WriteRow<Sum, Round>(sum.data(), size.x, out);
        if (!any) std::memset(out, 0, size_t(size.x));
        outputRows[size_t(z) * size.y + y] = any ? 1 : 0;
      }
    }
  });
}

}  // namespace

glm::ivec3 TileSmoothing::KernelSize(const glm::vec3& extent, const glm::vec3& levelScale) {
  const glm::ivec3 quotient(glm::floor(glm::max(extent, levelScale) / levelScale));
  return 2 * (quotient / 2) + 1;
}

std::vector<uint32_t> TileSmoothing::Weights(int size) {
  const int half = std::max(size, 1) / 2;
  const double sigma = double(2 * half + 1) / 4.0;
  std::vector<double> gauss(size_t(2 * half + 1));
  for (int k = -half; k <= half; ++k) gauss[size_t(k + half)] = std::exp(-double(k * k) / (2.0 * sigma * sigma));
  const double total = std::accumulate(gauss.begin(), gauss.end(), 0.0);
  std::vector<uint32_t> weights(gauss.size());
  for (size_t k = 0; k < gauss.size(); ++k) weights[k] = uint32_t(std::llround(gauss[k] / total * kWeightTotal));
  // Rounding leaves the sum a few units off; the centre, the largest
  // weight, takes up the difference.
  const uint32_t sum = std::accumulate(weights.begin(), weights.end(), 0u);
  weights[size_t(half)] += kWeightTotal - sum;
  return weights;
}

uint32_t TileSmoothing::SourceCutoff(float threshold) {
  const double cutoff = std::ceil(double(threshold) * 65535.0);
  return uint32_t(std::clamp(cutoff, 0.0, 65536.0));
}

void TileSmoothing::SourceBox(const glm::ivec3& origin, const glm::ivec3& size, const glm::ivec3& kernelSize,
                              const glm::ivec3& textureSize, glm::ivec3& first, glm::ivec3& boxSize) {
  const glm::ivec3 widen(kernelSize.x / 2, 0, 0);
  const glm::ivec3 last = textureSize - 1;
  first = glm::clamp(origin - widen, glm::ivec3(0), last);
  boxSize = glm::clamp(origin + size - 1 + widen, glm::ivec3(0), last) - first + 1;
}

TileSmoothing::TileSmoothing(const glm::ivec3& kernelSize, float threshold)
    : m_kernelSize(kernelSize), m_threshold(threshold), m_cutoff(SourceCutoff(threshold)) {
  for (int axis = 0; axis < 3; ++axis) m_weights[axis] = Weights(kernelSize[axis]);
}

Raster TileSmoothing::Apply(const Source& source, const glm::ivec3& origin, const glm::ivec3& size,
                            TaskManager* pool, int helpers) const {
  const Raster::DataType type = source.voxels.GetDataType();
  glm::ivec3 first, boxSize;
  SourceBox(origin, size, m_kernelSize, source.textureSize, first, boxSize);
  if ((type != Raster::R8 && type != Raster::R16 && type != Raster::RF) || !source.voxels.Valid() || first != source.first ||
      boxSize != source.voxels.GetSize() || size.x <= 0 || size.y <= 0 || size.z <= 0)
    return Raster();
  Raster result = Raster::ConstructEmpty(Raster::R8, size);
  Raster between = Raster::ConstructEmpty(Raster::R8, size);
  std::vector<uint8_t> resultRows(size_t(size.y) * size.z), betweenRows(resultRows.size());
  if (type == Raster::R8)
    SmoothSourceAlongX<uint8_t, uint32_t, RoundEightBitSum>(m_weights[0], m_cutoff, m_threshold, source, origin,
                                                            result, resultRows, pool, helpers);
  else if (type == Raster::R16)
    SmoothSourceAlongX<uint16_t, uint64_t, RoundSixteenBitSum>(m_weights[0], m_cutoff, m_threshold, source, origin,
                                                               result, resultRows, pool, helpers);
  else
    SmoothSourceAlongX<float, double, RoundFloatSum>(m_weights[0], m_cutoff, m_threshold, source, origin, result,
                                                     resultRows, pool, helpers);
  SmoothAlong(1, m_weights[1], result, resultRows, between, betweenRows, pool, helpers);
  SmoothAlong(2, m_weights[2], between, betweenRows, result, resultRows, pool, helpers);
  return result;
}
