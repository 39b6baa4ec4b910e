#pragma once
// InteractiveBox: a grab-able box spanning [0, size] in its own frame,
// which is placed by the object's rotation and position and scaled
// uniformly (image and panel handles). Movable and scalable.
//
// Thread: as InteractiveObject.
#include "interactiveobject/interactiveobject.h"

class InteractiveBox : public InteractiveObject {
 public:
  // translation(position) x rotation x scale.
  glm::mat4 GetWorldTransform() const override;
  // Splits `transform` into the mean length of its axes (the scale), the
  // axes divided by it (the rotation) and its translation.
  void SetWorldTransform(const glm::mat4& transform) override;
  // Within 5 cm of the box's surface counts as a hit, whatever the radius;
  // the enabled flag is the scene's to check.
  bool IsHit(const glm::vec3& point, float radius) const override;
  bool IsScalable() const override { return true; }
  bool IsMovable() const override { return true; }

  float GetScale() const { return m_scale; }
  void SetScale(float scale) { m_scale = scale; }
  void SetSize(const glm::vec3& size) { m_size = size; }
  const glm::vec3& GetSize() const { return m_size; }

 private:
  glm::vec3 m_size{0.0f};
  float m_scale = 1.0f;
};
