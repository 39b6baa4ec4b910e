#pragma once
// LinearTransform: a filter that maps every sample v to v x scale + offset
// (Raster::LinearTransform: 8- and 16-bit results clamped to their range).
// Half-float sources give empty blocks ("Data type not supported").
#include "foundation/voxels/filters/operator.h"

class LinearTransform : public Operator {
 public:
  LinearTransform(IReaderPtr source, float scale, float offset)
      : Operator(std::move(source)), m_scale(scale), m_offset(offset) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;

 private:
  float m_scale;
  float m_offset;
};
