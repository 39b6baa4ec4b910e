#pragma once
// A column of text cells that also counts its distinct texts (categories).
// Its range is the category indices, 0 to (number of categories - 1), and a
// cell's plot number is its text's index among the categories in byte-wise
// order. Replacing a cell leaves the old text among the categories.
#include "foundation/multivariatedata/column.h"

namespace MVD {

class StringColumn : public Column {
 public:
  ColumnType GetType() const override { return ColumnType::String; }
  // std::stoi of the cell: "invalid stoi argument" or "stoi argument out of
  // range" as std::invalid_argument / std::out_of_range.
  int32_t GetValueAsInt(const std::string& key) const override;
  void AddValue(const std::string& key, const std::string& text) override;
  void Clear() override;

  bool IsEmpty() const override { return m_values.empty(); }
  bool HasKey(const std::string& key) const override { return m_values.count(key) != 0; }
  std::vector<std::string> GetKeys() const override;
  // A text that is not among the categories (a stored gap) gets -1.
  std::vector<PlotCell> GetPlotCells() const override;
  bool GetCellText(const std::string& key, std::string& text) const override;
  void WriteCells(NQSerialisation::Serialiser& s,
                  const std::vector<std::string>& keys) const override;
  void ReadCells(NQSerialisation::Serialiser& s) override;

 private:
  std::map<std::string, std::string> m_values;
};

}  // namespace MVD
