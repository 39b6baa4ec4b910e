#include "capture/confettiburst.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "misc/colorpalette.h"

namespace {

// Half the width of each spread component.
constexpr float kSpread = 0.25f;
// A tenth of the frame time drives the burst.
constexpr float kTimeScale = 0.1f;
constexpr float kConfettiPointSize = 0.005f;
// Particles at or below this height are gone.
constexpr float kFloor = -0.5f;
// Five equal steps under an acceleration of -49 along z: 49 x 15 / 25.
constexpr float kFall = 29.4f;

// The launch speed: 110 at the start, falling towards 10.
float LaunchSpeed(float t) { return std::pow(100.0f, 1.0f - 2.0f * t) + 10.0f; }

}  // namespace

ConfettiBurst::ConfettiBurst(const glm::vec3& origin, const glm::vec3& direction, std::mt19937& random)
    : m_origin(origin), m_direction(glm::normalize(direction)) {
  std::uniform_real_distribution<float> spread(-kSpread, kSpread);
  for (glm::vec3& offset : m_offsets) {
    offset.x = spread(random);
    offset.y = spread(random);
    offset.z = spread(random);
  }
  m_offsets.back().z = kSpread;
}

glm::vec3 ConfettiBurst::GetParticlePosition(int index) const {
  const float t = m_elapsed;
  const glm::vec3 v = (m_offsets[static_cast<size_t>(index)] + m_direction) * LaunchSpeed(t);
  glm::vec3 position = m_origin + t * v;
  position.z -= kFall * t * t;
  return position;
}

bool ConfettiBurst::Update(GeometryRenderer& renderer, float dt) {
  m_elapsed += kTimeScale * dt;
  glm::vec3 position(0.0f);
  for (int j = 0; j < kParticles; ++j) {
    position = GetParticlePosition(j);
    if (position.z > kFloor) renderer.AddVertex(position, kConfettiPointSize, glm::ivec3(GetVec3Color(j)));
  }
  renderer.EndPoints();
  return position.z <= kFloor;
}
