#include "foundation/labels/labelcsv.h"

#include <algorithm>
#include <optional>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "misc/filehelpers/stringutils.h"

namespace {

// A separator, or a quote where a field's quote would open (after blanks
// only), which a reader would otherwise take for one.
bool NeedsLabelQuotes(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return text.find_first_of(",\r\n") != std::string::npos || (first != std::string::npos && text[first] == '"');
}

std::string QuotedLabel(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool IsLabelSeparator(char c, char separator) { return c == separator || c == '\r' || c == '\n'; }

// Reads the quoted field that starts at `pos` (the opening quote) and moves
// `pos` past its closing quote.
std::string ReadQuotedLabel(const std::string& content, size_t& pos) {
  std::string field;
  for (++pos; pos < content.size(); ++pos) {
    if (content[pos] != '"') {
      field += content[pos];
    } else if (pos + 1 < content.size() && content[pos + 1] == '"') {
      field += '"';
      ++pos;
    } else {
      ++pos;
      break;
    }
  }
  return field;
}

// The names other programs give a column of label texts, in lower case.
bool NamesLabelColumn(const std::string& field) {
  static const char* const kNames[] = {"label", "labels", "label text", "label texts", "text", "texts"};
  const std::string name = boost::algorithm::to_lower_copy(boost::algorithm::trim_copy(field));
  return std::any_of(std::begin(kNames), std::end(kNames), [&name](const char* known) { return name == known; });
}

// The header of another program's table of labels: the first row, when one
// of its fields names the label column. The writer here puts a comma after
// every text, so a first row of one field and an empty one is a label the
// user named "Label".
struct LabelTable {
  size_t headerFields = 0;
  size_t labelColumn = 0;
  char separator = '\n';  // '\n' when the header is one field: a row is one text
};

std::optional<LabelTable> LabelTableOf(const std::string& header, char fileSeparator) {
  const char separator = fileSeparator == '\t' ? '\t' : CsvSeparatorOf({header});
  const std::vector<std::string> fields = CsvRowFields(header, separator);
  const bool ownText = fields.size() == 2 && fields[1].empty();
  const auto named = std::find_if(fields.begin(), fields.end(), NamesLabelColumn);
  if (ownText || named == fields.end()) return std::nullopt;
  return LabelTable{fields.size(), static_cast<size_t>(named - fields.begin()), fields.size() > 1 ? separator : '\n'};
}

// R's write.table writes a row's name before its text, both quoted and a
// space apart, and names no column for it ("1" "Dendrite, apical").
bool IsNamedRow(const std::string& row, const std::vector<std::string>& spaced) {
  return spaced.size() == 2 && row.starts_with('"') && row.ends_with('"');
}

// The texts of the rows after the header: the label column's field, one
// further on in a row that has one field more than the header (a column
// of row names before the texts, as pandas and R write).
std::vector<std::string> TableLabels(const LabelTable& table, const std::vector<CsvRow>& rows) {
  std::vector<std::string> texts;
  for (const CsvRow& row : rows) {
    const std::string& line = row.text;
    std::vector<std::string> fields = CsvRowFields(line, table.separator);
    if (table.headerFields == 1) {
      const std::vector<std::string> spaced = CsvRowFields(line, ' ');
      if (IsNamedRow(line, spaced)) fields = spaced;
    }
    const size_t column = table.labelColumn + (fields.size() == table.headerFields + 1 ? 1 : 0);
    if (column < fields.size() && !fields[column].empty()) texts.push_back(fields[column]);
  }
  return texts;
}

}  // namespace

std::string LabelCsv::Write(const std::vector<std::string>& texts) {
  std::string content;
  for (const std::string& text : texts) content += (NeedsLabelQuotes(text) ? QuotedLabel(text) : text) + ",\n";
  return content;
}

std::vector<std::string> LabelCsv::Read(const std::string& file, char separator) {
  char rowSeparator = ',';
  const std::vector<CsvRow> rows = CsvRowsAfterByteOrderMark(file, rowSeparator);
  const auto header = std::find_if(rows.begin(), rows.end(),
                                   [](const CsvRow& row) { return !boost::algorithm::trim_copy(row.text).empty(); });
  if (header != rows.end()) {
    if (const std::optional<LabelTable> table = LabelTableOf(header->text, separator)) {
      return TableLabels(*table, std::vector<CsvRow>(header + 1, rows.end()));
    }
  }
  const std::string content = TextAfterByteOrderMark(file);
  std::vector<std::string> texts;
  size_t pos = 0;
  while (pos <= content.size()) {
    size_t start = pos;
    while (start < content.size() && content[start] == ' ') ++start;
    std::string field;
    if (start < content.size() && content[start] == '"') {
      pos = start;
      field = ReadQuotedLabel(content, pos);
    }
    // Whatever follows up to the separator belongs to the field.
    const size_t end = std::find_if(content.begin() + static_cast<std::ptrdiff_t>(pos), content.end(),
                                    [separator](char c) { return IsLabelSeparator(c, separator); }) -
                      content.begin();
    field += content.substr(pos, end - pos);
    boost::algorithm::trim(field);
    if (!field.empty()) texts.push_back(field);
    pos = end + 1;
  }
  return texts;
}
