#include "foundation/multivariatedata/csvtable.h"

namespace MVD {
namespace {

// Spreadsheets and .NET programs begin UTF-8 files with it; it is no text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trimmed(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// Walks the text one cell at a time; `at` is the position of the next
// unread character and `line` its line.
class CSVCursor {
 public:
  explicit CSVCursor(std::string_view text) : m_text(text) {}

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
    while (m_at < m_text.size() && IsBlank(m_text[m_at]) && !LineEndsAt(m_at)) ++m_at;
  }

  bool ReadPlain(std::string& cell) {
    const size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] != ',' && !LineEndsAt(m_at)) ++m_at;
    cell = Trimmed(m_text.substr(start, m_at - start));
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
    if (m_text[m_at] != ',' && !rowEnds) {
      error = "line " + std::to_string(m_line) + " has text after a closing quote";
      return false;
    }
    ++m_at;
    if (rowEnds) ++m_line;
    return true;
  }

  std::string_view m_text;
  size_t m_at = 0;
  int m_line = 1;
};

}  // namespace

bool SplitCSV(std::string_view text, std::vector<CSVRow>& rows, std::string& error) {
  rows.clear();
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  CSVCursor cursor(text);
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
