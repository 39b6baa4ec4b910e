#pragma once
// DialPairToolScene: a tool scene that turns the controller's touchpad
// into a pair of dials (TouchpadDialPair) and shows them on the controller
// model. A finger on the pad takes over the dials only after it has rested
// there for more than kActivationSeconds, so a quick touch (the start of a
// radial-menu press, a brush of the thumb) never turns a dial; lifting it
// stops the dials following the finger. The model's "trackpad" node turns
// with the active dial and, with the "arrow" node, flips over when the
// owner asks for the other dial; a model without those nodes is drawn
// unturned.
//
// Derived scenes set the dials up in their Init (steps, inertia, wrap,
// callback, starting angles) and call RunDials once per frame from their
// Update, after their own drawing.
//
// Thread: render thread only.
#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/toolhelpers.h"

namespace NQ {
class SceneNode;
}

class DialPairToolScene : public DefaultToolScene {
 public:
  static constexpr float kActivationSeconds = 0.3f;

  explicit DialPairToolScene(Tool* tool) : DefaultToolScene(tool) {}

  // The touchpad (button 3): the touch starts or ends the activation
  // delay. Never consumed.
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The default model, then its "trackpad" and "arrow" nodes.
  void LoadControllerModel(bool isRight) override;
  // Poses the two nodes from the dials, then the default highlight.
  void DrawHighlight(const NQ::Camera& camera) override;

  TouchpadDialPair& GetDials() { return m_dials; }
  const TouchpadDialPair& GetDials() const { return m_dials; }
  bool AreDialsActive() const { return m_dialsActive; }

 protected:
  // The activation delay over `seconds`, then one update of the pair with
  // the tool's controller.
  void RunDials(float seconds);

 private:
  TouchpadDialPair m_dials;
  NQ::VR::IControllerPtr m_touchingController;
  float m_touchTime = 0.0f;
  bool m_dialsActive = false;
  NQ::SceneNode* m_trackpadNode = nullptr;
  NQ::SceneNode* m_arrowNode = nullptr;
};
