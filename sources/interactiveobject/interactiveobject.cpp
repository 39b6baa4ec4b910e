/*
 * Holds an object's placement and passes the tools' events on to the owner's callbacks; each is
 * tested first because calling an empty std::function throws std::bad_function_call.
 */
#include "interactiveobject/interactiveobject.h"

#include "nqframework/nqbase/nqassert.h"

void InteractiveObject::SetTransform(const glm::mat4& rotation, const glm::vec3& position) {
  m_rotation = rotation;
  m_position = position;
  CheckRotation();
}

void InteractiveObject::CheckRotation() const {
  // GLM indexes the column first, so [3][3] is the last column's w; the comparison is exact, so a
  // computed rotation must still end in precisely 1.0.
  VQASSERT(m_rotation[3][3] == 1.0f, "RotationMatrix[3].w is not equal to 1.0");
}

void InteractiveObject::Grab() const {
  if (m_onGrab) m_onGrab();
}

void InteractiveObject::Release() const {
  if (m_onRelease) m_onRelease();
}

void InteractiveObject::Click() const {
  if (m_onClick) m_onClick();
}

void InteractiveObject::Deselect() const {
  if (m_onDeselect) m_onDeselect();
}

void InteractiveObject::HoverStart(bool hand) const {
  if (m_onHoverStart) m_onHoverStart(hand);
}

void InteractiveObject::HoverEnd(bool hand) const {
  if (m_onHoverEnd) m_onHoverEnd(hand);
}

void InteractiveObject::DragStart() const {
  if (m_onDragStart) m_onDragStart();
}

void InteractiveObject::DragEnd() const {
  if (m_onDragEnd) m_onDragEnd();
}
