#include "foundation/voxels/streaming/blockvaluerange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/glm.hpp>

#include "foundation/voxels/raster/raster.h"

namespace {

// More than the rounding of a 32-bit voxel into a 16-bit texture.
constexpr float kNarrowedMargin = 2e-5f;
// More than a float's rounding, relative to the value: a texture that holds
// the voxels as they are reads back a value the filter blends within a
// rounding of the voxels' range, and zero as zero.
constexpr float kRelativeMargin = 1e-6f;

// The cells whose span, one voxel wider on each side than their own voxels,
// holds voxel `at`: first and last along one axis.
struct CellSpan {
  int first;
  int last;
};

CellSpan CellsHolding(int at, int voxelCount, int cellCount) {
  auto cellOf = [&](int voxel) {
    const int clamped = std::clamp(voxel, 0, voxelCount - 1);
    int cell = clamped * cellCount / voxelCount;
    while (cell + 1 < cellCount && BlockCellRanges::CellStart(cell + 1, voxelCount, cellCount) <= clamped) ++cell;
    while (cell > 0 && BlockCellRanges::CellStart(cell, voxelCount, cellCount) > clamped) --cell;
    return cell;
  };
  return {cellOf(at - 1), cellOf(at + 1)};
}

void Widen(BlockValueRange& range, const std::array<float, 4>& low, const std::array<float, 4>& high) {
  for (size_t c = 0; c < 4; ++c) {
    const auto at = static_cast<glm::length_t>(c);
    range.low[at] = std::min(range.low[at], low[c]);
    range.high[at] = std::max(range.high[at], high[c]);
  }
}

// Per row of voxels, the least and greatest value of each cell's span along
// x, merged into every cell whose span holds the row.
template <typename Sample>
void ScanCells(const Raster& raster, int channels, BlockCellRanges& out) {
  const glm::ivec3 size = out.voxels;
  const glm::ivec3 cells = out.cells;
  const float scale =
      std::numeric_limits<Sample>::is_integer ? 1.0f / static_cast<float>(std::numeric_limits<Sample>::max()) : 1.0f;
  std::array<float, 4> low{};
  std::array<float, 4> high{};
  for (int z = 0; z < size.z; ++z) {
    const CellSpan inZ = CellsHolding(z, size.z, cells.z);
    for (int y = 0; y < size.y; ++y) {
      const CellSpan inY = CellsHolding(y, size.y, cells.y);
      const uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int cx = 0; cx < cells.x; ++cx) {
        const int from = std::max(BlockCellRanges::CellStart(cx, size.x, cells.x) - 1, 0);
        const int to = std::min(BlockCellRanges::CellStart(cx + 1, size.x, cells.x) + 1, size.x);
        std::array<Sample, 4> least;
        std::array<Sample, 4> most;
        least.fill(std::numeric_limits<Sample>::max());
        most.fill(std::numeric_limits<Sample>::lowest());
        for (int x = from; x < to; ++x) {
          for (int c = 0; c < channels; ++c) {
            Sample value;
            std::memcpy(&value, row + (static_cast<size_t>(x) * channels + c) * sizeof(Sample), sizeof(Sample));
            least[static_cast<size_t>(c)] = std::min(least[static_cast<size_t>(c)], value);
            most[static_cast<size_t>(c)] = std::max(most[static_cast<size_t>(c)], value);
          }
        }
        for (int c = 0; c < channels; ++c) {
          low[static_cast<size_t>(c)] = static_cast<float>(least[static_cast<size_t>(c)]) * scale;
          high[static_cast<size_t>(c)] = static_cast<float>(most[static_cast<size_t>(c)]) * scale;
        }
        for (int cz = inZ.first; cz <= inZ.last; ++cz)
          for (int cy = inY.first; cy <= inY.last; ++cy)
            Widen(out.ranges[static_cast<size_t>((cz * cells.y + cy) * cells.x + cx)], low, high);
      }
    }
  }
}

// What the texture reads where the block has no channel, then the margin.
void FinishRange(BlockValueRange& range, int channels, float narrowedMargin) {
  for (int c = channels; c < 4; ++c) {
    const bool repeated = channels == 1 && c < 3;
    range.low[c] = repeated ? range.low[0] : 0.0f;
    range.high[c] = repeated ? range.high[0] : 0.0f;
  }
  for (int c = 0; c < 4; ++c) {
    range.low[c] -= narrowedMargin + std::fabs(range.low[c]) * kRelativeMargin;
    range.high[c] += narrowedMargin + std::fabs(range.high[c]) * kRelativeMargin;
  }
  range.known = true;
}

}  // namespace

void ComputeBlockCellRanges(const Raster& raster, BlockCellRanges& out) {
  out.voxels = glm::ivec3(0);
  out.cells = glm::ivec3(0);
  out.ranges.clear();
  out.block = BlockValueRange();
  const Raster::DataType type = raster.GetDataType();
  if (!raster.Valid() || type >= Raster::RHF) return;
  const int channels = Raster::GetChannelCount(type);
  const glm::ivec3 size = raster.GetSize();
  if (channels < 1 || channels > 4 || size.x < 1 || size.y < 1 || size.z < 1) return;
  out.voxels = size;
  out.cells = glm::min(size, glm::ivec3(BlockCellRanges::kCellsPerSide));
  BlockValueRange empty;
  empty.low = glm::vec4(INFINITY);
  empty.high = glm::vec4(-INFINITY);
  out.ranges.assign(static_cast<size_t>(out.cells.x) * out.cells.y * out.cells.z, empty);
  bool narrowed = false;
  switch (Raster::GetSampleSize(type)) {
    case 1: ScanCells<uint8_t>(raster, channels, out); break;
    case 2: ScanCells<uint16_t>(raster, channels, out); break;
    case 4:
      if (type >= Raster::RF) {
        ScanCells<float>(raster, channels, out);
      } else {
        ScanCells<uint32_t>(raster, channels, out);
        narrowed = true;
      }
      break;
    default:
      out.ranges.clear();
      out.voxels = out.cells = glm::ivec3(0);
      return;
  }
  out.block = empty;
  for (BlockValueRange& range : out.ranges) {
    FinishRange(range, channels, narrowed ? kNarrowedMargin : 0.0f);
    out.block.low = glm::min(out.block.low, range.low);
    out.block.high = glm::max(out.block.high, range.high);
  }
  out.block.known = true;
}

BlockValueRange ComputeBlockValueRange(const Raster& raster) {
  BlockCellRanges cells;
  ComputeBlockCellRanges(raster, cells);
  return cells.block;
}
