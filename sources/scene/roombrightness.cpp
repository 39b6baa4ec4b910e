/*
 * A small state machine that turns a timer into a brightness level. Update advances the timer,
 * handles the switch to or from manual, then runs the current state, which may start or reverse a
 * fade for the next frame.
 */
#include "scene/roombrightness.h"

#include <algorithm>

namespace {
constexpr float kFadeSeconds = 3.0f;
constexpr float kDimLevel = 0.4f;
constexpr float kBrightLevel = 1.0f;
constexpr float kRange = kBrightLevel - kDimLevel;
}  // namespace

void RoomBrightness::Reset() {
  m_state = Bright;
  m_timer = 0.0f;
  m_brightness = kBrightLevel;
}

void RoomBrightness::StartFade() { m_timer = 0.0f; }

// Mirrors the elapsed time so that the level doesn't jump. One second into dimming the level is
// 1.0 - 0.6 / 3 = 0.8; the timer becomes 2, and brightening gives 0.4 + 0.6 * 2 / 3 = 0.8. The
// clamp covers a timer already past three seconds.
void RoomBrightness::Flip() { m_timer = std::max(kFadeSeconds - m_timer, 0.0f); }

bool RoomBrightness::Update(float dt, bool automatic, bool projectOpen, float manualBrightness) {
  m_timer += dt;
  if (!automatic) {
    m_state = Manual;
    m_wasManual = true;
  } else if (m_wasManual) {
    // Picks the steady state that the switch below leaves at once, so a fade to the right level
    // starts in this same call.
    m_state = projectOpen ? Bright : Dim;
    m_wasManual = false;
  }
  const float before = m_brightness;
  switch (m_state) {
    case Bright:
      if (projectOpen) {
        m_state = Dimming;
        StartFade();
      }
      break;
    case Dimming:
      m_brightness = m_timer > kFadeSeconds ? kDimLevel : kBrightLevel - kRange * m_timer / kFadeSeconds;
      if (m_timer > kFadeSeconds) m_state = Dim;
      if (!projectOpen) {
        m_state = Brightening;
        Flip();
      }
      return true;
    case Dim:
      if (!projectOpen) {
        m_state = Brightening;
        StartFade();
      }
      break;
    case Brightening:
      m_brightness = m_timer > kFadeSeconds ? kBrightLevel : kDimLevel + kRange * m_timer / kFadeSeconds;
      if (m_timer > kFadeSeconds) m_state = Bright;
      if (projectOpen) {
        m_state = Dimming;
        Flip();
      }
      return true;
    case Manual:
      m_brightness = manualBrightness;
      break;
  }
  return m_brightness != before;
}
