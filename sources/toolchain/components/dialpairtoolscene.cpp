/*
 * Holds the touchpad dials back until a finger has rested on the pad, then updates them and poses
 * the controller model from them. The touch and untouch handlers only start or reset the wait;
 * RunDials counts it, arms the dials and passes the pair to UpdateTouchpadDials. DrawHighlight
 * reads the same m_dials, so the model shows whatever the last RunDials left there.
 */
#include "toolchain/components/dialpairtoolscene.h"

#include <vector>

#include <glm/geometric.hpp>

#include "nqframework/nqscene/nqscenenode.h"
#include "toolchain/tool.h"

namespace {

constexpr float kDialPairMinimumDirection = 0.001f;
constexpr const char* kDialPairTrackpadNode = "trackpad";
constexpr const char* kDialPairArrowNode = "arrow";

}  // namespace

bool DialPairToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                      NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonTouch(controller, other, button);
  if (button != NQ::VR::IController::Button::Touchpad) return false;
  m_touchingController = std::move(controller);
  m_touchTime = 0.0f;
  m_dialsActive = false;
  return false;
}

bool DialPairToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                        NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonUntouch(controller, other, button);
  if (button != NQ::VR::IController::Button::Touchpad) return false;
  m_touchingController.reset();
  m_touchTime = 0.0f;
  m_dialsActive = false;
  // RunDials goes on updating the pair after this, now with touching false.
  m_dials.touching = false;
  return false;
}

void DialPairToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  NQ::SceneNode* const root = GetControllerModel().get();
  // Both nodes are looked up again on every load, and become null without a model, so neither
  // pointer is kept from an earlier model.
  m_trackpadNode = root != nullptr ? root->FindByName(kDialPairTrackpadNode) : nullptr;
  m_arrowNode = root != nullptr ? root->FindByName(kDialPairArrowNode) : nullptr;
}

void DialPairToolScene::DrawHighlight(const NQ::Camera& camera) {
  PoseDialPairModel(m_dials, m_trackpadNode, m_arrowNode);
  DefaultToolScene::DrawHighlight(camera);
}

void DialPairToolScene::RunDials(float seconds) {
  if (m_touchingController && !m_dialsActive) {
    m_touchTime += seconds;
    // The test is strict and runs once a frame: with frames of 0.125 s the sum goes 0.125, 0.25,
    // 0.375, and the third frame arms the dials.
    if (m_touchTime > kActivationSeconds) {
      m_dials.touching = true;
      const std::vector<glm::vec2>& axes = m_touchingController->GetAxes();
      const glm::vec2 position = axes.empty() ? glm::vec2(0.0f) : axes[0];
      const float length = glm::length(position);
      // A finger at (0.3, 0.4) has length 0.5 and gives the direction (0.6, 0.8). At the centre
      // the length is 0, so the division is skipped and the earlier direction stays.
      if (length > kDialPairMinimumDirection) m_dials.lastDirection = position / length;
      m_dialsActive = true;
      m_touchTime = 0.0f;
    }
  }
  UpdateTouchpadDials(m_dials, GetTool()->GetController(), seconds);
}
