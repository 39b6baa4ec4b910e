#pragma once
// ConfettiBurst: one short-lived burst of 20 glowing confetti points thrown
// from an origin along a direction. The particles keep no state of their
// own: each Update recomputes every position from the origin, the spread
// drawn at construction and the burst's scaled time, and queues the
// points still above the floor (z > -0.5) into a geometry renderer. The
// last particle is thrown highest, so its fall ends the burst.
//
// Value type held by ConfettiManager; world coordinates, z up.
// Thread: render thread only.
#include <array>
#include <random>

#include <glm/vec3.hpp>

class GeometryRenderer;

class ConfettiBurst {
 public:
  static constexpr int kParticles = 20;

  // `direction` need not be unit length; `random` draws the spread.
  ConfettiBurst(const glm::vec3& origin, const glm::vec3& direction, std::mt19937& random);

  // Advances the burst by `dt` seconds of frame time and queues its points
  // as one point batch; true once the last particle has fallen to the
  // floor.
  bool Update(GeometryRenderer& renderer, float dt);

  // Scaled time: a tenth of the frame time received.
  float GetElapsed() const { return m_elapsed; }
  // Particle `index`'s position at the current scaled time.
  glm::vec3 GetParticlePosition(int index) const;

 private:
  glm::vec3 m_origin;
  glm::vec3 m_direction;
  std::array<glm::vec3, kParticles> m_offsets;
  float m_elapsed = 0.0f;
};
