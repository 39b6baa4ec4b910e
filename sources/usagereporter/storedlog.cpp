/*
 * CommentedJson does the parsing and its messages are logged only on failure; the caller judges
 * what is left in the document.
 */
#include "usagereporter/storedlog.h"

#include <json/value.h>

#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqlog.h"

bool ParseStoredLog(const std::string& text, Json::Value& document) {
  std::string errors;
  if (CommentedJson::Parse(text, document, errors)) return true;
  LOG_WARNING("Failed to parse log file: %s", errors.c_str());
  LOG_WARNING("Any existing log data has been lost");
  return false;
}
