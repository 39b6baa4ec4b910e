#pragma once
// A column of signed 32-bit integer cells: a sign and digits, nothing else;
// any other text, and a value beyond 32 bits, stores kMissingInt.
#include "foundation/multivariatedata/numericcolumn.h"

namespace MVD {

class IntColumn : public NumericColumn<int32_t> {
 public:
  ColumnType GetType() const override { return ColumnType::Int; }
  int32_t GetValueAsInt(const std::string& key) const override { return Find(key); }

 private:
  bool Parse(const std::string& text, int32_t& value) const override;
  void WriteCell(NQSerialisation::Serialiser& s, int32_t value) const override;
  void ReadCell(NQSerialisation::Serialiser& s, int32_t& value) const override;
};

}  // namespace MVD
