#pragma once
// Points a vendor-library setting at a stand-in for the life of a test and
// empties it afterwards, so no other test finds a library configured.
#include <string>

#include "configsettings/configmanager.h"

namespace standin {

class ConfiguredLibrary {
 public:
  ConfiguredLibrary(const char* setting, const std::string& path) : m_setting(setting) {
    ConfigManager::SetStringVariable(m_setting, path);
  }
  ~ConfiguredLibrary() { ConfigManager::SetStringVariable(m_setting, ""); }
  ConfiguredLibrary(const ConfiguredLibrary&) = delete;
  ConfiguredLibrary& operator=(const ConfiguredLibrary&) = delete;

 private:
  const char* m_setting;
};

}  // namespace standin
