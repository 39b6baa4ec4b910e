/*
 * Both answers come from services fetched from the Core at the call; a missing key-frame manager
 * or drone camera reads as false.
 */
#include "corestudiostate.h"

#include "capture/dronecamera.h"
#include "core.h"
#include "keyframes/keyframemanager.h"

bool CoreStudioState::GetIsCapturing() const {
  const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
  return keyFrames != nullptr && keyFrames->GetIsCapturing();
}

bool CoreStudioState::GetIsDroneEnabled() const {
  const DroneCamera* drone = m_core->GetDroneCamera();
  return drone != nullptr && drone->GetIsDroneEnabled();
}
