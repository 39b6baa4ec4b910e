// The menu action in a running application: its button callouts (a line
// from the button to a label point beside it, towards the viewer and above
// it, with the label's billboard there) and the tablet under the pointer,
// which takes the cursor and the trigger from the display.
#include "toolchain/components/defaulttoolmenuaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "support/applicationgltest.h"
#include "support/glmexpect.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/tablet.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

class MenuActionCalloutTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    if (HasFatalFailure()) return;
    tool_ = app_.GetToolchain()->GetToolSelector()->GetTool("transformTool");
    ASSERT_NE(tool_, nullptr);
    action_ = tool_->GetComponent<DefaultToolMenuAction>();
    ASSERT_NE(action_, nullptr);
    renderer_ = app_.GetCore()->GetGeometryRenderer();
    renderer_->Clear(false);
  }

  std::shared_ptr<Tool> tool_;
  DefaultToolMenuAction* action_ = nullptr;
  GeometryRenderer* renderer_ = nullptr;
};

TEST_F(MenuActionCalloutTest, ACalloutJoinsTheButtonToItsLabelBesideItTowardsTheViewerAndAbove) {
  // The tracking space turned a quarter about z and moved: the controller
  // at tracking (1, 0, 0) is at world (2, 3, 0), turned with the space.
  NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
  world.SetRotation(1.5707964f);
  world.SetPosition(glm::vec3(2.0f, 2.0f, 0.0f));
  // The head at tracking (1, 1, 0): world (1, 3, 0), straight along -x.
  world.SetHeadPosition(glm::vec3(1.0f, 1.0f, 0.0f));
  auto controller = std::make_shared<NQ::VR::FakeController>("hand", 1);
  controller->SetPosition(glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::ivec4 colour(80, 90, 100, 255);
  action_->DrawButtonCallout(controller, glm::vec3(0.1f, 0.0f, 0.2f), "Trigger button", {350, 70}, colour);

  const std::vector<GeometryVertex>& vertices = renderer_->GetVertices();
  ASSERT_EQ(vertices.size(), 3u);
  // The offset turns with the space: (0.1, 0, 0.2) is world (0, 0.1, 0.2).
  const glm::vec3 anchor(2.0f, 3.1f, 0.2f);
  // Towards the head (-1, 0, 0); beside it (0, -1, 0); plus 0.05 up.
  const glm::vec3 label = anchor + glm::vec3(-0.05f, -0.07f, 0.05f);
  testing_support::ExpectNear(vertices[0].position, anchor);
  testing_support::ExpectNear(vertices[1].position, label);
  EXPECT_FLOAT_EQ(vertices[0].size, 0.003f);
  EXPECT_EQ(vertices[0].color, ToGeometryColor(colour));
  EXPECT_EQ(vertices[1].color, ToGeometryColor(colour));
  EXPECT_EQ(vertices[2].color, ToGeometryColor(glm::ivec4(255)));
  EXPECT_EQ(renderer_->GetIndices(GeometryRenderer::GlowLines).size(), 2u);
  EXPECT_EQ(renderer_->GetIndices(GeometryRenderer::GlowPoints).size(), 2u);
  // The billboard sits at the label point, untinted, with the label's texture.
  testing_support::ExpectNear(vertices[2].position, label);
  EXPECT_FLOAT_EQ(vertices[2].size, 0.0005f);
  const std::vector<TexturedPrimitive>& billboards = renderer_->GetTextured(GeometryRenderer::Billboards);
  ASSERT_EQ(billboards.size(), 1u);
  EXPECT_EQ(billboards[0].vertex, 2u);
  ASSERT_NE(billboards[0].texture, nullptr);
  EXPECT_EQ(billboards[0].pixels, glm::ivec4(350, 70, 175, 35));
}

template <class T>
struct TabletEvents : NQ::EventListener<T> {
  void OnEvent(const T& event) override { events.push_back(event); }
  std::vector<T> events;
};

class MenuActionTabletTest : public MenuActionCalloutTest {
 protected:
  void SetUp() override {
    MenuActionCalloutTest::SetUp();
    if (HasFatalFailure()) return;
    tablet_ = app_.GetCore()->GetTablet();
    ASSERT_NE(tablet_, nullptr);
    // In a headset: the hands' tools run every frame.
    app_.GetToolchain()->OnBackendSwitched(app_.GetVR(), true);
    std::vector<NQ::VR::IControllerPtr> devices{hand_};
    app_.GetToolchain()->SetControllers(devices, nullptr, hand_);
    hand_->SetPosition(glm::vec3(0.2f, -0.3f, 1.1f));
    ASSERT_EQ(tool_->GetController(), hand_);
    app_.GetCore()->GetEventManager()->Subscribe(buttons_.get(), Tablet::kEventCategory);
    app_.GetCore()->GetEventManager()->Subscribe(moves_.get(), Tablet::kEventCategory);
  }
  // The listeners leave the event manager while it still exists.
  void TearDown() override {
    buttons_.reset();
    moves_.reset();
    tool_.reset();
    MenuActionCalloutTest::TearDown();
  }
  // The tablet's screen centre `distance` along the hand's ray, facing it.
  void PutTabletOnTheRay(float distance) {
    const NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
    const glm::vec3 tip = world.TransformPoint(hand_->GetTipPosition());
    const glm::vec3 aim = glm::normalize(-glm::vec3(world.RotateMatrix(hand_->GetPointerMatrix())[2]));
    const glm::vec3 x = glm::normalize(glm::cross(aim, glm::vec3(0.0f, 0.0f, 1.0f)));
    const glm::vec3 z = glm::cross(x, aim);
    glm::mat4 box(glm::vec4(x, 0.0f), glm::vec4(aim, 0.0f), glm::vec4(z, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    box[3] = glm::vec4(tip + distance * aim - 0.23f * x - 0.16f * z, 1.0f);
    tablet_->SetTransform(box);
  }
  void Frame() { app_.GetToolchain()->Update(0.016f); }

  std::shared_ptr<NQ::VR::FakeController> hand_ = std::make_shared<NQ::VR::FakeController>("right", 1);
  Tablet* tablet_ = nullptr;
  std::unique_ptr<TabletEvents<NQ::BasicEvents::GUICursorButton>> buttons_ =
      std::make_unique<TabletEvents<NQ::BasicEvents::GUICursorButton>>();
  std::unique_ptr<TabletEvents<NQ::BasicEvents::GUICursorMove>> moves_ =
      std::make_unique<TabletEvents<NQ::BasicEvents::GUICursorMove>>();
};

TEST_F(MenuActionTabletTest, ATriggerOnTheTabletUnderThePointerPressesItsScreen) {
  tablet_->SetIsEnabled(true);
  PutTabletOnTheRay(0.5f);
  const MenuViewIntersection hit = tablet_->GetIntersection(hand_);
  ASSERT_GT(hit.distance, 0.0f);
  Frame();
  ASSERT_FALSE(moves_->events.empty()) << "the pointer moves on the tablet";
  EXPECT_NEAR(moves_->events.back().x, hit.normalizedPosition.x, 1e-4f);
  EXPECT_NEAR(moves_->events.back().y, hit.normalizedPosition.y, 1e-4f);
  EXPECT_EQ(moves_->events.back().cursor, hit.id);
  app_.GetToolchain()->OnPress(hand_, nullptr, NQ::VR::IController::Trigger);
  app_.GetToolchain()->OnUnpress(hand_, nullptr, NQ::VR::IController::Trigger);
  ASSERT_EQ(buttons_->events.size(), 2u);
  EXPECT_TRUE(buttons_->events[0].pressed);
  EXPECT_FALSE(buttons_->events[1].pressed);
  EXPECT_EQ(buttons_->events[0].cursor, hit.id);
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view)
    EXPECT_TRUE(app_.GetCore()->GetVirtualDisplay()->IsCursorHidden(view, hit.id)) << "view " << view;
}

// A press that starts on the tablet ends there, wherever the hand points
// when the trigger comes up: beside the screen, or with the tablet hidden
// meanwhile. Else the screen's button stays pressed, and on the whiteboard
// the hand went on drawing once it came back, trigger up.
TEST_F(MenuActionTabletTest, AReleaseOffTheTabletEndsThePressThatStartedOnIt) {
  struct Case {
    const char* what;
    float distance;
    bool enabled;
  };
  for (const Case& c : {Case{"beside the screen", -0.5f, true}, Case{"tablet hidden", 0.5f, false}}) {
    SCOPED_TRACE(c.what);
    buttons_->events.clear();
    tablet_->SetIsEnabled(true);
    PutTabletOnTheRay(0.5f);
    Frame();
    const MenuViewIntersection hit = tablet_->GetIntersection(hand_);
    app_.GetToolchain()->OnPress(hand_, nullptr, NQ::VR::IController::Trigger);
    ASSERT_TRUE(tablet_->HoldsPressOf(hand_));
    PutTabletOnTheRay(c.distance);
    tablet_->SetIsEnabled(c.enabled);
    Frame();
    app_.GetToolchain()->OnUnpress(hand_, nullptr, NQ::VR::IController::Trigger);
    ASSERT_EQ(buttons_->events.size(), 2u);
    EXPECT_FALSE(buttons_->events[1].pressed);
    EXPECT_EQ(buttons_->events[1].cursor, hit.id);
    EXPECT_FALSE(tablet_->HoldsPressOf(hand_));
  }
}

TEST_F(MenuActionTabletTest, AHiddenTabletOrOneBehindTheHandTakesNothing) {
  struct Case {
    const char* what;
    bool enabled;
    float distance;
  };
  for (const Case& c : {Case{"hidden", false, 0.5f}, Case{"behind", true, -0.5f}}) {
    SCOPED_TRACE(c.what);
    tablet_->SetIsEnabled(c.enabled);
    PutTabletOnTheRay(c.distance);
    Frame();
    app_.GetToolchain()->OnPress(hand_, nullptr, NQ::VR::IController::Trigger);
    app_.GetToolchain()->OnUnpress(hand_, nullptr, NQ::VR::IController::Trigger);
    EXPECT_TRUE(moves_->events.empty());
    EXPECT_TRUE(buttons_->events.empty());
  }
}

}  // namespace
