#pragma once
// RoiToolScene: the ROI tool's scene. It shows the controller like the
// default scene and adds a tablet readout of the current mask of a locked
// ROI (colour swatch, name, masked volume and its cubic unit) and a
// touchpad dial of 16 steps that sets the brush radius while painting:
// 0.004 m times |step - 16|, so 0.004 m at step 15 and 0.064 m at step 0.
// The dial starts in the middle of step 15 and only turns in paint mode
// while the thumb rests on the pad without pressing it; before its first
// step the logic keeps its initial 0.02 m.
//
// The readout is redrawn every frame while no project is open or the ROI
// is not locked (an empty display), otherwise only after RefreshReadout;
// a refresh with `locked` false keeps it empty until one with true.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/components/toolhelpers.h"

class RoiToolScene : public DefaultToolScene {
 public:
  static constexpr int kDialSteps = 16;

  explicit RoiToolScene(Tool* tool);

  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The default set-up, the dial and the readout's texture and program.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  // The default model, then its `display` node.
  void LoadControllerModel(bool isRight) override;
  // The controller model, the queue, then the readout on the display node.
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  // Redraws the readout on the next update showing a locked ROI's mask
  // only when `locked`; with `alsoOtherHand` the other hand's ROI tool
  // scene is asked too.
  void RefreshReadout(bool locked, bool alsoOtherHand);
  void DrawReadout();

  // The readout's lines for a mask: its id picks the default palette
  // colour when `hex` is empty; the volume has one decimal, or two
  // significant digits when it is positive and below 0.05; a unit that is
  // empty or "??" reads "units".
  static std::vector<ReadoutLine> ReadoutLines(int id, const std::string& name, const std::string& hex,
                                               float volume, const std::string& unit);
  const TabletReadout& GetReadout() const { return m_readout; }
  TouchpadDial& GetBrushDial() { return m_brushDial; }
  bool IsReadoutDirty() const { return m_readoutDirty; }

 private:
  std::vector<ReadoutLine> CurrentLines() const;

  TouchpadDial m_brushDial;
  TabletReadout m_readout;
  bool m_readoutDirty = true;
  bool m_readoutLocked = false;
};
