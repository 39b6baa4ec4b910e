/*
 * Reads the source's block, then applies m_scale and m_offset to it.
 */
#include "foundation/voxels/filters/lineartransform.h"

Raster LinearTransform::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return m_source->ReadBlock(offset, size, frame).LinearTransform(m_scale, m_offset);
}
