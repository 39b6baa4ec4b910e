#pragma once
// DroneDirectorToolLogic: the presenter's remote for the studio camera
// (the drone) and the teleprompter. A selfie stick of adjustable length
// (0.1 to 10 units, 0.5 units a second, a haptic tick every 0.125 s while
// it changes) sits at the controller's tip; holding the trigger makes the
// drone, or with the grip held the teleprompter, follow the stick's end,
// 0.05 above it, and releasing leaves it there (the drone's new place is
// then sent to the room). A trigger press outside the radial menu also
// switches the drone on, or shows the teleprompter with the grip held.
//
// Radial menu: Up extends and Down shortens the stick while the item is
// highlighted; Left switches the drone's focus between the data and the
// user; Right switches the drone on and off. Each item names what its next
// use does.
//
// Nothing happens while a key-frame video is captured or while the
// controller points at the open menu. A missed trigger release ends
// placing on the next update.
//
// Thread: render thread only.
#include <array>

#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class DroneCamera;

class DroneDirectorToolLogic : public ToolComponent {
 public:
  static constexpr float kMinLength = 0.1f;
  static constexpr float kMaxLength = 10.0f;
  static constexpr float kLengthPerSecond = 0.5f;
  static constexpr float kTickSeconds = 0.125f;
  static constexpr float kTickPulse = 2.0f;
  // The stick starts this far ahead of the controller (its tip).
  static constexpr float kTipOffset = 0.07f;
  static constexpr float kTargetRaise = 0.05f;
  static constexpr float kStickSize = 0.005f;

  static int TypeId();

  explicit DroneDirectorToolLogic(Tool* tool) : ToolComponent(tool) {}

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;

  // The radial menu's actions.
  void Extend() { m_extending = true; }
  void Shorten() { m_shortening = true; }
  void StopChanging();
  void ToggleCamera();
  void ToggleFocus();

  float GetStickLength() const { return m_stickLength; }
  void SetStickLength(float length) { m_stickLength = length; }
  bool IsPlacing() const { return m_placing; }
  // The stick's end in world space for the tool's controller (without the
  // raise); the tracking-space point when the Core has no world transform.
  glm::vec3 StickEnd() const;

 private:
  enum Icon : int { kCameraOn, kCameraOff, kFocusData, kFocusUser, kStickUp, kStickDown, kIconCount };

  DroneCamera* Drone() const;
  bool IsRadialViewVisible() const;
  bool IsPointingAtMenu() const;
  void FillRadialMenu();
  void SetItem(int item, Icon icon, const char* label);
  void ChangeLength(float seconds);
  void Pulse() const;
  void DrawStick(const glm::vec3& from, const glm::vec3& to) const;
  void PlaceAt(const glm::vec3& target) const;
  void MarkBothMenus() const;

  float m_stickLength = 1.0f;
  float m_tickTimer = 0.0f;
  bool m_placing = false;
  bool m_extending = false;
  bool m_shortening = false;
  bool m_radialFilled = false;
  std::array<NQ::TexturePtr, kIconCount> m_icons{};
};
