#pragma once
// ConverterTo16Bit: a filter that delivers 16-bit samples (8-bit values keep
// their value, 32-bit their top half, floats x 65535 clamped to 0 to
// 65535). Half-float sources give empty blocks ("Data type not supported").
#include "foundation/voxels/filters/operator.h"

class ConverterTo16Bit : public Operator {
 public:
  explicit ConverterTo16Bit(IReaderPtr source) : Operator(std::move(source)) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
};
