#include "foundation/multivariatedata/floatcolumn.h"

#include <cmath>

#include "foundation/multivariatedata/numbertext.h"

namespace MVD {

int32_t FloatColumn::GetValueAsInt(const std::string& key) const {
  const float value = Find(key);
  // 2^31 is exactly representable; every float below it and at or above
  // -2^31 truncates into range.
  if (!(value > -2147483649.0f && value < 2147483648.0f)) return kMissingInt;
  return static_cast<int32_t>(std::trunc(value));
}

bool FloatColumn::Parse(const std::string& text, float& value) const {
  return ParseFloatCell(text, value);
}

void FloatColumn::WriteCell(NQSerialisation::Serialiser& s, float value) const {
  NQSerialisation::WriteFloat(s, value);
}

void FloatColumn::ReadCell(NQSerialisation::Serialiser& s, float& value) const {
  NQSerialisation::ReadFloat(s, value);
}

}  // namespace MVD
