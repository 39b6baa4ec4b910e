#pragma once
// FloatSampleMapper: a filter that maps every float sample of its source
// from the source's units onto 0 to 1 by a FloatSampleMapping, channel by
// channel: (v - least) / (greatest - least), clamped to 0 to 1. NaN becomes
// 0, infinities the end of their sign. Blocks of other sample types pass
// unchanged.
#include <cstring>

#include "foundation/voxels/filters/operator.h"
#include "projectfileio/floatsamplemapping.h"

class FloatSampleMapper : public Operator {
 public:
  FloatSampleMapper(IReaderPtr source, const ProjectIO::FloatSampleMapping& mapping)
      : Operator(std::move(source)), m_mapping(mapping) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;

  // One sample of `channel` mapped.
  float Map(float value, int channel) const;

  // A copy of a float raster with every sample s of channel c replaced by
  // map(s, c); other rasters as they are. A reader may hand out a buffer it
  // keeps, so the samples go to one of their own.
  template <typename SampleMap>
  static Raster MapSamples(const Raster& source, const SampleMap& map);

 private:
  ProjectIO::FloatSampleMapping m_mapping;
};

template <typename SampleMap>
Raster FloatSampleMapper::MapSamples(const Raster& source, const SampleMap& map) {
  const Raster::DataType type = source.GetDataType();
  if (!source.Valid() || type < Raster::RF || type > Raster::RGBAF) return source;
  Raster mapped = Raster::ConstructEmpty(source);
  if (!mapped.Valid()) return mapped;
  const int channels = Raster::GetChannelCount(type);
  const size_t samplesPerRow = static_cast<size_t>(source.GetSize().x) * channels;
  for (int z = 0; z < source.GetSize().z; ++z) {
    for (int y = 0; y < source.GetSize().y; ++y) {
      const uint8_t* from = source.GetScanLinePtr(y, z);
      uint8_t* to = mapped.GetScanLinePtr(y, z);
      for (size_t at = 0; at < samplesPerRow; ++at) {
        float value;
        std::memcpy(&value, from + at * sizeof(float), sizeof(float));
        value = map(value, static_cast<int>(at % channels));
        std::memcpy(to + at * sizeof(float), &value, sizeof(float));
      }
    }
  }
  return mapped;
}
