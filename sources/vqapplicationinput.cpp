// Desktop input reaching vqApplication: the application's own key bindings,
// then the event goes to every enabled listener of its kind. Bindings act
// on release only, so holding a key does nothing until it is let go.
#include "audio/mp4decoder.h"
#include "configsettings/configmanager.h"
#include "glfwcallbacks/enginekeys.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "keyframes/keyframemanager.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "profilerwindow.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/monitorlaser.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselector.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "scene/roommanager.h"
#include "vqapplication.h"

template <class T>
void vqApplication::Publish(const T& event) {
  if (m_core == nullptr || m_core->GetEventManager() == nullptr) return;
  m_core->GetEventManager()->Publish(event, NQ::kAllEventCategories);
}

bool vqApplication::ApplyKeyBinding(const NQ::BasicEvents::OnKeyEvent& event) {
  if (event.action != NQ::BasicEvents::kActionRelease) return false;
  switch (event.key) {
    case EngineKey::Backspace:
      ResetViewToStart();
      return false;
    case EngineKey::R:
      return RecordKeyFrameVideo();
    case EngineKey::Space:
      ToggleVideo();
      return false;
    case EngineKey::Escape:
      if (VRSelector* selector = m_core->GetVRSelector(); selector != nullptr && selector->GetFullscreen()) {
        selector->SetFullscreen(false);
      }
      return false;
    case EngineKey::V:
      if (VRSelector* selector = m_core->GetVRSelector()) selector->SetIsHidden(!selector->GetIsHidden());
      return false;
    case EngineKey::O:
      // Setting a variable saves the settings and tells their listener.
      ConfigManager::SetBoolVariable("demoMode", !ConfigManager::GetBoolVariable("demoMode"));
      return false;
    case EngineKey::F6:
    case EngineKey::F7:
    case EngineKey::F8:
    case EngineKey::F9:
      return ApplySpinKey(event.key);
    default:
      return false;
  }
}

// The spin keys belong to an opened project and keep their key from the
// listeners; in a multiplayer room F8 and F9 go through the room once the
// multiplayer client exists.
bool vqApplication::ApplySpinKey(int key) {
  BaseProject* project = m_core != nullptr ? m_core->GetProject() : nullptr;
  if (project == nullptr) return false;
  if (key == EngineKey::F6) project->SetRotateX(true);
  if (key == EngineKey::F7) project->SetRotateY(true);
  if (key == EngineKey::F8) project->SetRotateZ(true);
  if (key == EngineKey::F9) {
    project->SetRotateX(false);
    project->SetRotateY(false);
    project->SetRotateZ(false);
  }
  return true;
}

// The projects back at their places in the room and the viewer at the
// key-frame camera's start.
void vqApplication::ResetViewToStart() {
  if (m_core == nullptr) return;
  if (BaseProject* project = m_core->GetProject()) project->ResetPositionInRoom();
  if (VoxelProject* attached = m_core->GetAttachedProject()) attached->ResetPositionInRoom();
  if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager()) keyFrames->ResetCameraTransformation();
}

// Space starts the room's video or stops it; the key goes on to the
// listeners.
void vqApplication::ToggleVideo() {
  MP4Decoder* video = m_core != nullptr ? m_core->GetMP4Decoder() : nullptr;
  if (video == nullptr) return;
  if (video->GetIsPlaying()) {
    video->Stop();
  } else {
    video->Play();
  }
}

// Records the user's key frames to a video; the key stays with the
// application.
bool vqApplication::RecordKeyFrameVideo() {
  KeyFrameManager* keyFrames = m_core != nullptr ? m_core->GetKeyFrameManager() : nullptr;
  if (keyFrames == nullptr) return false;
  keyFrames->SetIsCapturing(true);
  // A video that could not start leaves no capture behind (the capture
  // manager says why).
  if (!keyFrames->RecordMP4()) keyFrames->SetIsCapturing(false);
  return true;
}

void vqApplication::OnKeyPressed(const NQ::BasicEvents::OnKeyEvent& event) {
  if (ApplyKeyBinding(event)) return;
  Publish(event);
}

void vqApplication::OnCharEvent(const NQ::BasicEvents::OnCharEvent& event) { Publish(event); }

void vqApplication::OnJoystickMove(const NQ::BasicEvents::OnJoystickMoveEvent& event) { Publish(event); }

// The mouse's ray at the virtual display, as the monitor pointer last cast
// it: cursor 0, tool bars and the tool list only as the menu's state lets
// them be.
MenuViewIntersection vqApplication::MouseIntersection() const {
  const MonitorLaser* laser = m_core->GetMonitorLaser();
  const bool menuOpen = m_core->GetMenuStateMachine()->IsMenuOpen();
  return m_core->GetVirtualDisplay()->GetIntersection(laser->GetCursorPosition(), laser->GetDirection(), 0, menuOpen,
                                                      false);
}

bool vqApplication::HasMousePointedDisplay() const {
  return m_core != nullptr && m_core->GetMonitorLaser() != nullptr && m_core->GetVirtualDisplay() != nullptr;
}

// The monitor pointer follows the cursor, and the display's cursor with it.
void vqApplication::OnMouseMove(const NQ::BasicEvents::OnMouseMoveEvent& event) {
  Publish(event);
  const float referenceWidth = static_cast<float>(m_screenSizes.m_windowWidth);
  const float referenceHeight = static_cast<float>(m_screenSizes.m_windowHeight);
  // Before the first size report there is nothing to normalise against.
  if (referenceHeight <= 0.0f) return;
  m_mousePosition = glm::vec2((2.0f * event.x - referenceWidth) / referenceHeight, 1.0f - 2.0f * event.y / referenceHeight);
  MonitorLaser* laser = m_core != nullptr ? m_core->GetMonitorLaser() : nullptr;
  if (laser == nullptr) return;
  const int viewport[4] = {m_screenSizes.m_windowWidth, m_screenSizes.m_windowHeight, m_screenSizes.m_windowWidth,
                           m_screenSizes.m_windowHeight};
  laser->OnMouseMove(m_mousePosition, viewport);
  if (HasMousePointedDisplay()) m_core->GetVirtualDisplay()->CursorMove(MouseIntersection());
}

// The left button holds the monitor pointer's beam and presses and releases
// what it points at on the virtual display.
void vqApplication::OnMousePressed(const NQ::BasicEvents::OnMouseButtonEvent& event) {
  Publish(event);
  MonitorLaser* laser = m_core != nullptr ? m_core->GetMonitorLaser() : nullptr;
  if (laser == nullptr || event.button != NQ::BasicEvents::kMouseLeft) return;
  const bool pressed = event.action == NQ::BasicEvents::kActionPress;
  const bool released = event.action == NQ::BasicEvents::kActionRelease;
  if (pressed) laser->SetButtonState(true);
  if (released) laser->SetButtonState(false);
  if (!HasMousePointedDisplay() || (!pressed && !released)) return;
  VirtualDisplay* display = m_core->GetVirtualDisplay();
  if (pressed) display->CursorDown(MouseIntersection());
  if (released) display->CursorUp(MouseIntersection());
}

// The wheel scrolls what the mouse points at on the virtual display.
void vqApplication::OnScrollEvent(const NQ::BasicEvents::OnScrollEvent& event) {
  Publish(event);
  if (!HasMousePointedDisplay()) return;
  m_core->GetVirtualDisplay()->CursorScroll(MouseIntersection(), static_cast<int>(event.delta));
}

// Alt+P (id 100) opens the profiler window at the next frame; other ids
// are nobody's.
void vqApplication::OnHotKey(int id) {
  if (id == kProfilerHotKeyId && m_profilerWindow != nullptr) m_profilerWindow->Show();
}

void vqApplication::ToggleVisibleRoom(Core& core) {
  RoomManager* room = core.GetRoom();
  if (room == nullptr) return;
  room->SetRoomVisibleState(!room->GetRoomVisibilityState());
  if (MultiplayerClient* client = core.GetMultiplayerClient()) client->UpdateIsRoomOn(room->GetRoomVisibilityState());
  RefreshRenderingTab(core);
}

void vqApplication::RefreshRenderingTab(const Core& core) {
  const MenuStateMachine* menus = core.GetMenuStateMachine();
  NQ::EventManager* events = menus != nullptr ? menus->GetEventManager() : nullptr;
  if (events == nullptr) return;
  NQ::BasicEvents::GUIAction refresh;
  refresh.action = "button_octreeTab";
  refresh.argument = "refresh";
  events->Publish(refresh, MenuStateMachine::kMenuEventMask);
}
