/*
 * Passes one raster through smoothing, distance field and climb, and gives an empty list as soon
 * as either of the first two steps refuses its input.
 */
#include "foundation/voxels/imageprocessing/autocount/tilepeaks.h"

#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "foundation/voxels/imageprocessing/autocount/tiledistancefield.h"

glm::ivec3 TilePeaks::KernelSize(const glm::vec3& levelScale) const {
  // A 9-voxel kernel at level scale 2 gives floor(4.5) = 4, made odd as 5.
  return TileSmoothing::KernelSize(m_kernelVoxels, levelScale);
}

std::vector<glm::vec3> TilePeaks::Find(const TileSmoothing::Source& source, const glm::ivec3& origin,
                                       const glm::ivec3& size, const glm::vec3& levelScale, const glm::vec3& centre,
                                       TaskManager* pool, int helpers) const {
  const TileSmoothing smoothing(KernelSize(levelScale), m_threshold);
  Raster field = smoothing.Apply(source, origin, size, pool, helpers);
  if (!field.Valid()) return {};
  const TileDistanceField distance(m_voxelSize, m_threshold);
  // Overwrites the smoothed bytes in place, so the climb reads depths.
  if (!distance.Apply(field, pool, helpers)) return {};
  return m_climber.ClimbRaster(field, centre, levelScale, pool, helpers);
}
