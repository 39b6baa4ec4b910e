/*
 * Checks that a plane and its blocks match, then copies the plane row by row into one z layer of
 * each block it reaches.
 */
#include "foundation/voxels/planecutter.h"

#include <algorithm>
#include <cstring>

#include "nqframework/nqlog.h"

namespace {

bool Fits(const Raster& plane, int localZ, const glm::ivec2& grid,
          const std::vector<Raster>& blocks) {
  if (!plane.Valid() || plane.GetSize().z != 1) return false;
  if (grid.x < 1 || grid.y < 1 || blocks.size() != static_cast<size_t>(grid.x) * grid.y) {
    return false;
  }
  // The grid check above guarantees at least one block, so front() exists.
  const glm::ivec3 block = blocks.front().GetSize();
  for (const Raster& b : blocks) {
    if (!b.Valid() || b.GetSize() != block || b.GetDataType() != plane.GetDataType()) return false;
  }
  return localZ >= 0 && localZ < block.z;
}

}  // namespace

bool PlaneCutter::Cut(const Raster& plane, int localZ, const glm::ivec2& grid,
                      std::vector<Raster>& blocks) {
  if (!Fits(plane, localZ, grid, blocks)) {
    LOG_ERROR("A source plane does not fit the blocks it is cut into");
    return false;
  }
  const glm::ivec3 block = blocks.front().GetSize();
  const glm::ivec3 planeSize = plane.GetSize();
  const uint64_t voxelBytes = plane.GetBytesPerVoxel();
  for (int j = 0; j < grid.y; ++j) {
    // A plane 100 rows high over blocks of 64 gives 64 rows, then 36, then 0 for block rows wholly
    // past its end.
    const int rows = std::clamp(planeSize.y - j * block.y, 0, block.y);
    for (int i = 0; i < grid.x; ++i) {
      const int x0 = i * block.x;
      const int voxels = std::clamp(planeSize.x - x0, 0, block.x);
      // Blocks beyond the source are skipped, which leaves their padding as it was.
      if (voxels == 0 || rows == 0) continue;
      Raster& target = blocks[i + j * grid.x];
      for (int y = 0; y < rows; ++y) {
        // The row is taken in plane coordinates, while the target row below counts from the
        // block's own top.
        const uint8_t* source = plane.GetScanLinePtr(j * block.y + y) + x0 * voxelBytes;
        std::memcpy(target.GetScanLinePtr(y, localZ), source, voxels * voxelBytes);
      }
    }
  }
  return true;
}
