#pragma once
// Small mask rasters for the mask-to-mesh tests, and the extraction of a
// whole raster into a store. Values are 8-bit (1 inside) or 16-bit labels.
#include <cstdint>
#include <functional>

#include <glm/vec3.hpp>

#include "foundation/voxels/marchingcubes/marchingcubes.h"

namespace testing_support {

// A zeroed raster of `type` whose voxels get `value(x, y, z)`.
Raster MakeMaskRaster(Raster::DataType type, const glm::ivec3& size,
                      const std::function<uint16_t(int, int, int)>& value);
// 1 inside the ball, 0 outside.
Raster MakeBallRaster(const glm::ivec3& size, const glm::vec3& centre, float radius);
// Every cube of the raster, as the single surface of slot 0.
void ExtractWholeRaster(const Raster& raster, RasterResultStore& store, const glm::ivec3& offset = glm::ivec3(0),
                        const glm::ivec3& levelSize = glm::ivec3(0));

}  // namespace testing_support
