#pragma once
// Splits CSV text (RFC 4180) into rows of cells. Rows end at line breaks
// (LF, CR LF, or CR alone as older spreadsheets save) outside quotes;
// cells end at commas outside quotes and are trimmed of white space. A
// quoted cell keeps its commas, line breaks and blanks, and "" inside it
// stands for one quote; a quote inside an unquoted cell is ordinary text.
// Adjacent commas give empty cells. Lines that are empty or blank are
// skipped. A UTF-8 byte-order mark at the start is dropped. Stateless, any
// thread.
#include <string>
#include <string_view>
#include <vector>

namespace MVD {

struct CSVRow {
  std::vector<std::string> cells;
  int line = 0;  // 1-based line where the row starts, for messages
};

// False, with a message naming the line in `error`, for a quoted cell that
// never closes or that is followed by text other than blanks before the
// next comma or line break; `rows` then holds the rows before it.
bool SplitCSV(std::string_view text, std::vector<CSVRow>& rows, std::string& error);

}  // namespace MVD
