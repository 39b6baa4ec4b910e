#include "menustates/coreactionmenuservices.h"

#include "core.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "virtualdisplay/tablet.h"

namespace {

const Core* CoreOf(const MenuStateMachine* machine) { return machine != nullptr ? machine->GetCore() : nullptr; }

NarrationPlayer* NarrationOf(const MenuStateMachine* machine) {
  const Core* core = CoreOf(machine);
  return core != nullptr ? core->GetNarrationPlayer() : nullptr;
}

PresentationManager* PresentationsOf(const MenuStateMachine* machine) {
  const Core* core = CoreOf(machine);
  return core != nullptr ? core->GetPresentationManager() : nullptr;
}

Tablet* TabletOf(const MenuStateMachine* machine) {
  const Core* core = CoreOf(machine);
  return core != nullptr ? core->GetTablet() : nullptr;
}

}  // namespace

int CoreActionMenuServices::GetNarrationState() const {
  const NarrationPlayer* player = NarrationOf(m_machine);
  return player != nullptr ? player->GetState() : ActionMenuServices::GetNarrationState();
}

void CoreActionMenuServices::StopNarration() {
  if (NarrationPlayer* player = NarrationOf(m_machine)) player->StopPlaying();
}

int CoreActionMenuServices::GetPresentationState() const {
  const PresentationManager* presentations = PresentationsOf(m_machine);
  return presentations != nullptr ? presentations->GetState() : ActionMenuServices::GetPresentationState();
}

void CoreActionMenuServices::StopPresentation() {
  if (PresentationManager* presentations = PresentationsOf(m_machine)) presentations->StopPlaying(false);
}

void CoreActionMenuServices::SetTabletEnabled(bool enabled) {
  if (Tablet* tablet = TabletOf(m_machine)) tablet->SetIsEnabled(enabled);
}

void CoreActionMenuServices::SetTabletTransform(const glm::mat4& transform) {
  if (Tablet* tablet = TabletOf(m_machine)) tablet->SetTransform(transform);
}

// While the timeline drives the view (its intro or its key frames play, or
// a capture records) the shown time point follows it, not the other way.
void CoreActionMenuServices::UpdateKeyFrameTime(VoxelProject& project) {
  const Core* core = CoreOf(m_machine);
  KeyFrameManager* keyFrames = core != nullptr ? core->GetKeyFrameManager() : nullptr;
  if (keyFrames == nullptr || keyFrames->GetPlayIntroSequence() || keyFrames->GetPlayKeyFrameSequence() ||
      keyFrames->GetIsCapturing()) {
    return;
  }
  keyFrames->SetTime(project.GetKeyFrameTimeMs(), false);
  keyFrames->SetAreMenusDirty(true, true);
}
