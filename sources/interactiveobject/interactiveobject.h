#pragma once
// InteractiveObject: something in the room that a controller can hover,
// grab, move and click (grab handles, measurement anchors and labels,
// buttons, radial menu slices). Owners create the concrete kinds with
// std::make_shared, register them in an ObjectScene under a scene name and
// supply the behaviour as callbacks; the tools set the grab and hover flags
// and call the callbacks.
//
// The base has no virtual destructor on purpose: objects only ever die
// through the control block of the std::make_shared that made them, which
// knows the concrete type.
//
// Thread: the flags and callbacks belong to the render thread (the tools
// run there); the object scene only reads positions under its lock.
#include <cstdint>
#include <functional>
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class InteractiveObject {
 public:
  using Callback = std::function<void()>;
  // Called with the hand (false first, true second) whose hover changed.
  using HandCallback = std::function<void(bool)>;

  virtual glm::mat4 GetWorldTransform() const = 0;
  virtual void SetWorldTransform(const glm::mat4& transform) = 0;
  // Whether a sphere of `radius` at `point` touches the object.
  virtual bool IsHit(const glm::vec3& point, float radius) const = 0;
  virtual bool IsScalable() const = 0;
  virtual bool IsMovable() const = 0;
  // Each setter takes the function over (a moved-from argument is left
  // empty).
  virtual void SetOnGrab(Callback callback) { m_onGrab = std::move(callback); }
  virtual void SetOnHoverStart(HandCallback callback) { m_onHoverStart = std::move(callback); }
  virtual void SetOnHoverEnd(HandCallback callback) { m_onHoverEnd = std::move(callback); }
  virtual void SetOnRelease(Callback callback) { m_onRelease = std::move(callback); }
  virtual void SetOnClick(Callback callback) { m_onClick = std::move(callback); }
  // The controller that held this object took another one.
  virtual void SetOnDeselect(Callback callback) { m_onDeselect = std::move(callback); }
  // Dragging (the virtual display's handle) starts and ends.
  void SetOnDragStart(Callback callback) { m_onDragStart = std::move(callback); }
  void SetOnDragEnd(Callback callback) { m_onDragEnd = std::move(callback); }

  // The owner's placement: `rotation` must have (0, 0, 0, 1) as its last
  // column.
  void SetTransform(const glm::mat4& rotation, const glm::vec3& position);
  const glm::mat4& GetRotation() const { return m_rotation; }
  const glm::vec3& GetPosition() const { return m_position; }

  // What the tools call; each does nothing while its callback is empty.
  void Grab() const;
  void Release() const;
  void Click() const;
  void Deselect() const;
  void HoverStart(bool hand) const;
  void HoverEnd(bool hand) const;
  void DragStart() const;
  void DragEnd() const;

  // Set directly by owners and tools.
  bool m_enabled = true;
  bool m_grabbed = false;
  bool m_dragged = false;
  // Set by the tools when a grab moves the object; its owner clears it
  // once it has passed the new place on.
  bool m_moved = false;
  bool m_hoveredByFirstHand = false;
  bool m_hoveredBySecondHand = false;
  bool m_vibrateOnHover = true;
  // Higher wins in ObjectScene::GetClosestObject.
  int32_t m_priority = 0;

 protected:
  InteractiveObject() = default;
  ~InteractiveObject() = default;
  // Asserts that the rotation keeps (0, 0, 0, 1) as its last column.
  void CheckRotation() const;

  glm::mat4 m_rotation{1.0f};
  glm::vec3 m_position{0.0f};

 private:
  Callback m_onGrab;
  Callback m_onRelease;
  Callback m_onClick;
  Callback m_onDeselect;
  Callback m_onDragStart;
  Callback m_onDragEnd;
  HandCallback m_onHoverStart;
  HandCallback m_onHoverEnd;
};
