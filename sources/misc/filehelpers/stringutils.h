#pragma once
// Small text helpers: dotted IPv4 addresses, whole files as strings, their
// lines and the fields of comma-separated files.
// Stateless; any thread (a file handle is used by one thread at a time).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NQ {
class FileHandle;
}

// Dotted IPv4 text to an address with the first part in the most
// significant byte. Each of four parts goes through atoi and keeps its low
// 8 bits; missing parts are 0, text after the fourth part is ignored and
// nothing is validated.
uint32_t str2ip(std::string text);

// The bytes from the file's position to its end; the position is put back
// afterwards. On a freshly opened file: the whole file. A read that comes
// up short gives the bytes actually read.
std::string ReadFileToString(const NQ::FileHandle& file);

// The lines of `text` without their ends, the n-th line an editor shows at
// index n - 1: a line ends at LF, CR LF or a lone CR (old Mac editors). The
// text after the last line end is the last piece (empty when the text ends
// with one, so "" gives one empty piece).
std::vector<std::string> TextLines(const std::string& text);

// `bytes` as UTF-8 text: unchanged, unless they start with the byte order
// mark of UTF-16 (little endian FF FE, as a spreadsheet's "Unicode text"
// saves a table, or big endian FE FF), when they are decoded from UTF-16
// without the mark, a unit without its pair becoming U+FFFD and an odd last
// byte dropped.
std::string TextAsUTF8(const std::string& bytes);

// TextAsUTF8(`text`) after the UTF-8 byte order mark that spreadsheets and
// Windows editors put before it, when there is one: the text of a file a
// reader of exchange files takes.
std::string TextAfterByteOrderMark(const std::string& text);

// TextLines of TextAfterByteOrderMark(`text`).
std::vector<std::string> TextLinesAfterByteOrderMark(const std::string& text);

// The longest line the annotation exchange readers take, as the SWC
// reader's: no point's line comes near it, and a damaged file's endless line
// is refused at once instead of being converted for minutes.
constexpr size_t kLongestExchangeLine = size_t(1) << 16;

// `text` as one field of a comma-separated row: unchanged unless a comma, a
// double quote or a line break would split or end it, else between double
// quotes with the quotes inside doubled.
std::string CsvField(const std::string& text);

// The fields of one comma-separated row as spreadsheets write it: cut at
// every comma outside double quotes (two commas in a row give an empty
// field), each without the blanks about it, and a field between double
// quotes without them, a doubled quote inside it standing for one.
// `separator` takes the comma's place for spreadsheets that write the
// decimals after a comma and separate the fields by ';', and for
// tab-separated files, where a tab is no blank.
std::vector<std::string> CsvRowFields(const std::string& row, char separator = ',');

// The separator of a file of points and numbers (the exports write none of
// ';'): ';' when its first line that is neither blank nor a comment ("#",
// "/") holds one outside double quotes, as spreadsheets set to write
// decimals after a comma save their rows; a tab when that line holds tabs
// and no comma outside double quotes, as tables copied out of spreadsheets
// and tab-separated exports are; ',' otherwise.
char CsvSeparatorOf(const std::vector<std::string>& lines);

// Whether a file's name says its fields are separated by tabs: it ends in
// ".tsv" or ".tab", in any case.
bool IsTabSeparatedName(const std::string& path);

// One row of a comma-separated file and the line an editor shows it
// starting on (1-based).
struct CsvRow {
  std::string text;
  size_t line = 0;
};
// The rows of `text` after its byte order mark, and in `separator` its
// CsvSeparatorOf: its lines (TextLines), except that a field between
// double quotes holding line breaks, as spreadsheets write a note of two
// lines, keeps them, its row going on to the line where the field closes.
// Only a quote that opens a field opens one, and the field must close with
// no more than blanks before the next separator or line end; a quote that
// does not (a damaged file) joins nothing, its row staying one line.
std::vector<CsvRow> CsvRowsAfterByteOrderMark(const std::string& text, char& separator);

// The fields of `row` (CsvRowFields) in a file of `separator`; in a ';'
// file each comma is a decimal mark and becomes a point.
std::vector<std::string> CsvNumberRowFields(const std::string& row, char separator);

// `field` as one number: true only when all of it converts, so that a
// damaged "1.5x" or a cut "2e" is no number rather than 1.5 or 2, and a
// C hexadecimal float ("0x10") is none. Infinite and NaN values convert;
// the caller decides whether it takes them.
bool CsvFloat(const std::string& field, float& value);
// The same for a decimal integer of at most 64 bits, sign included.
bool CsvInteger(const std::string& field, int64_t& value);
