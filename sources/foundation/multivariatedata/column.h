#pragma once
// One named, typed column of a multivariate data set: cells addressed by a
// row key (decimal text), kept in byte-wise key order ("10" before "2"), with
// the range of the valid cells. Columns are made as shared objects of their
// concrete class and held through std::shared_ptr<Column>; copies of a data
// set share them. Render thread or loader thread; a column has no lock.
//
// Missing cells: a float cell that is not a number holds kMissingFloat, an
// integer cell kMissingInt; neither widens the range. A string column has
// no missing mark of its own: a key it lacks reads as the empty text.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "nqframework/nqrecords/nqserialisation.h"

namespace MVD {

// Stored as a signed 32-bit integer; any value other than 0 and 1 reads as a
// string column.
enum class ColumnType : int32_t { Float = 0, Int = 1, String = 2 };

inline constexpr float kMissingFloat = std::numeric_limits<float>::lowest();
inline constexpr int32_t kMissingInt = std::numeric_limits<int32_t>::min();

// A cell as the scatterplot places it: its key and its number (a string
// cell's number is the index of its text among the column's categories).
struct PlotCell {
  std::string key;
  float value = 0.0f;
};

class Column {
 public:
  virtual ~Column() = default;

  std::string GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  virtual ColumnType GetType() const = 0;
  // The cell of `key` as an integer. Throws std::out_of_range "Value not
  // found" for a key the column lacks; the string column converts as
  // std::stoi does and throws what it throws.
  virtual int32_t GetValueAsInt(const std::string& key) const = 0;
  // Parses `text` and stores the cell under `key`, replacing an older one.
  virtual void AddValue(const std::string& key, const std::string& text) = 0;
  // The range of the valid cells; 0 while no cell is valid (the stored
  // range keeps its start values then, which would place every cell at NaN
  // and label the axis with the float limits).
  float GetMax() const { return HasRange() ? m_max : 0.0f; }
  float GetMin() const { return HasRange() ? m_min : 0.0f; }
  // Only a string column fills this: per distinct text, how often it came
  // again after its first occurrence.
  const std::map<std::string, int32_t>& GetCategories() const { return m_categories; }
  // Empties cells and categories and restarts the range; the name stays.
  virtual void Clear();

  virtual bool IsEmpty() const = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  // Keys in byte-wise order.
  virtual std::vector<std::string> GetKeys() const = 0;
  // Every cell in key order with the number the plot places it by.
  virtual std::vector<PlotCell> GetPlotCells() const = 0;
  // The cell of `key` as label text (floats with six significant digits);
  // false when the column has no cell for it.
  virtual bool GetCellText(const std::string& key, std::string& text) const = 0;

  // The record's cell list over `keys`: an int32 count, then one cell per
  // key, the missing mark where the column lacks the key.
  virtual void WriteCells(NQSerialisation::Serialiser& s,
                          const std::vector<std::string>& keys) const = 0;
  // Reads a cell list, keying the cells "0", "1", ... in stored order.
  virtual void ReadCells(NQSerialisation::Serialiser& s) = 0;

  // Name, cells, range and categories, as the data set record holds them.
  void Write(NQSerialisation::Serialiser& s, const std::vector<std::string>& keys) const;
  void Read(NQSerialisation::Serialiser& s);

 protected:
  // Widens the range to take `value`.
  void Include(float value);
  bool HasRange() const { return m_min <= m_max; }
  void RestartRange();

  std::string m_name;
  float m_max = std::numeric_limits<float>::lowest();
  float m_min = std::numeric_limits<float>::max();
  std::map<std::string, int32_t> m_categories;
};

}  // namespace MVD
