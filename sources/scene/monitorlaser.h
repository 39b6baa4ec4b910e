#pragma once
// MonitorLaser: the desktop mouse as a ray into the scene, so that a person
// at the monitor can point at in-VR panels. The ray starts at the eye the
// mouse is over and passes through the mouse position on that eye's view,
// whether the window shows one view, two side by side (split eyes) or a
// headset view squeezed into it. While its button is held in a headset
// state the ray shows as a cyan beam.
//
// The frame drawing hands it each eye's position and matrices as it draws
// them; OnMouseMove then uses those of the last drawn frame.
//
// Core owns it. Thread: render thread.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class Core;
class GeometryRenderer;

class MonitorLaser {
 public:
  // How the window shows the views, as the VR selector reports it.
  struct Display {
    bool splitEyes = false;       // each half of the window is one whole eye
    bool virtualDisplay = false;  // a headset view fills the window
    int32_t state = 0;            // the VR selector's state (2 Oculus, 3 OpenVR, 4 anaglyph)
  };

  // `core` may be null (tests): then the display is the plain desktop and
  // nothing is drawn.
  explicit MonitorLaser(Core* core);

  void SetFirstEyePosition(const glm::vec3& position) { m_eyePosition[0] = position; }
  void SetFirstEyeProjection(const glm::mat4& projection) { m_projection[0] = projection; }
  void SetFirstEyeView(const glm::mat4& view) { m_view[0] = view; }
  void SetSecondEyePosition(const glm::vec3& position) { m_eyePosition[1] = position; }
  void SetSecondEyeProjection(const glm::mat4& projection) { m_projection[1] = projection; }
  void SetSecondEyeView(const glm::mat4& view) { m_view[1] = view; }

  // `mouse` is ((2 x - width) / height, 1 - 2 y / height) for the window
  // pixel (x, y); `viewport` is (width, height, width, height) of the view.
  // A degenerate viewport leaves the ray as it was.
  void OnMouseMove(glm::vec2 mouse, const int viewport[4]);
  void OnMouseMove(glm::vec2 mouse, const int viewport[4], const Display& display);
  glm::vec3 GetCursorPosition() const { return m_origin; }
  glm::vec3 GetDirection() const { return m_direction; }
  void SetButtonState(bool down) { m_buttonDown = down; }
  bool GetButtonState() const { return m_buttonDown; }

  // The beam for this frame, in Core's geometry renderer.
  void Update();
  // Queues the beam in `renderer` when the button is down in a headset
  // state and nothing else (a menu, the drone camera) has the view.
  void DrawBeam(GeometryRenderer& renderer, int32_t state, bool viewTaken) const;
  // Whether an open menu or the running drone camera has the view.
  bool IsViewTaken() const;

  // The point of the window (normalised device coordinates) on the view of
  // the eye it falls in; `eye` receives 0 (first) or 1 (second).
  static glm::vec2 AdjustForDisplay(glm::vec2 point, const Display& display, int& eye);

 private:
  Display ReadDisplay() const;

  glm::vec3 m_origin{0.0f};
  glm::vec3 m_direction{0.0f};
  glm::ivec3 m_colour{0, 225, 255};
  glm::vec3 m_eyePosition[2] = {glm::vec3(0.0f), glm::vec3(0.0f)};
  glm::mat4 m_projection[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
  glm::mat4 m_view[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
  float m_beamWidth = 0.002f;
  bool m_buttonDown = false;
  Core* m_core;
};
