#pragma once
// NQ::VR::WindowsMRController: a Microsoft motion controller seen through
// OpenVR. Its A button serves as Menu, the touchpad click (axis 0) as A/X
// and the thumbstick (axis 2) as Touchpad.
//
// Thread: render thread only.
#include "nqframework/nqvr/vivevr/vivecontroller.h"

namespace NQ {
namespace VR {

class WindowsMRController : public ViveController {
 public:
  using ViveController::ViveController;

 protected:
  void RebuildAxes(const OpenVR::ControllerState& state) override;
  void RebuildButtons(const OpenVR::ControllerState& state) override;
};

}  // namespace VR
}  // namespace NQ
