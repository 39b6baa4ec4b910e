// The menu stack without a display: which state is in front, which hears
// its window and receivers, when popped states are deleted, and the idle
// state at the bottom.
#include "menustates/menustatemachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "menustates/demomodemenustate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "virtualdisplay/virtualdisplay.h"

using testing::ElementsAre;
using NQ::BasicEvents::GUIAction;

namespace {

std::vector<std::string> g_calls;

// Records its life and what it hears under the name of its type id. Its
// window is one button filling the view, sending the action "click <id>".
template <MenuState::MenuID Id>
class RecordingState : public MenuState, public NQ::EventListener<GUIAction> {
 public:
  explicit RecordingState(MenuStateMachine* machine) : MenuState(machine) { AddReceiver(this); }
  using MenuState::GetEventManager;
  ~RecordingState() override { Record("deleted"); }

  void LoadGUI() override {
    Record("load");
    GetEventManager()->Subscribe<GUIAction>(this, NQ::kAllEventCategories);
    auto root = std::make_unique<GUIElement>();
    auto button = std::make_unique<Button>();
    button->SetAction("click " + std::to_string(Id));
    for (int kind : {kAnchorLeft, kAnchorRight, kAnchorTop, kAnchorBottom}) {
      root->AddAnchor(kind, kUnitPercent, 0.0f);
      button->AddAnchor(kind, kUnitPercent, 0.0f);
    }
    root->AddChild(std::move(button));
    root->Layout(GUIViewport(), 0.0f, true);
    SetGUIRoot(std::move(root));
  }
  void Update(float) override {
    Record("update");
    if (popInUpdate) GetStateMachine()->PopState();
  }
  MenuID GetTypeId() const override { return Id; }
  void OnEvent(const GUIAction& event) override { Record("heard " + event.action); }

  bool popInUpdate = false;

 private:
  void Record(const std::string& what) { g_calls.push_back(std::to_string(Id) + " " + what); }
};
using Main = RecordingState<MenuState::kMainMenuState>;
using ColorSwitch = RecordingState<MenuState::kColorSwitchState>;

class MenuStateMachineTest : public testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }

  // A click in the middle of the menu view.
  void Click() {
    NQ::BasicEvents::GUICursorMove move;
    events_.Publish(move, MenuStateMachine::kMenuEventMask);
    for (bool pressed : {true, false}) {
      NQ::BasicEvents::GUICursorButton button;
      button.pressed = pressed;
      events_.Publish(button, MenuStateMachine::kMenuEventMask);
    }
  }

  testing_support::FreshSettings settings_;
  NQ::EventManager events_;
  VirtualDisplay display_;
  MenuStateMachine machine_{nullptr, &events_, &display_};
};


TEST_F(MenuStateMachineTest, OnlyTheFrontStateIsUpdatedAndHearsItsWindow) {
  testing_support::LogCapture log;
  machine_.PushState<Main>();
  machine_.PushState<ColorSwitch>();
  EXPECT_TRUE(machine_.IsGivenState(MenuState::kColorSwitchState));
  EXPECT_FALSE(machine_.IsBaseState());
  machine_.OnTick(0.1f);
  Click();
  machine_.PopState();
  EXPECT_TRUE(machine_.IsGivenState(MenuState::kMainMenuState));
  EXPECT_TRUE(machine_.IsBaseState());
  machine_.OnTick(0.1f);
  Click();
  EXPECT_THAT(g_calls, ElementsAre("1 load", "4 load", "4 update", "4 heard click 4", "1 update", "4 deleted",
                                   "1 heard click 1"));
  EXPECT_THAT(log.Text(), testing::HasSubstr("PushState: 1"));
  EXPECT_THAT(log.Text(), testing::HasSubstr("PushState: 2"));
  EXPECT_THAT(log.Text(), testing::HasSubstr("PopState: 2"));
}

TEST_F(MenuStateMachineTest, AStatePoppingItselfIsDeletedAfterItsUpdate) {
  machine_.PushState<Main>();
  machine_.PushState<ColorSwitch>()->popInUpdate = true;
  machine_.OnTick(0.1f);
  EXPECT_THAT(g_calls, ElementsAre("1 load", "4 load", "4 update", "4 deleted"));
  EXPECT_TRUE(machine_.IsGivenState(MenuState::kMainMenuState));
}

TEST_F(MenuStateMachineTest, ResetEmptiesTheStackAndMutesEveryState) {
  machine_.PushState<Main>();
  machine_.PushState<ColorSwitch>();
  machine_.Reset();
  EXPECT_EQ(machine_.GetFrontState(), nullptr);
  EXPECT_FALSE(machine_.IsGivenState(MenuState::kIdleState));
  EXPECT_FALSE(machine_.IsBaseState());
  Click();
  machine_.PopState();
  machine_.OnTick(0.1f);
  EXPECT_THAT(g_calls, ElementsAre("1 load", "4 load", "4 deleted", "1 deleted"));
}

TEST_F(MenuStateMachineTest, TheIdleStateLiesAloneAtTheBottomAfterAReset) {
  machine_.PushState<Main>();
  machine_.PushState<ColorSwitch>();
  DemoModeMenuState::ResetStack(&machine_);
  EXPECT_EQ(machine_.GetDepth(), 1u);
  EXPECT_TRUE(machine_.IsGivenState(MenuState::kIdleState));
  EXPECT_TRUE(machine_.IsBaseState());
  EXPECT_EQ(machine_.GetFrontState()->GetGUIRoot(), nullptr);
  machine_.PushState<Main>();
  EXPECT_FALSE(machine_.IsBaseState());
  EXPECT_FALSE(machine_.IsGivenState(MenuState::kIdleState));
  DemoModeMenuState::ResetStack(nullptr);
}

TEST_F(MenuStateMachineTest, ClosingTheIdleStateBringsTheDisplayBackUnlessInDemoMode) {
  DemoModeMenuState::ResetStack(&machine_);
  for (bool demo : {false, true}) {
    ConfigManager::SetBoolVariable("demoMode", demo);
    display_.Update(0.0f);
    ASSERT_FALSE(display_.IsResetPending());
    machine_.GetFrontState()->Close();
    EXPECT_EQ(display_.IsResetPending(), !demo) << demo;
    EXPECT_TRUE(machine_.IsBaseState()) << "the idle state never pops itself";
  }
  ConfigManager::SetBoolVariable("demoMode", false);
}

}  // namespace
