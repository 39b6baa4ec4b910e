/*
 * Serves boxes of an in-memory raster by clipping the request to the raster and placing the
 * overlap in an empty block of the requested size.
 */
#include "foundation/voxels/readers/rasterreader.h"

#include <glm/common.hpp>

RasterReader::RasterReader(const Raster& raster) : m_raster(raster) {
  ProjectIO::RasterTypeToDataTypeAndChannel(raster.GetDataType(), m_type, m_channels);
}

glm::ivec3 RasterReader::GetSize() const {
  return m_raster.Valid() ? m_raster.GetSize() : glm::ivec3(0);
}

// With a raster 10 wide, offset.x -2 and size.x 5 give start 0 and end 3; those three voxels land
// at x 2 of the block. Without overlap on every axis nothing is copied. An invalid raster has size
// 0 and so never reaches Crop.
Raster RasterReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  Raster block = Raster::ConstructEmpty(m_raster.GetDataType(), size);
  const glm::ivec3 start = glm::max(offset, glm::ivec3(0));
  const glm::ivec3 end = glm::min(offset + size, GetSize());
  if (block.Valid() && glm::all(glm::lessThan(start, end))) {
    block.Place(m_raster.Crop(start, end - start), start - offset);
  }
  return block;
}
