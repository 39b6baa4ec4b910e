// The object mover in a running application hands each hand's world pose
// to the podium: the podium's hand button follows the left controller,
// turned with it.
#include "toolchain/components/defaulttoolobjectmover.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/podium.h"
#include "capture/podiumbutton.h"
#include "core.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "support/applicationgltest.h"
#include "support/glmexpect.h"
#include "toolchain/toolchain.h"

namespace {

using MoverPodiumTest = testing_support::ApplicationGLTest;

TEST_F(MoverPodiumTest, ThePodiumsHandButtonFollowsTheLeftController) {
  Podium* const podium = app_.GetCore()->GetPodium();
  ASSERT_NE(podium, nullptr);
  podium->SetEnabled(true);
  podium->SetHeadsetQuery([] { return true; });
  // The tracking space moved: the hands' world poses are what the podium
  // gets.
  NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
  world.SetPosition(glm::vec3(1.0f, 2.0f, 0.0f));
  auto left = std::make_shared<NQ::VR::FakeController>("left", 1);
  auto right = std::make_shared<NQ::VR::FakeController>("right", 2);
  // In a headset: the hands' tools run every frame.
  app_.GetToolchain()->OnBackendSwitched(app_.GetVR(), true);
  std::vector<NQ::VR::IControllerPtr> devices{left, right};
  app_.GetToolchain()->SetControllers(devices, left, right);
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(0.0f, 0.0f, 1.0f));
  left->SetPosition(glm::vec3(-0.2f, 0.3f, 1.0f));
  left->SetRotation(turn);
  right->SetPosition(glm::vec3(0.4f, 0.3f, 1.0f));
  app_.GetToolchain()->Update(0.016f);
  podium->Update(0.016f);

  const glm::vec3 leftWorld = world.TransformPoint(left->GetPosition());
  const glm::mat4 leftTurn = world.RotateMatrix(turn);
  const PodiumButton& hand = *podium->GetButton("resetPosition");
  EXPECT_TRUE(hand.m_absolute);
  testing_support::ExpectNear(hand.m_placement,
                              leftWorld + glm::vec3(leftTurn * glm::vec4(0.1f, -0.01f, 0.05f, 0.0f)));
  testing_support::ExpectNear(glm::vec3(hand.m_frame[0]), glm::vec3(leftTurn[0]));
  testing_support::ExpectNear(podium->GetRightHandPosition(), world.TransformPoint(right->GetPosition()));
  podium->SetEnabled(false);
}

}  // namespace
