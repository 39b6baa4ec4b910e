/*
 * Computes and draws a dashed ray and finds where it meets the floor. Set must come before Draw,
 * and Draw refreshes the hit point as a side effect of walking along the dashes. Every step along
 * the ray, drawn or not, goes through Advance, so a crossing inside a gap is caught too.
 */
#include "toolchain/components/teleportray.h"

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"

namespace {

// Metres the ray covers per unit of ray time.
constexpr float kTeleportRaySpeed = 6.0f;
constexpr int kTeleportRaySubSteps = 5;
constexpr float kTeleportPhaseRate = 0.1f;
// A dash and its gap.
constexpr float kTeleportPhaseWrap = 2.0f * TeleportRay::kDashTime;

}  // namespace

// The direction must not be zero, since normalising it would give NaN.
void TeleportRay::Set(const glm::vec3& origin, const glm::vec3& direction) {
  m_origin = origin;
  m_direction = glm::normalize(direction);
}

glm::vec3 TeleportRay::At(float time) const { return m_origin + kTeleportRaySpeed * time * m_direction; }

void TeleportRay::Advance(float& time, float step) {
  const float subStep = step / static_cast<float>(kTeleportRaySubSteps);
  for (int i = 0; i < kTeleportRaySubSteps; ++i) {
    const glm::vec3 from = At(time);
    time += subStep;
    const glm::vec3 to = At(time);
    // Interpolates by height: from 0.02 to -0.01 the hit lies two thirds of the way along.
    if (from.z > 0.0f && to.z <= 0.0f) m_hitPoint = from + (to - from) * (from.z / (from.z - to.z));
  }
}

void TeleportRay::Draw(GeometryRenderer& renderer, float seconds) {
  s_phase += seconds * kTeleportPhaseRate;
  if (s_phase > kTeleportPhaseWrap) s_phase = 0.0f;
  float time = 0.0f;
  // A phase of 0.05 starts with a partial dash of 0.02 and a full gap; a phase of 0.02 starts with
  // a gap of that length. At 0.06 the pattern equals that at 0, so the wrap does not show.
  if (s_phase > kDashTime) {
    Advance(time, s_phase - kDashTime);
    renderer.AddVertex(At(0.0f), kLineWidth, m_color);
    renderer.AddVertex(At(time), kLineWidth, m_color);
    renderer.EndLines();
    Advance(time, kDashTime);
  } else {
    Advance(time, s_phase);
  }
  for (int dash = 0; dash < kMaxDashes; ++dash) {
    const float dashStart = time;
    Advance(time, kDashTime);
    const float dashEnd = time;
    // The dash that would end below the floor is left out, but Advance has already recorded its
    // crossing.
    if (At(dashEnd).z < 0.0f) break;
    Advance(time, kDashTime);
    renderer.AddVertex(At(dashStart), kLineWidth, m_color);
    renderer.AddVertex(At(dashEnd), kLineWidth, m_color);
    renderer.EndLines();
  }
  if (!(m_origin.z > 0.0f && m_direction.z <= 0.0f)) m_hitPoint = glm::vec3(kMissCoordinate);
}
