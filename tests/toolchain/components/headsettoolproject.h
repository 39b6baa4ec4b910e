#pragma once
// For the headless tool tests: the rig's head and right hand posed where
// the tool tests hold them, the back end started, and a fresh project of
// `scale` world metres per project unit made the Core's project (owned by
// the Core). StartHeadsetWithCube does the same with the grey cube of
// greycubeproject.h converted into `folder` as `name` and opened.
#include <string>

#include <boost/filesystem/path.hpp>

namespace testing_support {
class HeadsetRig;
}
class VoxelProject;

namespace testing_support {

VoxelProject* StartHeadsetWithProject(HeadsetRig& rig, float scale);
VoxelProject* StartHeadsetWithCube(HeadsetRig& rig, const boost::filesystem::path& folder, const std::string& name);

}  // namespace testing_support
