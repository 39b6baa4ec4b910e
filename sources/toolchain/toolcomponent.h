#pragma once
// ToolComponent: the base of every part of a Tool (logic, scene, menu
// handler, shared components). A tool owns its components through shared
// pointers, at most one per type id; a component keeps a plain pointer to
// its tool, given at construction and never changed, and reaches its
// siblings through it.
//
// The tool factory creates a component by class name with the tool as its
// only constructor argument, then calls Init with the component's own
// element of the tool definitions file, then sets the input mode and the
// priority (so those two override anything Init did with them).
//
// Input mode: kAlways components see every controller event offered to
// their tool; kQueue components are offered an event, by descending
// priority, only while nothing before them has handled it; any other mode
// is skipped (Tool::Dispatch).
//
// Thread: render thread only; no locks.
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqvr/vrcontroller.h"

namespace pugi {
class xml_node;
}

class DefaultToolDevices;
class LinePointerComponent;
class Tool;
class ToolScene;

class ToolComponent {
 public:
  static constexpr int kQueue = 0;
  static constexpr int kAlways = 1;

  explicit ToolComponent(Tool* tool) : m_tool(tool) {}
  ToolComponent(const ToolComponent&) = delete;
  ToolComponent& operator=(const ToolComponent&) = delete;

  // The four button events of the VR input layer, for the controller that
  // sent the event and the other hand's controller (either may be empty).
  // True when this component handled (consumed) the event; false here.
  virtual bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                             NQ::VR::IController::Button button);
  virtual bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                               NQ::VR::IController::Button button);
  virtual bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                             NQ::VR::IController::Button button);
  virtual bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                               NQ::VR::IController::Button button);
  // The back end's devices and the two hands; nothing here.
  virtual void OnControllersChanged(const std::vector<NQ::VR::IControllerPtr>& devices,
                                    NQ::VR::IControllerPtr left, NQ::VR::IControllerPtr right);
  virtual ~ToolComponent() = default;
  // Once, right after creation, with the component's element of the tool
  // definitions file (its attributes and `parameter` children); nothing
  // here.
  virtual void Init(const pugi::xml_node& element);
  // Every frame while the component's tool is active; seconds since the
  // last frame. Nothing here.
  virtual void Update(float seconds);
  // Consulted on scenes only: a scene is set up and drawn only while it
  // answers false. True here.
  virtual bool IsHidden() const;
  // True when the tool cannot work on the current data; false here.
  virtual bool IsUnavailable() const;

  Tool* GetTool() const { return m_tool; }
  // The owning tool's scene, devices and line pointer, each null when the
  // tool has none.
  ToolScene* GetScene() const;
  DefaultToolDevices* GetDevices() const;
  LinePointerComponent* GetLinePointer() const;

  // A controller's tip, 0.07 ahead of it along its -z axis, in world
  // coordinates through the tool's Core's VR world transform (tracking
  // space without a Core).
  glm::vec3 GetControllerTipPosition(NQ::VR::IControllerPtr controller) const;
  // The tip in the current project's model space; (0, 0, 0) without one.
  glm::vec3 GetControllerTipPositionInProject(NQ::VR::IControllerPtr controller) const;
  // A controller's world pose (translation and world-rotated orientation)
  // and its unit pointing direction (the pose's -z axis), through the
  // tool's Core's VR world transform (tracking space without a Core).
  glm::mat4 GetControllerWorldMatrix(const NQ::VR::IControllerPtr& controller) const;
  glm::vec3 GetControllerWorldForward(const NQ::VR::IControllerPtr& controller) const;
  // Whether the room's shared state has mirror mode on; false without a
  // Core.
  bool IsMirrorModeOn() const;
  // A controller's state of one button (NQ::VR::kButtonTouched and
  // kButtonPressed bits); 0 without a controller or that button.
  static int32_t ButtonState(const NQ::VR::IControllerPtr& controller, NQ::VR::IController::Button button);
  static bool IsButtonPressed(const NQ::VR::IControllerPtr& controller, NQ::VR::IController::Button button) {
    return (ButtonState(controller, button) & NQ::VR::kButtonPressed) != 0;
  }

  int GetInputMode() const { return m_inputMode; }
  void SetInputMode(int mode) { m_inputMode = mode; }
  int GetPriority() const { return m_priority; }
  void SetPriority(int priority) { m_priority = priority; }

 private:
  int m_inputMode = kAlways;
  int m_priority = 0;
  Tool* const m_tool;
};
