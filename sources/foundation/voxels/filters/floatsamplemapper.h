#pragma once
// FloatSampleMapper: a filter that maps every float or half-float sample of
// its source from the source's units onto 0 to 1 by a FloatSampleMapping,
// channel by channel: (v - least) / (greatest - least), clamped to 0 to 1.
// NaN stays NaN (no value, as a float source within 0 to 1 keeps it),
// infinities become the end of their sign. Half-float samples stay
// half floats. Blocks of other sample types pass unchanged.
#include <cstring>
#include <glm/gtc/packing.hpp>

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

  // A copy of a float or half-float raster with every sample s of channel c
  // replaced by map(s, c); other rasters as they are. A reader may hand out
  // a buffer it keeps, so the samples go to one of their own.
  template <typename SampleMap>
  static Raster MapSamples(const Raster& source, const SampleMap& map);
  // visit(s, c) for every sample s of channel c of a float or half-float
  // raster; nothing for other rasters.
  template <typename Visit>
  static void VisitSamples(const Raster& source, const Visit& visit);
  static bool HasFloatSamples(Raster::DataType type) {
    return type >= Raster::RF && type <= Raster::RGBAHF;
  }

 private:
  static bool IsHalf(Raster::DataType type) { return type >= Raster::RHF; }
  static float LoadSample(const uint8_t* row, size_t at, bool half) {
    if (half) {
      uint16_t bits;
      std::memcpy(&bits, row + at * sizeof bits, sizeof bits);
      return glm::unpackHalf1x16(bits);
    }
    float value;
    std::memcpy(&value, row + at * sizeof value, sizeof value);
    return value;
  }
  static void StoreSample(uint8_t* row, size_t at, bool half, float value) {
    if (half) {
      const uint16_t bits = glm::packHalf1x16(value);
      std::memcpy(row + at * sizeof bits, &bits, sizeof bits);
    } else {
      std::memcpy(row + at * sizeof value, &value, sizeof value);
    }
  }

  ProjectIO::FloatSampleMapping m_mapping;
};

template <typename SampleMap>
Raster FloatSampleMapper::MapSamples(const Raster& source, const SampleMap& map) {
  const Raster::DataType type = source.GetDataType();
  if (!source.Valid() || !HasFloatSamples(type)) return source;
  Raster mapped = Raster::ConstructEmpty(source);
  if (!mapped.Valid()) return mapped;
  const bool half = IsHalf(type);
  const int channels = Raster::GetChannelCount(type);
  const size_t samplesPerRow = static_cast<size_t>(source.GetSize().x) * channels;
  for (int z = 0; z < source.GetSize().z; ++z) {
    for (int y = 0; y < source.GetSize().y; ++y) {
      const uint8_t* from = source.GetScanLinePtr(y, z);
      uint8_t* to = mapped.GetScanLinePtr(y, z);
      for (size_t at = 0; at < samplesPerRow; ++at) {
        StoreSample(to, at, half, map(LoadSample(from, at, half), static_cast<int>(at % channels)));
      }
    }
  }
  return mapped;
}

template <typename Visit>
void FloatSampleMapper::VisitSamples(const Raster& source, const Visit& visit) {
  const Raster::DataType type = source.GetDataType();
  if (!source.Valid() || !HasFloatSamples(type)) return;
  const bool half = IsHalf(type);
  const int channels = Raster::GetChannelCount(type);
  const size_t samplesPerRow = static_cast<size_t>(source.GetSize().x) * channels;
  for (int row = 0; row < source.GetSize().y * source.GetSize().z; ++row) {
    const uint8_t* line = source.GetScanLinePtr(row % source.GetSize().y, row / source.GetSize().y);
    for (size_t at = 0; at < samplesPerRow; ++at) visit(LoadSample(line, at, half), static_cast<int>(at % channels));
  }
}
