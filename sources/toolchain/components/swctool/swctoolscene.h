#pragma once
// SWCToolScene: the tracing tool's scene. Besides the controller model of
// the default scene it owns the radius dial: resting the thumb on the
// controller's pad for 0.3 s starts it, circling turns it through 50 steps
// of 0.003 world metres (the cursor's and new nodes' radius). While the
// thumb rests, a readout beside the controller shows that radius in
// skeleton units with the project's unit. The hand's "lockRadiusR" or
// "lockRadiusL" setting stops the dial and hides the readout.
//
// The dial pair's second dial is the radius dial; it starts at pi/4 with
// step 0, so the radius step reads 1 until the dial first updates (then 7
// unless the thumb turns it).
//
// Thread: render thread only.
#include <string>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/toolhelpers.h"

class SWCToolScene : public DefaultToolScene {
 public:
  static constexpr int kRadiusSteps = 50;
  static constexpr float kRadiusStepMetres = 0.003f;
  static constexpr float kRestSeconds = 0.3f;
  static constexpr float kRadiusDialStartAngle = 0.7853982f;
  static constexpr int kRadiusDial = 1;

  explicit SWCToolScene(Tool* tool);

  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The default set-up, then the dial pair.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  // The pad and arrow nodes follow the dial pair before the default
  // highlight is drawn.
  void DrawHighlight(const NQ::Camera& camera) override;

  // The radius dial's step, 1 to 50: the one call other tools make.
  int GetRadiusStep() const { return m_dials.currentStep[kRadiusDial] + 1; }
  // Turns the radius dial to the middle of step `step` (1-based); the step
  // follows at the next dial update.
  void SetRadiusStep(int step);
  // The readout text drawn this frame; empty when none was drawn.
  const std::string& GetReadoutText() const { return m_readoutText; }
  static std::string RadiusReadoutText(float radius, const std::string& unit);
  // The hand's lock setting: true stops the dial and the picked radii.
  static bool IsRadiusLocked(bool rightHand);

 private:
  void NotifySwipe() const;
  void DrawReadout();

  TouchpadDialPair m_dials;
  NQ::VR::IControllerPtr m_touching;
  float m_restTimer = 0.0f;
  bool m_activated = false;
  std::string m_readoutText;
};
