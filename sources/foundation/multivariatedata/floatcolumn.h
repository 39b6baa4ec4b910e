#pragma once
// A column of 32-bit float cells. A cell text must be a whole number text
// (numbertext.h); anything else, and a magnitude beyond the float range,
// stores kMissingFloat.
#include "foundation/multivariatedata/numericcolumn.h"

namespace MVD {

class FloatColumn : public NumericColumn<float> {
 public:
  ColumnType GetType() const override { return ColumnType::Float; }
  // Truncated toward zero; a cell outside the int32 range, the missing mark
  // included, gives kMissingInt.
  int32_t GetValueAsInt(const std::string& key) const override;

 private:
  bool Parse(const std::string& text, float& value) const override;
  void WriteCell(NQSerialisation::Serialiser& s, float value) const override;
  void ReadCell(NQSerialisation::Serialiser& s, float& value) const override;
};

}  // namespace MVD
