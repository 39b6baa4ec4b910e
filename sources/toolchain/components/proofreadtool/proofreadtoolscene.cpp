/*
 * Sets up a pair of touchpad dials on top of the base scene's own Init and advances them on each
 * Update, while touch events go straight to DefaultToolScene.
 */
#include "toolchain/components/proofreadtool/proofreadtoolscene.h"

#include <utility>

void ProofreadToolScene::Init(const pugi::xml_node& element) {
  DialPairToolScene::Init(element);
  TouchpadDialPair& dials = GetDials();
  dials.steps[0] = kFirstDialSteps;
  dials.inertia[0] = true;
  dials.steps[1] = kSecondDialSteps;
  dials.inertia[1] = false;
  dials.wrap = true;
  dials.angle[1] = kSecondDialAngle;
}

void ProofreadToolScene::Update(float seconds) { RunDials(seconds); }

// The qualified call passes over DialPairToolScene, the direct base; OnButtonUntouch does the
// same, and the two must stay alike.
bool ProofreadToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                       NQ::VR::IController::Button button) {
  return DefaultToolScene::OnButtonTouch(std::move(controller), std::move(other), button);
}

bool ProofreadToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                         NQ::VR::IController::Button button) {
  return DefaultToolScene::OnButtonUntouch(std::move(controller), std::move(other), button);
}
