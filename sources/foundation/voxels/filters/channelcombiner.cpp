#include "foundation/voxels/filters/channelcombiner.h"

namespace {

Raster ReadCombined(const std::vector<IReaderPtr>& sources, glm::ivec3 offset, glm::ivec3 size,
                    int frame) {
  std::vector<Raster> parts;
  for (const IReaderPtr& source : sources) parts.push_back(source->ReadBlock(offset, size, frame));
  switch (parts.size()) {
    case 2: return Raster::Combine(parts[0], parts[1]);
    case 3: return Raster::Combine(parts[0], parts[1], parts[2]);
    default: return Raster::Combine(parts[0], parts[1], parts[2], parts[3]);
  }
}

ProjectIO::Channels SumChannels(const std::vector<IReaderPtr>& sources) {
  int channels = 0;
  for (const IReaderPtr& source : sources) channels += source->GetChannelsCount();
  return static_cast<ProjectIO::Channels>(channels);
}

}  // namespace

ChannelCombiner2::ChannelCombiner2(IReaderPtr first, IReaderPtr second)
    : Operator(first), m_sources{first, second} {}

Raster ChannelCombiner2::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadCombined(m_sources, offset, size, frame);
}

ProjectIO::Channels ChannelCombiner2::GetChannelsCount() const { return SumChannels(m_sources); }

ChannelCombiner3::ChannelCombiner3(IReaderPtr first, IReaderPtr second, IReaderPtr third)
    : Operator(first), m_sources{first, second, third} {}

Raster ChannelCombiner3::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadCombined(m_sources, offset, size, frame);
}

ProjectIO::Channels ChannelCombiner3::GetChannelsCount() const { return SumChannels(m_sources); }

ChannelCombiner4::ChannelCombiner4(IReaderPtr first, IReaderPtr second, IReaderPtr third,
                                   IReaderPtr fourth)
    : Operator(first), m_sources{first, second, third, fourth} {}

Raster ChannelCombiner4::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadCombined(m_sources, offset, size, frame);
}

ProjectIO::Channels ChannelCombiner4::GetChannelsCount() const { return SumChannels(m_sources); }
