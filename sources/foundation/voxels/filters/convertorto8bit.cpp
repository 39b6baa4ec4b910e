/*
 * Reads the source's block and converts it with Raster::ConvertTo8Bit.
 */
#include "foundation/voxels/filters/convertorto8bit.h"

Raster ConvertorTo8Bit::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return m_source->ReadBlock(offset, size, frame).ConvertTo8Bit();
}
