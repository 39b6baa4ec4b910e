#pragma once
// NQ::VR::ViveController: an OpenVR hand controller in the standard button
// layout. Axes and buttons are read from the runtime on every request;
// haptic requests are played out in pulses of at most 3999 microseconds, one
// per axis per frame. Once disabled (its back end shut the runtime down) it
// no longer asks the runtime and returns its last axes and buttons.
//
// Thread: render thread only. The runtime's System is borrowed; the back end
// disables the controller before the System goes away.
#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "nqframework/nqvr/vrcontroller.h"

namespace NQ {
namespace VR {

class ViveController : public IController {
 public:
  ViveController(std::string name, int32_t deviceNumber, OpenVR::System* system);

  int32_t GetType() const override { return kHandController; }
  // Plays at most one pulse per axis.
  void Update(float seconds) override;
  std::vector<glm::vec2>& GetAxes() override;
  std::vector<int32_t>& GetButtons() override;
  // Axes outside 0..4 are an assertion report and store nothing.
  void SetHapticPulse(float milliseconds, int32_t axis) override;

  void Disable() { m_disabled = true; }
  bool IsDisabled() const { return m_disabled; }

 protected:
  // The layout: which of the state's axes, and which bits make each entry.
  virtual void RebuildAxes(const OpenVR::ControllerState& state);
  virtual void RebuildButtons(const OpenVR::ControllerState& state);
  // 2 when `pressed`, plus 1 when `touched`.
  static int32_t ButtonState(bool pressed, bool touched);
  static bool Has(uint64_t mask, uint32_t id) { return (mask & OpenVR::ButtonMask(id)) != 0; }

  std::vector<int32_t> m_buttons;
  std::vector<glm::vec2> m_axes;

 private:
  bool ReadState(OpenVR::ControllerState& state);

  OpenVR::System* m_system;
  bool m_disabled = false;
  std::vector<int32_t> m_pendingHaptics;
};

}  // namespace VR
}  // namespace NQ
