#include "foundation/multivariatedata/csvtable.h"

#include <algorithm>

#include "misc/filehelpers/stringutils.h"

namespace MVD {
namespace {

// Spreadsheets and .NET programs begin UTF-8 files with it; it is no text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A tab or a space that separates the cells is no blank.
bool IsBlank(char c, char separator) {
  return c != separator && (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f');
}

// Whether `line` is two or more cells in double quotes, one space between
// each, as R's write.table writes a header by default ("x" "y" "z").
bool IsQuotedSpacedLine(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  size_t at = 0;
  int cells = 0;
  while (at < line.size()) {
    if (line[at] != '"') return false;
    const size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    ++cells;
    at = close + 1;
    if (at < line.size() && line[at++] != ' ') return false;
  }
  return cells > 1;
}

// Walks the text one cell at a time; `at` is the position of the next
// unread character and `line` its line.
class CSVCursor {
 public:
  CSVCursor(std::string_view text, char separator) : m_text(text), m_separator(separator) {}

  bool AtEnd() const { return m_at >= m_text.size(); }
  int Line() const { return m_line; }

  // Reads one cell; `rowEnds` tells whether a line break or the end of the
  // text followed it.
  bool ReadCell(std::string& cell, bool& quoted, bool& rowEnds, std::string& error) {
    SkipBlanks();
    quoted = m_at < m_text.size() && m_text[m_at] == '"';
    if (quoted ? !ReadQuoted(cell, error) : !ReadPlain(cell)) return false;
    return EndCell(rowEnds, error);
  }

 private:
  // A line feed, or a carriage return that no line feed follows (the line
  // end of files saved with CR alone); the CR of a CR LF is a blank.
  bool LineEndsAt(size_t at) const {
    const char c = m_text[at];
    return c == '\n' || (c == '\r' && (at + 1 == m_text.size() || m_text[at + 1] != '\n'));
  }

  void SkipBlanks() {
    while (m_at < m_text.size() && IsBlank(m_text[m_at], m_separator) && !LineEndsAt(m_at)) ++m_at;
  }

  bool ReadPlain(std::string& cell) {
    const size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] != m_separator && !LineEndsAt(m_at)) ++m_at;
    size_t last = m_at;
    while (last > start && IsBlank(m_text[last - 1], m_separator)) --last;
    cell = std::string(m_text.substr(start, last - start));
    return true;
  }

  bool ReadQuoted(std::string& cell, std::string& error) {
    const int opened = m_line;
    cell.clear();
    for (++m_at; m_at < m_text.size(); ++m_at) {
      const char c = m_text[m_at];
      if (c == '"') {
        if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '"') {
          cell += '"';
          ++m_at;
          continue;
        }
        ++m_at;
        return true;
      }
      if (LineEndsAt(m_at)) ++m_line;
      cell += c;
    }
    error = "the quoted cell opened on line " + std::to_string(opened) + " is never closed";
    return false;
  }

  bool EndCell(bool& rowEnds, std::string& error) {
    SkipBlanks();
    if (m_at >= m_text.size()) {
      rowEnds = true;
      return true;
    }
    rowEnds = LineEndsAt(m_at);
    if (m_text[m_at] != m_separator && !rowEnds) {
      error = "line " + std::to_string(m_line) + " has text after a closing quote";
      return false;
    }
    ++m_at;
    if (rowEnds) ++m_line;
    return true;
  }

  std::string_view m_text;
  char m_separator;
  size_t m_at = 0;
  int m_line = 1;
};

}  // namespace

char TableSeparator(std::string_view text) {
  // The first lines tell; a header wider than this is told by its start.
  const std::vector<std::string> lines =
      TextLinesAfterByteOrderMark(std::string(text.substr(0, kLongestExchangeLine)));
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find_first_not_of(" \t") != std::string::npos;
  });
  if (first == lines.end()) return ',';
  size_t commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (const char c : *first) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (tabs > 0 && tabs >= commas && tabs >= semicolons) return '\t';
  if (semicolons > 0 && semicolons >= commas) return ';';
  return commas == 0 && IsQuotedSpacedLine(*first) ? ' ' : ',';
}

bool SplitCSV(std::string_view text, char separator, std::vector<CSVRow>& rows, std::string& error) {
  rows.clear();
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  CSVCursor cursor(text, separator);
  while (!cursor.AtEnd()) {
    CSVRow row;
    row.line = cursor.Line();
    bool anyQuoted = false;
    bool rowEnds = false;
    while (!rowEnds) {
      std::string cell;
      bool quoted = false;
      if (!cursor.ReadCell(cell, quoted, rowEnds, error)) return false;
      anyQuoted = anyQuoted || quoted;
      row.cells.push_back(std::move(cell));
    }
    const bool blank = row.cells.size() == 1 && row.cells[0].empty() && !anyQuoted;
    if (!blank) rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace MVD
