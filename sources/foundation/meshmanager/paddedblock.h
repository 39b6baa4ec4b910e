#pragma once
// PaddedBlock: the raster a block's walk runs on: the block itself from
// `blockStart` on (a zero layer before it on each axis where it is 1, for a
// block at the volume's low face), and one layer past its upper x, y and z
// sides from its forward neighbours (MarchingCubes::GetNeighbourSlab's
// directions 0 to 6), zero where a neighbour is not there. Written row by
// row, each voxel once from where it comes, with no zeroing first and no
// neighbour's slab copied out on its way: a block of 128^3 cost the
// extraction twice its own copy so.
//
// A neighbour is taken when it is valid, of the block's type and holds the
// voxels its slab needs (as a crop of it would); otherwise its layer is
// zero.
//
// Thread: any; it only reads the rasters given.
#include <array>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

class PaddedBlock {
 public:
  // The forward neighbours by direction.
  using Neighbours = std::array<Raster, 7>;

  // The padded raster of `block` (size + 1 + blockStart a side), or an
  // invalid one for an invalid block or no memory for it.
  static Raster Make(const Raster& block, const glm::ivec3& blockStart, const Neighbours& neighbours);

 private:
  // The raster the voxels of a padded row come from for each upper-side
  // combination, null for a zero layer.
  struct RowSources {
    const Raster* inside;
    const Raster* upper;
  };
  static RowSources SourcesOf(const Raster& block, const Neighbours& neighbours, bool upperY, bool upperZ);
  static const Raster* Usable(const Raster& neighbour, const Raster& block, int direction);
};
