#include "tutorial/tutorial.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "support/applicationgltest.h"
#include "support/glmexpect.h"
#include "tutorial/tutorialrun.h"

namespace {

class TutorialGLTest : public testing_support::ApplicationGLTest {
 protected:
  void TearDown() override {
    testing_support::FinishTutorialRun();
    ApplicationGLTest::TearDown();
  }

};

TEST_F(TutorialGLTest, TheStepTextFloatsOneUnitInFrontOfTheViewer) {
  Tutorial& tutorial = Tutorial::GetInstance();
  ASSERT_FALSE(tutorial.GetSteps().empty()) << "the packed Tutorial.xml";
  testing_support::LoadTutorialSteps(R"(<tutorial>
    <step text="Look here" endevent="TeleportPress" />
    <step text="" duration="0" endevent="MenuMoveStep" />
  </tutorial>)");
  Core& core = *app_.GetCore();
  NQ::VRWorldTransform& world = *core.GetVRWorldTransform();
  world.SetPosition(glm::vec3(0.0f));
  world.SetRotation(0.0f);
  world.SetHeadPosition(glm::vec3(1.0f, 2.0f, 1.5f));
  // Looking along +y: the head's z axis is -y.
  world.SetHeadPose(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
  GeometryRenderer& renderer = *core.GetGeometryRenderer();
  renderer.Clear(false);
  tutorial.Start();
  tutorial.Update(0.016f);
  ASSERT_EQ(renderer.GetVertices().size(), 1u);
  testing_support::ExpectNear(renderer.GetVertices()[0].position,
                              world.GetWorldHeadPosition() + glm::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_FLOAT_EQ(renderer.GetVertices()[0].size, 0.0012f);

  // No text, no time limit: nothing is drawn and only "MenuMoveStep" ends it.
  tutorial.NotifyEvent("TeleportPress");
  renderer.Clear(false);
  tutorial.Update(100.0f);
  EXPECT_TRUE(renderer.GetVertices().empty());
  EXPECT_EQ(tutorial.GetCurrentStep(), 1);
  EXPECT_TRUE(tutorial.IsActive());
}

}  // namespace
