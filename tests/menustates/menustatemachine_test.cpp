// The menu stack without a display: which state is in front, which hears
// its window, its receivers and its keys, what the console says of pushes
// and pops, when popped states are deleted, where the pop loops stop, and
// the root state at the bottom.
#include "menustates/menustatemachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menustatefactory.h"
#include "menustates/probestate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "scene/inputhandler.h"
#include "scene/inputmanager.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "virtualdisplay/virtualdisplay.h"

using testing::ElementsAre;
using namespace menustate_test;
using NQ::BasicEvents::GUIAction;

namespace {


// The probes write their state's number and what happened to them into ProbeLog, so a test can
// check the order of calls across several states: 1 is MainProbe, 4 ColorSwitchProbe and 6
// HelpProbe.
class MenuStateMachineTest : public menustate_test::ProbeMachineTest {
 protected:
  // A click in the middle of the menu view.
  void Click() {
    // The move comes first so that the probe's button lies under the cursor when the press
    // arrives. The click is complete with the release; a press alone leaves the button held.
    NQ::BasicEvents::GUICursorMove move;
    events_.Publish(move, MenuStateMachine::kMenuEventMask);
    for (bool pressed : {true, false}) {
      NQ::BasicEvents::GUICursorButton button;
      button.pressed = pressed;
      events_.Publish(button, MenuStateMachine::kMenuEventMask);
    }
  }
};

TEST_F(MenuStateMachineTest, OnlyTheFrontStateIsUpdatedAndHearsItsWindow) {
  machine_.PushState<MainProbe>();
  machine_.PushState<ColorSwitchProbe>();
  EXPECT_TRUE(machine_.IsGivenState(IState::kColorSwitchState));
  EXPECT_FALSE(machine_.IsBaseState());
  machine_.OnTick(0.1f);
  Click();
  machine_.PopState();
  EXPECT_TRUE(machine_.IsGivenState(IState::kMainMenuState));
  EXPECT_TRUE(machine_.IsBaseState());
  machine_.OnTick(0.1f);
  Click();
  // The pop between the two ticks exits state 4 and resumes state 1 at once, but state 4 is
  // deleted only in the next tick, after state 1 has had its update. Each click is heard by the
  // state in front at that moment and by no other.
  EXPECT_THAT(ProbeLog(), ElementsAre("1 load", "1 pause", "4 load", "4 update", "4 heard click 4", "4 exit",
                                      "1 resume", "1 update", "4 deleted", "1 heard click 1"));
}

TEST_F(MenuStateMachineTest, PushesAndPopsTellTheConsoleTheDepthBeforeThem) {
  testing_support::LogCapture log;
  // The capture starts before the first push, so that the line with depth 0 is in it.
  testing::internal::CaptureStdout();
  machine_.PushState<MainProbe>();
  machine_.PushState<ColorSwitchProbe>();
  machine_.PopState();
  // The depth is printed before the stack changes: the pushes find 0 and 1 states, the pop finds
  // 2.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PushState: 0\nPushState: 1\nPopState: 2\n");
  // No tick has run, so the popped state 4 has exited but is not yet deleted.
  EXPECT_THAT(ProbeLog(), ElementsAre("1 load", "1 pause", "4 load", "4 exit", "1 resume"))
      << "the first push pauses nothing";
  EXPECT_FALSE(log.Contains("PushState")) << "the console, not the log";
}

TEST_F(MenuStateMachineTest, AStatePoppedAndAnotherPushedInOneFrameIsDeletedAfterTheNextUpdate) {
  machine_.PushState<MainProbe>();
  machine_.PushState<ColorSwitchProbe>();
  EXPECT_TRUE(machine_.IsDeleteComplete());
  machine_.PopState();
  machine_.PushState<HelpProbe>();
  // The popped state is off the stack but still waits for its deletion, although another state has
  // taken its place in front.
  EXPECT_FALSE(machine_.IsDeleteComplete());
  // Drops the lines of the pushes and the pop, leaving what the tick alone does.
  ProbeLog().clear();
  machine_.OnTick(0.1f);
  EXPECT_THAT(ProbeLog(), ElementsAre("6 update", "4 deleted"));
  EXPECT_TRUE(machine_.IsDeleteComplete());
}

TEST_F(MenuStateMachineTest, AStatePoppingItselfIsDeletedAfterItsUpdate) {
  machine_.PushState<MainProbe>();
  // The probe pops itself from inside its own update. Deleting it there would destroy an object
  // whose method is still running, so the machine must wait until the update has returned.
  machine_.PushState<ColorSwitchProbe>()->popInUpdate = true;
  machine_.OnTick(0.1f);
  // State 1 is resumed in this tick but not updated: the tick's one update went to state 4, which
  // was in front when it began.
  EXPECT_THAT(ProbeLog(), ElementsAre("1 load", "1 pause", "4 load", "4 update", "4 exit", "1 resume", "4 deleted"));
  EXPECT_TRUE(machine_.IsGivenState(IState::kMainMenuState));
}

TEST_F(MenuStateMachineTest, ResetDeletesEveryStateAtOnceWithoutConsoleLines) {
  machine_.PushState<MainProbe>();
  machine_.PushState<ColorSwitchProbe>();
  ProbeLog().clear();
  testing::internal::CaptureStdout();
  // Unlike PopState, Reset needs no tick to delete: it works from the top down and exits and
  // deletes each state before it goes on to the one below.
  machine_.Reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(ProbeLog(), ElementsAre("4 exit", "4 deleted", "1 exit", "1 deleted")) << "no resume either";
  EXPECT_EQ(machine_.GetFrontState(), nullptr);
  EXPECT_FALSE(machine_.IsBaseState());
  Click();
  // The four lines are those of the reset itself, so the click has added none.
  EXPECT_EQ(ProbeLog().size(), 4u) << "nothing hears the window any more";
}

// Hosts call PopState whatever the stack holds.
TEST_F(MenuStateMachineTest, AnEmptyStackAnswersEveryQueryAndIgnoresAPop) {
  testing_support::LogCapture log;
  machine_.PopState();
  EXPECT_TRUE(log.Contains("W: PopState on an empty menu stack"));
  EXPECT_EQ(machine_.GetFrontState(), nullptr);
  // An empty stack does not pass for one with the root state in front.
  EXPECT_FALSE(machine_.IsGivenState(IState::kIdleState));
  EXPECT_FALSE(machine_.IsProjectBaseState());
  EXPECT_FALSE(machine_.IsProjectViewerState());
  EXPECT_TRUE(machine_.IsDeleteComplete());
  // The pop loop must end when there is nothing to pop, and a tick must cope with having no front
  // state.
  machine_.PopToProjectViewer();
  machine_.OnTick(0.1f);
  EXPECT_EQ(machine_.GetDepth(), 0u);
}

TEST_F(MenuStateMachineTest, PopToProjectViewerWithoutAProjectStopsAtTheFirstStateOfIdZero) {
  // Four states lie on the stack once the probes are pushed: the root state, RootProbe, MainProbe
  // and ColorSwitchProbe. The loop pops the upper two and stops at RootProbe, leaving a depth of
  // 2.
  DemoModeMenuState::ResetStack(&machine_);
  machine_.PushState<RootProbe>();
  machine_.PushState<MainProbe>();
  machine_.PushState<ColorSwitchProbe>();
  machine_.PopToProjectViewer();
  EXPECT_EQ(machine_.GetDepth(), 2u);
  // The cast checks the class, since the root state underneath would stop the loop by its number
  // as well.
  EXPECT_NE(dynamic_cast<RootProbe*>(machine_.GetFrontState()), nullptr) << "a state answering 0 stops it";
  machine_.PopToProjectViewer();
  EXPECT_EQ(machine_.GetDepth(), 2u) << "nothing happens at the target";
}

TEST_F(MenuStateMachineTest, PopLoopsWithoutTheirTargetBelowStopAtTheBottomState) {
  machine_.PushState<MainProbe>();
  machine_.PushState<ColorSwitchProbe>();
  machine_.PushState<ViewerProbe>();
  // With no project open even the viewer in front is no target, so the loop goes on from depth 3
  // to 1. There it keeps the last state and does not leave the stack empty.
  machine_.PopToProjectViewer();
  EXPECT_EQ(machine_.GetDepth(), 1u);
  EXPECT_TRUE(machine_.IsGivenState(IState::kMainMenuState));
}

TEST_F(MenuStateMachineTest, APausedStateHearsNothingAndOnlyItsKeysAreDisabled) {
  MainProbe* covered = machine_.PushState<MainProbe>();
  std::vector<std::string> keys;
  const int32_t key = 20;
  // The handler is registered with the state's pointer as its owner. The machine finds a state's
  // keys by that owner when it pauses, resumes or removes the state.
  input_.RegisterHandler(key, InputHandler::Press,
                         new FunctionInputHandler(covered, InputHandler::Press, [&] { keys.push_back("main"); }));
  // Only the address of this variable is used, as an owner that is no menu state.
  int other = 0;
  input_.RegisterHandler(key, InputHandler::Press,
                         new FunctionInputHandler(&other, InputHandler::Press, [&] { keys.push_back("other"); }));
  machine_.PushState<ColorSwitchProbe>();
  EXPECT_TRUE(covered->IsPaused());
  GUIAction action;
  action.action = "click 1";
  // Published under all categories, so it is the pause, not a mask that fails to match, that keeps
  // the covered state from hearing it.
  events_.Publish(action, NQ::kAllEventCategories);
  input_.Dispatch(key, InputHandler::Press);
  machine_.PopState();
  EXPECT_FALSE(covered->IsPaused());
  input_.Dispatch(key, InputHandler::Press);
  // The first dispatch reaches "other" alone, because the handler of the paused state is disabled.
  // After the pop the second one reaches both, in the order they were registered.
  EXPECT_THAT(keys, ElementsAre("other", "main", "other"));
  EXPECT_THAT(ProbeLog(), testing::Not(testing::Contains("1 heard click 1")));
  machine_.PopState();
  EXPECT_EQ(input_.GetHandlerCount(key), 1u) << "a popped state's keys are removed";
}

TEST_F(MenuStateMachineTest, AReceiverReportsAnUnknownActionWithItsSourceLocation) {
  machine_.PushState<MainProbe>();
  testing_support::LogCapture log;
  GUIAction action;
  action.action = "foo";
  events_.Publish(action, MenuStateMachine::kMenuEventMask);
  // The line number is matched as any digits, so the test survives edits to the probe's source;
  // the rest of the text has to match exactly.
  EXPECT_THAT(log.Text(),
              testing::MatchesRegex("W: Unknown event: foo\nFile:tests/menustates/probestate\nline:[0-9]+\n"));
}

TEST_F(MenuStateMachineTest, ThePersistentMenusReceiversListenUnderTheirCategories) {
  int heard = 0;
  machine_.GetPersistentActions().Set("settings", [&](const GUIAction&) { ++heard; });
  testing_support::LogCapture log;
  GUIAction action;
  action.action = "settings";
  // No state has been pushed, so the action under the menu view's category finds no receiver. The
  // persistent receivers hear the other two, which makes 2.
  for (uint64_t category : {MenuStateMachine::kMenuEventMask, uint64_t{2}, uint64_t{0x800}}) {
    events_.Publish(action, category);
  }
  EXPECT_EQ(heard, 2) << "the menu view's category belongs to the front state";
  action.action = "foo";
  events_.Publish(action, 2);
  EXPECT_THAT(log.Text(), testing::HasSubstr("W: Unknown event: foo"));
  EXPECT_THAT(log.Text(), testing::HasSubstr("File:sources/menustates/menustatemachine\nline:"));
}

TEST_F(MenuStateMachineTest, TheMenuKeysWorkTheMenuButtonOnRelease) {
  ASSERT_EQ(input_.GetHandlerCount(MenuStateMachine::kMenuKeyLeft), 1u);
  ASSERT_EQ(input_.GetHandlerCount(MenuStateMachine::kMenuKeyRight), 1u);
  // The press must change nothing. The left key's release then opens the menu and the right key's
  // release closes it, so both keys work the same toggle.
  input_.Dispatch(MenuStateMachine::kMenuKeyLeft, InputHandler::Press);
  EXPECT_FALSE(machine_.IsMenuOpen());
  input_.Dispatch(MenuStateMachine::kMenuKeyLeft, InputHandler::Release);
  EXPECT_TRUE(machine_.IsMenuOpen());
  input_.Dispatch(MenuStateMachine::kMenuKeyRight, InputHandler::Release);
  EXPECT_FALSE(machine_.IsMenuOpen());
}

TEST_F(MenuStateMachineTest, PushingByIdBuildsTheRegisteredClassAndNothingForAnUnknownId) {
  // A named object, not a temporary, so that it lives through the pushes by id below.
  const MenuStateFactory::Scoped main(IState::kMainMenuState, MenuStateFactory::MakerOf<MainProbe>());
  EXPECT_NE(dynamic_cast<MainProbe*>(machine_.PushState(IState::kMainMenuState)), nullptr);
  testing_support::LogCapture log;
  // An id with no registered class gives null and a warning that names the id's number, and the
  // stack stays as it was. Code that pushes by id has to expect the null.
  EXPECT_EQ(machine_.PushState(IState::kSurveyState), nullptr);
  EXPECT_TRUE(log.Contains("W: No menu state of type 11"));
  EXPECT_EQ(machine_.GetDepth(), 1u);
  EXPECT_NE(dynamic_cast<DemoModeMenuState*>(machine_.PushState(IState::kIdleState)), nullptr)
      << "the root state is registered by the factory itself";
}

TEST_F(MenuStateMachineTest, TheRootStateLiesAloneAtTheBottomAfterAReset) {
  machine_.PushState<MainProbe>();
  machine_.PushState<ColorSwitchProbe>();
  // The two probes are removed before the root state is pushed, so the depth is 1 and not 3.
  DemoModeMenuState::ResetStack(&machine_);
  EXPECT_EQ(machine_.GetDepth(), 1u);
  EXPECT_TRUE(machine_.IsGivenState(IState::kIdleState));
  EXPECT_TRUE(machine_.IsBaseState());
  // The root state has no layout, so pausing and resuming it must work with a null GUI root.
  EXPECT_EQ(machine_.GetFrontState()->GetGUIRoot(), nullptr);
  machine_.PushState<MainProbe>();
  EXPECT_FALSE(machine_.IsBaseState());
  EXPECT_FALSE(machine_.IsGivenState(IState::kIdleState));
  machine_.PopState();
  EXPECT_FALSE(machine_.GetFrontState()->IsPaused()) << "the root resumes without a GUI";
  // A null machine is accepted and nothing is done; getting past this call is the check.
  DemoModeMenuState::ResetStack(nullptr);
}

TEST_F(MenuStateMachineTest, ClosingTheRootStateBringsTheDisplayBackUnlessInDemoMode) {
  DemoModeMenuState::ResetStack(&machine_);
  for (bool demo : {false, true}) {
    ConfigManager::SetBoolVariable("demoMode", demo);
    // The update uses up a reset left pending by the round before. Without it the second round
    // would start with the first round's request and could not show that demo mode makes none.
    display_.Update(0.0f);
    ASSERT_FALSE(display_.IsResetPending());
    machine_.GetFrontState()->Close();
    EXPECT_EQ(display_.IsResetPending(), !demo) << demo;
    EXPECT_TRUE(machine_.IsBaseState()) << "the root state never pops itself";
  }
  // The setting is held by ConfigManager statically, not by the fixture, so it is put back here.
  ConfigManager::SetBoolVariable("demoMode", false);
}

}  // namespace
