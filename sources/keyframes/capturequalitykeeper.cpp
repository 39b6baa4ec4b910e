#include "keyframes/capturequalitykeeper.h"

#include <memory>

#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The first float slider named exactly "Quality" of the project's current
// render; null when there is none.
FloatSlider* FindCaptureQualitySlider(VoxelProject& project) {
  RenderSchemes* schemes = project.GetRenderSchemes();
  SchemeRender* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  if (render == nullptr) return nullptr;
  for (FloatSlider& slider : render->GetFloatVect()) {
    if (slider.name == "Quality") return &slider;
  }
  return nullptr;
}

}  // namespace

void CaptureQualityKeeper::Save(VoxelProject* project) {
  if (project == nullptr) return;
  Slot& slot = m_slots[project->GetIsAttached() ? 1 : 0];
  if (FloatSlider* quality = FindCaptureQualitySlider(*project)) {
    slot.quality = quality->value;
    quality->value = quality->min;
  }
  const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
  slot.foveation = renderer != nullptr && renderer->GetFoveated();
}

void CaptureQualityKeeper::Recover(VoxelProject* project) {
  if (project == nullptr) return;
  Slot& slot = m_slots[project->GetIsAttached() ? 1 : 0];
  if (slot.quality != kNothingSaved) {
    if (FloatSlider* quality = FindCaptureQualitySlider(*project)) {
      quality->value = slot.quality;
      slot.quality = kNothingSaved;
    }
  }
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) {
    renderer->SetFoveated(slot.foveation);
  }
}
