#pragma once
// InteractiveCuboidDualTransformation: a grab-able, scalable box that also
// keeps its pose in a project (the "second" transform: position, rotation
// and length in project units), for the project's scale bar. The box's
// scale is the bar's size in the room. The transform callback runs after
// every SetWorldTransform (a tool moving or scaling the box, or the owner
// re-posing it), so the owner can snap the size and recompute the second
// transform there.
//
// Thread: as InteractiveObject.
#include "interactiveobject/interactivebox.h"

class InteractiveCuboidDualTransformation : public InteractiveBox {
 public:
  // As InteractiveBox, then the transform callback when one is set.
  void SetWorldTransform(const glm::mat4& transform) override;

  // Replaces any earlier callback.
  void SetTransformCallback(Callback callback) { m_transformCallback = std::move(callback); }
  void SetSecondTransform(const glm::vec3& position, const glm::mat4& rotation, float length);
  // translate(second position) x second rotation x scale(second length):
  // the bar's unit cube in project units.
  glm::mat4 GetModelMatrix() const;
  float GetSecondLength() const { return m_secondLength; }

 private:
  Callback m_transformCallback;
  glm::mat4 m_secondRotation{1.0f};
  glm::vec3 m_secondPosition{0.0f};
  float m_secondLength = 0.0f;
};
