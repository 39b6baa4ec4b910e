#pragma once
// For the headless tool tests: the rig's head and right hand posed where
// the tool tests hold them, the back end started, and a fresh project of
// `scale` world metres per project unit made the Core's project (owned by
// the Core).
namespace testing_support {
class HeadsetRig;
}
class VoxelProject;

namespace testing_support {

VoxelProject* StartHeadsetWithProject(HeadsetRig& rig, float scale);

}  // namespace testing_support
