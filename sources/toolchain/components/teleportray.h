#pragma once
// TeleportRay: the dashed aiming ray of a teleport, in world coordinates.
// It runs straight from its origin along its direction, six metres per
// unit of ray time, and remembers where it last crossed the floor (z = 0).
// Dashes and gaps are 0.03 of ray time each (0.18 m); one process-wide
// phase, advanced by every Draw, makes all rays crawl towards their end.
//
// Owned by value by its TeleportComponent. Thread: render thread only.
#include <glm/vec3.hpp>

class GeometryRenderer;

class TeleportRay {
 public:
  // What GetHitPoint answers once a Draw finds that the ray cannot meet
  // the floor (it starts below it or does not point down).
  static constexpr float kMissCoordinate = -1000.0f;
  static constexpr float kLineWidth = 0.005f;
  // Ray time per dash, and per gap.
  static constexpr float kDashTime = 0.03f;
  static constexpr int kMaxDashes = 50;

  // Stores the origin and the normalised direction.
  void Set(const glm::vec3& origin, const glm::vec3& direction);
  // Advances the shared phase by seconds x 0.1 (wrapping to 0 above 0.06)
  // and adds the dashes above the floor as lines in the ray's colour; the
  // floor crossing becomes the hit point. A ray that points down but meets
  // the floor beyond the 50 dashes keeps its earlier hit point.
  void Draw(GeometryRenderer& renderer, float seconds);
  const glm::vec3& GetHitPoint() const { return m_hitPoint; }
  // 0-255 per channel; used from the next Draw on.
  void SetColor(int red, int green, int blue) { m_color = glm::ivec3(red, green, blue); }
  const glm::ivec3& GetColor() const { return m_color; }
  const glm::vec3& GetOrigin() const { return m_origin; }
  const glm::vec3& GetDirection() const { return m_direction; }

  // The phase shared by every ray (ray time, 0 to 0.06).
  static float GetPhase() { return s_phase; }
  static void SetPhase(float phase) { s_phase = phase; }

 private:
  // Moves `time` on by `step` in five sub-steps, catching a floor crossing.
  void Advance(float& time, float step);
  glm::vec3 At(float time) const;

  static inline float s_phase = 0.0f;
  glm::vec3 m_hitPoint{0.0f};
  glm::vec3 m_origin{0.0f};
  glm::vec3 m_direction{0.0f, 0.0f, -1.0f};
  glm::ivec3 m_color{255, 255, 255};
};
