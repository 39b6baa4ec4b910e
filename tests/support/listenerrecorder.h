/*
 * Stores the arguments of the button callbacks in one list and of the hand assignments in another,
 * both public for a test to read. Order is kept within each list, not between the two.
 */
#pragma once
// A controller listener that records every call, for the back-end tests.
#include <string>
#include <utility>
#include <vector>

#include "nqframework/nqvr/vrcontroller.h"

namespace testing_support {

class ListenerRecorder : public NQ::VR::IControllerListener {
 public:
  // The four button callbacks share one list and differ in `kind`, so a test can check that a
  // touch came before a press.
  struct ButtonCall {
    std::string kind;  // "press", "unpress", "touch", "untouch"
    NQ::VR::IControllerPtr controller;
    NQ::VR::IControllerPtr other;
    NQ::VR::IController::Button button;
  };
  struct HandsCall {
    // The size at the time of the call; the device list itself is not kept.
    size_t deviceCount;
    NQ::VR::IControllerPtr first;
    NQ::VR::IControllerPtr second;
  };

  void OnPress(NQ::VR::IControllerPtr c, NQ::VR::IControllerPtr o, NQ::VR::IController::Button b) override {
    buttons.push_back({"press", c, o, b});
  }
  void OnUnpress(NQ::VR::IControllerPtr c, NQ::VR::IControllerPtr o, NQ::VR::IController::Button b) override {
    buttons.push_back({"unpress", c, o, b});
  }
  void OnTouch(NQ::VR::IControllerPtr c, NQ::VR::IControllerPtr o, NQ::VR::IController::Button b) override {
    buttons.push_back({"touch", c, o, b});
  }
  void OnUntouch(NQ::VR::IControllerPtr c, NQ::VR::IControllerPtr o, NQ::VR::IController::Button b) override {
    buttons.push_back({"untouch", c, o, b});
  }
  void SetControllers(std::vector<NQ::VR::IControllerPtr>& devices, NQ::VR::IControllerPtr first,
                      NQ::VR::IControllerPtr second) override {
    hands.push_back({devices.size(), first, second});
  }

  // Nothing here empties the lists: a test that wants only later calls clears them first.
  std::vector<ButtonCall> buttons;
  std::vector<HandsCall> hands;
};

}  // namespace testing_support
