#include "foundation/labels/labelcsv.h"

#include <algorithm>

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

bool IsLabelSeparator(char c) { return c == ',' || c == '\r' || c == '\n'; }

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

}  // namespace

std::string LabelCsv::Write(const std::vector<std::string>& texts) {
  std::string content;
  for (const std::string& text : texts) content += (NeedsLabelQuotes(text) ? QuotedLabel(text) : text) + ",\n";
  return content;
}

std::vector<std::string> LabelCsv::Read(const std::string& file) {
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
                                    IsLabelSeparator) - content.begin();
    field += content.substr(pos, end - pos);
    boost::algorithm::trim(field);
    if (!field.empty()) texts.push_back(field);
    pos = end + 1;
  }
  return texts;
}
