#include "foundation/multivariatedata/mvdloader.h"

#include <boost/filesystem/path.hpp>

#include "foundation/multivariatedata/csvtable.h"
#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/numbertext.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace MVD {
namespace {

constexpr size_t kMinimumColumns = 3;

// Cell i of `row` when the import accepts the row (it has at most `count`
// cells, the first data row's number) and the row has one; else null.
const std::string* CellOf(const CSVRow& row, size_t count, size_t i) {
  return row.cells.size() <= count && i < row.cells.size() ? &row.cells[i] : nullptr;
}

// The cell that types column i: its first cell from row `first` on that
// does not mark a missing value; the first row's cell when every cell marks
// one.
const std::string& TypingCell(const std::vector<CSVRow>& rows, size_t first, size_t i) {
  const size_t count = rows[first].cells.size();
  for (size_t r = first; r < rows.size(); ++r) {
    const std::string* cell = CellOf(rows[r], count, i);
    if (cell && !IsMissingText(*cell)) return *cell;
  }
  return rows[first].cells[i];
}

// Whether every number among the cells of column i is an int32 integer.
bool HoldsInt32Only(const std::vector<CSVRow>& rows, size_t first, size_t i) {
  const size_t count = rows[first].cells.size();
  int32_t value = 0;
  for (size_t r = first; r < rows.size(); ++r) {
    const std::string* cell = CellOf(rows[r], count, i);
    if (cell && IsNumberText(*cell) && !ParseIntCell(*cell, value)) return false;
  }
  return true;
}

ColumnType TypeOf(const std::vector<CSVRow>& rows, size_t first, size_t i) {
  const std::string& cell = TypingCell(rows, first, i);
  if (cell.empty()) return ColumnType::Float;
  if (!IsNumberText(cell)) return ColumnType::String;
  return HoldsInt32Only(rows, first, i) ? ColumnType::Int : ColumnType::Float;
}

// The columns fixed by the data row `first`, named from `names`.
std::vector<ColumnPtr> MakeColumns(const std::vector<CSVRow>& rows, size_t first,
                                   const std::vector<std::string>& names) {
  std::vector<ColumnPtr> columns;
  for (size_t i = 0; i < rows[first].cells.size(); ++i) {
    columns.push_back(MakeColumn(static_cast<int32_t>(TypeOf(rows, first, i))));
    if (i < names.size()) columns.back()->SetName(names[i]);
  }
  return columns;
}

// The cells of a number column that hold no number it can keep (a word, or
// a magnitude beyond its type) and become missing values, so that the
// import can say where; marks of missing values ("NA", ...) are not counted.
struct RefusedCells {
  int count = 0;
  int firstLine = 0;
};

bool KeepsNumber(ColumnType type, const std::string& cell) {
  float real = 0.0f;
  int32_t integer = 0;
  return type == ColumnType::Float ? ParseFloatCell(cell, real) : ParseIntCell(cell, integer);
}

void CountRefusedCells(const std::vector<ColumnPtr>& columns, const CSVRow& row,
                       std::vector<RefusedCells>& refused) {
  for (size_t i = 0; i < row.cells.size() && i < columns.size(); ++i) {
    const ColumnType type = columns[i]->GetType();
    const std::string& cell = row.cells[i];
    if (type == ColumnType::String || IsMissingText(cell) || KeepsNumber(type, cell)) continue;
    if (refused[i].count++ == 0) refused[i].firstLine = row.line;
  }
}

void LogRefusedCells(const std::vector<ColumnPtr>& columns, const std::vector<RefusedCells>& refused) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (refused[i].count == 0) continue;
    const std::string name = columns[i]->GetName();
    const std::string column = name.empty() ? std::to_string(i + 1) : "\"" + name + "\"";
    Log(1, "CSV column %s: %d cells hold no number the column can keep and are stored as missing, the first on line %d",
        column.c_str(), refused[i].count, refused[i].firstLine);
  }
}

// In a table separated by semicolons the comma is the decimal mark: a cell
// that holds one comma and is a number with a point in its place ("1,25")
// becomes that number; text cells keep their commas.
void TakeDecimalCommas(std::vector<CSVRow>& rows) {
  for (CSVRow& row : rows) {
    for (std::string& cell : row.cells) {
      const size_t comma = cell.find(',');
      if (comma == std::string::npos || cell.find(',', comma + 1) != std::string::npos) continue;
      std::string pointed = cell;
      pointed[comma] = '.';
      if (IsNumberText(pointed)) cell = std::move(pointed);
    }
  }
}

// Spreadsheets save the empty columns right of a table as separators at
// the end of every line ("1,2,3,,"): columns that no row fills, the header
// included, are no columns of the table.
void DropEmptyTrailingColumns(std::vector<CSVRow>& rows) {
  size_t width = 0;
  for (const CSVRow& row : rows) {
    for (size_t i = row.cells.size(); i > width; --i) {
      if (!row.cells[i - 1].empty()) {
        width = i;
        break;
      }
    }
  }
  for (CSVRow& row : rows) {
    if (row.cells.size() > width) row.cells.resize(width);
  }
}

// The rows of the file's text as the table they make (TableSeparator,
// decimal commas, no empty trailing columns); false, notified, for text
// that is not a table: binary bytes (a zero byte, which no text holds) or
// a quote that breaks the cells.
bool TableRows(const std::string& bytes, const std::string& fileName, std::vector<CSVRow>& rows) {
  const std::string text = TextAsUTF8(bytes);
  if (const size_t zero = text.find('\0'); zero != std::string::npos) {
    NotificationMessage("The CSV file %s is not text: it holds a zero byte on line %zu.", fileName.c_str(),
                        TextLines(text.substr(0, zero)).size());
    return false;
  }
  const char separator = TableSeparator(text);
  std::string error;
  if (!SplitCSV(text, separator, rows, error)) {
    NotificationMessage("The CSV file cannot be read: %s.", error.c_str());
    return false;
  }
  if (separator == ';') TakeDecimalCommas(rows);
  DropEmptyTrailingColumns(rows);
  return true;
}

// R's write.table names no column of row names: its header is one cell
// shorter than the rows, whose first cell is the row's name. A first data
// row ending in an empty cell is a spreadsheet's trailing separator
// instead, and the names stay where they are.
bool IsShortByRowNames(const std::vector<std::string>& names, const CSVRow& firstData) {
  return !names.empty() && names.size() + 1 == firstData.cells.size() && !firstData.cells.back().empty();
}

}  // namespace

bool Loader::IngestFromCSV(ProjectIO::DBAccessor db, const std::string& path, bool hasHeader) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ,
                                                       NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_WARNING("Path provided to MVD::Loader::IngestFromCSV could not be used to open file.");
    return false;
  }
  const std::string fileName = boost::filesystem::path(path).filename().string();
  std::vector<CSVRow> rows;
  if (!TableRows(ReadFileToString(file), fileName, rows)) return false;
  std::vector<std::string> names;
  size_t first = 0;
  if (hasHeader && !rows.empty()) names = rows[first++].cells;
  if (first < rows.size() && IsShortByRowNames(names, rows[first])) names.insert(names.begin(), "");

  if (first == rows.size()) {
    NotificationMessage("The CSV file %s holds no data rows.", fileName.c_str());
    return false;
  }
  if (rows[first].cells.size() < kMinimumColumns) {
    NotificationMessage("CSV must contain at least 3 columns, delimited by commas.");
    return false;
  }
  const std::vector<ColumnPtr> columns = MakeColumns(rows, first, names);
  DataSet set(boost::filesystem::path(path).stem().string(), columns);
  int32_t accepted = 0;
  int skipped = 0;
  std::vector<RefusedCells> refused(columns.size());
  for (size_t r = first; r < rows.size(); ++r) {
    if (rows[r].cells.size() > columns.size()) {
      if (skipped++ == 0)
        Log(1, "CSV line %d has %zu cells, more than the %zu columns; such rows are skipped",
            rows[r].line, rows[r].cells.size(), columns.size());
      continue;
    }
    CountRefusedCells(columns, rows[r], refused);
    set.AddRow(std::to_string(accepted++), rows[r].cells);
  }
  if (skipped > 1) Log(1, "%d CSV rows were skipped", skipped);
  LogRefusedCells(columns, refused);
  set.SetChanged(false);
  std::string key;
  if (!db.MakeExperimentKey(kDataSetKeyPrefix + set.GetName(), key)) return false;  // logged
  db.PutValue(key, set);
  db.PutExperimentInt(kRowCountKey, accepted);
  return true;
}

}  // namespace MVD
