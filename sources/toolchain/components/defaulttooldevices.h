#pragma once
// DefaultToolDevices: the controllers the toolchain has now, so a tool can
// ask for the left, right, primary (right-hand) or secondary controller
// whichever hand it sits on. The toolchain hands every tool of both hands
// the devices and the two hands at each change; a hand it does not have is
// completed from the device list's other hand controllers.
//
// It consumes no event and is not hidden. Thread: render thread only.
#include <vector>

#include "toolchain/toolcomponent.h"

class DefaultToolDevices : public ToolComponent {
 public:
  static int TypeId();

  explicit DefaultToolDevices(Tool* tool) : ToolComponent(tool) {}

  bool IsHidden() const override;

  // The given left controller, else the secondary.
  NQ::VR::IControllerPtr GetLeftController() const { return m_givenLeft ? m_givenLeft : m_secondary; }
  // The given right controller, else the primary.
  NQ::VR::IControllerPtr GetRightController() const { return m_givenRight ? m_givenRight : m_primary; }
  NQ::VR::IControllerPtr GetPrimaryController() const { return m_primary; }
  NQ::VR::IControllerPtr GetSecondaryController() const { return m_secondary; }
  // The other hand of the tool's own controller.
  NQ::VR::IControllerPtr GetOtherHandController() const;
  // Copies the list, keeps the two given hands and makes the primary and
  // secondary of them, each completed from the list's first hand
  // controller that is not already the other.
  void SetControllers(const std::vector<NQ::VR::IControllerPtr>& devices, NQ::VR::IControllerPtr left,
                      NQ::VR::IControllerPtr right);
  bool HasSecondaryController() const { return m_secondary != nullptr; }
  // The right hand is the primary one.
  bool IsRightPrimary() const { return true; }
  const std::vector<NQ::VR::IControllerPtr>& GetDeviceList() const { return m_devices; }

 private:
  NQ::VR::IControllerPtr m_givenLeft;
  NQ::VR::IControllerPtr m_givenRight;
  NQ::VR::IControllerPtr m_primary;
  NQ::VR::IControllerPtr m_secondary;
  std::vector<NQ::VR::IControllerPtr> m_devices;
};
