#pragma once
// ProofreadToolLogic: the proofread tool's logic, a walk through the main
// project's skeleton node by node. A trigger click (released within
// kClickSeconds) on the hovered node marks it visited and saves the
// visited state at once; at a leaf the viewer is carried to the next
// unvisited node. A click on the touchpad does that at any time; holding
// it undoes one visit every kUndoSeconds, with a pulse for each visit
// taken back, and its release then carries no one anywhere.
//
// A node is hovered when it is ready (its parent node has been checked)
// and the tip lies within kHoverMetres, in the world, of its surface; the
// hovered node shows as a lit violet sphere, drawn for this user only.
//
// Without a main project presses still start their timers, releases are
// not consumed and nothing is hovered or drawn.
//
// Thread: render thread only.
#include <cstdint>

#include "toolchain/toolcomponent.h"

class BaseProject;
class SWCManager;

class ProofreadToolLogic : public ToolComponent {
 public:
  static constexpr float kClickSeconds = 1.0f;
  static constexpr float kUndoSeconds = 0.75f;
  static constexpr float kHoverMetres = 0.01f;
  static constexpr float kUndoPulse = 2.0f;
  static constexpr float kHighlightRadii = 2.5f;

  static int TypeId();

  explicit ProofreadToolLogic(Tool* tool) : ToolComponent(tool) {}

  // The trigger and the touchpad are consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  // The hovered node's sphere into the Core's geometry renderer.
  void DrawHoveredNode() const;

  // -1 for none.
  int64_t GetHoveredNode() const { return m_hoveredNode; }

 private:
  BaseProject* MainProject() const;
  void ReleaseTrigger(BaseProject& project, SWCManager& skeleton) const;
  void ReleaseDial(BaseProject& project, SWCManager& skeleton);
  void TeleportOnward(BaseProject& project, SWCManager& skeleton) const;
  void UpdateHover(const BaseProject& project, const SWCManager& skeleton);

  int64_t m_hoveredNode = -1;
  bool m_triggerHeld = false;
  bool m_dialHeld = false;
  float m_triggerTime = 0.0f;
  float m_dialTime = 0.0f;
  bool m_undoDone = false;
};
