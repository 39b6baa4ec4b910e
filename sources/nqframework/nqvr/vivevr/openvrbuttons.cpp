/*
 * Plain table lookups from runtime button ids to engine buttons, one table per layout, and an
 * exact string match that tells callers which table applies; an id outside a table becomes
 * NotMapped.
 */
#include "nqframework/nqvr/vivevr/openvrbuttons.h"

#include "nqframework/nqvr/vivevr/openvrruntime.h"

namespace NQ {
namespace OpenVR {

using Button = VR::IController::Button;

Button MapStandardButton(uint32_t buttonId) {
  switch (buttonId) {
    case kApplicationMenuButton: return Button::Menu;
    case kGripButton: return Button::Grip;
    case kAButton: return Button::AX;
    case kAxis0Button: return Button::Touchpad;
    case kAxis1Button: return Button::Trigger;
    default: return Button::NotMapped;
  }
}

Button MapWindowsMRButton(uint32_t buttonId) {
  switch (buttonId) {
    case kGripButton: return Button::Grip;
    case kAButton: return Button::Menu;
    // Axis 0 is A/X here but the touchpad in the standard table, so choosing the wrong table swaps
    // buttons without any error.
    case kAxis0Button: return Button::AX;
    case kAxis1Button: return Button::Trigger;
    case kAxis2Button: return Button::Touchpad;
    default: return Button::NotMapped;
  }
}

bool IsWindowsMRModelNumber(const std::string& modelNumber) {
  return modelNumber == "WindowsMR: 0x045E/0x066A/0/1" || modelNumber == "WindowsMR: 0x045E/0x066A/0/2";
}

}  // namespace OpenVR
}  // namespace NQ
