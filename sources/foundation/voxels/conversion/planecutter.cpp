/*
 * Distributes one source plane over a slab's blocks and zeroes what the source does not cover. Cut
 * checks the plane and the blocks, copies row by row through CutRow, then lets ClearPadding zero
 * the remainder in the touched blocks. Callers with single rows use CutRow and ClearPadding
 * themselves, and then both steps are needed, since CutRow writes no padding.
 */
#include "foundation/voxels/conversion/planecutter.h"

#include <algorithm>
#include <cstring>

#include "nqframework/nqbase/nqlog.h"

bool PlaneCutter::Fits(int localZ, const glm::ivec2& grid, const std::vector<Raster>& blocks) {
  if (grid.x < 1 || grid.y < 1 || blocks.size() != static_cast<size_t>(grid.x) * grid.y) {
    return false;
  }
  // Only the first block is inspected, because others may be left out as invalid.
  return blocks.front().Valid() && localZ >= 0 && localZ < blocks.front().GetSize().z;
}

bool PlaneCutter::Cut(const Raster& plane, int localZ, const glm::ivec2& grid,
                      std::vector<Raster>& blocks) {
  if (!plane.Valid() || plane.GetSize().z != 1 || !Fits(localZ, grid, blocks) ||
      plane.GetDataType() != blocks.front().GetDataType()) {
    LOG_ERROR("A source plane does not fit the blocks it is cut into");
    return false;
  }
  const glm::ivec3 size = plane.GetSize();
  for (int y = 0; y < size.y; ++y) CutRow(plane.GetScanLinePtr(y), size.x, y, localZ, grid, blocks);
  ClearPadding(glm::ivec2(size.x, size.y), localZ, grid, blocks);
  return true;
}

void PlaneCutter::CutRow(const uint8_t* row, int width, int y, int localZ, const glm::ivec2& grid,
                         std::vector<Raster>& blocks) {
  const glm::ivec3 block = blocks.front().GetSize();
  // With blocks 64 high, source row 70 lands in block row 1 at local row 6.
  const int j = y / block.y;
  if (j >= grid.y) return;
  const uint64_t voxelBytes = blocks.front().GetBytesPerVoxel();
  for (int i = 0; i < grid.x; ++i) {
    const int x0 = i * block.x;
    const int voxels = std::clamp(width - x0, 0, block.x);
    // Blocks further right hold no source and may have no data, so the loop must end here. A width
    // of 150 over blocks of 64 copies 64, 64 and 22 voxels.
    if (voxels == 0) break;
    std::memcpy(blocks[i + j * grid.x].GetScanLinePtr(y - j * block.y, localZ),
                row + x0 * voxelBytes, voxels * voxelBytes);
  }
}

void PlaneCutter::ClearPadding(const glm::ivec2& planeSize, int localZ, const glm::ivec2& grid,
                               std::vector<Raster>& blocks) {
  const glm::ivec3 block = blocks.front().GetSize();
  const bool wholePlane = planeSize == glm::ivec2(0);
  // The blocks that hold some of the source plane; past the source's
  // depth, every block.
  const int columns = wholePlane ? grid.x : std::min(grid.x, (planeSize.x + block.x - 1) / block.x);
  // Rounds up so that a partly filled block counts: 150 rows over blocks of 64 touch 3.
  const int rows = wholePlane ? grid.y : std::min(grid.y, (planeSize.y + block.y - 1) / block.y);
  for (int j = 0; j < rows; ++j) {
    const int filledRows = std::clamp(planeSize.y - j * block.y, 0, block.y);
    for (int i = 0; i < columns; ++i) {
      Raster& target = blocks[i + j * grid.x];
      if (!target.GetData()) continue;  // left out: padding only
      // For a whole-plane clear this is 0, as is filledRows, which makes ClearBlockPadding zero
      // everything.
      const int voxels = std::clamp(planeSize.x - i * block.x, 0, block.x);
      ClearBlockPadding(target, localZ, glm::ivec2(voxels, filledRows));
    }
  }
}

void PlaneCutter::ClearBlockPadding(Raster& block, int localZ, const glm::ivec2& filled) {
  const glm::ivec3 size = block.GetSize();
  const uint64_t stride = block.GetScanLineSizeAligned();
  const uint64_t used = filled.y > 0 ? filled.x * block.GetBytesPerVoxel() : 0;
  // With no source voxels in x, every row counts as unfilled and falls to the final memset.
  const int rows = filled.x > 0 ? filled.y : 0;
  // The stride includes alignment bytes, so even a row full of voxels may have a tail to clear.
  if (used < stride) {
    for (int y = 0; y < rows; ++y) std::memset(block.GetScanLinePtr(y, localZ) + used, 0, stride - used);
  }
  if (rows < size.y) std::memset(block.GetScanLinePtr(rows, localZ), 0, stride * (size.y - rows));
}
