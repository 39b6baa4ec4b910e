#pragma once
// PointTracerLogic: the point tracer tool's logic. A trigger release sets
// the trace point of the scene's colour on the main project's current
// frame at the controller tip (replacing that frame's point), or, in
// eraser mode, erases the trace point of any colour nearest to the tip
// when it lies within 0.01 m in the world. While the trigger is touched
// the cursor shows dashed lines to the colour's trace points before and
// after this frame. Radial items: 1 toggles the eraser, 2 and 3 step to
// the previous and next frame, 0 (filled at every touchpad press) hides or
// shows the traces. The tool is unavailable on a project of one frame.
//
// Thread: render thread only.
#include <array>

#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class PointTraceManager;
class PointTracerToolScene;
class VoxelProject;

class PointTracerLogic : public ToolComponent {
 public:
  static constexpr float kEraseReachMetres = 0.01f;
  static constexpr float kPlacePulseMilliseconds = 1.0f;
  static constexpr float kTouchedTrigger = 0.01f;
  static constexpr int kNeighbourAlpha = 100;

  static int TypeId();

  explicit PointTracerLogic(Tool* tool);
  ~PointTracerLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The radial items 1, 2 and 3 are
  // filled, and their icons loaded, at the first update.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  bool IsUnavailable() const override;

  // Radial item 1: the eraser on, or back to the colour before it.
  void ToggleEraser();

 private:
  enum Icon { kEraseIcon, kDrawIcon, kShowIcon, kHideIcon, kNextIcon, kPreviousIcon, kIconCount };

  VoxelProject* MainProject() const;
  PointTraceManager* MainManager() const;
  PointTracerToolScene* TracerScene() const;
  static float EraseReach(const VoxelProject& project);
  void FillRadialItems();
  void FillShowItem(PointTraceManager& manager);
  void DrawEraserCursor(const VoxelProject& project, const PointTraceManager& manager) const;
  void DrawCursor(const VoxelProject& project, const PointTraceManager& manager, bool neighbours) const;

  std::array<NQ::TexturePtr, kIconCount> m_icons;
  bool m_radialItemsPending = false;
};
