// The radial menus through the OpenVR back end: which item the touchpad
// picks on the four- and six-item menus, the item callbacks as the thumb
// moves, opening and selecting with the pad and the trigger, point mode's
// close by distance, and the menus that must not open.
#include "toolchain/components/radialmenucomponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "support/glmexpect.h"
#include "support/headsetrig.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using namespace NQ::OpenVR;
using testing_support::HeadsetRig;
using Button = NQ::VR::IController::Button;

// Pins the lookups between suffixes, names and offsets. Text that matches no suffix gives None,
// and numbers outside the items give the name "None" and zero offsets instead of an error.
TEST(RadialDirectionTest, NamesSuffixesAndOffsetsCoverTheNineItemsAndNothingElse) {
  EXPECT_EQ(RadialDirectionFromSuffix("_Up"), RadialDirection::None) << "case-sensitive";
  EXPECT_EQ(RadialDirectionFromSuffix("_up"), RadialDirection::Up);
  EXPECT_EQ(RadialDirectionFromSuffix("_downRight"), RadialDirection::DownRight);
  EXPECT_EQ(RadialDirectionFromSuffix("_center"), RadialDirection::Center);
  EXPECT_EQ(RadialDirectionFromSuffix("_up_"), RadialDirection::None) << "the whole text";
  EXPECT_EQ(RadialDirectionName(RadialDirection::UpLeft), "UpLeft");
  EXPECT_EQ(RadialDirectionName(RadialDirection::Center), "Center");
  // The values lie just below the range, just past its end and well past it; with nine items, 0 to
  // 8 are the valid ones.
  for (int outside : {-1, 9, 12}) EXPECT_EQ(RadialDirectionName(outside), "None");
  // In 2D, up is +y; in 3D the menu lies flat, so y stays 0 and up becomes -z. The y of -1 for a
  // lower item here corresponds to the z of +1 for DownRight below.
  testing_support::ExpectNear(glm::vec3(RadialDirectionOffset2D(RadialDirection::DownLeft), 0.0f), glm::vec3(-0.55f, -1.0f, 0.0f));
  testing_support::ExpectNear(RadialDirectionOffset3D(RadialDirection::Up), glm::vec3(0.0f, 0.0f, -1.0f));
  testing_support::ExpectNear(RadialDirectionOffset3D(RadialDirection::DownRight), glm::vec3(0.55f, 0.0f, 1.0f));
  // The braces turn the enumerators into int, since a braced list in a range-for needs a single
  // element type and 12 is a plain int.
  for (int zero : {int{RadialDirection::Center}, int{RadialDirection::None}, 12}) {
    testing_support::ExpectNear(glm::vec3(RadialDirectionOffset2D(zero), 0.0f), glm::vec3(0.0f));
    testing_support::ExpectNear(RadialDirectionOffset3D(zero), glm::vec3(0.0f));
  }
}

class RadialMenuTest : public testing::Test {
 protected:
  void StartWith(const std::string& maker, bool touchpadMode = true) {
    // The old rig is destroyed before the new one is built. Assigning the result of make_unique
    // alone would build the second while the first still exists.
    rig_.reset();
    rig_ = std::make_unique<HeadsetRig>(maker);
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    // Chooses how an item is picked: by the thumb on the pad when true, by the position of the
    // controller's tip when false.
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", touchpadMode);
    tool_ = rig_->ActiveTool(true);
    ASSERT_TRUE(tool_);
    ASSERT_TRUE(tool_->GetIsRight());
    // A new menu has no callbacks, and until a test binds some it will not open.
    four_ = tool_->AddComponent<RadialMenuComponent>();
    // Drops what starting up produced, so that a test counts pulses and log entries of its own
    // making.
    rig_->TakePulses(true);
    log_.clear();
  }
  // Callbacks that write "<event> <item>" into the log.
  void Bind(RadialMenuBase& menu, int item) {
    const std::string name = RadialDirectionName(item);
    // The first pair is written out because the list's type is deduced from it. Each callback
    // keeps its own copies of the word and the name, as it runs long after this function has
    // returned.
    for (const auto& [kind, word] : {std::pair{RadialItemEvent::Enter, "Enter"}, {RadialItemEvent::Leave, "Leave"},
                                     {RadialItemEvent::Select, "Select"}, {RadialItemEvent::Hover, "Hover"}})
      menu.SetItemCallback(item, kind, [this, word = std::string(word), name] { log_.push_back(word + " " + name); });
  }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  // Calls the menu's handler directly, so no frame passes. The result tells whether the menu
  // consumed the button, not whether it opened: a pad press that opens the menu returns false.
  bool Press(Button button) { return four_->OnButtonPress(Hand(), nullptr, button); }
  bool Release(Button button) { return four_->OnButtonUnpress(Hand(), nullptr, button); }
  // One frame with the thumb at (x, y); the tool updates the menu.
  void Thumb(float x, float y) {
    // The stick's position reaches the menu with the frame, so one call gives one update and at
    // most one Hover.
    rig_->SetStick(true, glm::vec2(x, y));
    rig_->Frame(0.02f);
  }
  // The pulses sent so far; the back end sends them on the next frame.
  std::vector<uint16_t> SentPulses() {
    // A frame of zero length, enough to flush the pulses. It is still a frame, so the tests read
    // their log before calling this.
    rig_->Frame(0.0f);
    return rig_->TakePulses(true);
  }
  bool IsOpen() const { return rig_->GetCore().GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kRightRadial); }
  // Empties the log while returning it, so the next check sees just the entries made since this
  // one.
  std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }

  std::unique_ptr<HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  // Owned by the tool and replaced at each StartWith, so a copy of the pointer must not be kept
  // across two starts.
  RadialMenuComponent* four_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(RadialMenuTest, TheTouchpadPicksCenterNearTheMiddleAndOtherwiseTheBestScoreLaterOnTies) {
  StartWith("HTC");
  // The six-item menu joins the four-item one on the same tool; being of another type, it does not
  // replace it.
  HexaRadialMenuComponent* six = tool_->AddComponent<HexaRadialMenuComponent>();
  struct Case {
    bool hexa;
    glm::vec2 pad;
    int item;
  };
  // The point (0.2, 0.2) is about 0.28 from the middle and counts as Center, while (0.4, 0)
  // already picks an item. At (0.5, 0.5) Up and Right score the same and the later, Right, wins;
  // at (0, 1) on six items UpLeft and UpRight tie and UpRight wins. Reordering the items would
  // change these results.
  for (const Case& c : {Case{false, {0.2f, 0.2f}, RadialDirection::Center}, Case{true, {0.2f, 0.2f}, RadialDirection::Center},
                        Case{false, {0.4f, 0.0f}, RadialDirection::Right}, Case{true, {0.4f, 0.0f}, RadialDirection::Right},
                        Case{false, {0.5f, 0.5f}, RadialDirection::Right}, Case{false, {-0.5f, 0.5f}, RadialDirection::Left},
                        Case{false, {0.0f, -0.9f}, RadialDirection::Down}, Case{true, {0.0f, 1.0f}, RadialDirection::UpRight},
                        Case{true, {0.3f, -0.9f}, RadialDirection::DownRight}, Case{true, {1.0f, 0.0f}, RadialDirection::Right},
                        Case{true, {-0.3f, 0.9f}, RadialDirection::UpLeft}}) {
    // One branch needs the cast, because the two menu types have no common type that the
    // conditional operator could find by itself.
    const RadialMenuBase& menu = c.hexa ? static_cast<const RadialMenuBase&>(*six) : *four_;
    EXPECT_EQ(menu.ItemFromTouchpad(c.pad.x, c.pad.y), c.item)
        << (c.hexa ? "six" : "four") << " items at (" << c.pad.x << ", " << c.pad.y << ")";
  }
  EXPECT_NE(HexaRadialMenuComponent::TypeId(), RadialMenuComponent::TypeId());
}

TEST_F(RadialMenuTest, ThumbMovesRunEnterOnceHoverEachFrameAndLeaveBeforeTheNextEnterWithOnePulse) {
  // StartWith runs again for the second maker, with a new tool and menu, so the callbacks have to
  // be bound inside the loop.
  for (const std::string maker : {"HTC", "Oculus"}) {
    StartWith(maker);
    Bind(*four_, RadialDirection::Right);
    Bind(*four_, RadialDirection::Up);
    EXPECT_FALSE(Press(NQ::VR::IController::Touchpad));
    ASSERT_TRUE(IsOpen()) << maker;
    Thumb(0.9f, 0.0f);
    // The thumb moves but stays on Right, so this frame adds a Hover and no second Enter.
    Thumb(0.8f, 0.1f);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Enter Right", "Hover Right", "Hover Right"})) << maker;
    // Discards the pulses of opening and of the first Enter, leaving the change from Right to Up
    // to be counted alone.
    rig_->TakePulses(true);
    Thumb(0.0f, 0.9f);
    // The change happens within one frame: Right is left before Up is entered, and the new item
    // gets its Hover in the same frame.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Leave Right", "Enter Up", "Hover Up"})) << maker;
    // Leave and Enter together give one pulse of 1000, not one each.
    EXPECT_EQ(SentPulses(), (std::vector<uint16_t>{1000})) << maker;
  }
}

TEST_F(RadialMenuTest, APadReleaseAtTheCentreKeepsTheMenuOpenAndASecondClickSelectsTheCentre) {
  StartWith("HTC");
  Bind(*four_, RadialDirection::Center);
  Bind(*four_, RadialDirection::Left);
  Press(NQ::VR::IController::Touchpad);
  Thumb(0.0f, 0.0f);
  // The first release ends the click that opened the menu. If it selected the centre, a quick
  // click would open the menu and close it again at once.
  EXPECT_TRUE(Release(NQ::VR::IController::Touchpad));
  EXPECT_TRUE(IsOpen()) << "released at the centre right after opening";
  // Drops the Enter and Hover of the first click, so the next list covers the second click alone.
  TakeLog();
  Press(NQ::VR::IController::Touchpad);
  Thumb(0.0f, 0.0f);
  Release(NQ::VR::IController::Touchpad);
  EXPECT_FALSE(IsOpen());
  // There is no "Enter Center", because the centre stayed the current item between the clicks.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Hover Center", "Select Center"}));
  EXPECT_EQ(four_->GetCurrentItem(), RadialDirection::None);

  // Opened again, a release on an item selects it at once.
  Press(NQ::VR::IController::Touchpad);
  // The thumb leaves the centre while the pad is held, so a single press, slide and release is
  // enough to select.
  Thumb(-0.9f, 0.0f);
  Release(NQ::VR::IController::Touchpad);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(TakeLog().back(), "Select Left");
}

TEST_F(RadialMenuTest, OnlyATriggerPressedWhileOpenArmsItsReleaseToSelect) {
  StartWith("HTC");
  Bind(*four_, RadialDirection::Down);
  // The menu is closed and does not consume the press, nor does it remember it: the release after
  // opening is refused as well.
  EXPECT_FALSE(Press(NQ::VR::IController::Trigger)) << "closed";
  Press(NQ::VR::IController::Touchpad);
  Thumb(0.0f, -0.9f);
  EXPECT_FALSE(Release(NQ::VR::IController::Trigger)) << "pressed before opening";
  EXPECT_TRUE(IsOpen());
  // This press happens with the menu open and arms the trigger, so the next release selects the
  // item under the thumb.
  EXPECT_TRUE(Press(NQ::VR::IController::Trigger));
  // Removes earlier pulses, so the single one found below belongs to the selection.
  rig_->TakePulses(true);
  EXPECT_TRUE(Release(NQ::VR::IController::Trigger));
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(TakeLog().back(), "Select Down");
  EXPECT_EQ(SentPulses(), (std::vector<uint16_t>{1000}));
}

TEST_F(RadialMenuTest, PointModeClosesWithoutCallbacksOnceTheTipLeavesHalfAMetre) {
  StartWith("HTC", false);
  Bind(*four_, RadialDirection::Up);
  Press(NQ::VR::IController::Touchpad);
  ASSERT_TRUE(IsOpen());
  // The thumb is far up on the pad, which would pick Up in touchpad mode. Here the tip decides,
  // and it has not moved since the menu opened.
  Thumb(0.0f, 0.9f);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{})) << "the tip at the centre: Center, which has no callbacks";
  EXPECT_EQ(four_->GetCurrentItem(), RadialDirection::Center);
  // A move of 0.1 along z is enough to reach the Up button and stays well inside the closing
  // distance.
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f + 0.1f));
  Thumb(0.0f, 0.0f);
  EXPECT_EQ(four_->GetCurrentItem(), RadialDirection::Up) << "the tip on the Up button";
  // Drops the entries Up has just made, so that a Leave or Select during the close would stand
  // out.
  TakeLog();
  // The hand is now 0.7 from where the menu opened, beyond the half metre. Up was current and has
  // callbacks, yet closing this way must run neither Leave nor Select.
  rig_->PoseHand(true, glm::vec3(0.3f, 0.7f, 1.1f));
  Thumb(0.0f, 0.0f);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{}));
}

TEST_F(RadialMenuTest, AMenuWithoutActiveItemsOrInDemoModeDoesNotOpen) {
  StartWith("HTC");
  // A label does not make an item active; it takes a callback, so the menu stays closed after
  // this.
  four_->SetItemLabel(RadialDirection::Up, "Undo");
  Press(NQ::VR::IController::Touchpad);
  EXPECT_FALSE(IsOpen()) << "no callbacks";
  Bind(*four_, RadialDirection::Up);
  EXPECT_EQ(four_->GetItemLabel(RadialDirection::Up), "Undo");
  // Removal clears the label and the callbacks together, which leaves no active item and keeps the
  // menu closed.
  four_->RemoveItem(RadialDirection::Up);
  EXPECT_EQ(four_->GetItemLabel(RadialDirection::Up), "");
  EXPECT_EQ(four_->GetItemLabel(RadialDirection::Down), "") << "never labelled";
  // The result tells whether some item is active after the recount.
  EXPECT_FALSE(four_->UpdateActiveItems());
  Press(NQ::VR::IController::Touchpad);
  EXPECT_FALSE(IsOpen()) << "removed";

  Bind(*four_, RadialDirection::Left);
  EXPECT_TRUE(four_->UpdateActiveItems());
  // The active items form a bit mask with one bit per item, at the position of the item's number.
  EXPECT_EQ(four_->GetActiveItems(), 1 << RadialDirection::Left);
  ConfigManager::SetBoolVariable("demoMode", true);
  Press(NQ::VR::IController::Touchpad);
  EXPECT_FALSE(IsOpen()) << "demo mode";
  // With the flag back to false the same press opens the menu, so demo mode alone was holding it
  // closed.
  ConfigManager::SetBoolVariable("demoMode", false);
  Press(NQ::VR::IController::Touchpad);
  EXPECT_TRUE(IsOpen());
}

}  // namespace
