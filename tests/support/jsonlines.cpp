/*
 * Splits the text at newlines and parses each line into a record of its own; a newline at the end
 * adds none.
 */
#include "support/jsonlines.h"

#include <sstream>

namespace testing_support {

std::vector<Json::Value> ReadJsonLines(const std::string& text) {
  std::istringstream lines(text);
  std::vector<Json::Value> records;
  for (std::string line; std::getline(lines, line);) {
    Json::Value record;
    std::istringstream(line) >> record;
    records.push_back(record);
  }
  return records;
}

}  // namespace testing_support
