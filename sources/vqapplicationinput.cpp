// Desktop input reaching vqApplication: the application's own key bindings,
// then the event goes to every enabled listener of its kind. Bindings act
// on release only, so holding a key does nothing until it is let go.
#include "configsettings/configmanager.h"
#include "glfwcallbacks/enginekeys.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "profilerwindow.h"
#include "projects/baseproject.h"
#include "scene/monitorlaser.h"
#include "vqapplication.h"

template <class T>
void vqApplication::Publish(const T& event) {
  if (m_core == nullptr || m_core->GetEventManager() == nullptr) return;
  m_core->GetEventManager()->Publish(event, NQ::kAllEventCategories);
}

// Bindings whose services are not built yet are left out until they are:
// Backspace (project and key-frame camera reset), Escape and V (the VR
// selector's full screen and hidden state), Space (the video decoder) and
// R (video recording, which keeps its key from the listeners).
bool vqApplication::ApplyKeyBinding(const NQ::BasicEvents::OnKeyEvent& event) {
  if (event.action != NQ::BasicEvents::kActionRelease) return false;
  switch (event.key) {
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

void vqApplication::OnKeyPressed(const NQ::BasicEvents::OnKeyEvent& event) {
  if (ApplyKeyBinding(event)) return;
  Publish(event);
}

void vqApplication::OnCharEvent(const NQ::BasicEvents::OnCharEvent& event) { Publish(event); }

void vqApplication::OnJoystickMove(const NQ::BasicEvents::OnJoystickMoveEvent& event) { Publish(event); }

// The monitor pointer follows the cursor; the virtual display joins it
// once it exists.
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
}

// The left button holds the monitor pointer's beam; it clicks the virtual
// display once that exists.
void vqApplication::OnMousePressed(const NQ::BasicEvents::OnMouseButtonEvent& event) {
  Publish(event);
  MonitorLaser* laser = m_core != nullptr ? m_core->GetMonitorLaser() : nullptr;
  if (laser == nullptr || event.button != NQ::BasicEvents::kMouseLeft) return;
  if (event.action == NQ::BasicEvents::kActionPress) laser->SetButtonState(true);
  if (event.action == NQ::BasicEvents::kActionRelease) laser->SetButtonState(false);
}

// The wheel scrolls the virtual display once it exists.
void vqApplication::OnScrollEvent(const NQ::BasicEvents::OnScrollEvent& event) { Publish(event); }

// Alt+P (id 100) opens the profiler window at the next frame; other ids
// are nobody's.
void vqApplication::OnHotKey(int id) {
  if (id == kProfilerHotKeyId && m_profilerWindow != nullptr) m_profilerWindow->Show();
}
