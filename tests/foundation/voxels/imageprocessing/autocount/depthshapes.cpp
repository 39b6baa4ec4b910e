/*
 * Builds object shapes as predicates over voxel positions, renders them to rasters and checks a
 * distance field against them. The raster and the expected depths both come from the same
 * predicate, so they cannot disagree about which voxels are object. WrongDepths compares squared
 * integer distances and takes a root only for the final value, which keeps the reference exact up
 * to its rounding.
 */
#include "foundation/voxels/imageprocessing/autocount/depthshapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace testing_support {

std::vector<DepthShape> DepthShapes() {
  return {
      {glm::ivec3(16), [](const glm::ivec3& v) {
         // The box runs to the region's faces at x = 15, y = 0 and z = 15, where no background
         // lies beyond it.
         const bool box = v.x >= 6 && v.z >= 4 && v.y <= 13;
         return box || glm::distance(glm::vec3(v), glm::vec3(2.5f, 11.0f, 3.0f)) <= 3.0f;
       }},
      {glm::ivec3(40, 13, 1), [](const glm::ivec3& v) { return v.x >= 2 && v.x <= 37 && v.y <= 11; }},
      {glm::ivec3(6), [](const glm::ivec3&) { return true; }},
      // Its first two passes (strides 24 and 12) reach past every depth told apart.
      {glm::ivec3(48, 48, 1), [](const glm::ivec3& v) {
         return glm::distance(glm::vec2(v), glm::vec2(24.0f, 22.0f)) <= 21.0f || (v.x >= 40 && v.y >= 44);
       }},
  };
}

Raster DepthShapeRaster(const DepthShape& shape) {
  Raster raster = Raster::ConstructEmpty(Raster::R8, shape.size);
  for (int z = 0; z < shape.size.z; ++z)
    for (int y = 0; y < shape.size.y; ++y)
      for (int x = 0; x < shape.size.x; ++x) raster.GetScanLinePtr(y, z)[x] = shape.inObject({x, y, z}) ? 220 : 10;
  return raster;
}

int WrongDepths(const Raster& field, const DepthShape& shape) {
  std::vector<std::array<int, 3>> background;
  for (int z = 0; z < shape.size.z; ++z)
    for (int y = 0; y < shape.size.y; ++y)
      for (int x = 0; x < shape.size.x; ++x)
        if (!shape.inObject({x, y, z})) background.push_back({x, y, z});
  int wrong = 0;
  for (int z = 0; z < shape.size.z; ++z)
    for (int y = 0; y < shape.size.y; ++y)
      for (int x = 0; x < shape.size.x; ++x) {
        const int got = field.GetScanLinePtr(y, z)[x];
        // Without background this maximum survives the scan and the cap below turns it into 255.
        int nearest = shape.inObject({x, y, z}) ? std::numeric_limits<int>::max() : 0;
        for (size_t b = 0; b < background.size() && nearest > 0; ++b) {
          const int dx = background[b][0] - x, dy = background[b][1] - y, dz = background[b][2] - z;
          nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
        }
        // A squared distance of 2 gives 96 + 22.6, rounded to 119; from 99 upwards the result is
        // 255.
        const long expected =
            nearest == 0 ? 0 : std::lround(std::min(255.0f, 96.0f + 16.0f * std::sqrt(float(nearest))));
        // The mismatch is tested first, so wrong counts every bad voxel while only five are
        // reported.
        if (got != expected && ++wrong <= 5)
          ADD_FAILURE() << "(" << x << ", " << y << ", " << z << "): " << got << " for " << expected;
      }
  return wrong;
}

}  // namespace testing_support
