// Grabbing the room's interactive objects through the OpenVR back end: one
// hand carrying an object, the hover highlight, pulses and callbacks, what
// is and is not consumed, the deselect of the object let go before, an
// object that may not move, two hands turning and scaling one object, and
// each hand sweeping the image arc, and the watch hand's trigger locking
// the flip menu.
#include "toolchain/components/defaulttoolobjectmover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/imagearc.h"
#include "capture/imagerender.h"
#include "capture/renderimage.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "interactiveobject/touchpoint.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "support/glmexpect.h"
#include "support/headsetrig.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolscene.h"
#include "tutorial/tutorialrun.h"
#include "virtualdisplay/flipmenu.h"

namespace {

using namespace NQ::OpenVR;
using NQ::VR::IController;
using testing_support::HeadsetRig;

constexpr float kMoverFrame = 0.016f;
// A controller held level points down; its tip is 7 cm below it.
const glm::vec3 kMoverTipOffset(0.0f, 0.0f, -0.07f);

// Counts every callback an object makes.
struct MoverCallbackCounts {
  int grabs = 0;
  int releases = 0;
  int deselects = 0;
  int hoverStarts = 0;
  int hoverEnds = 0;
  std::vector<bool> hoverHands;
};

void CountMoverCallbacks(InteractiveObject& object, MoverCallbackCounts& counts) {
  object.SetOnGrab([&counts] { ++counts.grabs; });
  object.SetOnRelease([&counts] { ++counts.releases; });
  object.SetOnDeselect([&counts] { ++counts.deselects; });
  object.SetOnHoverStart([&counts](bool hand) {
    ++counts.hoverStarts;
    counts.hoverHands.push_back(hand);
  });
  object.SetOnHoverEnd([&counts](bool) { ++counts.hoverEnds; });
}

// A point that its owner keeps in place.
class FixedInteractivePoint : public InteractivePoint {
 public:
  bool IsMovable() const override { return false; }
};

class ObjectMoverTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_.PoseHand(true, kRightHand);
    rig_.PoseHand(false, kLeftHand);
    rig_.Start();
  }
  template <class T>
  std::shared_ptr<T> Place(const glm::vec3& position) {
    auto object = std::make_shared<T>();
    object->SetTransform(glm::mat4(1.0f), position);
    rig_.GetCore().GetObjectScene()->AddObject(object, "Default");
    return object;
  }
  void MoveHand(bool right, const glm::vec3& position) {
    rig_.PoseHand(right, position);
    rig_.Frame(kMoverFrame);
  }
  void Trigger(bool right, bool press) {
    press ? rig_.Press(right, kAxis1Button) : rig_.Unpress(right, kAxis1Button);
    rig_.Frame(kMoverFrame);
  }
  DefaultToolObjectMover* Mover(bool right) { return rig_.ActiveTool(right)->GetObjectMover(); }
  NQ::VR::IControllerPtr Hand(bool right) {
    return right ? rig_.GetToolchain().GetRightController() : rig_.GetToolchain().GetLeftController();
  }

  const glm::vec3 kRightHand{0.15f, 0.0f, 1.07f};
  const glm::vec3 kLeftHand{-0.15f, 0.0f, 1.07f};
  HeadsetRig rig_{"HTC"};
};

TEST_F(ObjectMoverTest, OneHandHoversGrabsCarriesAndLetsGoOfAnObject) {
  auto point = Place<InteractivePoint>(kRightHand + kMoverTipOffset);
  MoverCallbackCounts counts;
  CountMoverCallbacks(*point, counts);
  ToolScene* scene = rig_.ActiveTool(true)->GetScene();
  rig_.Frame(kMoverFrame);
  rig_.Frame(kMoverFrame);
  rig_.Frame(kMoverFrame);
  EXPECT_TRUE(scene->IsHighlighted());
  EXPECT_EQ(rig_.TakePulses(true), std::vector<uint16_t>{1000}) << "one pulse on entering";
  EXPECT_EQ(counts.hoverStarts, 1);
  EXPECT_EQ(counts.hoverHands, std::vector<bool>{true});
  EXPECT_TRUE(point->m_hoveredBySecondHand);

  Trigger(true, true);
  EXPECT_EQ(counts.grabs, 1);
  EXPECT_TRUE(point->m_grabbed);
  MoveHand(true, kRightHand + glm::vec3(0.1f, 0.0f, 0.0f));
  testing_support::ExpectNear(point->GetPosition(), kRightHand + kMoverTipOffset + glm::vec3(0.1f, 0.0f, 0.0f));
  EXPECT_TRUE(point->m_moved);
  EXPECT_EQ(rig_.TakePulses(true), std::vector<uint16_t>{250}) << "the grab's pulse";
  // A second press while holding starts nothing.
  EXPECT_FALSE(Mover(true)->OnButtonPress(Hand(true), Hand(false), IController::Trigger));
  EXPECT_EQ(counts.grabs, 1);

  Trigger(true, false);
  EXPECT_EQ(counts.releases, 1);
  EXPECT_FALSE(point->m_grabbed);
  MoveHand(true, kRightHand + glm::vec3(0.0f, 0.0f, 1.0f));
  rig_.Frame(kMoverFrame);
  testing_support::ExpectNear(point->GetPosition(), kRightHand + kMoverTipOffset + glm::vec3(0.1f, 0.0f, 0.0f));
  EXPECT_FALSE(scene->IsHighlighted());
  EXPECT_EQ(counts.hoverEnds, 1);
  EXPECT_FALSE(point->m_hoveredBySecondHand);
  EXPECT_EQ(counts.hoverStarts, 1);
}

TEST_F(ObjectMoverTest, AReleaseHoldingNothingIsLeftToOthersAndTheObjectLetGoBeforeIsDeselectedAtTheNext) {
  EXPECT_FALSE(Mover(true)->OnButtonUnpress(Hand(true), Hand(false), IController::Trigger));
  const glm::vec3 elsewhere = kRightHand + glm::vec3(0.0f, 0.5f, 0.0f);
  auto a = Place<InteractivePoint>(kRightHand + kMoverTipOffset);
  auto b = Place<InteractivePoint>(elsewhere + kMoverTipOffset);
  MoverCallbackCounts countsA;
  MoverCallbackCounts countsB;
  CountMoverCallbacks(*a, countsA);
  CountMoverCallbacks(*b, countsB);
  rig_.Frame(kMoverFrame);
  Trigger(true, true);
  Trigger(true, false);
  EXPECT_EQ(countsA.deselects, 0);
  MoveHand(true, elsewhere);
  Trigger(true, true);
  EXPECT_EQ(countsB.grabs, 1);
  EXPECT_EQ(countsA.deselects, 0) << "not at B's grab";
  Trigger(true, false);
  EXPECT_EQ(countsA.deselects, 1);
  EXPECT_EQ(countsB.deselects, 0);
}

TEST_F(ObjectMoverTest, AnObjectThatMayNotMoveStaysWhileItsCallbacksRun) {
  auto point = Place<FixedInteractivePoint>(kRightHand + kMoverTipOffset);
  MoverCallbackCounts counts;
  CountMoverCallbacks(*point, counts);
  rig_.Frame(kMoverFrame);
  Trigger(true, true);
  MoveHand(true, kRightHand + glm::vec3(0.1f, 0.2f, 0.0f));
  Trigger(true, false);
  testing_support::ExpectNear(point->GetPosition(), kRightHand + kMoverTipOffset);
  EXPECT_EQ(counts.grabs, 1);
  EXPECT_EQ(counts.releases, 1);
  EXPECT_EQ(counts.hoverStarts, 1);
}

TEST_F(ObjectMoverTest, ATutorialStepTurnsTheMoverOffAndAGrabEndsAMoveStep) {
  testing_support::LoadTutorialSteps(R"(<tutorial>
    <step endevent="TeleportPress"><var name="NoObjectMover" value="true" /></step>
    <step endevent="MenuMoveStep" />
    <step endevent="TeleportUnpress" />
  </tutorial>)");
  Tutorial& tutorial = Tutorial::GetInstance();
  tutorial.Start();
  auto point = Place<InteractivePoint>(kRightHand + kMoverTipOffset);
  rig_.Frame(kMoverFrame);
  Trigger(true, true);
  EXPECT_FALSE(point->m_grabbed) << "the mover is off";
  Trigger(true, false);
  EXPECT_EQ(tutorial.GetCurrentStep(), 0);

  tutorial.NotifyEvent("TeleportPress");
  rig_.Frame(kMoverFrame);
  Trigger(true, true);
  EXPECT_TRUE(point->m_grabbed);
  EXPECT_EQ(tutorial.GetCurrentStep(), 2);
  Trigger(true, false);
  testing_support::FinishTutorialRun();
}

// The flip menu on the watch hand (the left one while "isPrimaryWristHand"
// is set) is locked while that hand's trigger presses on nothing: it
// stays where it was and its buttons cannot be pressed. The other hand's
// trigger, and a press that grabs an object, leave it alone.
TEST_F(ObjectMoverTest, TheWatchHandsTriggerOnNothingLocksTheFlipMenuUntilItsRelease) {
  FlipMenu& menu = *rig_.GetCore().GetFlipMenu();
  menu.SetHeadsetQuery([] { return true; });
  const auto buttonsPressable = [&menu] {
    menu.Update();
    menu.Update();
    return menu.GetButton("Mute")->GetTouchPoint()->m_enabled;
  };
  // The head looks along the menu's up axis: the menu faces the eyes.
  glm::mat4 head(1.0f);
  head[2] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
  rig_.GetCore().GetVRWorldTransform()->SetHeadPose(head);
  ASSERT_TRUE(buttonsPressable());
  const struct {
    bool watchOnLeft;
    bool right;
    bool locks;
  } cases[] = {{true, false, true}, {true, true, false}, {false, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "watch on left " << c.watchOnLeft << ", right hand " << c.right);
    ConfigManager::SetBoolVariable("isPrimaryWristHand", c.watchOnLeft);
    Trigger(c.right, true);
    EXPECT_EQ(menu.IsEnabled(), !c.locks);
    if (c.locks) {
      const glm::vec3 before = menu.GetButton("Mute")->GetPosition();
      menu.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.3f, 0.0f)));
      EXPECT_FALSE(buttonsPressable());
      testing_support::ExpectNear(menu.GetButton("Mute")->GetPosition(), before);
    }
    Trigger(c.right, false);
    EXPECT_TRUE(menu.IsEnabled());
    menu.SetTransform(glm::mat4(1.0f));
    EXPECT_TRUE(buttonsPressable());
  }
  // A press that grabs takes no lock.
  ConfigManager::SetBoolVariable("isPrimaryWristHand", true);
  auto point = Place<InteractivePoint>(kLeftHand + kMoverTipOffset);
  rig_.Frame(kMoverFrame);
  Trigger(false, true);
  EXPECT_TRUE(point->m_grabbed);
  EXPECT_TRUE(menu.IsEnabled());
  Trigger(false, false);
}

// The Core's image arc with five images, the second held: the hand that
// pressed the trigger through sweeps it, the other hand does not.
TEST_F(ObjectMoverTest, TheHandThatPressedTheTriggerSweepsTheImageArc) {
  ImageArc& arc = *rig_.GetCore().GetImageArc();
  ImageRender& images = *rig_.GetCore().GetImageRender();
  images.SetTypeActive(RenderImage::SupplementalFile, true);
  std::vector<RenderImagePtr> shown;
  for (int i = 0; i < 5; ++i) {
    auto image = std::make_shared<RenderImage>();
    image->SetType(RenderImage::SupplementalFile);
    image->SetTexture(nullptr, glm::vec2(100.0f));
    image->SetInteractive(true);
    images.AddImage(image);
    shown.push_back(image);
  }
  arc.SetEnabled(true);
  arc.Update();
  shown[1]->GetInteractive()->m_grabbed = true;
  // With the identity frame the arc turns about (0, -0.6), seen from above.
  const auto handAt = [](float degrees) {
    const float radians = degrees * 0.017453292f;
    return glm::vec3(0.5f * std::cos(radians), -0.6f + 0.5f * std::sin(radians), 1.0f);
  };
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "right hand" : "left hand");
    MoveHand(right, handAt(100.0f));
    MoveHand(!right, handAt(60.0f));
    Trigger(right, true);
    arc.Update();
    EXPECT_NEAR(arc.GetDragAngle(), 0.0f, 1e-3f) << "the sweep starts at the hand";
    MoveHand(!right, handAt(40.0f));
    arc.Update();
    EXPECT_NEAR(arc.GetDragAngle(), 0.0f, 1e-3f) << "the other hand";
    MoveHand(right, handAt(102.0f));
    arc.Update();
    EXPECT_NEAR(arc.GetDragAngle(), 2.0f, 1e-3f);
    Trigger(right, false);
  }
}

class TwoHandMoverTest : public ObjectMoverTest {
 protected:
  // A thin bar along x around both tips, grabbed by the right hand, then
  // the left.
  void GrabWithBothHands() {
    bar_ = Place<InteractiveBox>(glm::vec3(-0.3f, -0.02f, 0.98f));
    bar_->SetSize(glm::vec3(0.6f, 0.04f, 0.04f));
    start_ = bar_->GetWorldTransform();
    rig_.Frame(kMoverFrame);
    Trigger(true, true);
    Trigger(false, true);
  }
  void MoveHands(const glm::vec3& right, const glm::vec3& left) {
    rig_.PoseHand(true, right);
    rig_.PoseHand(false, left);
    rig_.Frame(kMoverFrame);
  }

  std::shared_ptr<InteractiveBox> bar_;
  glm::mat4 start_{1.0f};
};

TEST_F(TwoHandMoverTest, SpreadingTheHandsToTwiceTheirDistanceDoublesTheScaleAndBackRestoresIt) {
  GrabWithBothHands();
  MoveHands(glm::vec3(0.3f, 0.0f, 1.07f), glm::vec3(-0.3f, 0.0f, 1.07f));
  EXPECT_NEAR(bar_->GetScale(), 2.0f, 1e-4f);
  MoveHands(kRightHand, kLeftHand);
  EXPECT_NEAR(bar_->GetScale(), 1.0f, 1e-4f);
  testing_support::ExpectNear(bar_->GetPosition(), glm::vec3(start_[3]), 1e-4f);

  // Either hand letting go leaves the other carrying the bar alone.
  Trigger(true, false);
  MoveHand(false, kLeftHand + glm::vec3(0.0f, 0.1f, 0.0f));
  testing_support::ExpectNear(bar_->GetPosition(), glm::vec3(start_[3]) + glm::vec3(0.0f, 0.1f, 0.0f), 1e-4f);
  EXPECT_NEAR(bar_->GetScale(), 1.0f, 1e-4f);
}

TEST_F(TwoHandMoverTest, HandsTurnedAQuarterAboutTheirMidpointTurnTheObjectAnEighth) {
  GrabWithBothHands();
  // 0.3 m apart, turned by 90 degrees about z around their midpoint.
  MoveHands(glm::vec3(0.0f, 0.15f, 1.07f), glm::vec3(0.0f, -0.15f, 1.07f));
  const glm::vec3 mid(0.0f, 0.0f, 1.0f);
  const glm::mat4 expected = glm::translate(glm::mat4(1.0f), mid) *
                             glm::rotate(glm::mat4(1.0f), static_cast<float>(M_PI) / 4.0f, glm::vec3(0, 0, 1)) *
                             glm::translate(glm::mat4(1.0f), -mid) * start_;
  const glm::mat4 actual = bar_->GetWorldTransform();
  for (int column = 0; column < 4; ++column)
    testing_support::ExpectNear(glm::vec3(actual[column]), glm::vec3(expected[column]), 1e-4f);
  EXPECT_NEAR(bar_->GetScale(), 1.0f, 1e-4f);
}

void ExpectFiniteMatrix(const glm::mat4& m) {
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(m[column][row])) << column << ", " << row;
}

TEST_F(TwoHandMoverTest, HandsGrabbingAtOnePlaceKeepTheScale) {
  rig_.PoseHand(false, kRightHand);
  rig_.Frame(kMoverFrame);
  GrabWithBothHands();
  MoveHands(glm::vec3(0.3f, 0.0f, 1.07f), glm::vec3(-0.3f, 0.0f, 1.07f));
  ExpectFiniteMatrix(bar_->GetWorldTransform());
  EXPECT_NEAR(bar_->GetScale(), 1.0f, 1e-4f);
}

TEST_F(TwoHandMoverTest, HandsSwappingSidesTurnTheObjectAQuarterAboutAnAxisAcrossTheirLine) {
  GrabWithBothHands();
  MoveHands(kLeftHand, kRightHand);
  const glm::mat4 actual = bar_->GetWorldTransform();
  ExpectFiniteMatrix(actual);
  EXPECT_NEAR(bar_->GetScale(), 1.0f, 1e-4f);
  // Half of the half turn: the bar's x axis now stands across the hands' line.
  EXPECT_NEAR(glm::dot(glm::normalize(glm::vec3(actual[0])), glm::vec3(1.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);
}

}  // namespace
