#include "corestudiostate.h"

#include "core.h"
#include "keyframes/keyframemanager.h"

bool CoreStudioState::GetIsCapturing() const {
  const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
  return keyFrames != nullptr && keyFrames->GetIsCapturing();
}
