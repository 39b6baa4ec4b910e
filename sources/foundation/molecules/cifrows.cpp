// CifParser's columns and rows, fixed-width tables and the two categories
// that switch the PDBx/mmCIF styling.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/molecules/cifparser.h"

namespace {

// Each byte passes through unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 would be where char is signed.
std::string LowerText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsCifBlank(char c) { return c == ' ' || c == '\t'; }
bool IsRowEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }

// The end of the line starting at `at`: its LF (the LF of a CR LF), lone CR
// or the input's NUL.
const char* LineEnd(const char* at) {
  while (!IsRowEnd(*at)) ++at;
  // Reading at[1] stays inside the text, since a CR is never the terminating NUL. Stepping to the
  // LF makes the result plus one the start of the next line for both kinds of line end.
  if (*at == '\r' && at[1] == '\n') ++at;
  return at;
}

// Lines that can never be rows of a fixed-width table.
bool StartsNonRow(const char* line) {
  const char c = *line;
  // A leading blank disqualifies a line because column 0 is sliced at offset 0 and so has to start
  // there. A semicolon at the start of a line opens a multi-line value, which cannot be sliced.
  if (c == '#' || c == '_' || c == ';' || IsCifBlank(c) || IsRowEnd(c)) return true;
  static const char* const kKeywords[] = {"data_", "loop_", "save_", "stop_", "global_"};
  for (const char* keyword : kKeywords) {
    const size_t length = std::strlen(keyword);
    bool same = true;
    // Stopping at the first difference also keeps the comparison from reading past the NUL of a
    // short last line.
    for (size_t i = 0; i < length && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(line[i])) == keyword[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

void CifParser::RegisterPdbxCategories() {
  RegisterCategory("audit_conform", [this] { ReadAuditConform(); });
  RegisterCategory("audit_syntax", [this] { ReadAuditSyntax(); });
}

void CifParser::AddFixedWidthCategory(const std::string& name) {
  m_fixedWidth.insert(LowerText(name));
}

// Only the requested name is lowered here, so m_columns must already hold lower-case names for the
// search to match.
int CifParser::GetColumn(const std::string& name, bool required) {
  if (m_columns.empty()) {
    throw std::runtime_error("must be parsing a table before getting a column position");
  }
  const std::string lowerName = LowerText(name);
  const auto found = std::find(m_columns.begin(), m_columns.end(), lowerName);
  if (found != m_columns.end()) return static_cast<int>(found - m_columns.begin());
  if (required) throw MakeError("Missing column '" + name + "'");
  return -1;
}

// A row comes from one of three sources: the values collected in m_values, a slice of a
// fixed-width line, or the token stream. For the last two the current token must be the row's
// first value on entry, and it is the token after the row on return.
bool CifParser::ParseRow(std::vector<ColumnHandler>& handlers) {
  if (m_category.empty()) throw MakeError("no values available");
  if (m_columns.empty()) return false;
  if (m_firstRow) {
    m_firstRow = false;
    m_offsets.clear();
    // The tokenised path walks columns and handlers together in one pass, which needs ascending
    // columns. Absent columns (-1) gather at the front, where they are skipped as a block. The
    // caller's vector itself is reordered, so handlers must not be addressed by index after the
    // first call.
    std::stable_sort(handlers.begin(), handlers.end(),
                     [](const ColumnHandler& a, const ColumnHandler& b) { return a.column < b.column; });
    if (m_stylized && m_values.empty() && m_fixedWidth.count(m_category) != 0) {
      ComputeFixedWidthColumns();
    }
  }
  size_t first = 0;
  while (first < handlers.size() && handlers[first].column < 0) ++first;

  if (!m_values.empty()) {
    for (size_t h = first; h < handlers.size(); ++h) {
      const auto column = static_cast<size_t>(handlers[h].column);
      if (column >= m_values.size()) continue;
      const std::string& value = m_values[column];
      if (handlers[h].range) {
        handlers[h].rangeHandler(value.data(), value.data() + value.size());
      } else {
        handlers[h].start(value.c_str());
      }
    }
    // Values collected in m_values form a single row; emptying the columns makes the next call
    // return false. The pointers just given to the handlers die with m_values, so a handler has to
    // copy what it wants to keep.
    m_columns.clear();
    m_values.clear();
    return true;
  }
  if (m_kind != TokenKind::DataValue) {
    m_columns.clear();
    return false;
  }
  if (!m_offsets.empty()) {
    SliceFixedWidthRow(handlers, first);
    return true;
  }
  if (first == handlers.size()) {
    SkipTokenisedRow();
    return true;
  }
  size_t next = first;
  for (size_t column = 0; column < m_columns.size(); ++column) {
    if (m_kind != TokenKind::DataValue) {
      throw MakeError(std::string("not enough data values, found ") + KindName(m_kind));
    }
    // Several handlers may share a column. With handlers on columns 1, 1 and 4, column 0 calls
    // none, column 1 calls two, and next then waits at the third until column 4.
    for (; next < handlers.size() && handlers[next].column == static_cast<int>(column); ++next) {
      if (handlers[next].range) {
        handlers[next].rangeHandler(m_tokenStart, m_tokenEnd);
      } else {
        handlers[next].start(m_tokenStart);
      }
    }
    NextToken();
  }
  return true;
}

void CifParser::SkipTokenisedRow() {
  for (size_t column = 0; column < m_columns.size(); ++column) {
    if (m_kind != TokenKind::DataValue) {
      throw MakeError(std::string("not enough data values, found ") + KindName(m_kind));
    }
    NextToken();
  }
}

// Measures the first row by tokenising it once and then going back to its first value. The row
// "ATOM 1 N" gives the offsets 0, 5, 7 and 8: one per column plus the line's end. If the row does
// not qualify, m_offsets stays empty and ParseRow reads the table by tokens.
void CifParser::ComputeFixedWidthColumns() {
  if (m_tokenBuffered) return;
  // The token of a quoted value starts after its quote, while the column starts at the quote
  // itself.
  const char* rowBegin = m_tokenStart - (m_tokenQuoted ? 1 : 0);
  if (rowBegin != m_inputStart && !IsRowEnd(rowBegin[-1])) return;
  TokenState firstValue = SaveToken();
  std::vector<int> offsets{0};
  for (size_t column = 1; column < m_columns.size(); ++column) {
    NextToken();
    if (m_kind != TokenKind::DataValue || m_tokenBuffered) break;
    offsets.push_back(static_cast<int>(m_tokenStart - (m_tokenQuoted ? 1 : 0) - rowBegin));
  }
  // An early break leaves too few offsets, and a row spread over several lines changes m_line;
  // either way there is no single line to slice.
  const bool oneLine = offsets.size() == m_columns.size() && m_line == firstValue.line;
  if (oneLine) offsets.push_back(static_cast<int>(LineEnd(m_position) - rowBegin));
  RestoreToken(std::move(firstValue));
  if (oneLine) m_offsets = std::move(offsets);
}

bool CifParser::FixedWidthRowFits(const char* rowBegin) const {
  if (StartsNonRow(rowBegin)) return false;
  const char* end = LineEnd(rowBegin);
  // The length is compared before the columns, so the offsets used below lie within this line.
  // With the offsets 0, 5, 7 and 8, "ATOM 2 O" fits, while "ATOM 12 O" is nine characters long and
  // does not.
  if (end - rowBegin != m_offsets.back()) return false;
  for (size_t column = 1; column + 1 < m_offsets.size(); ++column) {
    const char* columnStart = rowBegin + m_offsets[column];
    if (!IsCifBlank(columnStart[-1]) || IsCifBlank(columnStart[0])) return false;
  }
  return true;
}

void CifParser::SliceFixedWidthRow(std::vector<ColumnHandler>& handlers, size_t first) {
  const char* rowBegin = m_tokenStart - (m_tokenQuoted ? 1 : 0);
  if (rowBegin != m_inputStart && !IsRowEnd(rowBegin[-1])) throw MakeError("PDBx/mmCIF styling lost");
  for (size_t h = first; h < handlers.size(); ++h) {
    const auto column = static_cast<size_t>(handlers[h].column);
    // The last offset is the end of the row, not the start of a column.
    if (column + 1 >= m_offsets.size()) continue;
    const char* start = rowBegin + m_offsets[column];
    const char* end = rowBegin + m_offsets[column + 1];
    if (*start == '"' || *start == '\'') {
      // The closing quote is sought backwards from the next column, so a quote inside the value
      // does not end it. For 'A B' followed by one blank the slice is six wide, closing stops at 5
      // and the value spans 1 to 4. Without a closing quote the value is empty.
      const char* closing = end;
      while (closing > start + 1 && closing[-1] != *start) --closing;
      ++start;
      end = closing > start ? closing - 1 : start;
    } else {
      while (end > start && (IsCifBlank(end[-1]) || IsRowEnd(end[-1]))) --end;
    }
    if (handlers[h].range) {
      handlers[h].rangeHandler(start, end);
    } else {
      handlers[h].start(start);
    }
  }
  FinishFixedWidthRow(rowBegin);
}

void CifParser::FinishFixedWidthRow(const char* rowBegin) {
  const char* lineEnd = rowBegin + m_offsets.back();
  // The last row may end at the NUL without a line break; stepping past it would leave the text.
  if (*lineEnd == '\0') {
    m_position = lineEnd;
    SetToken(TokenKind::EndOfInput, lineEnd, lineEnd);
    return;
  }
  m_position = lineEnd + 1;
  ++m_line;
  if (FixedWidthRowFits(m_position)) {
    // An empty token is enough here, because the next slice needs the row's start alone and finds
    // its values through the offsets.
    SetToken(TokenKind::DataValue, m_position, m_position);
    return;
  }
  // The table's layout ends here: what follows is read token by token.
  m_offsets.clear();
  NextToken();
}

void CifParser::ReadAuditConform() {
  std::string name;
  float version = 0.0f;
  std::vector<ColumnHandler> handlers(2);
  handlers[0].column = GetColumn("dict_name", false);
  handlers[0].range = true;
  handlers[0].rangeHandler = [&name](const char* start, const char* end) { name.assign(start, end); };
  handlers[1].column = GetColumn("dict_version", false);
  handlers[1].start = [&version](const char* start) { version = std::strtof(start, nullptr); };
  // Only the first row is read. An absent column leaves its default, an empty name or version 0,
  // and the mode is then not switched on. A version that is not a number also reads as 0.
  ParseRow(handlers);
  if (name == "mmcif_pdbx.dic" && version > 4.0f) {
    m_stylized = true;
    AddFixedWidthCategory("atom_site");
    AddFixedWidthCategory("atom_site_anisotrop");
  }
}

void CifParser::ReadAuditSyntax() {
  bool caseSensitive = false;
  std::vector<std::string> fixedWidth;
  std::vector<ColumnHandler> handlers(2);
  handlers[0].column = GetColumn("case_sensitive_flag", false);
  handlers[0].start = [&caseSensitive](const char* start) {
    caseSensitive = *start == 'Y' || *start == 'y';
  };
  handlers[1].column = GetColumn("fixed_width", false);
  handlers[1].range = true;
  handlers[1].rangeHandler = [&fixedWidth](const char* start, const char* end) {
    const char* at = start;
    while (at < end) {
      while (at < end && std::isspace(static_cast<unsigned char>(*at))) ++at;
      const char* word = at;
      while (at < end && !std::isspace(static_cast<unsigned char>(*at))) ++at;
      if (at > word) fixedWidth.emplace_back(word, at);
    }
  };
  ParseRow(handlers);
  // This category overrides what audit_conform set when it is read later: the mode follows the
  // flag alone, and the listed names replace the fixed-width categories gathered so far, including
  // atom_site.
  m_stylized = caseSensitive;
  m_fixedWidth.clear();
  for (const std::string& name : fixedWidth) AddFixedWidthCategory(name);
}
