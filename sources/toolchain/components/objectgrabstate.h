#pragma once
// ObjectGrabState: what a DefaultToolObjectMover holds of its grab, read
// and replaced as a whole (the menu's "move" action makes a hand hold the
// virtual display's grab handle through it). Matrices are world
// transforms.
//
// Thread: render thread only.
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class InteractiveObject;

struct ObjectGrabState {
  bool holding = false;
  // The hovered object, and while holding the held one.
  std::weak_ptr<InteractiveObject> target;
  std::weak_ptr<InteractiveObject> lastReleased;
  // The object when the grab (or the last change of hands) began.
  glm::mat4 objectAtGrab{1.0f};
  // Where this frame's motion puts the object.
  glm::mat4 newTransform{1.0f};
  glm::mat4 controllerAtGrab{1.0f};
  // The controller tip, refreshed whenever it moved more than 5 cm while
  // holding.
  glm::vec3 lastTip{0.0f};
};
