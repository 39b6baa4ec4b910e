#pragma once
// NQ::VR::OculusController: a Touch controller. The back end feeds it the
// hand's pose and the runtime's input state every frame; its axes and
// buttons are rebuilt from that state on every request, for the hand its
// hand flag names (1 right, 0 left). Vibration plays on the hand while a
// requested pulse lasts.
//
// Thread: render thread only. The session is borrowed; the back end outlives
// the runtime calls of its controllers.
#include "nqframework/nqvr/oculusvr/oculusruntime.h"
#include "nqframework/nqvr/vrcontroller.h"

namespace NQ {
namespace VR {

class OculusController : public IController {
 public:
  OculusController(std::string name, Oculus::Session* session);

  int32_t GetType() const override { return kHandController; }
  // Vibrates while the pulse of axis 0 lasts, and counts it down.
  void Update(float seconds) override;
  std::vector<glm::vec2>& GetAxes() override;
  std::vector<int32_t>& GetButtons() override;
  // Axes outside 0..4 are ignored.
  void SetHapticPulse(float milliseconds, int32_t axis) override;

  // Smoothed like any tracked pose, after turning it into engine space.
  void SetPose(const Oculus::Pose& pose);
  void SetInputState(const Oculus::InputState& state) { m_inputState = state; }

 private:
  bool IsRightHand() const { return m_handFlag == 1; }

  std::vector<glm::vec2> m_axes;
  std::vector<int32_t> m_buttons;
  Oculus::InputState m_inputState;
  std::vector<int32_t> m_hapticTime;
  Oculus::Session* m_session;
};

}  // namespace VR
}  // namespace NQ
