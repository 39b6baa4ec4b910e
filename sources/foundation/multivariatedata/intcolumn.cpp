/*
 * Supplies the int32 side of a numeric column: parsing a cell's text with ParseIntCell and moving
 * a cell to or from a record.
 */
#include "foundation/multivariatedata/intcolumn.h"

#include "foundation/multivariatedata/numbertext.h"

namespace MVD {

bool IntColumn::Parse(const std::string& text, int32_t& value) const {
  return ParseIntCell(text, value);
}

void IntColumn::WriteCell(NQSerialisation::Serialiser& s, int32_t value) const {
  NQSerialisation::WriteInt(s, value);
}

void IntColumn::ReadCell(NQSerialisation::Serialiser& s, int32_t& value) const {
  NQSerialisation::ReadInt(s, value);
}

}  // namespace MVD
