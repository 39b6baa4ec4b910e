#pragma once
// PlaneCutter: cuts source planes into the finest blocks of one slab, the
// layer of blocks that shares a range of planes (all planes for K = 4).
// The slab's blocks lie in a grid of `grid.x` x `grid.y` blocks, stored
// row by row (block (i, j) at index i + j x grid.x). Blocks may start with
// any contents: cutting a plane writes every byte of that plane of every
// block that holds source voxels, the source's voxels and zeros wherever
// the source ends (the padding and each row's alignment bytes).
//
// A block wholly past the source in x or y holds nothing but padding, and
// cutting a source plane leaves it alone: the slab leaves such blocks out
// (invalid Rasters) or keeps them zero. So the work per plane follows the
// source's blocks, not the padded grid, which for a long, thin volume is
// far larger.
//
// Each call writes only plane `localZ` of the blocks, so calls for
// distinct planes of one slab may run on different threads at once.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "foundation/voxels/raster/raster.h"

class PlaneCutter {
 public:
  // Copies `plane` (one z plane of the source, its type the blocks') into
  // plane `localZ` of every block of the slab, with its padding. The part
  // of the plane past the grid is ignored. False (logged) when Fits fails
  // or the plane is of another type or deeper than 1.
  static bool Cut(const Raster& plane, int localZ, const glm::ivec2& grid,
                  std::vector<Raster>& blocks);
  // True when the block list matches the grid, the first block (which
  // always holds source) is valid and `localZ` lies inside it. The slab's
  // other blocks are taken to be of its size and type, or left out.
  static bool Fits(int localZ, const glm::ivec2& grid, const std::vector<Raster>& blocks);

  // The row form of Cut, for sources that hand planes over row by row:
  // copies row `y` of a source plane (`width` voxels, unpadded) into the
  // blocks it crosses. Rows past the grid are ignored. REQUIRES: Fits.
  static void CutRow(const uint8_t* row, int width, int y, int localZ, const glm::ivec2& grid,
                     std::vector<Raster>& blocks);
  // Writes the zeros of plane `localZ` that lie outside a source plane of
  // `planeSize` voxels in the blocks that hold some of it; (0, 0) clears
  // the whole plane of every block there is (a plane past the source's
  // depth). REQUIRES: Fits.
  static void ClearPadding(const glm::ivec2& planeSize, int localZ, const glm::ivec2& grid,
                           std::vector<Raster>& blocks);
  // The same for one block, of which the first `filled.x` voxels of the
  // first `filled.y` rows of plane `localZ` are source.
  static void ClearBlockPadding(Raster& block, int localZ, const glm::ivec2& filled);
};
