#pragma once
// The cell store shared by the float and the integer column: a map from row
// key to a number of type T whose invalid texts store the type's missing
// mark (column.h) and leave the range alone. The concrete class supplies the type, the parser and the
// record's cell encoding.
#include <map>
#include <sstream>
#include <stdexcept>

#include "foundation/multivariatedata/column.h"

namespace MVD {

// The missing mark of a cell type. (A float template argument would say it
// more directly, but clang does not take one yet.)
template <typename T>
constexpr T MissingValue();
template <>
constexpr float MissingValue<float>() { return kMissingFloat; }
template <>
constexpr int32_t MissingValue<int32_t>() { return kMissingInt; }

template <typename T>
class NumericColumn : public Column {
 public:
  static constexpr T kMissing = MissingValue<T>();

  void AddValue(const std::string& key, const std::string& text) override {
    T value = kMissing;
    if (Parse(text, value)) Include(static_cast<float>(value));
    m_values[key] = value;
  }
  void Clear() override {
    Column::Clear();
    m_values.clear();
  }
  bool IsEmpty() const override { return m_values.empty(); }
  bool HasKey(const std::string& key) const override { return m_values.count(key) != 0; }
  std::vector<std::string> GetKeys() const override {
    std::vector<std::string> keys;
    keys.reserve(m_values.size());
    for (const auto& entry : m_values) keys.push_back(entry.first);
    return keys;
  }
  std::vector<PlotCell> GetPlotCells() const override {
    std::vector<PlotCell> cells;
    cells.reserve(m_values.size());
    for (const auto& [key, value] : m_values) cells.push_back({key, static_cast<float>(value)});
    return cells;
  }
  bool GetCellText(const std::string& key, std::string& text) const override {
    const auto found = m_values.find(key);
    if (found == m_values.end()) return false;
    std::ostringstream out;
    out << found->second;
    text = out.str();
    return true;
  }
  void WriteCells(NQSerialisation::Serialiser& s,
                  const std::vector<std::string>& keys) const override {
    NQSerialisation::WriteInt(s, static_cast<int32_t>(keys.size()));
    for (const std::string& key : keys) {
      const auto found = m_values.find(key);
      WriteCell(s, found == m_values.end() ? kMissing : found->second);
    }
  }
  void ReadCells(NQSerialisation::Serialiser& s) override {
    const int32_t count = NQSerialisation::ReadCount(s, sizeof(T));
    m_values.clear();
    for (int32_t i = 0; i < count; ++i) ReadCell(s, m_values[std::to_string(i)]);
  }

 protected:
  const T& Find(const std::string& key) const {
    const auto found = m_values.find(key);
    if (found == m_values.end()) throw std::out_of_range("Value not found");
    return found->second;
  }

 private:
  virtual bool Parse(const std::string& text, T& value) const = 0;
  virtual void WriteCell(NQSerialisation::Serialiser& s, T value) const = 0;
  virtual void ReadCell(NQSerialisation::Serialiser& s, T& value) const = 0;

  std::map<std::string, T> m_values;
};

}  // namespace MVD
