#pragma once
// DVIDSliceToolScene: the DVID slice tool's scene. It shows the
// controller like the default scene and keeps a six-step wrapping dial on
// the touchpad: while the main project's slice is fixed, each step of the
// dial moves the slice one project unit along its normal (a step up +1, a
// step down -1, 5 after 0 counting as a step down).
//
// Thread: render thread only.
#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/toolhelpers.h"

class DVIDSliceToolScene : public DefaultToolScene {
 public:
  static constexpr int kDialSteps = 6;
  static constexpr float kDialMinimumDirection = 0.001f;

  explicit DVIDSliceToolScene(Tool* tool) : DefaultToolScene(tool) {}

  // The default set-up, then the dial: six wrapping steps, no inertia.
  void Init(const pugi::xml_node& element) override;
  // The touchpad's touch starts the dial from the thumb's position, its
  // end lets go; both are consumed.
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;

  // The slice steps of a dial change from step `previous` to `current`:
  // +1 for the next step, -1 for the one before, 0 otherwise.
  static int SliceSteps(int previous, int current);
  TouchpadDial& GetDial() { return m_dial; }

 private:
  TouchpadDial m_dial;
  int m_lastStep = 0;
};
