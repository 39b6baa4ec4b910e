#pragma once
// ConvertorTo8Bit: a filter that delivers 8-bit samples (integers keep their
// top byte, floats x 255 clamped to 0 to 255). Half-float sources give
// empty blocks ("Data type not supported").
#include "foundation/voxels/filters/operator.h"

class ConvertorTo8Bit : public Operator {
 public:
  explicit ConvertorTo8Bit(IReaderPtr source) : Operator(std::move(source)) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
};
