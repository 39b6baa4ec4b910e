#pragma once
// A small converted project for the menus' tests: a grey 8 x 8 x 8 cube of
// voxels halfway up their range (8-bit 128, or of `type` 16-bit 32768 or
// float 0.5) with `channels` channels and `frames` time points,
// written by the conversion driver into `folder`/`name`. Returns the
// project file's path.
// Fails the calling test when the conversion does not succeed.
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/datatype.h"

class VoxelProject;

namespace testing_support {

std::string ConvertGreyCubeProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                   int frames = 1, ProjectIO::DataType type = ProjectIO::UINT8);
// The project file at `path` opened as the engine opens it (the render
// schemes read first, once), its first frame loaded; owned by the caller.
VoxelProject* OpenConvertedProject(const std::string& path, bool attached);

}  // namespace testing_support
