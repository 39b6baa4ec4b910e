/*
 * Answers colour lookups from one constant table in which a row's index is its id. The name map is
 * built from the same rows, so names and ids cannot drift apart. Ids outside the table fall back
 * to black, "Error" or their decimal number, depending on the function asked.
 */
#include "foundation/countingpointmanager/countingcolors.h"

#include <array>
#include <cctype>
#include <stdexcept>

namespace CountingColors {

namespace {

struct CountingColorEntry {
  const char* name;
  glm::ivec3 rgb;
};

// Row order is the id: moving a row changes what stored ids mean, and "Eraser" must stay at index
// kEraserId.
const std::array<CountingColorEntry, 8> kCountingColorTable = {{
    {"Red", {240, 0, 15}},
    {"Orange", {255, 127, 0}},
    {"Yellow", {255, 240, 15}},
    {"Green", {0, 240, 15}},
    {"Cyan", {0, 255, 255}},
    {"Blue", {0, 0, 255}},
    {"Violet", {139, 0, 139}},
    {"Eraser", {0, 0, 0}},
}};

bool IsCountingColorTableId(int32_t id) {
  return id >= 0 && id < static_cast<int32_t>(kCountingColorTable.size());
}

}  // namespace

glm::ivec3 GetColorByID(int32_t id) {
  return IsCountingColorTableId(id) ? kCountingColorTable[static_cast<size_t>(id)].rgb : glm::ivec3(0);
}

std::string GetColorNameByID(int32_t id) {
  return IsCountingColorTableId(id) ? kCountingColorTable[static_cast<size_t>(id)].name : "Error";
}

const std::map<std::string, int32_t>& GetNameToIdMap() {
  static const std::map<std::string, int32_t> names = [] {
    std::map<std::string, int32_t> table;
    for (size_t i = 0; i < kCountingColorTable.size(); ++i)
      table[kCountingColorTable[i].name] = static_cast<int32_t>(i);
    return table;
  }();
  return names;
}

// Id 9 gives "9" here, where GetColorNameByID would give "Error" and lose the number.
std::string GetExchangeFieldByID(int32_t id) {
  return IsCountingColorTableId(id) ? kCountingColorTable[static_cast<size_t>(id)].name : std::to_string(id);
}

std::optional<int32_t> ParseColorField(const std::string& field) {
  // Index of the first digit: 1 for "-3", 0 for "3". A lone "-" has no character there and goes on
  // to the name lookup.
  const size_t digit = !field.empty() && field[0] == '-' ? 1 : 0;
  if (field.size() > digit && std::isdigit(static_cast<unsigned char>(field[digit]))) {
    size_t used = 0;
    const int32_t id = std::stoi(field, &used);
    if (used != field.size()) throw std::invalid_argument("the colour \"" + field + "\" is no whole number");
    return id;
  }
  // Tested apart because the map holds table names only, and "Error" is not among them.
  if (field == GetColorNameByID(kUnnamedColorId)) return kUnnamedColorId;
  const auto& names = GetNameToIdMap();
  const auto found = names.find(field);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

}  // namespace CountingColors
