#pragma once
// CountingColors: the marker colours of counting points, which the point
// traces share. Ids 0 to 6 are the categories a user counts (red to
// violet), 7 is the eraser, and any other id is an error colour; only ids
// 0 to 6 are ever drawn. Names are the exchange files' colour field,
// capitalised and matched case-sensitively; an id no name has is written
// there as its number. Stateless; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

namespace CountingColors {

// Ids 0 .. kCountedColorCount - 1 are counted and drawn.
constexpr int32_t kCountedColorCount = 7;
constexpr int32_t kEraserId = 7;
// The id an import gives a point whose colour field reads "Error": the name
// earlier exports wrote for every id outside the table, whose number is
// lost. No colour names it, so such points are kept and counted but not
// drawn, and a point of it can still be erased.
constexpr int32_t kUnnamedColorId = 8;

// The RGB triple (0 to 255) of an id; black for the eraser and any other id.
glm::ivec3 GetColorByID(int32_t id);
// "Red" ... "Violet", "Eraser"; "Error" for any other id.
std::string GetColorNameByID(int32_t id);
// The eight names of ids 0 to 7.
const std::map<std::string, int32_t>& GetNameToIdMap();

// An export's colour field: the name of ids 0 to 7, the decimal number of
// any other id, so that ParseColorField gives every id back.
std::string GetExchangeFieldByID(int32_t id);
// The colour of an import's colour field: the field's integer when it
// starts with a decimal digit, or with "-" and one (std::stoi, which throws
// std::invalid_argument or std::out_of_range, and std::invalid_argument
// also for a field that only begins with an integer, as a damaged "3x"
// does), otherwise the id of one of the eight names, or kUnnamedColorId for
// "Error"; empty for any other text.
std::optional<int32_t> ParseColorField(const std::string& field);

}  // namespace CountingColors
