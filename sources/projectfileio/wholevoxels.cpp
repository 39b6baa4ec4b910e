#include "projectfileio/wholevoxels.h"

#include <cfloat>
#include <cmath>

namespace ProjectIO {

namespace {

// Steps of float rounding allowed per unit of the values involved: each
// operation adds about half a step, and a position goes through a few.
constexpr float kRoundingSteps = 64.0f;

float SnappedToWhole(float voxel, float magnitude) {
  const float whole = std::round(voxel);
  const float tolerance = kRoundingSteps * FLT_EPSILON * (std::fabs(voxel) + std::fabs(magnitude));
  return std::fabs(voxel - whole) <= tolerance ? whole : voxel;
}

}  // namespace

glm::vec3 SnappedToWholeVoxels(const glm::vec3& voxels, const glm::vec3& magnitude) {
  glm::vec3 snapped;
  for (int axis = 0; axis < 3; ++axis) snapped[axis] = SnappedToWhole(voxels[axis], magnitude[axis]);
  return snapped;
}

}  // namespace ProjectIO
