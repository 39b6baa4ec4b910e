#pragma once
// KeyFrameToolScene: the key-frame tool's scene. Its touchpad is a time
// dial of 12 steps per turn (wrapping, no inertia): a clockwise step moves
// the key-frame time 100 ms on, a counter-clockwise step 100 ms back (a
// step applies the tracks at once), with a haptic tick per step; several
// steps in one frame still move one step. In move mode the key frame under
// the time is dragged along, and dragged to the unchanged time every frame.
// A step refreshes the tool's own menu.
//
// The tablet readout shows the time in seconds (one decimal) and the
// number of the key frame whose interval holds it (" #n ", "None" between
// key frames), redrawn every frame. Every touch is the dial's.
//
// Without a key-frame manager the dial and the readout do nothing.
//
// Thread: render thread only.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/components/toolhelpers.h"

class KeyFrameManager;

class KeyFrameToolScene : public DefaultToolScene {
 public:
  static constexpr int kDialSteps = 12;
  static constexpr int32_t kDialStepMs = 100;

  explicit KeyFrameToolScene(Tool* tool) : DefaultToolScene(tool) {}

  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  void LoadControllerModel(bool isRight) override;
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  TouchpadDial& GetDial() { return m_dial; }
  const TabletReadout& GetReadout() const { return m_readout; }

  // The milliseconds a dial move from step `previous` to `step` adds: +100
  // for a step down (11 to 0 counts as up), -100 for a step up, else 0.
  static int32_t StepDelta(int previous, int step);
  // " #n " for the n-th key frame (from 1) of `keys` starting at `start`;
  // "None" for a start of -1 or one that no key frame has.
  static std::string FrameLabel(const std::map<int32_t, int32_t>& keys, const std::pair<int32_t, int32_t>& current);
  static std::string ReadoutText(int32_t timeMs, const std::string& frameLabel);

 private:
  KeyFrameManager* KeyFrames() const;
  void MoveTime(KeyFrameManager& keyFrames, int32_t delta) const;
  void RedrawReadout(const KeyFrameManager& keyFrames);

  TouchpadDial m_dial;
  int m_lastStep = 0;
  TabletReadout m_readout;
};
