#pragma once
// A multivariate data set: named, typed columns in table order whose cells
// share row keys. A value type; copies share the column objects. The CSV
// loader builds one and stores it as a data set record; an opened project
// reads it back for its scatterplots and fills run-time sets row by row.
// Render thread or loader thread; no lock.
//
// Data set record (little-endian; a string is an int32 byte count and its
// bytes; a list an int32 count and its items; no magic, no version):
//   int32 column count C, string name, list of C int32 column types, then
//   per column: string name, list of N cells (float, int32 or string by
//   type), float max, float min, int32 K and K (string, int32) categories.
// Row keys are not stored: every column is written over the union of the
// set's keys in numeric order, a gap as the column's missing mark, so all
// columns hold N cells and reading keys them "0" .. "N-1" row for row.
#include <memory>
#include <string>
#include <vector>

#include "foundation/multivariatedata/column.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace ProjectIO {
class DBAccessor;
}  // namespace ProjectIO

namespace MVD {

// The experiment key of a stored set is this prefix and the set's name.
inline constexpr const char* kDataSetKeyPrefix = "multivariateData::";
// The stem of the last imported CSV (a string record), and the number of
// rows it gave (4 bytes, int32).
inline constexpr const char* kDataSetNameKey = "mvdName";
inline constexpr const char* kRowCountKey = "mvdCount";

using ColumnPtr = std::shared_ptr<Column>;

// A new column of the stored type (any value other than Float and Int makes
// a string column).
ColumnPtr MakeColumn(int32_t type);

class DataSet {
 public:
  DataSet() = default;
  DataSet(const std::string& name, const std::vector<ColumnPtr>& columns);

  // Adds cell i of `cells` to column i under `key` for every i both have;
  // marks the set changed.
  void AddRow(const std::string& key, const std::vector<std::string>& cells);
  bool IsChanged() const { return m_changed; }
  void SetChanged(bool changed) { m_changed = changed; }
  std::vector<ColumnPtr>& GetColumns() { return m_columns; }
  const std::vector<ColumnPtr>& GetColumns() const { return m_columns; }
  const std::vector<int32_t>& GetTypes() const { return m_types; }
  const std::string& GetName() const { return m_name; }
  bool IsEmpty() const { return m_columns.empty(); }

  // Every key of any column, numeric keys by value first, others after them
  // in byte-wise order.
  std::vector<std::string> GetRowKeys() const;

  void Write(NQSerialisation::Serialiser& s) const;
  // Replaces this set with the record's. Throws the serialisation error on a
  // record that ends early or whose counts cannot fit the bytes left, and
  // std::runtime_error when the type list is shorter than the column count.
  void Read(NQSerialisation::Serialiser& s);

 private:
  std::vector<ColumnPtr> m_columns;
  std::vector<int32_t> m_types;
  std::string m_name;
  bool m_changed = false;
};

// Entry points for the project database's generic record access.
void Serialise(const NQ::FileHandle& handle, const DataSet& set);
void Deserialise(const NQ::FileHandle& handle, DataSet& set);

// The set stored under kDataSetKeyPrefix + name in the current experiment;
// an empty set when missing. A damaged record throws (see DataSet::Read).
DataSet LoadFromProject(const ProjectIO::DBAccessor& db, const std::string& name);

}  // namespace MVD
