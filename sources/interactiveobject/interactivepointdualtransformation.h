#pragma once
// InteractivePointDualTransformation: a grab-able point that also keeps its
// place in a project (the "second" transform: a position and a rotation in
// project units), for handles that must follow the project when it moves
// (measurement labels). The owner keeps both in step through the update
// callback, which runs after every SetWorldTransform, that is whenever a
// tool moves the handle; SetTransform (the owner's placement) does not run
// it.
//
// Thread: as InteractiveObject.
#include <cstdint>

#include "interactiveobject/interactivepoint.h"

class InteractivePointDualTransformation : public InteractivePoint {
 public:
  // As InteractivePoint, then the update callback when one is set.
  void SetWorldTransform(const glm::mat4& transform) override;

  void SetUpdateCallback(Callback callback) { m_updateCallback = std::move(callback); }
  // Every caller passes an identity rotation today.
  void SetSecondTransform(const glm::vec3& position, const glm::mat4& rotation);
  const glm::vec3& GetSecondPosition() const { return m_secondPosition; }
  const glm::mat4& GetSecondRotation() const { return m_secondRotation; }

  // The 1-based number of what the handle stands for (its measurement).
  int32_t m_index = 0;

 private:
  Callback m_updateCallback;
  glm::mat4 m_secondRotation{1.0f};
  glm::vec3 m_secondPosition{0.0f};
};
