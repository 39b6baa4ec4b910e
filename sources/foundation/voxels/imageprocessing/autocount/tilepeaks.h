#pragma once
// TilePeaks: one tile of automatic counting on the CPU, from the voxels
// read back from a node's texture to the tile's unmerged peaks: smoothing
// and threshold (TileSmoothing), distance field (TileDistanceField), climb
// (PeakClimber::ClimbRaster). The automatic counter runs it per tile on
// both of its paths.
//
// Threads: Find from any thread, several at once; the climber must
// outlive the object and is only read.
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/imageprocessing/autocount/tilesmoothing.h"

class PeakClimber;
class TaskManager;

class TilePeaks {
 public:
  // `kernelVoxels` in full-resolution voxels per axis.
  TilePeaks(const glm::vec3& voxelSize, const glm::vec3& kernelVoxels, float threshold, const PeakClimber& climber)
      : m_voxelSize(voxelSize), m_kernelVoxels(kernelVoxels), m_threshold(threshold), m_climber(climber) {}

  // The smoothing kernel for a source of `levelScale` full-resolution
  // voxels per voxel.
  glm::ivec3 KernelSize(const glm::vec3& levelScale) const;
  // The peaks of the region [origin, origin + size) of `source`'s
  // texture, placed about `centre` (world units); none when the source
  // does not hold what the region reads or the region is over 256 voxels
  // on a side. At most `helpers` pool workers join the caller.
  std::vector<glm::vec3> Find(const TileSmoothing::Source& source, const glm::ivec3& origin, const glm::ivec3& size,
                              const glm::vec3& levelScale, const glm::vec3& centre, TaskManager* pool,
                              int helpers) const;

 private:
  glm::vec3 m_voxelSize;
  glm::vec3 m_kernelVoxels;
  float m_threshold;
  const PeakClimber& m_climber;
};
