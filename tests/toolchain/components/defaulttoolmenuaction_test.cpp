// The menu action without a display to point at: the menu button acts at
// its release, and a trigger pointing at nothing is left to the tool. With
// a thumbstick pointed at the display through the OpenVR back end: held
// up it scrolls every frame, pushed sideways once per return to the
// centre, clicked not at all, and each scroll holds back the swipe. The ray
// at the display is left out of a key-frame capture.
#include "toolchain/components/defaulttoolmenuaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "support/headsetrig.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/components/thumbstickswipehandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using NQ::VR::IController;

TEST(DefaultToolMenuActionTest, TheMenuButtonActsAtReleaseAndATriggerAtNothingIsNotConsumed) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  Core core(glm::ivec2(96, 96), true, false);
  Tool tool(&core, "t");
  DefaultToolMenuAction* action = tool.AddComponent<DefaultToolMenuAction>();
  auto controller = std::make_shared<NQ::VR::FakeController>("hand", 1);
  // Pointing down, away from every view.
  controller->SetRotation(glm::mat4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, 0.0f, 1.0f));
  tool.SetController(controller);
  MenuStateMachine* menu = core.GetMenuStateMachine();
  const bool open = menu->IsMenuOpen();

  EXPECT_TRUE(action->OnButtonPress(controller, nullptr, IController::Menu));
  EXPECT_EQ(menu->IsMenuOpen(), open);
  EXPECT_TRUE(action->OnButtonUnpress(controller, nullptr, IController::Menu));
  EXPECT_NE(menu->IsMenuOpen(), open);
  menu->SetIsMenuOpen(false);

  action->Update(0.016f);
  EXPECT_FALSE(action->OnButtonPress(controller, nullptr, IController::Trigger));
  EXPECT_FALSE(action->OnButtonUnpress(controller, nullptr, IController::Trigger));
  EXPECT_FALSE(action->OnButtonUnpress(controller, nullptr, IController::Grip));
  EXPECT_FALSE(action->IsHidden());
}

// Every scroll event, of any view.
class MenuScrollRecorder : public NQ::EventListener<NQ::BasicEvents::OnScrollEvent> {
 public:
  explicit MenuScrollRecorder(NQ::EventManager& events) { events.Subscribe<NQ::BasicEvents::OnScrollEvent>(this, ~0ull); }
  void OnEvent(const NQ::BasicEvents::OnScrollEvent& event) override { scrolls.push_back(event); }
  std::vector<float> Deltas() const {
    std::vector<float> deltas;
    for (const NQ::BasicEvents::OnScrollEvent& event : scrolls) deltas.push_back(event.delta);
    return deltas;
  }
  std::vector<NQ::BasicEvents::OnScrollEvent> scrolls;
};

class ThumbstickScrollTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_.Start();
    // The menu open on a display laid out before a viewer looking along
    // +y, as the frame loop lays it out; the hand half a metre in front of
    // the menu panel, aiming at its centre.
    rig_.GetCore().GetCamera()->SetPosition(glm::vec3(0.0f, 0.0f, 1.7f));
    rig_.GetCore().GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    rig_.GetCore().GetVirtualDisplay()->Update(0.0f);
    rig_.GetCore().GetMenuStateMachine()->SetIsMenuOpen(true);
    const glm::mat4 view = rig_.GetCore().GetVirtualDisplay()->GetViewTransform(0);
    const glm::vec3 facing = glm::normalize(glm::vec3(view[2]));
    const NQ::VR::IControllerPtr hand = rig_.GetToolchain().GetRightController();
    const glm::vec3 localAim =
        glm::transpose(glm::mat3(hand->GetOrientation())) * -glm::vec3(hand->GetPointerMatrix()[2]);
    rig_.PoseHand(true, glm::vec3(view[3]) + 0.5f * facing, glm::mat4_cast(glm::quat(localAim, -facing)));
    rig_.Touch(true, NQ::OpenVR::kAxis0Button);
    Stick(0.0f, 0.0f);
    Stick(0.0f, 0.0f);
  }
  void Stick(float x, float y) {
    rig_.SetStick(true, glm::vec2(x, y));
    rig_.Frame(0.016f);
  }
  const ThumbstickSwipeHandler* Handler() {
    return static_cast<const ThumbstickSwipeHandler*>(rig_.ActiveTool(true)->GetSwipeControl()->GetActiveHandler());
  }

  testing_support::HeadsetRig rig_{"Oculus"};
  MenuScrollRecorder recorder_{*rig_.GetCore().GetEventManager()};
};

TEST_F(ThumbstickScrollTest, AStickHeldUpOrDownScrollsAFifthOfItsTravelEveryFrame) {
  ASSERT_TRUE(rig_.ActiveTool(true)->GetSwipeControl()->IsThumbstickActive());
  Stick(0.0f, 0.8f);
  Stick(0.0f, 0.8f);
  Stick(0.0f, -0.6f);
  Stick(0.0f, 0.4f);
  ASSERT_EQ(recorder_.scrolls.size(), 3u);
  EXPECT_FLOAT_EQ(recorder_.scrolls[0].delta, 0.16f);
  EXPECT_FLOAT_EQ(recorder_.scrolls[1].delta, 0.16f);
  EXPECT_FLOAT_EQ(recorder_.scrolls[2].delta, -0.12f);
  EXPECT_EQ(recorder_.scrolls[0].cursor, 0) << "the right hand's cursor";
  EXPECT_TRUE(recorder_.scrolls[0].onlyWhenHovered);
  EXPECT_TRUE(Handler()->IsBlocked()) << "the scroll held the swipe back";
}

TEST_F(ThumbstickScrollTest, ASidewaysPushScrollsOnceUntilTheStickReturnsToTheCentre) {
  Stick(0.7f, 0.0f);
  Stick(0.7f, 0.0f);
  Stick(0.4f, 0.0f);
  Stick(-0.7f, 0.0f);
  EXPECT_EQ(recorder_.Deltas(), std::vector<float>{0.7f});
  Stick(0.1f, 0.1f);
  Stick(-0.7f, 0.0f);
  EXPECT_EQ(recorder_.Deltas(), (std::vector<float>{0.7f, -0.7f}));
}

TEST_F(ThumbstickScrollTest, AClickedStickDoesNotScroll) {
  rig_.Press(true, NQ::OpenVR::kAxis0Button);
  Stick(0.0f, 0.8f);
  Stick(0.7f, 0.0f);
  EXPECT_TRUE(recorder_.scrolls.empty());
}

// The hand aims at the open menu: its ray is drawn every frame, but not
// into a video while a key-frame capture runs.
TEST_F(ThumbstickScrollTest, TheRayAtTheMenuIsLeftOutOfAKeyFrameCapture) {
  GeometryRenderer& renderer = *rig_.GetCore().GetGeometryRenderer();
  const auto rayDrawn = [&] {
    renderer.Clear(false);
    Stick(0.0f, 0.0f);
    for (const GeometryVertex& vertex : renderer.GetVertices())
      if (vertex.size == DefaultToolMenuAction::kHitRayWidth) return true;
    return false;
  };
  KeyFrameManager& keyFrames = *rig_.GetCore().GetKeyFrameManager();
  EXPECT_TRUE(rayDrawn());
  keyFrames.SetIsCapturing(true);
  EXPECT_FALSE(rayDrawn());
  keyFrames.SetIsCapturing(false);
  EXPECT_TRUE(rayDrawn());
}

}  // namespace
