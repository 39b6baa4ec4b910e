#pragma once
// LabelCsv: the label-text CSV file.
//
// Written: one line per text, the text's bytes followed by ",\n", no
// header. A text holding a comma, a carriage return or a line feed, or
// starting with a double quote, is written between double quotes with its
// inner quotes doubled, so that it reads back as one field here and in
// common CSV readers; every other text is written unchanged.
//
// Read: UTF-16 text as its UTF-8 (TextAfterByteOrderMark); after a UTF-8 byte
// order mark (as spreadsheets save CSV), every carriage return and line feed
// ends a line and every comma (every tab in a file named as tab-separated) a
// field, outside double quotes; a field that starts with a quote runs to the
// closing quote ("" inside is one quote). Each field, trimmed of white space,
// is one text; empty ones are skipped.
//
// Another program's table of labels is read as a table instead: its first
// line is a header that names the label column ("label", "labels", "label
// text", "text" in any case; a lone "Label," is this writer's text), its
// fields separated by commas, ';' or tabs (CsvSeparatorOf). Each later row
// gives the field of that column, the one after it in a row one field
// longer than the header (pandas' index, R's row names). Under a header of
// one field each row is one text, its commas its own (Python's excel-tab
// dialect quotes none), or the second of two quoted fields a space apart
// (R's write.table).
#include <string>
#include <vector>

class LabelCsv {
 public:
  static std::string Write(const std::vector<std::string>& texts);
  // The texts of a file's content in order, duplicates kept. `separator`:
  // the comma, or a tab for a file whose name says it separates its fields
  // by tabs (IsTabSeparatedName), whose commas are its texts' own.
  static std::vector<std::string> Read(const std::string& file, char separator = ',');
};
