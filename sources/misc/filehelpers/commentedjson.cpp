/*
 * Runs jsoncpp's reader with comments allowed. Parse and ParseWhole share one function and differ
 * by a flag that switches two strictness settings together; failures come back as false plus a
 * text, which OneLine can flatten.
 */
#include "misc/filehelpers/commentedjson.h"

#include <memory>

#include <json/reader.h>

#include "misc/filehelpers/stringutils.h"

namespace {

bool ParseCommentedJson(const std::string& text, bool whole, Json::Value& document, std::string& errors) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  // Comments are accepted but not attached to the parsed values.
  builder["collectComments"] = false;
  // With whole false, {"a":1} {"b":2} parses and yields the first object alone.
  builder["failIfExtra"] = whole;
  builder["rejectDupKeys"] = whole;
  // newCharReader hands over ownership, so the reader is freed on the throwing path too.
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &document, &errors);
  } catch (const Json::Exception& deep) {  // nesting past the stack limit is thrown, not returned
    errors = deep.what();
    return false;
  }
}

}  // namespace

bool CommentedJson::Parse(const std::string& text, Json::Value& document, std::string& errors) {
  return ParseCommentedJson(text, false, document, errors);
}

bool CommentedJson::ParseWhole(const std::string& text, Json::Value& document, std::string& errors) {
  return ParseCommentedJson(text, true, document, errors);
}

std::string CommentedJson::OneLine(const std::string& errors) {
  std::string line;
  for (const std::string& part : TextLines(errors)) {
    const size_t start = part.find_first_not_of(" \t");
    // A blank part is dropped before the separator is added, so it leaves no doubled space.
    if (start == std::string::npos) continue;
    if (!line.empty()) line += ' ';
    line += part.substr(start);
  }
  return line;
}
