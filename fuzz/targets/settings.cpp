// Settings documents: merged into a settings store, then read back.
#include <string_view>

#include "configsettings/variableconfigurations.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  VariableConfigurations settings;
  settings.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  settings.GetBool("fuzz");
  settings.GetInt("fuzz");
  settings.GetFloat("fuzz");
  settings.GetVec2("fuzz");
  return 0;
}
