#pragma once
// AutoTrackingToolLogic: the auto-tracking tool's logic. The user draws,
// reshapes, moves and deletes the boxes that the current project's
// AutoTracker follows through the time points: the trigger over nothing
// adds a cube around the tip (half size a fortieth of the volume's
// diagonal), over a corner handle drags that corner and over an edge
// handle moves the box, until it is released (the box is then stored);
// with the grip held the trigger deletes the box whose handle the tip
// hovers. A red sphere marks the tip (shared with peers), a red cross the
// delete mode (not shared).
//
// The tip hovers the handle nearest it within 0.02 world metres; the
// tracker's handles record the hovered corner or edge per hand (true: the
// right hand). While the other hand drags or moves a box, this hand
// neither starts a drag nor adds a box nor changes its hover.
//
// A project of a single time point has nothing to track: the tool answers
// unavailable and the tool menus show it dimmed.
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolcomponent.h"

class AutoTracker;
class InteractiveObject;
class VoxelProject;

class AutoTrackingToolLogic : public ToolComponent {
 public:
  static constexpr float kPickRadius = 0.02f;
  static constexpr float kGrabPulseMs = 2.0f;

  static int TypeId();

  explicit AutoTrackingToolLogic(Tool* tool) : ToolComponent(tool) {}
  ~AutoTrackingToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  bool IsHidden() const override { return false; }
  // A project is open and has one time point.
  bool IsUnavailable() const override;

  bool IsMoving() const { return m_moving; }
  bool IsDragging() const { return m_dragging; }
  bool IsDeleteMode() const { return m_deleteMode; }

  // The half size of a new box on a stack of `stack` project units.
  static float NewBoxHalfSize(const glm::vec3& stack);

 private:
  VoxelProject* CurrentProject() const;
  // The tool current on `controller` drags or moves a box.
  bool IsHandBusy(const NQ::VR::IControllerPtr& controller) const;
  NQ::VR::IControllerPtr OtherHandController() const;
  void PressTrigger(const NQ::VR::IControllerPtr& controller, const NQ::VR::IControllerPtr& other,
                    VoxelProject& project, AutoTracker& tracker);
  void Hover(VoxelProject& project, AutoTracker& tracker, const glm::vec3& tip);
  void EndHover();
  void DrawDeleteCross(const glm::vec3& world) const;
  void DrawTipSphere(const glm::vec3& world) const;

  std::shared_ptr<InteractiveObject> m_hoveredHandle;
  bool m_moving = false;
  bool m_dragging = false;
  bool m_deleteMode = false;
};
