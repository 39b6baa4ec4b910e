#pragma once
// TileDistanceField: the distance field of automatic counting on the CPU,
// byte for byte that of the compute passes ("ProcessDF.cs",
// "DistanceField.cs"): voxels of the smoothed 8-bit volume at or above
// the threshold (x 255) are object, the others background; jump flooding
// over the 26 neighbours at the halving strides PropagationStrides gives
// (all three axes together) carries to each object voxel the background
// voxel nearest to it in physical units (the voxel size) among those its
// neighbours know, first found kept on a tie; the result is 0 for
// background and min(255, 96 + 16 d) rounded for an object voxel, d the
// distance in voxels to the background voxel it was given (255 when the
// region holds no background).
//
// A background voxel is its own nearest, so only object voxels take part:
// they are listed once, and a neighbour's state is found through a bit
// mask with a running count, not a texture of the whole region. A pass
// whose strides reach past every depth told apart (d >= 9.95 gives 255)
// changes nothing and is skipped, as the compute pass copies its texels.
//
// Threads: Apply from any thread, several at once; each pass splits its
// object voxels into runs for ChunkedWork on the pool it is given.
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

class TaskManager;

class TileDistanceField {
 public:
  // The nearest background voxel travels as 8 bits per axis.
  static constexpr int kMaxRegionSide = 256;

  TileDistanceField(const glm::vec3& voxelSize, float threshold) : m_voxelSize(voxelSize), m_threshold(threshold) {}

  // Overwrites `field` (R8) with its distance field; false (the raster
  // unchanged) for another type or a side above kMaxRegionSide.
  bool Apply(Raster& field, TaskManager* pool, int helpers) const;

  // The strides of the propagation passes over `size`, in order: ceil of
  // the halves down to (1, 1, 1); none for a size summing to 3 or less.
  static std::vector<glm::ivec3> PropagationStrides(const glm::ivec3& size);
  // Whether a pass of `stride` over `size` can change some depth below 255.
  bool PassCanChangeADepth(const glm::ivec3& stride, const glm::ivec3& size) const;

 private:
  glm::vec3 m_voxelSize;
  float m_threshold;
};
