#pragma once
// Splits CSV text (RFC 4180) into rows of cells. Rows end at line breaks
// (LF, CR LF, or CR alone as older spreadsheets save) outside quotes;
// cells end at the separator outside quotes (a comma, or the ';' or tab of
// TableSeparator) and are trimmed of white space. A quoted cell keeps its
// separators, line breaks and blanks, and "" inside it stands for one
// quote; a quote inside an unquoted cell is ordinary text. Adjacent
// separators give empty cells. Lines that are empty or blank are skipped.
// A UTF-8 byte-order mark at the start is dropped. Stateless, any thread.
#include <string>
#include <string_view>
#include <vector>

namespace MVD {

struct CSVRow {
  std::vector<std::string> cells;
  int line = 0;  // 1-based line where the row starts, for messages
};

// The separator of a table's cells, told by its first line that is not
// blank, by the separators it holds outside quotes: a tab when it holds
// tabs, at least as many as commas and as ';' (Python's excel-tab dialect,
// pandas' sep='\t', a table copied out of a spreadsheet); ';' when it holds
// at least as many as commas, as spreadsheets save for a locale whose
// decimal mark is the comma ("1,5;2,25;3"); a space when it is two or more
// quoted cells with a space between each, as R's write.table writes by
// default; else ','. A comma header holding a ';' ("id,name;alias,x") stays
// a comma one.
char TableSeparator(std::string_view text);

// False, with a message naming the line in `error`, for a quoted cell that
// never closes or that is followed by text other than blanks before the
// next separator or line break; `rows` then holds the rows before it.
bool SplitCSV(std::string_view text, char separator, std::vector<CSVRow>& rows, std::string& error);

}  // namespace MVD
