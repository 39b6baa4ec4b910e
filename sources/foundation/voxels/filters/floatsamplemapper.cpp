#include "foundation/voxels/filters/floatsamplemapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Raster FloatSampleMapper::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const Raster source = m_source->ReadBlock(offset, size, frame);
  const Raster::DataType type = source.GetDataType();
  if (!source.Valid() || type < Raster::RF || type > Raster::RGBAF) return source;
  // A reader may hand out a buffer it keeps: the mapped samples go to one of
  // their own.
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
        value = Map(value, static_cast<int>(at % channels));
        std::memcpy(to + at * sizeof(float), &value, sizeof(float));
      }
    }
  }
  return mapped;
}

float FloatSampleMapper::Map(float value, int channel) const {
  if (std::isnan(value)) return 0.0f;
  const double mapped = (static_cast<double>(value) - m_mapping.GetLeast()[channel]) / m_mapping.Scale(channel);
  return static_cast<float>(std::clamp(mapped, 0.0, 1.0));
}
