/*
 * Turns the mouse position in the desktop window into a ray from one eye and draws it as a beam.
 * OnMouseMove maps the point to the eye's view, unprojects it and stores origin and direction;
 * Update later draws from those stored values. The beam appears only while the button is down, in
 * a headset state, with no open menu and no enabled drone camera. The chosen eye's matrices and
 * position must be current when the mouse moves.
 */
#include "scene/monitorlaser.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "capture/dronecamera.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqvr/vrbackend.h"
#include "vrselector/vrselector.h"

namespace {
constexpr int32_t kOculus = VRSelector::Oculus;
constexpr int32_t kOpenVR = VRSelector::Vive;
constexpr int32_t kAnaglyph = VRSelector::Anaglyph;

// The Oculus mirror shows each eye through its lens: the lens centres, and
// the barrel factors that pull a window point back onto the eye's view.
constexpr float kLensCentreX = 0.33f;
constexpr float kLensCentreY = 0.37f;
constexpr float kBarrelSquare = 0.55f;
constexpr float kBarrelFourth = 0.25f;

// The beam starts a little ahead of the eye, and below it in a headset.
constexpr float kBeamStart = 0.25f;
constexpr float kHeadsetDrop = 0.1f;
constexpr float kBeamLength = 100.0f;

bool IsHeadset(int32_t state) { return state == kOculus || state == kOpenVR; }
}  // namespace

MonitorLaser::MonitorLaser(Core* core) : m_core(core) {}

glm::vec2 MonitorLaser::AdjustForDisplay(glm::vec2 point, const Display& display, int& eye) {
  if (display.splitEyes) {
    // The halves of the window show one eye each, so the half is stretched back to -1..1: x = 0.5
    // becomes 0 for eye 1, and x = -0.5 becomes 0 for eye 0.
    eye = point.x >= 0.0f ? 1 : 0;
    point.x = eye == 1 ? 2.0f * point.x - 1.0f : 2.0f * point.x + 1.0f;
  } else if (display.virtualDisplay) {
    point.y /= 2.0f;
    eye = 0;
  } else {
    eye = display.state == kAnaglyph ? 1 : 0;
  }
  if (display.state == kOculus) {
    const glm::vec2 centre(eye == 1 ? -kLensCentreX : kLensCentreX, kLensCentreY);
    const glm::vec2 d = point - centre;
    const float r2 = glm::dot(d, d);
    // The lens centre stays fixed and other points move along their line to it. At distance 1 the
    // divisor is 1 + 0.55 - 0.25 = 1.3, so the point ends up about 0.77 from the centre.
    point = centre + d / (1.0f + kBarrelSquare * r2 - kBarrelFourth * r2 * r2);
  }
  return point;
}

MonitorLaser::Display MonitorLaser::ReadDisplay() const {
  Display display;
  const VRSelector* selector = m_core != nullptr ? m_core->GetVRSelector() : nullptr;
  if (selector == nullptr) return display;
  std::shared_ptr<NQ::VRBackend> backend = selector->GetVR();
  display.splitEyes = backend != nullptr && backend->GetSplitEyeDisplay();
  display.virtualDisplay = selector->ShouldUseVirtualDisplay();
  display.state = selector->GetCurrentState();
  return display;
}

void MonitorLaser::OnMouseMove(glm::vec2 mouse, const int viewport[4]) {
  OnMouseMove(mouse, viewport, ReadDisplay());
}

void MonitorLaser::OnMouseMove(glm::vec2 mouse, const int viewport[4], const Display& display) {
  // Both values are divisors below; if either is zero the previous ray stays.
  if (viewport[0] == 0 || viewport[1] == 0) return;
  const float height = static_cast<float>(viewport[3]);
  glm::vec2 point(mouse.x * height / static_cast<float>(viewport[0]),
                  (mouse.y * height - 1.0f) / static_cast<float>(viewport[1]));
  int eye = 0;
  point = AdjustForDisplay(point, display, eye);
  const glm::mat4 unproject = glm::inverse(m_projection[eye] * m_view[eye]);
  glm::vec4 nearPoint = unproject * glm::vec4(point, -1.0f, 1.0f);
  glm::vec4 farPoint = unproject * glm::vec4(point, 1.0f, 1.0f);
  // The inverse projection gives homogeneous points, so each must be divided by its own w before
  // the two are subtracted.
  nearPoint /= nearPoint.w;
  farPoint /= farPoint.w;
  m_origin = m_eyePosition[eye];
  m_direction = glm::normalize(glm::vec3(farPoint - nearPoint));
}

void MonitorLaser::Update() {
  GeometryRenderer* renderer = m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
  // This return also covers a null m_core, which IsViewTaken uses without a check.
  if (renderer == nullptr) return;
  DrawBeam(*renderer, ReadDisplay().state, IsViewTaken());
}

// An open menu takes the mouse for its own cursor, and the studio camera
// films what the window shows: neither wants the beam in the picture.
bool MonitorLaser::IsViewTaken() const {
  const MenuStateMachine* menus = m_core->GetMenuStateMachine();
  const DroneCamera* drone = m_core->GetDroneCamera();
  return (menus != nullptr && menus->IsMenuOpen()) || (drone != nullptr && drone->GetIsDroneEnabled());
}

void MonitorLaser::DrawBeam(GeometryRenderer& renderer, int32_t state, bool viewTaken) const {
  if (!m_buttonDown || !IsHeadset(state) || viewTaken) return;
  glm::vec3 start = m_origin + kBeamStart * m_direction;
  // The drop comes before the end is computed, so the whole beam shifts and stays parallel to the
  // ray. From origin (0, 0, 1.7) along (0, 1, 0) it runs from (0, 0.25, 1.6) to (0, 100.25, 1.6).
  start.z -= kHeadsetDrop;
  const glm::vec3 end = start + kBeamLength * m_direction;
  const glm::ivec4 colour(m_colour, 255);
  // The start is marked by a point given twice the beam's width, then used again as the cylinder's
  // first end.
  renderer.AddVertex(start, 2.0f * m_beamWidth, colour);
  renderer.EndPoints();
  renderer.AddVertex(start, m_beamWidth, colour);
  renderer.AddVertex(end, m_beamWidth, colour);
  renderer.EndCylinders();
}
