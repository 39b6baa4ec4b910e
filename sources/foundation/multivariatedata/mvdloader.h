#pragma once
// Imports a CSV table into the current experiment of a project's metadata
// database as a multivariate data set (dataset.h), with the number of rows
// it accepted. The only writer of data set records. Runs on the caller's
// thread and keeps nothing between calls.
//
// The table (csvtable.h): an optional header row of column names (one short
// for a first column of row names, as R writes them), then the data rows, its
// cells separated by commas, semicolons, tabs or spaces as its first line
// tells (TableSeparator); in a table of semicolons a number cell may write
// its decimals after a comma ("1,25"). The first data row fixes the columns:
// at least three, each a number column when its first cell is a number, else
// a string column. A number column whose numbers are all int32 integers is an
// integer column (ids beyond 2^24 stay exact), else a float column. A cell
// that marks a missing value (numbertext.h: empty, "NA", "NaN", ...) leaves
// the typing to the column's next cell; a column of such cells only is typed
// by its first, a float column when it is empty. A row with more cells than
// the first data row is skipped (logged); a shorter row leaves the later
// columns without a cell. A cell of a number column that holds no number it
// can keep (a word, a magnitude beyond its type) is stored as missing, logged
// per column with the first such line. Accepted rows are keyed "0", "1", ...
// in file order, so keys survive the record unchanged. Columns right of the
// table that no row fills are dropped; a text of UTF-16 (a spreadsheet's
// "Unicode text") is read as its UTF-8.
#include <string>

#include "projectfileio/dbaccessor.h"

namespace MVD {

class Loader {
 public:
  // True when the set (under kDataSetKeyPrefix + the file's stem) and the
  // row count were stored. False, storing nothing, when the file cannot be
  // opened (warning), is no text (a zero byte), cannot be split into cells,
  // holds no data row (empty, blank or a header alone) or has fewer than
  // three cells in its first data row (a notification says which).
  static bool IngestFromCSV(ProjectIO::DBAccessor db, const std::string& path, bool hasHeader);
};

}  // namespace MVD
