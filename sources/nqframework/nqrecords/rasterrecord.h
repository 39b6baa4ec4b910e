#pragma once
// The raster record, used for thumbnails, previews and palettes: int32 data
// type (0 to 19), three int32 sizes (x, y, z), then the voxel bytes, each
// row of x voxels padded to a multiple of 4 bytes, y times z rows.
// Threads: as NQSerialisation.
#include <cstdint>
#include <glm/glm.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqrecords/nqserialisation.h"

namespace NQSerialisation {

// The data type and the three sizes.
constexpr size_t kRasterHeaderBytes = 4 * sizeof(int32_t);

void WriteRaster(Serialiser& s, const Raster& raster);
// Replaces the target with a new zeroed raster of the stored type and size
// and fills it. A type outside 0 to 19, a negative size or voxel bytes that
// the file does not hold are refused (thrown) before anything is allocated.
void ReadRaster(Serialiser& s, Raster& raster);

void Serialise(const NQ::FileHandle& handle, const Raster& raster);
void Deserialise(const NQ::FileHandle& handle, Raster& raster);
void SerialiseRasterPalette(const NQ::FileHandle& handle, const Raster& raster);

}  // namespace NQSerialisation
