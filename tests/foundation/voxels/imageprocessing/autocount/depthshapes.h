#pragma once
// Object shapes on which a distance field of automatic counting must give
// the exact depth of every voxel (a ball, a box against the region's
// faces, a slab one voxel thin, a region without background, a disc deeper
// than the value saturates at), and the check of a field against the
// depths found by scanning every background voxel. Shared by the tests of
// the CPU field and of the compute passes, which must agree on them.
#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

namespace testing_support {

struct DepthShape {
  glm::ivec3 size;
  std::function<bool(const glm::ivec3&)> inObject;
};

std::vector<DepthShape> DepthShapes();
// R8 of the shape's size: 220 in the object, 10 outside.
Raster DepthShapeRaster(const DepthShape& shape);
// The voxels of `field` that are not 0 outside the object and
// min(255, 96 + 16 d) rounded inside it, d the distance to the nearest
// background voxel (255 without any); the first five are reported as
// failures.
int WrongDepths(const Raster& field, const DepthShape& shape);

}  // namespace testing_support
