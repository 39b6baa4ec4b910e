#include "projectsettings.h"

#include "configsettings/configmanager.h"
#include "foundation/voxels/conversiondriver.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfiles.h"
#include "projectfileio/projectsignature.h"
#include "projectfileio/projectsummary.h"

namespace ProjectSettings {

int CompressionLevel() { return ConfigManager::GetIntVariable("projectCompressionLevel"); }

std::vector<std::string> TrustedKeys() {
  return ProjectIO::ProjectSignature::ParseKeyList(
      ConfigManager::GetStringVariable("trustedProjectKeys"));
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
