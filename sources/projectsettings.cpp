#include "projectsettings.h"

#include "configsettings/configmanager.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfiles.h"
#include "projectfileio/projectsignature.h"
#include "projectfileio/projectsummary.h"

namespace ProjectSettings {

namespace {

// Whether `name` is to be read from the settings. A host that never loads
// them (the command line's convert and info) takes the defaults, which are
// the zero values, without a missing-setting warning on every run.
bool Held(const char* name) {
  return ConfigManager::IsLoaded() || ConfigManager::HoldsVariable(name);
}

}  // namespace

int CompressionLevel() {
  const char* name = "projectCompressionLevel";
  return Held(name) ? ConfigManager::GetIntVariable(name) : 0;
}

std::vector<std::string> TrustedKeys() {
  const char* name = "trustedProjectKeys";
  if (!Held(name)) return {};
  return ProjectIO::ProjectSignature::ParseKeyList(ConfigManager::GetStringVariable(name));
}

ProjectIO::Project OpenProject(const boost::filesystem::path& path) {
  return ProjectIO::OpenProject(path, TrustedKeys());
}

ProjectIO::Project OpenStandardProject(const boost::filesystem::path& path) {
  return ProjectIO::OpenStandardProject(path, TrustedKeys());
}

std::string DescribeProject(const boost::filesystem::path& path) {
  return ProjectIO::DescribeProject(path, TrustedKeys());
}

ConversionDriver* NewConversionDriver(bool asMask) {
  auto* driver = new ConversionDriver(asMask);
  driver->SetCompressionLevel(CompressionLevel());
  return driver;
}

}  // namespace ProjectSettings
