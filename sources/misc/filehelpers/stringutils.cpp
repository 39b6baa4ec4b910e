#include "misc/filehelpers/stringutils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include <utf8cpp/utf8.h>

#include "nqframework/nqfilesystem/nqfilehandle.h"

uint32_t str2ip(std::string text) {
  uint32_t address = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const size_t dot = text.find('.');
    const uint32_t part = static_cast<uint32_t>(std::atoi(text.substr(0, dot).c_str())) & 0xFF;
    address |= part << shift;
    text.erase(0, dot == std::string::npos ? text.size() : dot + 1);
  }
  return address;
}

std::string ReadFileToString(const NQ::FileHandle& file) {
  const size_t position = file.Tell();
  const size_t size = file.GetSize();
  std::string bytes(position < size ? size - position : 0, '\0');
  size_t count = 0;
  file.Read(bytes.data(), bytes.size(), &count);
  bytes.resize(count);
  file.Seek(position);
  return bytes;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find_first_of("\r\n"); end != std::string::npos; end = text.find_first_of("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {

// The units after the byte order mark, a unit that pairs with no other
// (a lone surrogate, or a file cut inside a pair) read as U+FFFD; an odd
// last byte is dropped.
std::string UTF8OfUTF16(const std::string& bytes, bool bigEndian) {
  const auto byte = [&bytes](size_t i) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[i])); };
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    units.push_back(bigEndian ? static_cast<char16_t>(byte(at) << 8 | byte(at + 1))
                              : static_cast<char16_t>(byte(at + 1) << 8 | byte(at)));
  }
  constexpr char16_t kReplacement = 0xFFFD;
  const auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; };
  const auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; };
  for (size_t i = 0; i < units.size(); ++i) {
    if (isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1])) {
      ++i;
    } else if (isHigh(units[i]) || isLow(units[i])) {
      units[i] = kReplacement;
    }
  }
  std::string text;
  text.reserve(units.size());
  utf8::utf16to8(units.begin(), units.end(), std::back_inserter(text));
  return text;
}

}  // namespace

std::string TextAsUTF8(const std::string& bytes) {
  if (bytes.starts_with("\xFF\xFE")) return UTF8OfUTF16(bytes, false);
  if (bytes.starts_with("\xFE\xFF")) return UTF8OfUTF16(bytes, true);
  return bytes;
}

std::string TextAfterByteOrderMark(const std::string& text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : TextAsUTF8(text);
}

std::vector<std::string> TextLinesAfterByteOrderMark(const std::string& text) {
  return TextLines(TextAfterByteOrderMark(text));
}

namespace {

// A tab that separates the fields is no blank.
bool IsCsvBlank(char c, char separator) { return c == ' ' || (c == '\t' && separator != '\t'); }

// Reads one field from `row` at `at`, which it leaves at the separator
// after it (or at the end).
std::string NextCsvField(const std::string& row, size_t& at, char separator) {
  while (at < row.size() && IsCsvBlank(row[at], separator)) ++at;
  std::string field;
  if (at < row.size() && row[at] == '"') {
    for (++at; at < row.size(); ++at) {
      if (row[at] != '"') {
        field += row[at];
      } else if (at + 1 < row.size() && row[at + 1] == '"') {
        field += row[++at];
      } else {
        ++at;
        break;
      }
    }
  }
  const size_t next = std::min(row.find(separator, at), row.size());
  size_t end = next;
  while (end > at && IsCsvBlank(row[end - 1], separator)) --end;
  field += row.substr(at, end - at);
  at = next;
  return field;
}

}  // namespace

std::vector<std::string> CsvRowFields(const std::string& row, char separator) {
  std::vector<std::string> fields;
  size_t at = 0;
  fields.push_back(NextCsvField(row, at, separator));
  while (at < row.size()) fields.push_back(NextCsvField(row, ++at, separator));
  return fields;
}

namespace {

// A separator in double quotes is a field's own, as in a note "cell; nucleus".
bool HoldsUnquoted(const std::string& line, char separator) {
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == separator && !quoted) return true;
  }
  return false;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The position after the closing quote of the quoted field whose opening
// quote is at `at`; npos when it never closes.
size_t QuotedFieldEnd(const std::string& text, size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] != '"') continue;
    if (at + 1 == text.size() || text[at + 1] != '"') return at + 1;
    ++at;
  }
  return std::string::npos;
}

// Where the row that starts at `start` ends (its line end, or the end of
// the text) when a quoted field in it holds a line break and every quoted
// field closes before a separator or the line end; npos otherwise, the row
// then being its first line.
size_t MultiLineRowEnd(const std::string& text, size_t start, char separator) {
  bool spans = false;
  size_t at = start;
  while (true) {
    while (at < text.size() && IsCsvBlank(text[at], separator)) ++at;
    if (at < text.size() && text[at] == '"') {
      const size_t end = QuotedFieldEnd(text, at);
      if (end == std::string::npos) return std::string::npos;
      spans = spans || std::string_view(text).substr(at, end - at).find_first_of("\r\n") != std::string_view::npos;
      at = end;
      while (at < text.size() && IsCsvBlank(text[at], separator)) ++at;
      if (at < text.size() && text[at] != separator && !IsLineBreak(text[at])) return std::string::npos;
    }
    while (at < text.size() && text[at] != separator && !IsLineBreak(text[at])) ++at;
    if (at == text.size() || IsLineBreak(text[at])) return spans ? at : std::string::npos;
    ++at;
  }
}

// The offset in `text` at which each of its TextLines starts.
std::vector<size_t> LineStarts(const std::string& text, const std::vector<std::string>& lines) {
  std::vector<size_t> starts;
  size_t start = 0;
  for (const std::string& line : lines) {
    starts.push_back(start);
    start += line.size();
    if (start < text.size()) start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
  }
  return starts;
}

}  // namespace

char CsvSeparatorOf(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line[first] == '/') continue;
    if (HoldsUnquoted(line, ';')) return ';';
    return HoldsUnquoted(line, '\t') && !HoldsUnquoted(line, ',') ? '\t' : ',';
  }
  return ',';
}

bool IsTabSeparatedName(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return false;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".tsv" || extension == ".tab";
}

std::vector<CsvRow> CsvRowsAfterByteOrderMark(const std::string& text, char& separator) {
  const std::string body = TextAfterByteOrderMark(text);
  const std::vector<std::string> lines = TextLines(body);
  const std::vector<size_t> starts = LineStarts(body, lines);
  separator = CsvSeparatorOf(lines);
  std::vector<CsvRow> rows;
  for (size_t index = 0; index < lines.size(); ++index) {
    CsvRow row{lines[index], index + 1};
    const size_t end = MultiLineRowEnd(body, starts[index], separator);
    while (end != std::string::npos && index + 1 < lines.size() && starts[index + 1] <= end) {
      row.text += "\n" + lines[++index];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> CsvNumberRowFields(const std::string& row, char separator) {
  std::vector<std::string> fields = CsvRowFields(row, separator);
  if (separator == ';') {
    for (std::string& field : fields) std::replace(field.begin(), field.end(), ',', '.');
  }
  return fields;
}

bool CsvFloat(const std::string& field, float& value) {
  // strtof also reads C's hexadecimal floats ("0x10" as 16), which no table
  // writer means as a number.
  if (field.find_first_of("xX") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtof(field.c_str(), &end);
  return !field.empty() && end == field.c_str() + field.size();
}

bool CsvInteger(const std::string& field, int64_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(field.c_str(), &end, 10);
  value = parsed;
  return !field.empty() && end == field.c_str() + field.size() && errno != ERANGE;
}
