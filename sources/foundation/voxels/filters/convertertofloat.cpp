/*
 * Reads the source's block and converts it with Raster::ConvertToFloat.
 */
#include "foundation/voxels/filters/convertertofloat.h"

Raster ConverterToFloat::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return m_source->ReadBlock(offset, size, frame).ConvertToFloat();
}
