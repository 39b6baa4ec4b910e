#pragma once
// The structure type names of the setting "swcTypes": entries separated by
// ";", each a type code, ":" and a name ("0:undefined;1:soma;..."). An
// empty entry or one without ":" is skipped. The code is kept as written
// for the SWC header; its number is there only when the code reads as a
// decimal integer (a bad code is warned about once per reading).
// Stateless; any thread that may read the settings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SWCTypeName {
  std::string code;
  std::optional<int32_t> number;
  std::string name;
};

// The entries of `setting` in setting order.
std::vector<SWCTypeName> ParseSWCTypeNames(const std::string& setting);
// The entries of the current "swcTypes".
std::vector<SWCTypeName> ReadSWCTypeNames();
// The name of a type's SectionList in a hoc file: `name` with every
// character other than a letter, a digit or "_" made "_", and "_" ahead of
// a leading digit; for a type without a name (or an empty one)
// "Unknown<type>" ("Unknown" for a negative type).
std::string HocListName(const std::string& name, int32_t type);
// The type a list named "Unknown<digits>" stands for.
std::optional<int32_t> HocUnknownListType(const std::string& listName);
