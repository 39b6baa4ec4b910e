/*
 * Each hook looks up the services it needs from the borrowed Core at the moment it is called and
 * skips those that are null, so the class keeps no state of its own between switches. The two
 * hooks for an entered state share SetProjectsFoveated, and the foveatedRendering setting decides
 * what each passes on.
 */
#include "vrselector/coreselectorsurroundings.h"

#include <memory>
#include <string>

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "capture/dronecamera.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

void CoreSelectorSurroundings::BeforeSwitch() {
  const AudioScene* audio = m_core.GetAudioScene();
  const std::shared_ptr<AudioDeviceSelector> devices = audio != nullptr ? audio->GetDeviceSelector() : nullptr;
  if (devices != nullptr) devices->ApplyConfiguredDevices();
}

void CoreSelectorSurroundings::OnDesktopBackEnd() {
  if (MenuStateMachine* menus = m_core.GetMenuStateMachine()) menus->SetIsMenuOpen(false, true);
  if (KeyFrameManager* keyFrames = m_core.GetKeyFrameManager()) keyFrames->ResetCameraTransformation();
}

// Pops a single state, and only from an open menu; a closed one keeps its stack as it was.
void CoreSelectorSurroundings::BeforeHeadsetStart() {
  MenuStateMachine* menus = m_core.GetMenuStateMachine();
  if (menus != nullptr && menus->IsMenuOpen()) menus->PopState();
}

void CoreSelectorSurroundings::OnDesktopEntered() {
  if (DroneCamera* drone = m_core.GetDroneCamera()) drone->SetDroneEnabled(false);
  // Any value but "On" turns foveation off here. With "Auto", entering a headset turns it on and
  // coming back to the desktop turns it off again.
  SetProjectsFoveated(ConfigManager::GetStringVariable("foveatedRendering") == "On");
}

void CoreSelectorSurroundings::OnHeadsetEntered(VRSelector::State) {
  m_core.ResetProjectSelection();
  if (KeyFrameManager* keyFrames = m_core.GetKeyFrameManager()) keyFrames->SetPlayIntroSequence(false);
  if (ConfigManager::GetStringVariable("foveatedRendering") != "Auto") return;
  SetProjectsFoveated(true);
  // An open settings tab shows the octree's state afresh.
  NQ::EventManager* events = m_core.GetEventManager();
  // The projects have already changed by now, so the refreshed tab reads the new state.
  if (events == nullptr) return;
  NQ::BasicEvents::GUIAction refresh;
  refresh.action = "button_octreeTab";
  refresh.argument = "refresh";
  events->Publish(refresh, MenuStateMachine::kMenuEventMask);
}

void CoreSelectorSurroundings::SetProjectsFoveated(bool foveated) {
  // Either project may be null, and lock() gives null once a project's renderer is gone; both
  // cases are skipped.
  for (VoxelProject* project : {BaseProject::ToVoxelProject(m_core.GetProject()), m_core.GetAttachedProject()}) {
    const std::shared_ptr<DenseVoxelRenderer> renderer = project != nullptr ? project->GetDVR().lock() : nullptr;
    if (renderer != nullptr) renderer->SetFoveated(foveated);
  }
}
