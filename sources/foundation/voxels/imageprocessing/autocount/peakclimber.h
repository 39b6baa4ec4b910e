#pragma once
// PeakClimber: finds object centres in an 8-bit distance field (the output
// of TileDistanceField) by starting climbers on a regular grid, letting
// each climb uphill to a local maximum, and merging the end positions into
// one point per object. The automatic counter owns one, configures it
// right after construction (SetKernelSize) and drives it per region:
// ClimbRaster climbs one region's field and returns the unmerged end
// positions; several may run at once in worker tasks (it only reads the
// raster and the configuration). The caller gathers the ends of all
// regions and calls CollectPeaks once.
//
// Positions are world positions: the end voxel's centre (its index plus
// half a voxel) about the centre of the region's raster (its exact half
// size), times the voxel size and the level scale, plus the region's
// centre.
//
// Merging (CollectPeaks): duplicates are counted, each distinct end
// position finds its neighbours within twice the object radius (the x
// component of the kernel extent times the voxel size's x, in world units
// as the positions are) through a KdTree, pairs whose spheres overlap by
// more than 0.1 (intersection over union) are linked and score each
// other, and in order of score each unused position opens a group of its
// overlapping neighbours; a group's point is the count-weighted mean. A
// position may join several groups.
//
// Progress: CollectPeaks advances it in five phases of 0.2 each and never
// resets the base, so a fresh count uses a fresh climber. GetProgress may
// be read from any thread while CollectPeaks runs; the values are
// informative only.
#include <atomic>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

class TaskManager;

class PeakClimber {
 public:
  PeakClimber(const glm::vec3& voxelSize, const glm::vec3& kernelExtent, int32_t asynchronous);

  // Values below 2 give 1.
  void SetKernelSize(int32_t size) { m_kernelSize = size < 2 ? 1 : size; }
  int32_t GetKernelSize() const { return m_kernelSize; }
  bool IsAsynchronous() const { return m_asynchronous != 0; }

  // The end positions of the climbers over `raster` (8-bit, one channel)
  // that stop on a value of at least 128, in the order of their starts
  // (x outermost, z innermost). Any thread; writes no climber state. At
  // most `helpers` workers of `pool` join the caller (ChunkedWork).
  std::vector<glm::vec3> ClimbRaster(const Raster& raster, const glm::vec3& regionCentre, const glm::vec3& levelScale,
                                     TaskManager* pool = nullptr, int helpers = 0) const;
  // One position per merged object; empty for no ends.
  std::vector<glm::vec3> CollectPeaks(const std::vector<glm::vec3>& ends);
  // Base + 0.2 x step / total of the current phase.
  float GetProgress() const;

  // Climber spacing per axis: floor(max(extent, scale) / scale); the
  // climb raises it to at least 1.
  static glm::ivec3 ClimberStride(const glm::vec3& kernelExtent, const glm::vec3& levelScale);
  // Intersection volume over union volume of two spheres of `radius`
  // whose centres are `distance` apart (float arithmetic throughout).
  static float SphereOverlap(float distance, float radius);

 private:
  void StartProgressPhase(uint64_t total, float baseStep);

  glm::vec3 m_voxelSize;
  glm::vec3 m_kernelExtent;
  int32_t m_kernelSize = 1;
  int32_t m_asynchronous = 0;
  std::atomic<float> m_progressBase{0.0f};
  std::atomic<uint64_t> m_progressStep{0};
  std::atomic<uint64_t> m_progressTotal{1};
};
