#pragma once
// The records a fixture server appends to a log, one JSON document a line,
// in order. A line that is not JSON reads as a null value.
#include <string>
#include <vector>

#include <json/json.h>

namespace testing_support {

std::vector<Json::Value> ReadJsonLines(const std::string& text);

}  // namespace testing_support
