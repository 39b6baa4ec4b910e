#pragma once
// Converts a source into a project (the command line's path) and checks
// the project against the source: size, frames, channels, sample type,
// voxel size and unit, and every voxel of every frame at full resolution.
#include <string>

#include "foundation/voxels/readers/dataprovider.h"

namespace voxel_fixtures {

// Uses gtest assertions; `folder` receives the project "converted".
void ExpectConversionMatchesSource(DataProvider source, const std::string& folder,
                                   const std::string& unitUtf8);

}  // namespace voxel_fixtures
