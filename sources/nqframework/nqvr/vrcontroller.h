#pragma once
// NQ::VR::IController: one tracked device of a VR back end (headset, hand
// controller, base station), shared between the back end that updates it
// and the controller listener (the toolchain) that reads it; the listener
// may keep it after the back end is gone.
//
// NQ::VR::IControllerListener: receives the hands and their button events
// from the back end's PollEvents.
//
// Thread: render thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace NQ {
namespace VR {

enum DeviceType : int32_t { kGeneric = 0, kHeadset = 1, kHandController = 2, kTrackingReference = 3 };

enum ControllerModel : int32_t {
  kVive = 0,
  kOculus = 1,
  kWindowsMRHeadset = 2,
  kWindowsMR = 3,
  kOtherModel = 4,
  kNoModel = 5,
};

// Button states (elements of GetButtons).
constexpr int32_t kButtonTouched = 1;
constexpr int32_t kButtonPressed = 2;

class IController {
 public:
  // The value passed with every button event and the index into GetButtons.
  enum Button : int32_t { Menu = 0, AX = 1, Grip = 2, Touchpad = 3, Trigger = 4, Enter = 5, NotMapped = 6 };

  IController(std::string name, int32_t deviceNumber) : m_name(std::move(name)), m_deviceNumber(deviceNumber) {}
  virtual ~IController() = default;

  virtual int32_t GetType() const = 0;
  // Per-frame work of the device (haptic pulses).
  virtual void Update(float seconds) {}
  // Tracked devices smooth the new pose with the setting
  // "controllerSmoothing", read at every call: each call moves 1/smoothing
  // of the way (per call, not per second), the rotation along the shorter
  // arc. A smoothing of 1, below 1 or not a number copies the pose whole
  // (a rotation with its translation column). The first pose after
  // construction is taken whole: the origin and the identity mean that no
  // pose was set yet. A smoothed rotation has a zero translation column.
  virtual void SetPosition(const glm::vec3& position);
  virtual void SetRotation(const glm::mat4& rotation);
  // Hand controllers only (type 2).
  virtual std::vector<glm::vec2>& GetAxes() = 0;
  virtual std::vector<int32_t>& GetButtons() = 0;
  // Stores milliseconds x 1000 for axes 0..4; other axes are rejected.
  virtual void SetHapticPulse(float milliseconds, int32_t axis) = 0;
  virtual glm::mat4 GetPointerMatrix() const;
  virtual glm::vec3 GetTipPosition() const;

  const glm::mat4& GetOrientation() const { return m_orientation; }
  const glm::vec3& GetPosition() const { return m_position; }
  const std::string& GetName() const { return m_name; }
  int32_t GetDeviceNumber() const { return m_deviceNumber; }
  // Written by the listener: 0 first hand, 1 second hand.
  uint8_t GetHandFlag() const { return m_handFlag; }
  void SetHandFlag(uint8_t hand) { m_handFlag = hand; }
  // Written by the toolchain when it hands its hands to the virtual
  // display: set for the right hand (the radial menus' side), clear for
  // the left.
  bool GetIsRightHand() const { return m_isRightHand; }
  void SetIsRightHand(bool right) { m_isRightHand = right; }

 protected:
  glm::mat4 m_orientation{1.0f};
  glm::vec3 m_position{0.0f};
  std::string m_name;
  int32_t m_deviceNumber = 0;
  uint8_t m_handFlag = 0;
  bool m_isRightHand = false;
};

using IControllerPtr = std::shared_ptr<IController>;

// A hand without a device: the desktop back ends' two hands and the
// multiplayer stand-in. Poses are stored as given; it has two still axes,
// five released buttons and no haptics.
class FakeController : public IController {
 public:
  FakeController(std::string name, int32_t deviceNumber);
  int32_t GetType() const override { return kHandController; }
  void SetPosition(const glm::vec3& position) override { m_position = position; }
  void SetRotation(const glm::mat4& rotation) override { m_orientation = rotation; }
  std::vector<glm::vec2>& GetAxes() override { return m_axes; }
  std::vector<int32_t>& GetButtons() override { return m_buttons; }
  void SetHapticPulse(float, int32_t) override {}

 private:
  std::vector<glm::vec2> m_axes;
  std::vector<int32_t> m_buttons;
};

class IControllerListener {
 public:
  virtual ~IControllerListener() = default;
  // `controller` is the device the event came from, `other` the other hand
  // (either may be empty).
  virtual void OnPress(IControllerPtr controller, IControllerPtr other, IController::Button button) = 0;
  virtual void OnUnpress(IControllerPtr controller, IControllerPtr other, IController::Button button) = 0;
  virtual void OnTouch(IControllerPtr controller, IControllerPtr other, IController::Button button) = 0;
  virtual void OnUntouch(IControllerPtr controller, IControllerPtr other, IController::Button button) = 0;
  // The devices changed; the listener keeps both hands and writes their
  // hand flags (first 0, second 1).
  virtual void SetControllers(std::vector<IControllerPtr>& devices, IControllerPtr firstHand,
                              IControllerPtr secondHand) = 0;
};

}  // namespace VR
}  // namespace NQ
