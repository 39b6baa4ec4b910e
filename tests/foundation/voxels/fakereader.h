#pragma once
// A reader for tests: a volume of a chosen type, channel count and size
// whose blocks are filled by a function of the voxel and channel, read at
// full resolution or at a layer (recorded).
#include <functional>

#include "foundation/voxels/readers/ireader.h"

namespace voxel_fixtures {

class FakeReader : public IReader {
 public:
  // value(x, y, z, channel) gives each sample, as a double stored in the
  // sample type (half floats as their bits).
  using ValueFunction = std::function<double(int, int, int, int)>;

  FakeReader(ProjectIO::DataType type, ProjectIO::Channels channels, glm::ivec3 size,
             ValueFunction value)
      : m_type(type), m_channels(channels), m_size(size), m_value(std::move(value)) {}

  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) override {
    lastLayer = layer;
    return ReadBlock(offset, size, frame);
  }
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return 1; }
  glm::vec3 GetVoxelDimensions() override { return glm::vec3(0.5f, 0.5f, 2.0f); }
  using IReader::GetVoxelDimensions;
  ProjectIO::DataType GetDataType() const override { return m_type; }
  ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
  bool HasSupportOfArbitraryReads() const override { return true; }
  int GetResolutionLayersCount() const override { return 3; }
  std::string GetVoxelUnit() const override { return "mm"; }
  ProjectIO::SampleMapping GetStoredSampleMapping() const override { return storedMapping; }

  int lastLayer = -1;
  // What its samples stand for (a signed source's shift, say).
  ProjectIO::SampleMapping storedMapping;

 private:
  ProjectIO::DataType m_type;
  ProjectIO::Channels m_channels;
  glm::ivec3 m_size;
  ValueFunction m_value;
};

// A provider over a FakeReader whose every sample is `value`.
inline std::shared_ptr<FakeReader> Constant(ProjectIO::DataType type, ProjectIO::Channels channels,
                                            double value) {
  return std::make_shared<FakeReader>(type, channels, glm::ivec3(8, 8, 8),
                                      [value](int, int, int, int) { return value; });
}

}  // namespace voxel_fixtures
