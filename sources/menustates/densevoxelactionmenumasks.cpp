// The mask display boxes of the volume action menu: what the volume
// renderer draws of the mask volume, the octree's mask preview and the
// thresholded-masks setting. The masked, unmasked and colour flags go to
// the room's peers as one bit set.
#include <array>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/densevoxelactionmenustate.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Peers read the mask display as bits: 4 always, 8 masked voxels, 16
// unmasked voxels, 32 mask colours.
constexpr int kMaskDisplayBase = 4;
constexpr int kMaskDisplayMasked = 8;
constexpr int kMaskDisplayUnmasked = 16;
constexpr int kMaskDisplayColors = 32;
// Other parts of the program send "show_mask_octree" with this value after
// switching the preview themselves.
constexpr float kMaskPreviewEchoBelow = -999.0f;
constexpr const char* kThresholdedMasksSetting = "showThresholdedMasks";
const std::array<const char*, 5> kPreviewDependentMaskBoxes{"MaskColorsCheckbox", "MaskedVoxelsCheckbox",
                                                            "InvisiblyMaskedVoxelsCheckbox",
                                                            "UnmaskedVoxelsCheckbox", "ThresholdedMasksCheckbox"};

}  // namespace

void DenseVoxelActionMenuState::SetMaskBox(const char* name, bool checked) const {
  if (auto* box = dynamic_cast<CheckBox*>(Element(name))) box->SetChecked(checked);
}

void DenseVoxelActionMenuState::RefreshMaskBoxes() {
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
  if (renderer == nullptr) return;
  SetMaskBox("MaskColorsCheckbox", renderer->GetShowMaskLayer());
  SetMaskBox("MaskedVoxelsCheckbox", renderer->GetShowMaskedVoxels());
  SetMaskBox("InvisiblyMaskedVoxelsCheckbox", renderer->GetShowInvisiblyMaskedVoxels());
  SetMaskBox("UnmaskedVoxelsCheckbox", renderer->GetShowUnmaskedVoxels());
  SetMaskBox("ThresholdedMasksCheckbox", ConfigManager::GetBoolVariable(kThresholdedMasksSetting));
  const bool preview = renderer->GetMaskPreviewFlag();
  SetMaskBox("MaskOctreePreviewCheckbox", preview);
  for (const char* name : kPreviewDependentMaskBoxes) {
    if (auto* box = dynamic_cast<CheckBox*>(Element(name))) box->SetEnabled(preview);
  }
}

void DenseVoxelActionMenuState::RefreshMaskColorsBox() {
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock()) {
    SetMaskBox("MaskColorsCheckbox", renderer->GetShowMaskLayer());
  }
}

void DenseVoxelActionMenuState::OnShowMaskPreview(const Event& event) {
  if (event.value < kMaskPreviewEchoBelow && GetGUIRoot() != nullptr) {
    SetMaskBox("MaskOctreePreviewCheckbox", event.state);
  } else if (OctreeDriver* octree = m_project->GetOctree()) {
    octree->ToggleMaskPreviewMode(event.state);
  }
  RequestRefresh();
}

void DenseVoxelActionMenuState::OnShowMaskFlag(const Event& event) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
  if (renderer == nullptr) return;
  if (event.action == "show_mask_colors") renderer->SetShowMaskLayer(event.state);
  if (event.action == "show_masked_voxels") renderer->SetShowMaskedVoxels(event.state);
  if (event.action == "show_unmasked_voxels") renderer->SetShowUnmaskedVoxels(event.state);
  if (event.action == "show_invisibly_masked_voxels") {
    renderer->SetShowInvisiblyMaskedVoxels(event.state);
    return;
  }
  MultiplayerClient* client = GetCore()->GetMultiplayerClient();
  if (client == nullptr) return;
  client->UpdateShowHideMasks(kMaskDisplayBase + (renderer->GetShowMaskedVoxels() ? kMaskDisplayMasked : 0) +
                              (renderer->GetShowUnmaskedVoxels() ? kMaskDisplayUnmasked : 0) +
                              (renderer->GetShowMaskLayer() ? kMaskDisplayColors : 0));
}

void DenseVoxelActionMenuState::OnThresholdedMasks(const Event& event) {
  // Saves the settings and runs the settings-changed callback.
  ConfigManager::SetBoolVariable(kThresholdedMasksSetting, event.state);
}
