#pragma once
// Whole voxels from float arithmetic. A voxel index that went through a
// frame change or a product and quotient of the voxel size comes back
// within float rounding of itself (with 0.15 nm voxels 8 returns as
// 7.99998, a 28-voxel extent as 28.000002): truncating or rounding up such
// a value gives the voxel beside the one meant.
//
// Any thread; no state.
#include <glm/vec3.hpp>

namespace ProjectIO {

// Each component of `voxels` that lies within float rounding of a whole
// number is that number; the others are kept. `magnitude` is, per axis,
// the largest value the position went through (for a point given from the
// volume's centre, half the volume in voxels), since the rounding grows
// with it. Not-a-number and infinite components are kept.
glm::vec3 SnappedToWholeVoxels(const glm::vec3& voxels, const glm::vec3& magnitude);

}  // namespace ProjectIO
