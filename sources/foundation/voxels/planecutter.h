#pragma once
// PlaneCutter: cuts source planes into the finest blocks of one slab, the
// layer of blocks that shares a range of planes (all planes for K = 4).
// The slab's blocks lie in a grid of `grid.x` x `grid.y` blocks, stored
// row by row (block (i, j) at index i + j x grid.x); each block starts
// zero-filled and keeps zeros wherever the source ends (the padding).
//
// Each call writes only plane `localZ` of the blocks, so calls for
// distinct planes of one slab may run on different threads at once.
#include <vector>

#include <glm/vec2.hpp>

#include "foundation/voxels/raster.h"

class PlaneCutter {
 public:
  // Copies `plane` (one z plane of the source, its type the blocks') into
  // plane `localZ` of every block of the slab. The part of the plane past
  // the grid is ignored. False (logged) for a plane of another type, a
  // plane deeper than 1, a block list that does not match the grid, or
  // `localZ` outside the blocks.
  static bool Cut(const Raster& plane, int localZ, const glm::ivec2& grid,
                  std::vector<Raster>& blocks);
};
