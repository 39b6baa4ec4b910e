/*
 * Parses a semicolon-separated setting into type entries and converts between a type number and
 * the list name a hoc file uses for it. ReadSWCTypeNames parses the setting anew on each call.
 * HocListName and HocUnknownListType share one prefix, so type 12 without a name becomes
 * "Unknown12" and reads back as 12.
 */
#include "neuronhoc/swctypenames.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kHocUnknownList = "Unknown";

std::optional<int32_t> SWCTypeCodeNumber(const std::string& code) {
  try {
    // Text without a number and a number too large for int throw different exceptions, but both
    // derive from std::logic_error, so either one ends in the warning.
    return std::stoi(code);
  } catch (const std::logic_error&) {
    LOG_WARNING("The skeleton type code \"%s\" of \"swcTypes\" is not a number; its name is not used", code.c_str());
    return std::nullopt;
  }
}

}  // namespace

std::vector<SWCTypeName> ParseSWCTypeNames(const std::string& setting) {
  std::vector<SWCTypeName> names;
  std::istringstream entries(setting);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    const size_t colon = entry.find(':');
    // Only the first colon splits an entry: "3:a:b" gives the code "3" and the name "a:b".
    if (entry.empty() || colon == std::string::npos) continue;
    SWCTypeName name;
    name.code = entry.substr(0, colon);
    name.name = entry.substr(colon + 1);
    // An entry with a bad code is still added to the list, just without a number.
    name.number = SWCTypeCodeNumber(name.code);
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<SWCTypeName> ReadSWCTypeNames() { return ParseSWCTypeNames(ConfigManager::GetStringVariable("swcTypes")); }

std::string HocListName(const std::string& name, int32_t type) {
  if (name.empty()) return type >= 0 ? kHocUnknownList + std::to_string(type) : kHocUnknownList;
  // For example, "2nd order" becomes "_2nd_order".
  std::string list = std::isdigit(static_cast<unsigned char>(name[0])) ? "_" : "";
  for (char c : name) list += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
  return list;
}

std::optional<int32_t> HocUnknownListType(const std::string& listName) {
  const std::string prefix = kHocUnknownList;
  if (listName.size() <= prefix.size() || listName.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string digits = listName.substr(prefix.size());
  // Nine digits at most reach 999999999, which fits an int32_t, so the stoi below cannot throw. A
  // sign is refused as well.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoi(digits);
}
