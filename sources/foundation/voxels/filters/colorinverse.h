#pragma once
// ColorInverse: a filter that inverts intensities (integers complemented,
// floats 1 - v). Half-float sources give empty blocks ("Data type not
// supported").
#include "foundation/voxels/filters/operator.h"

class ColorInverse : public Operator {
 public:
  explicit ColorInverse(IReaderPtr source) : Operator(std::move(source)) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
};
