#pragma once
// The range of the values a block's voxels take, per channel, as the ray
// march samples them from the block's texture: integer voxels normalised to
// 0..1 (by 255, 65,535 or 4,294,967,295), float voxels as they are, and the
// channels the texture lacks as the constant the texture reads there (the
// single channel of a one-channel block repeated in the first three, zero
// elsewhere). Interpolated samples stay within the range of the voxels.
// Plain values; any thread.
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class Raster;

struct BlockValueRange {
  glm::vec4 low{0.0f};
  glm::vec4 high{0.0f};
  // False when the range is not known (half-float voxels, an empty raster):
  // such a block may hold any value.
  bool known = false;
};

// One pass over the voxels; the range is widened by a little more than the
// texture's own rounding, so that a value the shader sees never falls
// outside it (a block of zeros held as they are keeps zero as its range).
BlockValueRange ComputeBlockValueRange(const Raster& raster);

// The value ranges of a block's cells: the block cut into up to
// kCellsPerSide cells along each axis, each cell's range taken over its
// own voxels and those one voxel beyond it, which the march's filter reads
// for the samples inside the cell. So a ray that meets no cell whose range
// shows adds nothing to the view. Plain values; any thread.
struct BlockCellRanges {
  static constexpr int kCellsPerSide = 8;
  // The block's voxels and its cells per axis (fewer than kCellsPerSide
  // where the block has fewer voxels); no cells when the ranges are not
  // known.
  glm::ivec3 voxels{0};
  glm::ivec3 cells{0};
  // Per cell, x fastest.
  std::vector<BlockValueRange> ranges;
  // Every voxel's: the union of the cells' ranges.
  BlockValueRange block;

  // The first voxel of cell `cell` of `cellCount` along an axis of
  // `voxelCount` voxels; cell cellCount starts past the last voxel.
  static int CellStart(int cell, int voxelCount, int cellCount) { return cell * voxelCount / cellCount; }
};

// Refills `out`, reusing its buffer: one pass over the voxels, each range
// widened as ComputeBlockValueRange widens its own.
void ComputeBlockCellRanges(const Raster& raster, BlockCellRanges& out);
