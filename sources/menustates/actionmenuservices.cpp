#include "menustates/actionmenuservices.h"

#include "core.h"
#include "menustates/menustatemachine.h"
#include "menustates/meshreviewmenustate.h"
#include "projects/voxelproject/voxelproject.h"

bool ActionMenuServices::IsReviewingMeshes(const VoxelProject& project) const { return project.GetMeshReviewMode(); }

void ActionMenuServices::OpenMeshReview(MenuStateMachine& machine) { machine.PushState<MeshReviewMenuState>(); }

void ActionMenuServices::ReloadProjectDependentMenus(MenuStateMachine& machine, int channelCount) {
  const Core* core = machine.GetCore();
  machine.ReloadWristMenu(channelCount, core != nullptr && core->HasAttachedProject());
}

// The driver keeps no copies of mask blocks beside their textures, so
// there are no outdated copies to drop first, and it writes the blocks at
// once whether or not the frame changes.
void ActionMenuServices::SaveEditedMaskBlocks(VoxelProject& project, bool frameChanges) {
  (void)frameChanges;
  project.GetOctree()->SaveUpdatedMaskBlocks();
}
