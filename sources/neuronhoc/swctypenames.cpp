#include "neuronhoc/swctypenames.h"

#include <sstream>
#include <stdexcept>

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

std::optional<int32_t> SWCTypeCodeNumber(const std::string& code) {
  try {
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
    if (entry.empty() || colon == std::string::npos) continue;
    SWCTypeName name;
    name.code = entry.substr(0, colon);
    name.name = entry.substr(colon + 1);
    name.number = SWCTypeCodeNumber(name.code);
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<SWCTypeName> ReadSWCTypeNames() { return ParseSWCTypeNames(ConfigManager::GetStringVariable("swcTypes")); }
