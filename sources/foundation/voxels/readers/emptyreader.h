#pragma once
// EmptyReader: a reader without a source. It describes a volume of a given
// size, channel count, sample type and frame count and returns zero-filled
// blocks of whatever size is asked, wherever. Immutable after construction;
// any thread may read.
#include "foundation/voxels/readers/ireader.h"

class EmptyReader : public IReader {
 public:
  // Size (0, 0, 0), one 8-bit channel, one frame.
  EmptyReader() = default;
  EmptyReader(const glm::ivec3& size, ProjectIO::Channels channels, ProjectIO::DataType type,
              int frames = 1)
      : m_size(size), m_channels(channels), m_type(type), m_frames(frames) {}
  EmptyReader(const EmptyReader& other) = default;
  EmptyReader& operator=(const EmptyReader& other) = default;

  using IReader::ReadBlock;
  // A zero-filled block of the requested size; offset and frame are not
  // looked at. A channel count or type without a raster type gives no bytes.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frames; }
  ProjectIO::DataType GetDataType() const override { return m_type; }
  ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  glm::ivec3 m_size{0, 0, 0};
  ProjectIO::Channels m_channels = ProjectIO::SingleChannel;
  ProjectIO::DataType m_type = ProjectIO::UINT8;
  int m_frames = 1;
};
