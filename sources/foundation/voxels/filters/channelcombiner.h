#pragma once
// ChannelCombiner2/3/4: filters that join two, three or four sources of one
// sample type and size into one volume whose channels are the first
// source's, then the second's, and so on. Sources of different sizes (or a
// null one, an empty volume) make an empty combination, logged when it is
// made; sample types are compared when a block is read (Raster::Combine
// reports a mismatch).
#include <vector>

#include "foundation/voxels/filters/operator.h"

class ChannelCombiner2 : public Operator {
 public:
  ChannelCombiner2(IReaderPtr first, IReaderPtr second);
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  // The sum of the sources' channel counts.
  ProjectIO::Channels GetChannelsCount() const override;
  // The sources' common size; (0, 0, 0) when they differ.
  glm::ivec3 GetSize() const override { return m_size; }

 private:
  std::vector<IReaderPtr> m_sources;  // all, in channel order
  glm::ivec3 m_size;
};

class ChannelCombiner3 : public Operator {
 public:
  ChannelCombiner3(IReaderPtr first, IReaderPtr second, IReaderPtr third);
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  ProjectIO::Channels GetChannelsCount() const override;
  glm::ivec3 GetSize() const override { return m_size; }

 private:
  std::vector<IReaderPtr> m_sources;
  glm::ivec3 m_size;
};

class ChannelCombiner4 : public Operator {
 public:
  ChannelCombiner4(IReaderPtr first, IReaderPtr second, IReaderPtr third, IReaderPtr fourth);
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  ProjectIO::Channels GetChannelsCount() const override;
  glm::ivec3 GetSize() const override { return m_size; }

 private:
  std::vector<IReaderPtr> m_sources;
  glm::ivec3 m_size;
};
