#pragma once
// ProjectSettings: the settings that decide how projects are written and
// opened, read from ConfigManager for the project layer, which takes them
// as values. The entry points below are the project-layer calls as the
// hosts make them, with these settings filled in.
//
// - "projectCompressionLevel": the LZ4 level of new projects' blocks (0:
//   fast mode; 1 to 12: high compression at that level; the block writer
//   takes values outside as the nearest of them).
// - "trustedProjectKeys": the public keys (base64, separated by commas,
//   semicolons or white space) a signed project must be signed with; empty:
//   any key.
// When the settings were never loaded (the command line's convert and
// info) and hold no such name, a setting is its default, given above,
// without the warning of a missing setting.
//
// Threads: any (ConfigManager locks itself).
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "projectfileio/project.h"

class ConversionDriver;

namespace ProjectSettings {

int CompressionLevel();
std::vector<std::string> TrustedKeys();

// ProjectIO::OpenProject with the trusted keys; throws as it does.
ProjectIO::Project OpenProject(const boost::filesystem::path& path);
// ProjectIO::OpenStandardProject with the trusted keys.
ProjectIO::Project OpenStandardProject(const boost::filesystem::path& path);
// ProjectIO::DescribeProject with the trusted keys.
std::string DescribeProject(const boost::filesystem::path& path);
// A new conversion driver (the caller owns it) with the compression level.
ConversionDriver* NewConversionDriver(bool asMask);

}  // namespace ProjectSettings
