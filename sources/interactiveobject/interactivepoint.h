#pragma once
// InteractivePoint: a grab-able point with a pick radius (measurement
// anchors, series handles). Movable, not scalable.
//
// Thread: as InteractiveObject.
#include "interactiveobject/interactiveobject.h"

class InteractivePoint : public InteractiveObject {
 public:
  // translation(position) x rotation.
  glm::mat4 GetWorldTransform() const override;
  // Takes the axes as they are (no normalisation) and the translation.
  void SetWorldTransform(const glm::mat4& transform) override;
  // Enabled and nearer than the two radii together.
  bool IsHit(const glm::vec3& point, float radius) const override;
  bool IsScalable() const override { return false; }
  bool IsMovable() const override { return true; }

  void SetRadius(float radius) { m_radius = radius; }
  float GetRadius() const { return m_radius; }

 private:
  float m_radius = 0.1f;
};
