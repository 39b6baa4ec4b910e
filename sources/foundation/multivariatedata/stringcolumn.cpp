/*
 * Implements the text column on one map from row key to text, next to the category table and range
 * it shares with its base. AddValue feeds both, and GetPlotCells joins them again by turning each
 * text into its category's index. WriteCells and ReadCells pass only texts in row order, so the
 * row keys themselves are not stored.
 */
#include "foundation/multivariatedata/stringcolumn.h"

#include <stdexcept>

namespace MVD {

using namespace NQSerialisation;

int32_t StringColumn::GetValueAsInt(const std::string& key) const {
  const auto found = m_values.find(key);
  if (found == m_values.end()) throw std::out_of_range("Value not found");
  // std::stoi reads a leading number and ignores what follows, so "12.7" gives 12.
  return std::stoi(found->second);
}

void StringColumn::AddValue(const std::string& key, const std::string& text) {
  m_values[key] = text;
  const auto [entry, added] = m_categories.emplace(text, 0);
  if (!added) ++entry->second;
  m_min = 0.0f;
  m_max = static_cast<float>(m_categories.size()) - 1.0f;
}

void StringColumn::Clear() {
  Column::Clear();
  m_values.clear();
}

std::vector<std::string> StringColumn::GetKeys() const {
  std::vector<std::string> keys;
  keys.reserve(m_values.size());
  for (const auto& entry : m_values) keys.push_back(entry.first);
  return keys;
}

std::vector<PlotCell> StringColumn::GetPlotCells() const {
  std::map<std::string, float> indices;
  // The size is taken before the insertion, so the first category gets 0, the second 1 and so on.
  for (const auto& entry : m_categories)
    indices.emplace(entry.first, static_cast<float>(indices.size()));
  std::vector<PlotCell> cells;
  cells.reserve(m_values.size());
  for (const auto& [key, text] : m_values) {
    const auto found = indices.find(text);
    cells.push_back({key, found == indices.end() ? -1.0f : found->second});
  }
  return cells;
}

bool StringColumn::GetCellText(const std::string& key, std::string& text) const {
  const auto found = m_values.find(key);
  if (found == m_values.end()) return false;
  text = found->second;
  return true;
}

void StringColumn::WriteCells(Serialiser& s, const std::vector<std::string>& keys) const {
  WriteInt(s, static_cast<int32_t>(keys.size()));
  for (const std::string& key : keys) {
    const auto found = m_values.find(key);
    WriteString(s, found == m_values.end() ? std::string() : found->second);
  }
}

// Rows come back under the keys "0" to count - 1. The map sorts them as text, so with eleven rows
// "10" comes before "2".
void StringColumn::ReadCells(Serialiser& s) {
  const int32_t count = ReadCount(s, sizeof(int32_t));
  m_values.clear();
  for (int32_t i = 0; i < count; ++i) ReadString(s, m_values[std::to_string(i)]);
}

}  // namespace MVD
