#pragma once
// A small converted project for the menus' tests: a grey 8 x 8 x 8 cube of
// 8-bit voxels (all 128) with `channels` channels and `frames` time
// points, written by the conversion driver into `folder`/`name`. Returns the project file's path.
// Fails the calling test when the conversion does not succeed.
#include <string>

#include <boost/filesystem/path.hpp>

namespace testing_support {

std::string ConvertGreyCubeProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                   int frames = 1);

}  // namespace testing_support
