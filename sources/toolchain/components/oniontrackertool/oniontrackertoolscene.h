#pragma once
// OnionTrackerToolScene: the onion tracker tool's scene. It keeps the
// tool's colour (0 to 6 a colour of the onion palette, 7 the eraser, which
// remembers the colour it replaced) and frame skip, steps the main
// project's time frames with an 8-step touchpad dial (a clockwise step
// forward by the skip, counter-clockwise back; no wrap at the ends of the
// series), draws the cursor at the controller tip (the red cross for the
// eraser, else a point, or a sphere in colour-series mode, of the colour)
// and shows the current track, frame (from 1) and skip on the readout.
//
// Without a main voxel project the dial, the cursor and the readout do
// nothing (the readout keeps its last image).
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/components/toolhelpers.h"

class VoxelProject;

class OnionTrackerToolScene : public DefaultToolScene {
 public:
  static constexpr int kEraserColor = 7;
  static constexpr int kDialSteps = 8;

  explicit OnionTrackerToolScene(Tool* tool) : DefaultToolScene(tool) {}

  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  void LoadControllerModel(bool isRight) override;
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  int GetColorIndex() const { return m_colorIndex; }
  // The colour before becomes the previous one unless it is the eraser.
  void SetColorIndex(int index);
  int GetPreviousColorIndex() const { return m_previousColorIndex; }
  int GetFrameSkip() const { return m_frameSkip; }
  void SetFrameSkip(int skip) { m_frameSkip = skip; }
  TouchpadDial& GetDial() { return m_dial; }

  // +1 for a step forward, -1 back, 0 for none, from the dial step seen
  // before to the one seen now (the dial's angle grows counter-clockwise,
  // so a clockwise turn lowers the step).
  static int StepDirection(int previous, int step);
  // The readout for a track (-1 while selecting), a frame from 0 and a skip.
  static std::vector<ReadoutLine> ReadoutLines(int track, int frame, int skip);
  const TabletReadout& GetReadout() const { return m_readout; }

 private:
  VoxelProject* MainProject() const;
  void DrawCursor() const;

  TouchpadDial m_dial;
  int m_lastStep = 0;
  int m_stepBefore = 0;
  TabletReadout m_readout;
  int m_frameSkip = 1;
  int m_colorIndex = 0;
  int m_previousColorIndex = 0;
};
