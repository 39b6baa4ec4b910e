#pragma once
// DecoratorToolLogic: the decorator tool's logic. Arrows and boxes are
// placed click, move, click: the first trigger press anchors the start
// (the arrow's head end), the release of a second press at the end; a
// second press held for kCancelHoldSeconds drops the start instead. The
// grip toggles delete mode on press and on release (so holding it
// deletes), in which a trigger press deletes the decorations the project's
// manager marked under the tip in the frame before. Radial item 2 switches
// between arrows and boxes (an anchored start carries over); item 0,
// filled at each touchpad press, shows or hides all decorations.
//
// States: 0 arrow, nothing anchored; 1 arrow start anchored; 2 box,
// nothing anchored; 3 box start anchored; 4 delete, back to arrows; 5
// delete, back to boxes. The colour and thickness are the scene's; a
// decoration keeps the world thickness it was made with, so the stored
// radius is the thickness over the project's scale.
//
// Everything acts on the Core's current project; without one no event is
// consumed and the update resets the tool.
//
// Thread: render thread only.
#include <functional>

#include <glm/vec4.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class DecoratorToolScene;
class VoxelProject;

class DecoratorToolLogic : public ToolComponent {
 public:
  static constexpr int kArrowState = 0;
  static constexpr int kArrowAnchoredState = 1;
  static constexpr int kBoxState = 2;
  static constexpr int kBoxAnchoredState = 3;
  static constexpr int kDeleteArrowState = 4;
  static constexpr int kDeleteBoxState = 5;
  static constexpr float kCancelHoldSeconds = 0.75f;
  static constexpr float kConfirmPulse = 2.0f;

  static int TypeId();

  explicit DecoratorToolLogic(Tool* tool) : ToolComponent(tool) {}

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Loads the icons (with a GL context); the element is not read. Radial
  // item 2 is filled by the first update.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  // For the menu: back to arrows (delete mode stays), no press held.
  void Reset();
  void ToggleDeleteMode();
  // Switches arrows and boxes when `box` differs from the box mode.
  void SetBoxMode(bool box);
  // Radial item 2: arrows and boxes swap, an anchored start carries over.
  void ToggleMode();

  int GetState() const { return m_state; }
  bool GetBoxMode() const { return m_boxMode; }
  bool IsHoldTimerRunning() const { return m_holdTimerRunning; }

 private:
  enum Icon { kShowIcon, kHideIcon, kArrowIcon, kBoxIcon, kIconCount };

  VoxelProject* CurrentProject() const;
  DecoratorToolScene* Scene() const;
  static float ProjectScale(const VoxelProject& project);
  void PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project);
  void Anchor(const NQ::VR::IControllerPtr& controller, const VoxelProject& project, bool box);
  void ReleaseTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project);
  void FillRadialMenu(const VoxelProject& project);
  void FillModeToggleItem();
  // Item 2's icon and label for the current box mode.
  void FillModeItem();
  void ResetWithoutProject();
  void AdvanceHoldTimer(float seconds);

  NQ::TexturePtr m_icons[kIconCount];
  bool m_boxMode = false;
  int m_state = kArrowState;
  bool m_holdTimerRunning = false;
  bool m_skipNextRelease = false;
  bool m_modeItemPending = false;
  float m_holdTime = 0.0f;
  glm::vec4 m_start{0.0f};
};
