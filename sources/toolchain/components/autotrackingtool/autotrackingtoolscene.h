#pragma once
// AutoTrackingToolScene: the auto-tracking tool's scene. Its touchpad is a
// time dial of 8 steps per turn (wrapping, no inertia): each clockwise step
// moves the current project one time point forward, each counter-clockwise
// step one back (edited mask blocks saved first, peers told), with a
// haptic tick per step; a finger lifted mid-step lets the dial settle in
// that step without a change. The tablet readout shows "Frame: n" (n from
// 1) of the main voxel project.
//
// Without a project the dial and readout do nothing.
//
// Thread: render thread only.
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/components/toolhelpers.h"

class AutoTrackingToolScene : public DefaultToolScene {
 public:
  static constexpr int kDialSteps = 8;

  explicit AutoTrackingToolScene(Tool* tool) : DefaultToolScene(tool) {}

  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  void LoadControllerModel(bool isRight) override;
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  const TouchpadDial& GetDial() const { return m_dial; }
  // The readout of a time point counted from 0.
  static std::vector<ReadoutLine> ReadoutLines(int frame);
  const TabletReadout& GetReadout() const { return m_readout; }

 private:
  TouchpadDial m_dial;
  int m_lastStep = 0;
  int m_previousStep = 0;
  int m_framesPerStep = 1;
  TabletReadout m_readout;
};
