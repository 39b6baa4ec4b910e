#pragma once
// NQ::VR::TrackedDevice: a tracked device without input of its own (the
// headset, a base station). It only follows its smoothed pose; the hand
// controller operations return empty lists, as they are asked only of hand
// controllers.
//
// Thread: render thread only.
#include "nqframework/nqvr/vrcontroller.h"

namespace NQ {
namespace VR {

class TrackedDevice : public IController {
 public:
  TrackedDevice(std::string name, int32_t deviceNumber, DeviceType type);
  int32_t GetType() const override { return m_type; }
  std::vector<glm::vec2>& GetAxes() override { return m_axes; }
  std::vector<int32_t>& GetButtons() override { return m_buttons; }
  void SetHapticPulse(float, int32_t) override {}

 private:
  DeviceType m_type;
  std::vector<glm::vec2> m_axes;
  std::vector<int32_t> m_buttons;
};

}  // namespace VR
}  // namespace NQ
