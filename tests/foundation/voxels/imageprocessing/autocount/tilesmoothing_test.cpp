// The CPU smoothing of automatic counting: its kernel, its threshold, and
// its result against a plain per-voxel evaluation of the same three
// passes (clamped taps, integer sums rounded half up) on regions at the
// texture's corner, inside it, reaching past it, with a kernel wider than
// the texture, a kernel per axis and 16-bit voxels; float voxels beyond
// 0..1.
#include "foundation/voxels/imageprocessing/autocount/tilesmoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

#include <glm/common.hpp>

#include "taskmanager/taskmanager.h"

namespace {

uint32_t SmoothingVoxel(const Raster& raster, const glm::ivec3& at) {
  const uint8_t* row = raster.GetScanLinePtr(at.y, at.z);
  if (raster.GetDataType() == Raster::R16) {
    uint16_t value = 0;
    std::memcpy(&value, row + 2 * at.x, 2);
    return value;
  }
  return row[at.x];
}

// The box of `texture` that SourceBox names, as the read-back gives it.
TileSmoothing::Source SmoothingSourceOf(const Raster& texture, const glm::ivec3& origin, const glm::ivec3& size,
                                        const glm::ivec3& kernel) {
  TileSmoothing::Source source;
  source.textureSize = texture.GetSize();
  glm::ivec3 box;
  TileSmoothing::SourceBox(origin, size, kernel, source.textureSize, source.first, box);
  source.voxels = Raster::ConstructEmpty(texture.GetDataType(), box);
  const size_t bytes = texture.GetBytesPerVoxel();
  for (int z = 0; z < box.z; ++z)
    for (int y = 0; y < box.y; ++y)
      std::memcpy(source.voxels.GetScanLinePtr(y, z),
                  texture.GetScanLinePtr(source.first.y + y, source.first.z + z) + bytes * source.first.x,
                  bytes * box.x);
  return source;
}

// The three passes voxel by voxel: each tap clamped into its input (the
// texture for x, the region after), sums of 16-bit (x) or 8-bit values
// times the weights, rounded half up to 8 bits.
std::vector<uint8_t> PlainSmoothing(const Raster& texture, const glm::ivec3& origin, const glm::ivec3& size,
                                    const glm::ivec3& kernel, float threshold) {
  const uint64_t total = TileSmoothing::kWeightTotal;
  const uint32_t cutoff = TileSmoothing::SourceCutoff(threshold);
  const uint32_t step = texture.GetDataType() == Raster::R8 ? 257 : 1;
  const auto index = [&size](const glm::ivec3& v) { return (size_t(v.z) * size.y + v.y) * size.x + v.x; };
  std::vector<uint8_t> along[3];
  for (int axis = 0; axis < 3; ++axis) {
    const std::vector<uint32_t> weights = TileSmoothing::Weights(kernel[axis]);
    const int half = kernel[axis] / 2;
    along[axis].resize(size_t(size.x) * size.y * size.z);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          const glm::ivec3 voxel(x, y, z);
          uint64_t sum = 0;
          for (int k = -half; k <= half; ++k) {
            glm::ivec3 tap = voxel;
            tap[axis] += k;
            uint64_t value = 0;
            if (axis == 0) {
              value = SmoothingVoxel(texture, glm::clamp(origin + tap, glm::ivec3(0), texture.GetSize() - 1)) * step;
              if (value < cutoff) value = 0;
            } else {
              value = along[axis - 1][index(glm::clamp(tap, glm::ivec3(0), size - 1))];
            }
            sum += weights[size_t(k + half)] * value;
          }
          const uint64_t divisor = axis == 0 ? total * 257 : total;
          along[axis][index(voxel)] = uint8_t((sum + divisor / 2) / divisor);
        }
  }
  return along[2];
}

// Random values from 0 to the type's full scale, runs of them equal.
Raster SmoothingNoise(Raster::DataType type, const glm::ivec3& size, unsigned seed) {
  Raster raster = Raster::ConstructEmpty(type, size);
  std::mt19937 random(seed);
  const uint32_t full = type == Raster::R8 ? 255 : 65535;
  std::uniform_int_distribution<uint32_t> value(0, full);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      uint32_t current = 0;
      for (int x = 0; x < size.x; ++x) {
        if (random() % 3 != 0) current = random() % 4 == 0 ? 0 : value(random);
        if (type == Raster::R8) {
          row[x] = uint8_t(current);
        } else {
          const uint16_t wide = uint16_t(current);
          std::memcpy(row + 2 * x, &wide, 2);
        }
      }
    }
  return raster;
}

TEST(TileSmoothingTest, KernelSizesAreOddQuotientsOfExtentOverScale) {
  struct Case {
    float extent, scale;
    int size;
  } cases[] = {{5.0f, 1.0f, 5}, {4.0f, 1.0f, 5}, {3.9f, 1.0f, 3}, {5.0f, 2.0f, 3}, {0.5f, 1.0f, 1}, {1.5f, 2.0f, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(TileSmoothing::KernelSize(glm::vec3(c.extent), glm::vec3(c.scale)), glm::ivec3(c.size))
        << c.extent << " at " << c.scale;
  }
}

// Symmetric, highest in the middle, falling outwards, summing exactly to
// the total (so a flat region stays exactly flat).
TEST(TileSmoothingTest, WeightsAreASymmetricBellSummingToTheTotal) {
  for (const int size : {1, 3, 5, 9, 31, 301}) {
    const std::vector<uint32_t> weights = TileSmoothing::Weights(size);
    ASSERT_EQ(weights.size(), size_t(size));
    EXPECT_EQ(std::accumulate(weights.begin(), weights.end(), uint64_t{0}), TileSmoothing::kWeightTotal) << size;
    for (int k = 0; k < size / 2; ++k) {
      EXPECT_EQ(weights[size_t(k)], weights[size_t(size - 1 - k)]) << size;
      EXPECT_LE(weights[size_t(k)], weights[size_t(k + 1)]) << size << " at " << k;
    }
  }
}

// At or above the threshold is kept: 0.3 of 255 is 76.5, so 77 is kept
// and 76 is not, at 8 bits as at 16.
TEST(TileSmoothingTest, TheCutoffIsTheFirstValueAtOrAboveTheThreshold) {
  EXPECT_EQ(TileSmoothing::SourceCutoff(0.0f), 0u);
  EXPECT_EQ(TileSmoothing::SourceCutoff(1.0f), 65535u);
  const uint32_t cutoff = TileSmoothing::SourceCutoff(0.3f);
  EXPECT_LT(76u * 257u, cutoff);
  EXPECT_GE(77u * 257u, cutoff);
}

// A texture of 10^3 voxels of `type` (of C type Value) whose values
// depend on x only, smoothed whole over 3 voxels per axis at `threshold`.
template <typename Value>
Raster SmoothedAlongX(Raster::DataType type, Value (*valueAt)(int x), float threshold) {
  Raster texture = Raster::ConstructEmpty(type, glm::ivec3(10));
  for (int z = 0; z < 10; ++z)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) reinterpret_cast<Value*>(texture.GetScanLinePtr(y, z))[x] = valueAt(x);
  const TileSmoothing smoothing(glm::ivec3(3), threshold);
  return smoothing.Apply(SmoothingSourceOf(texture, glm::ivec3(0), glm::ivec3(10), glm::ivec3(3)), glm::ivec3(0),
                         glm::ivec3(10), nullptr, 0);
}

TEST(TileSmoothingTest, FlatRegionsStayFlatAndValuesBelowTheThresholdAreZero) {
  const Raster smoothed =
      SmoothedAlongX<uint8_t>(Raster::R8, [](int x) { return uint8_t(x < 5 ? 30 : 200); }, 0.2f);
  ASSERT_TRUE(smoothed.Valid());
  EXPECT_EQ(SmoothingVoxel(smoothed, glm::ivec3(1, 4, 4)), 0u);
  EXPECT_EQ(SmoothingVoxel(smoothed, glm::ivec3(8, 4, 4)), 200u);
  EXPECT_GT(SmoothingVoxel(smoothed, glm::ivec3(5, 4, 4)), 0u);
  EXPECT_LT(SmoothingVoxel(smoothed, glm::ivec3(5, 4, 4)), 200u);
}

// Float voxels of a float project, read back as they are: NaN and values
// below the threshold (negative ones too) are 0, and means above 1
// saturate. Along x: NaN, then -2, then 3, smoothed over 3 voxels: the
// voxel next to the first 3 is 3 x its outer weight, 0.2256.
TEST(TileSmoothingTest, FloatVoxelsAreThresholdedAsTheyAreAndTheirMeansClampedToOne) {
  const Raster smoothed = SmoothedAlongX<float>(
      Raster::RF, [](int x) { return x < 3 ? std::nanf("") : x < 5 ? -2.0f : 3.0f; }, 0.2f);
  ASSERT_TRUE(smoothed.Valid());
  EXPECT_EQ(SmoothingVoxel(smoothed, glm::ivec3(1, 4, 4)), 0u);
  EXPECT_EQ(SmoothingVoxel(smoothed, glm::ivec3(3, 4, 4)), 0u);
  EXPECT_EQ(SmoothingVoxel(smoothed, glm::ivec3(4, 4, 4)), 173u);
  EXPECT_EQ(SmoothingVoxel(smoothed, glm::ivec3(5, 4, 4)), 255u);
  EXPECT_EQ(SmoothingVoxel(smoothed, glm::ivec3(8, 4, 4)), 255u);
}

TEST(TileSmoothingTest, TheResultIsThatOfThePlainPassesVoxelByVoxel) {
  struct Case {
    const char* name;
    Raster::DataType type;
    glm::ivec3 texture, origin, size, kernel;
  } cases[] = {
      {"the whole texture", Raster::R8, glm::ivec3(20, 17, 12), glm::ivec3(0), glm::ivec3(20, 17, 12), glm::ivec3(5)},
      {"inside the texture", Raster::R8, glm::ivec3(30, 20, 16), glm::ivec3(7, 3, 5), glm::ivec3(12, 9, 8),
       glm::ivec3(5)},
      {"past its far corner", Raster::R8, glm::ivec3(20, 20, 20), glm::ivec3(14, 16, 17), glm::ivec3(12, 8, 8),
       glm::ivec3(7)},
      {"a kernel wider than the texture", Raster::R8, glm::ivec3(8, 8, 8), glm::ivec3(0), glm::ivec3(8, 8, 8),
       glm::ivec3(31)},
      {"a kernel per axis", Raster::R8, glm::ivec3(24, 16, 16), glm::ivec3(2, 0, 1), glm::ivec3(16, 16, 12),
       glm::ivec3(9, 3, 1)},
      {"16-bit voxels", Raster::R16, glm::ivec3(18, 14, 10), glm::ivec3(1, 2, 0), glm::ivec3(16, 12, 12),
       glm::ivec3(5, 7, 3)},
  };
  TaskManager pool;
  pool.Start(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster texture = SmoothingNoise(c.type, c.texture, 7);
    const TileSmoothing smoothing(c.kernel, 0.3f);
    const TileSmoothing::Source source = SmoothingSourceOf(texture, c.origin, c.size, c.kernel);
    const std::vector<uint8_t> expected = PlainSmoothing(texture, c.origin, c.size, c.kernel, 0.3f);
    for (const int helpers : {0, 3}) {
      const Raster smoothed = smoothing.Apply(source, c.origin, c.size, &pool, helpers);
      ASSERT_TRUE(smoothed.Valid());
      ASSERT_EQ(smoothed.GetSize(), c.size);
      int wrong = 0;
      for (int z = 0; z < c.size.z; ++z)
        for (int y = 0; y < c.size.y; ++y)
          for (int x = 0; x < c.size.x; ++x) {
            const uint32_t want = expected[(size_t(z) * c.size.y + y) * c.size.x + x];
            const uint32_t got = SmoothingVoxel(smoothed, glm::ivec3(x, y, z));
            if (got != want && ++wrong <= 3)
              ADD_FAILURE() << "(" << x << ", " << y << ", " << z << "): " << got << " for " << want << ", "
                            << helpers << " helpers";
          }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(TileSmoothingTest, ASourceThatDoesNotHoldTheRegionsBoxIsRefused) {
  const Raster texture = SmoothingNoise(Raster::R8, glm::ivec3(16), 3);
  const TileSmoothing smoothing(glm::ivec3(5), 0.3f);
  TileSmoothing::Source narrow = SmoothingSourceOf(texture, glm::ivec3(4), glm::ivec3(8), glm::ivec3(1));
  EXPECT_FALSE(smoothing.Apply(narrow, glm::ivec3(4), glm::ivec3(8), nullptr, 0).Valid()) << "no room for the taps";
  TileSmoothing::Source colour = SmoothingSourceOf(texture, glm::ivec3(0), glm::ivec3(16), glm::ivec3(5));
  colour.voxels = Raster::ConstructEmpty(Raster::RGBA8, colour.voxels.GetSize());
  EXPECT_FALSE(smoothing.Apply(colour, glm::ivec3(0), glm::ivec3(16), nullptr, 0).Valid());
  EXPECT_FALSE(smoothing.Apply(TileSmoothing::Source{}, glm::ivec3(0), glm::ivec3(16), nullptr, 0).Valid());
}

}  // namespace
