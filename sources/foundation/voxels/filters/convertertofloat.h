#pragma once
// ConverterToFloat: a filter that delivers float samples (integers scaled to
// 0 to 1 by their range). Half-float sources give empty blocks ("Data type
// not supported").
#include "foundation/voxels/filters/operator.h"

class ConverterToFloat : public Operator {
 public:
  explicit ConverterToFloat(IReaderPtr source) : Operator(std::move(source)) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::FLOAT; }
};
