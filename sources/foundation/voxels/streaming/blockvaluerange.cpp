#include "foundation/voxels/streaming/blockvaluerange.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "foundation/voxels/raster/raster.h"

namespace {

// More than the rounding of a 32-bit voxel into a 16-bit texture.
constexpr float kRangeMargin = 2e-5f;

template <typename Sample>
void ScanRows(const Raster& raster, int channels, std::array<float, 4>& low, std::array<float, 4>& high) {
  std::array<Sample, 4> least;
  std::array<Sample, 4> most;
  least.fill(std::numeric_limits<Sample>::max());
  most.fill(std::numeric_limits<Sample>::lowest());
  const glm::ivec3 size = raster.GetSize();
  const auto perRow = static_cast<size_t>(size.x) * static_cast<size_t>(channels);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      const uint8_t* row = raster.GetScanLinePtr(y, z);
      for (size_t i = 0; i < perRow; i += static_cast<size_t>(channels)) {
        for (int c = 0; c < channels; ++c) {
          Sample value;
          std::memcpy(&value, row + (i + static_cast<size_t>(c)) * sizeof(Sample), sizeof(Sample));
          least[static_cast<size_t>(c)] = std::min(least[static_cast<size_t>(c)], value);
          most[static_cast<size_t>(c)] = std::max(most[static_cast<size_t>(c)], value);
        }
      }
    }
  }
  const float scale =
      std::numeric_limits<Sample>::is_integer ? 1.0f / static_cast<float>(std::numeric_limits<Sample>::max()) : 1.0f;
  for (int c = 0; c < channels; ++c) {
    low[static_cast<size_t>(c)] = static_cast<float>(least[static_cast<size_t>(c)]) * scale;
    high[static_cast<size_t>(c)] = static_cast<float>(most[static_cast<size_t>(c)]) * scale;
  }
}

}  // namespace

BlockValueRange ComputeBlockValueRange(const Raster& raster) {
  BlockValueRange range;
  const Raster::DataType type = raster.GetDataType();
  if (!raster.Valid() || type >= Raster::RHF) return range;
  const int channels = Raster::GetChannelCount(type);
  if (channels < 1 || channels > 4) return range;
  std::array<float, 4> low{};
  std::array<float, 4> high{};
  switch (Raster::GetSampleSize(type)) {
    case 1: ScanRows<uint8_t>(raster, channels, low, high); break;
    case 2: ScanRows<uint16_t>(raster, channels, low, high); break;
    case 4:
      if (type >= Raster::RF) {
        ScanRows<float>(raster, channels, low, high);
      } else {
        ScanRows<uint32_t>(raster, channels, low, high);
      }
      break;
    default: return range;
  }
  // What the texture reads where the block has no channel.
  for (int c = channels; c < 4; ++c) {
    const bool repeated = channels == 1 && c < 3;
    low[static_cast<size_t>(c)] = repeated ? low[0] : 0.0f;
    high[static_cast<size_t>(c)] = repeated ? high[0] : 0.0f;
  }
  for (size_t c = 0; c < 4; ++c) {
    range.low[static_cast<glm::length_t>(c)] = low[c] - kRangeMargin;
    range.high[static_cast<glm::length_t>(c)] = high[c] + kRangeMargin;
  }
  range.known = true;
  return range;
}
