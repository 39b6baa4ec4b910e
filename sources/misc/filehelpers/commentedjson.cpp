#include "misc/filehelpers/commentedjson.h"

#include <memory>

#include <json/reader.h>

bool CommentedJson::Parse(const std::string& text, Json::Value& document, std::string& errors) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &document, &errors);
  } catch (const Json::Exception& deep) {  // nesting past the stack limit is thrown, not returned
    errors = deep.what();
    return false;
  }
}
