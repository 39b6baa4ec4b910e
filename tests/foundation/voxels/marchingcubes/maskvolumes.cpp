/*
 * Fills small rasters from a function of the voxel and runs the surface extraction over a whole
 * one, leaving the result in slot 0 of the caller's store.
 */
#include "foundation/voxels/marchingcubes/maskvolumes.h"

#include <cstring>

#include <glm/geometric.hpp>

namespace testing_support {

Raster MakeMaskRaster(Raster::DataType type, const glm::ivec3& size,
                      const std::function<uint16_t(int, int, int)>& value) {
  Raster raster = Raster::ConstructEmpty(type, size);
  std::memset(raster.GetData(), 0, raster.GetLength());
  const uint64_t bytes = raster.GetBytesPerVoxel();
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x) {
        const uint16_t v = value(x, y, z);
        if (bytes == 1) {
          row[x] = static_cast<uint8_t>(v);
        } else {
          // Rows are addressed in bytes, so a 16-bit value for voxel x starts at 2 * x.
          std::memcpy(row + 2 * x, &v, sizeof(v));
        }
      }
    }
  }
  return raster;
}

Raster MakeBallRaster(const glm::ivec3& size, const glm::vec3& centre, float radius) {
  return MakeMaskRaster(Raster::R8, size, [&](int x, int y, int z) -> uint16_t {
    // Distance is measured from the voxel's centre, so a ball centred at size / 2 is symmetric in
    // the raster.
    return glm::length(glm::vec3(x, y, z) + glm::vec3(0.5f) - centre) <= radius ? 1 : 0;
  });
}

void ExtractWholeRaster(const Raster& raster, RasterResultStore& store, const glm::ivec3& offset,
                        const glm::ivec3& levelSize) {
  const glm::ivec3 size = raster.GetSize();
  // A zero level size stands for the raster's own size.
  const glm::ivec3 level = levelSize == glm::ivec3(0) ? size : levelSize;
  // The bounds count cubes, one fewer than the voxels on each axis.
  MarchingCubes::ExtractSurface(raster, ExtractionRegion{0, 0, 0, size.x - 1, size.y - 1, size.z - 1}, offset,
                                level, store, 0);
}

}  // namespace testing_support
