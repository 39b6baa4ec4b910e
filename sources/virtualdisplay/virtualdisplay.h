#pragma once
// VirtualDisplay: the in-scene panel the menus are shown on. Its menu view
// (view 0) shows the window of the menu stack's front state as a flat panel
// in the room, kHalfHeightMetres high above and below its centre, facing
// the viewer. ResetPosition asks for the panel to come back in front of the
// viewer; the next Update places it there from the head pose, unless the
// panel is held in place.
//
// The panel's plane is the menus' layout plane: x to the right, y up, one
// layout unit kHalfHeightMetres long, laid out for kAspect and a
// kPixelHeight-pixel view (for sizes in points).
//
// Ownership: Core owns it; it borrows nothing. Thread: render thread, with
// the GL context current for Draw.
#include <array>

#include <glm/mat4x4.hpp>

#include "nqframework/nqgui/guilayout.h"

class MenuState;

class VirtualDisplay {
 public:
  static constexpr int kMenuView = 0;
  static constexpr int kViewCount = 4;
  static constexpr float kHalfHeightMetres = 0.35f;
  static constexpr float kAspect = 1.6f;
  static constexpr int kPixelHeight = 640;
  // How far in front of the viewer's eyes the panel is put.
  static constexpr float kDistanceMetres = 0.9f;

  VirtualDisplay();

  // Views outside 0 to kViewCount - 1 are ignored (and read as hidden).
  void SetViewVisible(int view, bool visible);
  bool IsViewVisible(int view) const;

  // Requests the move in front of the viewer; ignored while held in place.
  void ResetPosition();
  bool IsResetPending() const { return m_resetPending; }
  void SetHeldInPlace(bool held);
  bool IsHeldInPlace() const { return m_heldInPlace; }

  // Carries out a pending reset: the panel's centre kDistanceMetres ahead
  // of the head along its horizontal gaze, at eye height, upright (the
  // world's z is up) and facing the head. `headPose` maps head space
  // (looking along -z) to world space.
  void Update(const glm::mat4& headPose);
  // From the panel's layout plane to world space.
  const glm::mat4& GetTransform() const { return m_transform; }
  GUIViewport GetViewport() const;

  // Lays out and draws the front state's window on the menu view; nothing
  // when the view is hidden or the state has no window. Leaves depth test
  // and face culling on and blending off, as the scene's passes expect.
  void Draw(MenuState* front, const glm::mat4& viewProjection, float dt);

 private:
  std::array<bool, kViewCount> m_visible{};
  bool m_resetPending = true;
  bool m_heldInPlace = false;
  glm::mat4 m_transform{1.0f};
};
