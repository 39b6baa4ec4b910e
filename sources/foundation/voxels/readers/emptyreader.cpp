/*
 * Answers every block request with an empty raster of the requested size, whatever the offset or
 * frame.
 */
#include "foundation/voxels/readers/emptyreader.h"

Raster EmptyReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_type, m_channels), size);
}
