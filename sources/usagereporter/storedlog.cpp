#include "usagereporter/storedlog.h"

#include <json/reader.h>
#include <json/value.h>

#include <memory>

#include "nqframework/nqbase/nqlog.h"

bool ParseStoredLog(const std::string& text, Json::Value& document) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (reader->parse(text.data(), text.data() + text.size(), &document, &errors)) return true;
  LOG_WARNING("Failed to parse log file: %s", errors.c_str());
  LOG_WARNING("Any existing log data has been lost");
  return false;
}
