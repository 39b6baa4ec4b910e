#pragma once
// PointTracerToolScene: the point tracer tool's scene. It keeps the
// tool's colour (0 to 6 a trace, 7 the eraser, which remembers the colour
// it replaced) and scrubs the main project's time frames with its own
// dial (PointTracerDial): each step moves a target frame by the playback
// rate in whole frames (1 when the rate exceeds the frame count), wrapping
// round the series, and the target is loaded once the project is idle, at
// most every 100 ms. While no dial change waits, the target follows the
// project's frame, and a playing project cancels a waiting change. The
// controller model's pad part ("trackpad") turns with the dial; the readout shows the
// target frame (from 0) and the colour.
//
// Without a main voxel project the target is 0 and the readout keeps its
// last image.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/pointtracertool/pointtracerdial.h"
#include "toolchain/components/tabletreadout.h"

class VoxelProject;

class PointTracerToolScene : public DefaultToolScene {
 public:
  static constexpr int kEraserColor = 7;
  static constexpr int kApplyMilliseconds = 100;
  static constexpr float kStepPulseMilliseconds = 0.5f;

  explicit PointTracerToolScene(Tool* tool) : DefaultToolScene(tool) {}

  // Any button's touch starts dial tracking, from the thumb's position.
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  void LoadControllerModel(bool isRight) override;
  // The model never glows under this tool; then the readout.
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;
  // The pad part turned by the dial's angle.
  void DrawHighlight(const NQ::Camera& camera) override;

  int GetColorIndex() const { return m_colorIndex % 8; }
  std::string GetColorName() const;
  // The colour before becomes the previous one unless it is the eraser;
  // the menu's colour group follows.
  void SetColorIndex(int index);
  void RestoreColorIndex();
  int GetTargetFrame() const { return m_targetFrame; }
  bool IsChangePending() const { return m_changePending; }
  const PointTracerDial& GetDial() const { return m_dial; }

  // Frames per dial step for a playback rate and a frame count.
  static int FramesPerStep(float frameHz, int frameCount);
  static std::vector<ReadoutLine> ReadoutLines(int targetFrame, int colorIndex, const std::string& colorName);
  const TabletReadout& GetReadout() const { return m_readout; }

 private:
  VoxelProject* MainProject() const;
  void StepTarget(int direction, const VoxelProject& project);
  void ApplyTarget(VoxelProject& project);
  void SelectMenuColor() const;

  PointTracerDial m_dial;
  TabletReadout m_readout;
  NQ::SceneNode* m_trackpad = nullptr;
  int m_targetFrame = 0;
  int m_milliseconds = 0;
  bool m_changePending = false;
  int m_colorIndex = 0;
  int m_previousColorIndex = 0;
};
