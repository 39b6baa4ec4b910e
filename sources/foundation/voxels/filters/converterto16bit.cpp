/*
 * Reads the source's block and converts it with Raster::ConvertTo16Bit.
 */
#include "foundation/voxels/filters/converterto16bit.h"

Raster ConverterTo16Bit::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return m_source->ReadBlock(offset, size, frame).ConvertTo16Bit();
}
