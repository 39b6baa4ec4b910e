/*
 * Reads the source's block and returns it through Raster::Inverse.
 */
#include "foundation/voxels/filters/colorinverse.h"

Raster ColorInverse::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return m_source->ReadBlock(offset, size, frame).Inverse();
}
