#pragma once
// ProofreadToolScene: the proofread tool's scene, the controller model with
// the touchpad's dial pair (dial 0 of 4 steps with inertia, dial 1 of 50
// without, dial 1 turned a quarter step round). The pair is kept for the
// look of the model only: the touchpad's touch just highlights it, as on
// the default scene, so the dials never follow the finger and only settle
// in the middle of their steps; nothing reads them.
//
// Thread: render thread only.
#include "toolchain/components/dialpairtoolscene.h"

class ProofreadToolScene : public DialPairToolScene {
 public:
  static constexpr int kFirstDialSteps = 4;
  static constexpr int kSecondDialSteps = 50;
  static constexpr float kSecondDialAngle = 0.7853982f;

  explicit ProofreadToolScene(Tool* tool) : DialPairToolScene(tool) {}

  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
};
