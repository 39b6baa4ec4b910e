// What the running engine does around the VR selector's switches: menus,
// the view's start, the studio camera, the intro flight and the opened
// project's foveation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/dronecamera.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "keyframes/keyframemanager.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"
#include "vrselector/vrselector.h"
#include "vrselector/vrselectortestaccess.h"

namespace {

class SelectorSurroundingsGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    testing_support::UsePlainCaptures(app_);
  }
  void TearDown() override { app_.Free(); }

  Core& TheCore() const { return *app_.GetCore(); }
  VRSelector& Selector() const { return *TheCore().GetVRSelector(); }
  MenuStateMachine& Menus() const { return *TheCore().GetMenuStateMachine(); }

  // A one-channel cube opened as the main project; its renderer.
  std::shared_ptr<DenseVoxelRenderer> OpenCube() {
    const std::string path = testing_support::ConvertGreyCubeProject(projects_.Path(), "cube", 1);
    auto* project = new VoxelProject(&TheCore());
    project->Init();
    project->OpenProjectFile(path.c_str(), false, false);
    TheCore().SetProject(project);
    return project->GetDVR().lock();
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::TempFolder projects_;
  vqApplication app_;
};

struct ActionRecorder : NQ::EventListener<NQ::BasicEvents::GUIAction> {
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override { actions.push_back(event.action); }
  std::vector<std::string> actions;
};

// Anaglyph and the desktop draw the window themselves: an open menu would
// cover it, and the viewer goes back to the desktop view's start.
TEST_F(SelectorSurroundingsGLTest, ADesktopBackEndClosesTheMenusAndPutsTheViewAtItsStart) {
  for (VRSelector::State state : {VRSelector::Anaglyph, VRSelector::Desktop}) {
    Menus().SetIsMenuOpen(true);
    TheCore().GetCamera()->SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
    TheCore().GetVRWorldTransform()->SetPosition(glm::vec3(3.0f, 4.0f, 5.0f));
    ASSERT_TRUE(Selector().TrySetState(state));
    EXPECT_FALSE(Menus().IsMenuOpen()) << state;
    EXPECT_EQ(TheCore().GetCamera()->GetDirection(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(TheCore().GetVRWorldTransform()->GetPosition(), glm::vec3(0.0f, -1.5f, 1.5f));
  }
  // Opening the device choice from the desktop replaces no back end.
  Menus().SetIsMenuOpen(true);
  ASSERT_TRUE(Selector().TrySetState(VRSelector::SelectDevice));
  EXPECT_TRUE(Menus().IsMenuOpen());
}

TEST_F(SelectorSurroundingsGLTest, TheDesktopStopsTheStudioCamera) {
  DroneCamera& drone = *TheCore().GetDroneCamera();
  drone.SetDroneEnabled(true);
  ASSERT_TRUE(drone.GetIsDroneEnabled());
  ASSERT_TRUE(Selector().TrySetState(VRSelector::Anaglyph));
  EXPECT_TRUE(drone.GetIsDroneEnabled()) << "anaglyph keeps it";
  ASSERT_TRUE(Selector().TrySetState(VRSelector::Desktop));
  EXPECT_FALSE(drone.GetIsDroneEnabled());
}

// A headset that does not start leaves the menu it took down closed.
TEST_F(SelectorSurroundingsGLTest, AHeadsetStartTakesTheOpenMenuDown) {
  Menus().PushState(IState::kConfigMenuState);
  Menus().SetIsMenuOpen(true);
  ASSERT_FALSE(Menus().IsBaseState());
  EXPECT_FALSE(Selector().TrySetState(VRSelector::Vive));
  EXPECT_TRUE(Menus().IsBaseState());
  EXPECT_FALSE(Menus().IsMenuOpen());
}

// "Auto" foveates in a headset only; "On" everywhere.
TEST_F(SelectorSurroundingsGLTest, AHeadsetStopsTheIntroAndTheProjectsFoveationFollowsTheSetting) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = OpenCube();
  ASSERT_NE(renderer, nullptr);
  ConfigManager::SetStringVariable("foveatedRendering", "Auto");
  renderer->SetFoveated(false);
  TheCore().GetKeyFrameManager()->SetPlayIntroSequence(true);
  ActionRecorder actions;
  TheCore().GetEventManager()->Subscribe(&actions, MenuStateMachine::kMenuEventMask);

  VRSelectorTestAccess::EnterHeadsetState(Selector(), VRSelector::Vive);
  EXPECT_FALSE(TheCore().GetKeyFrameManager()->GetPlayIntroSequence());
  EXPECT_TRUE(renderer->GetFoveated());
  EXPECT_EQ(actions.actions, std::vector<std::string>{"button_octreeTab"});

  ASSERT_TRUE(Selector().TrySetState(VRSelector::Desktop));
  EXPECT_FALSE(renderer->GetFoveated());
  // The desktop asked for again, as a high-quality capture does at every
  // frame, leaves what the capture set alone.
  renderer->SetFoveated(true);
  ASSERT_TRUE(Selector().TrySetState(VRSelector::Desktop));
  EXPECT_TRUE(renderer->GetFoveated());
  ConfigManager::SetStringVariable("foveatedRendering", "On");
  renderer->SetFoveated(false);
  ASSERT_TRUE(Selector().TrySetState(VRSelector::Anaglyph));
  ASSERT_TRUE(Selector().TrySetState(VRSelector::Desktop));
  EXPECT_TRUE(renderer->GetFoveated());
  TheCore().GetEventManager()->Unsubscribe(&actions);
}

}  // namespace
