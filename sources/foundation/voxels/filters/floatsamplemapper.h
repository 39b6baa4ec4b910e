#pragma once
// FloatSampleMapper: a filter that maps every float sample of its source
// from the source's units onto 0 to 1 by a FloatSampleMapping, channel by
// channel: (v - least) / (greatest - least), clamped to 0 to 1. NaN becomes
// 0, infinities the end of their sign. Blocks of other sample types pass
// unchanged.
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

 private:
  ProjectIO::FloatSampleMapping m_mapping;
};
