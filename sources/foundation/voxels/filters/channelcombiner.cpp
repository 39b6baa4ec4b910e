/*
 * Joins the channels of two, three or four sources into one volume. Each constructor lists its
 * sources in channel order and settles the common size once; reads then fetch the same box from
 * every source and hand the parts to Raster::Combine. A size of (0, 0, 0) marks a combination that
 * cannot be read, and ReadCombined checks it before touching a source.
 */
#include "foundation/voxels/filters/channelcombiner.h"

#include "nqframework/nqbase/nqlog.h"

namespace {

// The size every source has; (0, 0, 0), logged, when one differs: a block
// of the first one's box would cut the larger source and pad the smaller.
glm::ivec3 CommonSize(const std::vector<IReaderPtr>& sources) {
  // front() needs a non-empty list; the constructors pass two to four sources.
  const glm::ivec3 size = sources.front()->GetSize();
  for (const IReaderPtr& source : sources) {
    const glm::ivec3 other = source->GetSize();
    if (other == size) continue;
    LOG_ERROR("Channels of sizes %d x %d x %d and %d x %d x %d cannot be combined; the combination is empty", size.x,
              size.y, size.z, other.x, other.y, other.z);
    return glm::ivec3(0);
  }
  return size;
}

Raster ReadCombined(const std::vector<IReaderPtr>& sources, const glm::ivec3& common, glm::ivec3 offset,
                    glm::ivec3 size, int frame) {
  if (common == glm::ivec3(0)) return Raster();
  std::vector<Raster> parts;
  // The order of the parts is the order of the channels in the result.
  for (const IReaderPtr& source : sources) parts.push_back(source->ReadBlock(offset, size, frame));
  switch (parts.size()) {
    case 2: return Raster::Combine(parts[0], parts[1]);
    case 3: return Raster::Combine(parts[0], parts[1], parts[2]);
    // Means four parts, as the constructors build no other count.
    default: return Raster::Combine(parts[0], parts[1], parts[2], parts[3]);
  }
}

// Uses the enum's values as plain counts: a 1-channel and a 3-channel source give 4.
ProjectIO::Channels SumChannels(const std::vector<IReaderPtr>& sources) {
  int channels = 0;
  for (const IReaderPtr& source : sources) channels += source->GetChannelsCount();
  return static_cast<ProjectIO::Channels>(channels);
}

}  // namespace

// The base is built first, so m_source already has an empty volume in place of a null `first`;
// listing `first` itself would let the null through. CommonSize reads m_sources, which therefore
// has to stay declared before m_size.
ChannelCombiner2::ChannelCombiner2(IReaderPtr first, IReaderPtr second)
    : Operator(first), m_sources{m_source, SourceOrEmpty(second)}, m_size(CommonSize(m_sources)) {}

Raster ChannelCombiner2::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadCombined(m_sources, m_size, offset, size, frame);
}

ProjectIO::Channels ChannelCombiner2::GetChannelsCount() const { return SumChannels(m_sources); }

ChannelCombiner3::ChannelCombiner3(IReaderPtr first, IReaderPtr second, IReaderPtr third)
    : Operator(first),
      m_sources{m_source, SourceOrEmpty(second), SourceOrEmpty(third)},
      m_size(CommonSize(m_sources)) {}

Raster ChannelCombiner3::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadCombined(m_sources, m_size, offset, size, frame);
}

ProjectIO::Channels ChannelCombiner3::GetChannelsCount() const { return SumChannels(m_sources); }

ChannelCombiner4::ChannelCombiner4(IReaderPtr first, IReaderPtr second, IReaderPtr third,
                                   IReaderPtr fourth)
    : Operator(first),
      m_sources{m_source, SourceOrEmpty(second), SourceOrEmpty(third), SourceOrEmpty(fourth)},
      m_size(CommonSize(m_sources)) {}

Raster ChannelCombiner4::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadCombined(m_sources, m_size, offset, size, frame);
}

ProjectIO::Channels ChannelCombiner4::GetChannelsCount() const { return SumChannels(m_sources); }
