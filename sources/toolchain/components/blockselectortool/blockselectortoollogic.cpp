/*
 * Polls the two buttons once per update and uses the same pair of states for the tip marker and
 * for the block selector, so the colour shown and the action taken belong together. Update finds
 * the project and leaves without one; DrawTipMarker relies on that check. Apart from the show-size
 * switch the class keeps no state between updates.
 */
#include "toolchain/components/blockselectortool/blockselectortoollogic.h"

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

namespace {

using BlockSelectorButton = NQ::VR::IController::Button;

// The menu handler stores the size under its own constant with this same text; the two must stay
// equal or the sphere no longer follows the slider.
constexpr const char* kCellSizeSetting = "vqFindCellSize";
// The colours of the block selector's outline: green paints, pink erases.
const glm::ivec4 kPaintColour(100, 255, 100, 255);
const glm::ivec4 kEraseColour(255, 100, 150, 255);

}  // namespace

int BlockSelectorToolLogic::TypeId() { return ComponentTypeIdOf<BlockSelectorToolLogic>(); }

VoxelProject* BlockSelectorToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// The cell size is a diameter, hence the halving. With scale 2, a cell of 30 voxels and voxel
// sides of 0.1 and 0.3 the result is 2 x 15 x 0.4 / 2 = 6. A project without a transformation
// counts as scale 1.
float BlockSelectorToolLogic::CellSphereSize(const VoxelProject& project, float cellVoxels) {
  const ITransformation* const placement = project.GetTransformation();
  const float scale = placement != nullptr ? placement->GetScale() : 1.0f;
  const glm::vec3 voxel = project.GetProjectFile().GetVoxelSize();
  return scale * (cellVoxels / 2.0f) * (voxel.x + voxel.y) / 2.0f;
}

void BlockSelectorToolLogic::Update(float) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const bool grip = IsButtonPressed(controller, BlockSelectorButton::Grip);
  const bool trigger = IsButtonPressed(controller, BlockSelectorButton::Trigger);
  const Core* const core = GetTool()->GetCore();
  if (!IsKeyFrameCapture(core) && !IsKeyFramePreviewCapture(core)) DrawTipMarker(*project, grip, trigger);
  // Outside the capture test on purpose of the flow: painting goes on while the marker is hidden.
  // Both buttons held give mode 3, the trigger alone 2.
  if (BlockSelector* const blocks = project->GetBlockSelector())
    blocks->HighlightBlockAt(GetControllerTipPositionInProject(controller), ModeOf(grip, trigger));
}

// Uses the core without a null test, as Update calls it only after finding a project through that
// core.
void BlockSelectorToolLogic::DrawTipMarker(const VoxelProject& project, bool grip, bool trigger) const {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  UserGeometrySync* const sync = core->GetUserGeometrySync();
  if (renderer == nullptr || sync == nullptr) return;
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  const glm::ivec4& colour = grip ? kEraseColour : kPaintColour;
  if (!m_showSize) {
    renderer->AddVertex(tip, trigger ? kPaintingPointSize : kPointSize, colour);
    sync->EndPoints();
    renderer->EndPoints();
    return;
  }
  renderer->AddVertex(tip, CellSphereSize(project, ConfigManager::GetFloatVariable(kCellSizeSetting)), colour);
  // The sync ends a point here too, though the local renderer ends a sphere.
  sync->EndPoints();
  renderer->EndSpheres();
}
