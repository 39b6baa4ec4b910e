#pragma once
// SwipeControlComponent: snap turning, teleport aiming and free flight
// from the thumbstick or touchpad of a tool's controller. It owns one
// handler of each kind and, while a headset is in use, makes active the
// one the controllers call for (the thumbstick handler for Oculus and
// Reverb controllers, the touchpad handler for every other kind), then
// forwards the four button events and the update to it. Until a headset
// has been seen no handler is active and nothing happens.
//
// Tools and the menu action that used the stick themselves call
// NotifyHandler, so that the same motion does not also turn or teleport.
//
// Thread: render thread only.
#include <cstdint>
#include <memory>

#include "toolchain/toolcomponent.h"

class SwipeHandler;
class ThumbstickSwipeHandler;
class TouchpadSwipeHandler;

class SwipeControlComponent : public ToolComponent {
 public:
  static int TypeId();

  explicit SwipeControlComponent(Tool* tool);
  ~SwipeControlComponent() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;

  // Whether the active handler reads a thumbstick; false without one.
  bool IsThumbstickActive() const;
  // Suppresses the active handler's current gesture.
  void NotifyHandler();
  // The active handler, or null before the first headset frame.
  SwipeHandler* GetActiveHandler() const { return m_active; }

 private:
  std::unique_ptr<ThumbstickSwipeHandler> m_thumbstick;
  std::unique_ptr<TouchpadSwipeHandler> m_touchpad;
  SwipeHandler* m_active = nullptr;
  // The NQ::VR::ControllerModel that chose the active handler.
  int32_t m_controllerKind = NQ::VR::kNoModel;
};
