#pragma once
// BlockDownsampler: makes a block of a coarser pyramid level from its K
// children (see PyramidGeometry). The children side by side cover twice
// the block along each split axis; the parent voxel p stands for the
// children's voxels 2p and 2p + 1 along each split axis.
//
// Mean: each channel of the parent voxel is the mean of those 8 (K = 8) or
// 4 (K = 4) samples: integers summed exactly and rounded half up, floats
// and half floats summed and divided in single precision, leaving NaN
// samples (no value) out; children all NaN give NaN. This is what
// the analysis code assumes of a coarser voxel (the root's sums times 8^H
// estimate the volume's).
// At the volume's far borders the children hold zero padding beyond the
// volume; `inside` says how many of the children's voxels (counted from
// the first voxel of child 0, along each axis) belong to the volume, and
// the mean takes only those, so a border voxel is as bright as the voxels
// it stands for. A parent voxel with nothing inside stays zero.
// Pick: the parent voxel is the child voxel at the even coordinates 2p,
// for mask ids, which must never be averaged into ids that do not exist.
//
// Pure functions over rasters the caller does not share for writing; any
// thread.
#include <climits>
#include <vector>

#include "foundation/voxels/raster/raster.h"

class BlockDownsampler {
 public:
  enum class Mode { Mean, Pick };

  // `children` holds K rasters indexed by child digit (x + 2y + 4z); an
  // invalid raster stands for an all-zero child (an omitted block). Every
  // valid child must have `type` and `blockSize`. Returns a new raster of
  // `type` and `blockSize`; an empty raster (with an error logged) for
  // another K, a child of the wrong type or size, or a type without voxels.
  static Raster Downsample(const std::vector<Raster>& children, int k, Raster::DataType type,
                           const glm::ivec3& blockSize, Mode mode,
                           const glm::ivec3& inside = glm::ivec3(INT_MAX));
};
