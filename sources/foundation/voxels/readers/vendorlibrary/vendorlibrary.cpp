#include "foundation/voxels/readers/vendorlibrary/vendorlibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "configsettings/configmanager.h"

namespace {

std::mutex g_loadMutex;
// Guarded by g_loadMutex: the libraries loaded, by path.
std::map<std::string, void*>& Loaded() {
  static std::map<std::string, void*> loaded;
  return loaded;
}

}  // namespace

std::string VendorLibrary::ConfiguredPath(const char* setting) {
  return ConfigManager::HoldsVariable(setting) ? ConfigManager::GetStringVariable(setting) : "";
}

void* VendorLibrary::Load(const char* setting, const char* libraryName, std::string& error) {
  const std::string path = ConfiguredPath(setting);
  if (path.empty()) {
    error = std::string("the ") + libraryName + " library is not configured (setting " + setting + ")";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_loadMutex);
  const auto known = Loaded().find(path);
  if (known != Loaded().end()) return known->second;
  // The library is a path the user chose, so it is loaded as given; local
  // binding keeps its symbols from resolving anyone else's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = std::string("the ") + libraryName + " library " + path + " could not be loaded" +
            (reason != nullptr ? std::string(": ") + reason : std::string());
    return nullptr;
  }
  Loaded().emplace(path, handle);
  return handle;
}

void* VendorLibrary::Symbol(void* library, const char* name) { return dlsym(library, name); }
