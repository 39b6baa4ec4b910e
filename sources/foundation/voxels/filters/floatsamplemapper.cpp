/*
 * Passes the source's block through MapSamples, with Map applied to each sample.
 */
#include "foundation/voxels/filters/floatsamplemapper.h"

#include <algorithm>
#include <cmath>

Raster FloatSampleMapper::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return MapSamples(m_source->ReadBlock(offset, size, frame),
                    [this](float value, int channel) { return Map(value, channel); });
}

float FloatSampleMapper::Map(float value, int channel) const {
  // With least -1000 and scale 4000, 1000 gives 2000 / 4000 = 0.5.
  const double mapped = (static_cast<double>(value) - m_mapping.GetLeast()[channel]) / m_mapping.Scale(channel);
  return static_cast<float>(std::clamp(mapped, 0.0, 1.0));
}
