#pragma once
// ChannelExtracter: a filter that delivers one channel of its source. An
// index outside the source's channels is reported on every read
// ("Wrong channel to extract") and gives empty blocks.
#include "foundation/voxels/filters/operator.h"

class ChannelExtracter : public Operator {
 public:
  ChannelExtracter(IReaderPtr source, int channel) : Operator(std::move(source)), m_channel(channel) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }

 private:
  int m_channel;
};
