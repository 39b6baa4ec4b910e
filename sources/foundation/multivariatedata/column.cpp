/*
 * Keeps a column's value range and category counts and moves them to and from a data set record,
 * around the cell list that the concrete column handles in WriteCells and ReadCells.
 */
#include "foundation/multivariatedata/column.h"

#include <algorithm>

namespace MVD {

using namespace NQSerialisation;

void Column::Clear() {
  RestartRange();
  m_categories.clear();
}

void Column::Include(float value) {
  // The stored bound comes first so that a NaN, which compares false, leaves it as it was.
  m_max = std::max(m_max, value);
  m_min = std::min(m_min, value);
}

void Column::RestartRange() {
  m_max = std::numeric_limits<float>::lowest();
  m_min = std::numeric_limits<float>::max();
}

void Column::Write(Serialiser& s, const std::vector<std::string>& keys) const {
  WriteString(s, m_name);
  WriteCells(s, keys);
  WriteFloat(s, m_max);
  WriteFloat(s, m_min);
  WriteInt(s, static_cast<int32_t>(m_categories.size()));
  for (const auto& [text, count] : m_categories) {
    WriteString(s, text);
    WriteInt(s, count);
  }
}

void Column::Read(Serialiser& s) {
  ReadString(s, m_name);
  ReadCells(s);
  ReadFloat(s, m_max);
  ReadFloat(s, m_min);
  // A category takes at least its text's length and its count.
  const int32_t count = ReadCount(s, 8);
  // Cleared after ReadCells, so the stored counts replace any that call gathered.
  m_categories.clear();
  for (int32_t i = 0; i < count; ++i) {
    std::string text;
    int32_t repeats = 0;
    ReadString(s, text);
    ReadInt(s, repeats);
    m_categories[text] = repeats;
  }
}

}  // namespace MVD
