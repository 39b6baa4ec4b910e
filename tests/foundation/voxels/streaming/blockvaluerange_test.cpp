#include "foundation/voxels/streaming/blockvaluerange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"

namespace {

// A 3 x 2 x 2 raster (rows padded to four bytes) whose voxel i, channel c
// holds values[i * channels + c]; the padding is filled with 0xFF, which no
// range may see.
template <typename Sample>
Raster RangeFixtureRaster(Raster::DataType type, const std::vector<Sample>& values) {
  const glm::ivec3 size(3, 2, 2);
  Raster raster = Raster::ConstructEmpty(type, size);
  std::memset(raster.GetData(), 0xFF, raster.GetLength());
  const int channels = Raster::GetChannelCount(type);
  size_t next = 0;
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x * channels; ++x, ++next)
        std::memcpy(row + static_cast<size_t>(x) * sizeof(Sample), &values[next % values.size()], sizeof(Sample));
    }
  return raster;
}

TEST(BlockValueRange, RangesAreTheTexturesValuesPerChannel) {
  struct Case {
    std::string name;
    Raster raster;
    glm::vec4 low;
    glm::vec4 high;
  };
  const std::vector<Case> cases = {
      // One channel repeats in the first three; the fourth reads zero.
      {"8-bit", RangeFixtureRaster<uint8_t>(Raster::R8, {10, 200, 51}), glm::vec4(10, 10, 10, 0) / 255.0f,
       glm::vec4(200, 200, 200, 0) / 255.0f},
      {"16-bit", RangeFixtureRaster<uint16_t>(Raster::R16, {100, 60000, 7}), glm::vec4(7, 7, 7, 0) / 65535.0f,
       glm::vec4(60000, 60000, 60000, 0) / 65535.0f},
      {"32-bit", RangeFixtureRaster<uint32_t>(Raster::R32, {0, 4294967295u}), glm::vec4(0.0f),
       glm::vec4(1, 1, 1, 0)},
      {"two 16-bit channels", RangeFixtureRaster<uint16_t>(Raster::RG16, {1000, 30000, 2000, 20000}),
       glm::vec4(1000, 20000, 0, 0) / 65535.0f, glm::vec4(2000, 30000, 0, 0) / 65535.0f},
      {"four 8-bit channels", RangeFixtureRaster<uint8_t>(Raster::RGBA8, {1, 2, 3, 4, 5, 6, 7, 8}),
       glm::vec4(1, 2, 3, 4) / 255.0f, glm::vec4(5, 6, 7, 8) / 255.0f},
      {"float", RangeFixtureRaster<float>(Raster::RF, {-2.5f, 7.0f, 1.0f}), glm::vec4(-2.5f, -2.5f, -2.5f, 0.0f),
       glm::vec4(7.0f, 7.0f, 7.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    const BlockValueRange range = ComputeBlockValueRange(c.raster);
    ASSERT_TRUE(range.known) << c.name;
    for (int channel = 0; channel < 4; ++channel) {
      // Widened a little, never narrowed.
      EXPECT_LE(range.low[channel], c.low[channel]) << c.name << " channel " << channel;
      EXPECT_GT(range.low[channel], c.low[channel] - 1e-4f) << c.name << " channel " << channel;
      EXPECT_GE(range.high[channel], c.high[channel]) << c.name << " channel " << channel;
      EXPECT_LT(range.high[channel], c.high[channel] + 1e-4f) << c.name << " channel " << channel;
    }
  }
}

TEST(BlockValueRange, HalfFloatAndEmptyRastersHaveNoKnownRange) {
  EXPECT_FALSE(ComputeBlockValueRange(Raster()).known);
  EXPECT_FALSE(ComputeBlockValueRange(Raster::ConstructEmpty(Raster::RHF, glm::ivec3(2))).known);
  EXPECT_FALSE(ComputeBlockValueRange(Raster::ConstructEmpty(Raster::RGBAHF, glm::ivec3(2))).known);
}

}  // namespace
