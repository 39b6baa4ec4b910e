/*
 * Reads the source's whole block, then keeps only channel m_channel.
 */
#include "foundation/voxels/filters/channelextracter.h"

Raster ChannelExtracter::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return m_source->ReadBlock(offset, size, frame).ExtractChannel(m_channel);
}
