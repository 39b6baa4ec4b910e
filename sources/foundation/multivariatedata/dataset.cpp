/*
 * Builds, fills and stores a table whose columns may hold different row keys. Writing sorts the
 * union of those keys once and hands the same list to each column, so cell n belongs to the same
 * row throughout. Reading takes the fields in the order they were written, makes each column from
 * its stored type and lets it read its own part.
 */
#include "foundation/multivariatedata/dataset.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "foundation/multivariatedata/floatcolumn.h"
#include "foundation/multivariatedata/intcolumn.h"
#include "foundation/multivariatedata/stringcolumn.h"
#include "projectfileio/dbaccessor.h"

namespace MVD {

using namespace NQSerialisation;

namespace {

// Row keys are decimal numbers in every set the engine makes; the order
// keeps row 10 after row 2 where byte-wise order would not.
bool IsDecimal(const std::string& key) {
  return !key.empty() &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool NumericKeyLess(const std::string& a, const std::string& b) {
  const bool aNumber = IsDecimal(a);
  const bool bNumber = IsDecimal(b);
  if (aNumber != bNumber) return aNumber;
  if (aNumber) {
    const auto trim = [](const std::string& key) {
      const size_t first = key.find_first_not_of('0');
      return first == std::string::npos ? std::string() : key.substr(first);
    };
    // Compares by value without converting, so a long key cannot overflow: with leading zeros
    // gone, fewer digits means smaller (9 before 10), and equal lengths compare as text. A key of
    // zeros trims to the empty text and comes first.
    const std::string at = trim(a);
    const std::string bt = trim(b);
    if (at.size() != bt.size()) return at.size() < bt.size();
    if (at != bt) return at < bt;
  }
  // Keys of equal value, such as 07 and 7, still need an order, or the sort would leave theirs
  // unspecified.
  return a < b;
}

}  // namespace

ColumnPtr MakeColumn(int32_t type) {
  switch (static_cast<ColumnType>(type)) {
    case ColumnType::Float:
      return std::make_shared<FloatColumn>();
    case ColumnType::Int:
      return std::make_shared<IntColumn>();
    default:
      return std::make_shared<StringColumn>();
  }
}

DataSet::DataSet(const std::string& name, const std::vector<ColumnPtr>& columns)
    : m_columns(columns), m_name(name) {
  for (const ColumnPtr& column : m_columns)
    m_types.push_back(static_cast<int32_t>(column->GetType()));
}

void DataSet::AddRow(const std::string& key, const std::vector<std::string>& cells) {
  const size_t count = std::min(cells.size(), m_columns.size());
  for (size_t i = 0; i < count; ++i) m_columns[i]->AddValue(key, cells[i]);
  m_changed = true;
}

std::vector<std::string> DataSet::GetRowKeys() const {
  std::set<std::string> unique;
  for (const ColumnPtr& column : m_columns)
    for (std::string& key : column->GetKeys()) unique.insert(std::move(key));
  std::vector<std::string> keys(unique.begin(), unique.end());
  std::sort(keys.begin(), keys.end(), NumericKeyLess);
  return keys;
}

void DataSet::Write(Serialiser& s) const {
  const std::vector<std::string> keys = GetRowKeys();
  WriteInt(s, static_cast<int32_t>(m_columns.size()));
  WriteString(s, m_name);
  // The count again, this time as the length of the type list that ReadList takes in.
  WriteInt(s, static_cast<int32_t>(m_columns.size()));
  for (const ColumnPtr& column : m_columns) WriteInt(s, static_cast<int32_t>(column->GetType()));
  for (const ColumnPtr& column : m_columns) column->Write(s, keys);
}

void DataSet::Read(Serialiser& s) {
  // A column record takes at least its name, cell and category counts and
  // its range: 20 bytes.
  const int32_t columnCount = ReadCount(s, 20);
  std::string name;
  ReadString(s, name);
  std::vector<int32_t> types;
  ReadList(s, types, sizeof(int32_t), [](Serialiser& r, int32_t& type) { ReadInt(r, type); });
  // The loop below indexes types by column, so a shorter list would be read past its end; surplus
  // types are ignored.
  if (types.size() < static_cast<size_t>(columnCount))
    throw std::runtime_error("Damaged multivariate data set record: " +
                             std::to_string(types.size()) + " column types for " +
                             std::to_string(columnCount) + " columns");
  // Filled apart from the set, so a throw midway leaves the set unchanged; the assignment at the
  // end also resets the changed flag.
  std::vector<ColumnPtr> columns;
  for (int32_t i = 0; i < columnCount; ++i) {
    columns.push_back(MakeColumn(types[i]));
    columns.back()->Read(s);
  }
  *this = DataSet(name, columns);
}

void Serialise(const NQ::FileHandle& handle, const DataSet& set) {
  Serialiser s = Serialiser::ForWriting(handle);
  set.Write(s);
}

void Deserialise(const NQ::FileHandle& handle, DataSet& set) {
  Serialiser s = Serialiser::ForReading(handle);
  set.Read(s);
}

DataSet LoadFromProject(const ProjectIO::DBAccessor& db, const std::string& name) {
  return db.GetExperimentValue(kDataSetKeyPrefix + name, DataSet());
}

}  // namespace MVD
