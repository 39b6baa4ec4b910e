#pragma once
// MeshMover: drags the selected surface of the main project, or else of
// the attached project, rigidly with the controller. The carrying tool
// decides when a drag begins and ends (BeginGrab, EndGrab); every frame
// while dragging, Update moves the mesh by the controller's motion since
// the grab (in the project's frame), stores its transform in the project
// and sends it to the room. A haptic tick marks each 0.05 world units of
// controller travel.
//
// The grabbed mesh's placement at the grab (mesh-set transform times the
// mesh's own transform, and its inverse) is process-wide: the two hands'
// movers share one copy, and a grab by either replaces it.
//
// Without a main project every operation but EndGrab does nothing. Without
// a selected mesh BeginGrab keeps the state it had; EndGrab always ends the
// drag, also when the selection was cleared during it.
// A playing narration is paused when a drag begins; the end of a drag
// re-records the world-state key frame.
//
// Thread: render thread only.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "toolchain/toolcomponent.h"
#include "toolchain/toolconstants.h"

class VoxelProject;

class MeshMover : public ToolComponent {
 public:
  enum GrabState : int32_t { kIdle = 0, kDraggingMain = 1, kDraggingAttached = 2 };
  // World units of controller travel between two haptic ticks.
  static constexpr float kTickDistance = 0.05f;
  static constexpr float kTickStrength = 0.5f;
  // The narration player's state while it plays.
  static constexpr int kNarrationPlaying = 2;

  static int TypeId();
  // The process-wide placements saved at the last grab of each project's
  // meshes (identities before the first).
  static const ToolConstants::SavedGrabMatrices& GetSavedGrabMatrices();

  explicit MeshMover(Tool* tool) : ToolComponent(tool) {}

  void BeginGrab(const NQ::VR::IControllerPtr& controller);
  void EndGrab(const NQ::VR::IControllerPtr& controller);
  void Update(float seconds) override;

  int32_t GetGrabState() const { return m_grabState; }
  // The controller's pose in a project's frame: its position in the
  // project's units and its world orientation turned back by the
  // project's rotation; the world pose for a null project.
  glm::mat4 ControllerPoseIn(const VoxelProject* project, const NQ::VR::IControllerPtr& controller) const;

 private:
  VoxelProject* MainProject() const;
  VoxelProject* AttachedProject() const;
  void ComputeGrabPoses(const NQ::VR::IControllerPtr& controller);
  // False when nothing is dragged (or there is no main project).
  bool ComputeDragTransforms(const NQ::VR::IControllerPtr& controller);
  // Writes the drag result into the dragged mesh of `project`; `still`
  // keeps the mesh's transform exactly as it is.
  void ApplyDrag(VoxelProject& project, const glm::mat4& dragResult, bool still) const;
  void PauseNarration() const;

  int32_t m_grabState = kIdle;
  glm::mat4 m_grabPoseMain{1.0f};
  glm::mat4 m_grabPoseAttached{1.0f};
  glm::vec3 m_lastTickPosition{0.0f};
  glm::mat4 m_dragResultMain{1.0f};
  glm::mat4 m_dragResultAttached{1.0f};
  // The controller did not move since the grab (exactly).
  bool m_stillMain = true;
  bool m_stillAttached = true;
};
