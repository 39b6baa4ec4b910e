#include "online/serviceaddress.h"

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/nqlog.h"

namespace WebUtils {

std::string HttpsBaseSetting(const std::string& name, bool trailingSlash) {
  std::string base = ConfigManager::GetStringVariable(name.c_str());
  if (base.rfind("https://", 0) != 0) {
    LOG_WARNING("The setting \"%s\" is not an https address; the service is not used", name.c_str());
    return {};
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (trailingSlash) base += '/';
  return base;
}

}  // namespace WebUtils
