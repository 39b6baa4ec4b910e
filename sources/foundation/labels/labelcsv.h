#pragma once
// LabelCsv: the label-text CSV file.
//
// Written: one line per text, the text's bytes followed by ",\n", no
// header. A text holding a comma, a carriage return or a line feed, or
// starting with a double quote, is written between double quotes with its
// inner quotes doubled, so that it reads back as one field here and in
// common CSV readers; every other text is written unchanged.
//
// Read: after a UTF-8 byte order mark (as spreadsheets save CSV), every
// carriage return and line feed ends a line and every comma a
// field, outside double quotes; a field that starts with a quote runs to
// the closing quote ("" inside is one quote). Each field, trimmed of
// white space, is one text; empty ones are skipped.
#include <string>
#include <vector>

class LabelCsv {
 public:
  static std::string Write(const std::vector<std::string>& texts);
  // The texts of a file's content in order, duplicates kept.
  static std::vector<std::string> Read(const std::string& file);
};
