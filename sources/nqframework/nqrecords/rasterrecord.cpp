/*
 * Writes a raster as a fixed header followed by its voxel bytes, and reads it back in the same
 * order. The reader checks type, sizes and remaining bytes before it builds a raster. The handle
 * functions pass these two routines on, and palettes share the ordinary raster layout.
 */
#include "nqframework/nqrecords/rasterrecord.h"

#include <stdexcept>
#include <string>

namespace NQSerialisation {

namespace {

constexpr int32_t kRasterTypeCount = 20;

bool IsRasterType(int32_t dataType) { return dataType >= 0 && dataType < kRasterTypeCount; }

}  // namespace

void WriteRaster(Serialiser& s, const Raster& raster) {
  const glm::ivec3 size = raster.GetSize();
  const int32_t dataType = static_cast<int32_t>(raster.GetDataType());
  WriteInt(s, dataType);
  WriteInt(s, size.x);
  WriteInt(s, size.y);
  WriteInt(s, size.z);
  const uint64_t length = raster.GetLength();
  if (length > 0) s.handle.Write(reinterpret_cast<const char*>(raster.GetData()), length);
}

void ReadRaster(Serialiser& s, Raster& raster) {
  int32_t dataType = 0;
  glm::ivec3 size(0);
  ReadInt(s, dataType);
  ReadInt(s, size.x);
  ReadInt(s, size.y);
  ReadInt(s, size.z);
  if (!IsRasterType(dataType) || size.x < 0 || size.y < 0 || size.z < 0) {
    throw std::runtime_error("IO Error. Invalid raster record: data type " +
                             std::to_string(dataType));
  }
  const auto type = static_cast<Raster::DataType>(dataType);
  const uint64_t length = Raster::GetLengthFor(type, size);
  // A size such as 0 x 5 x 1 is a valid empty raster without voxel bytes; 5 x 2 x 1 must have
  // some, 16 for one-byte voxels (two rows padded to 8).
  const bool voxelsExpected = size.x > 0 && size.y > 0 && size.z > 0;
  if (voxelsExpected && length == 0) ThrowIOError("Read", 159);
  RequireRemaining(s, length);
  Raster read = Raster::ConstructEmpty(type, size);
  if (length > 0 && !read.GetData()) throw std::runtime_error("Out of memory for a raster record");
  // The target is replaced before its voxels arrive, so a throw during the transfer does not
  // restore the old raster.
  raster = read;
  if (length > 0) s.handle.Read(reinterpret_cast<char*>(raster.GetData()), length);
}

void Serialise(const NQ::FileHandle& handle, const Raster& raster) {
  SerialiseWith(handle, raster, WriteRaster);
}

void Deserialise(const NQ::FileHandle& handle, Raster& raster) {
  DeserialiseWith(handle, raster, ReadRaster);
}

void SerialiseRasterPalette(const NQ::FileHandle& handle, const Raster& raster) {
  SerialiseWith(handle, raster, WriteRaster);
}

}  // namespace NQSerialisation
