/*
 * Sorts the given hands into primary and secondary and fills a missing one from the device list.
 */
#include "toolchain/components/defaulttooldevices.h"

#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

int DefaultToolDevices::TypeId() { return ComponentTypeIdOf<DefaultToolDevices>(); }

bool DefaultToolDevices::IsHidden() const { return false; }

NQ::VR::IControllerPtr DefaultToolDevices::GetOtherHandController() const {
  // A tool whose controller is not the primary, even if it is neither hand, gets the primary.
  return GetTool()->GetController() == m_primary ? m_secondary : m_primary;
}

void DefaultToolDevices::SetControllers(const std::vector<NQ::VR::IControllerPtr>& devices,
                                        NQ::VR::IControllerPtr left, NQ::VR::IControllerPtr right) {
  if (&devices != &m_devices) m_devices = devices;
  m_givenLeft = std::move(left);
  m_givenRight = std::move(right);
  m_primary = IsRightPrimary() ? m_givenRight : m_givenLeft;
  m_secondary = IsRightPrimary() ? m_givenLeft : m_givenRight;
  for (const NQ::VR::IControllerPtr& device : m_devices) {
    if (!device || device->GetType() != NQ::VR::kHandController) continue;
    // With only a left hand L given and the list {L, R}, L is skipped as the secondary and R
    // becomes the primary.
    if (!m_primary && device != m_secondary) {
      m_primary = device;
    } else if (!m_secondary && device != m_primary) {
      m_secondary = device;
    }
  }
}
