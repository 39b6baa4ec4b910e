#pragma once
// CommentedJson: parses a JSON document that may carry C and C++ style
// comments, as the exchange files written by hand or by other tools do.
// Stateless; any thread.
#include <string>

#include <json/value.h>

class CommentedJson {
 public:
  // False, with jsoncpp's messages in `errors`, when `text` does not parse
  // (nesting deeper than jsoncpp's stack limit included).
  static bool Parse(const std::string& text, Json::Value& document, std::string& errors);
  // The same, refusing anything but white space and comments after the
  // document (a file that is two run together would lose the second) and a
  // member named twice in one object (which one was meant is not known).
  static bool ParseWhole(const std::string& text, Json::Value& document, std::string& errors);
  // Parse's messages, which run over several indented lines, on one line.
  static std::string OneLine(const std::string& errors);
};
