// The menu state machine's frame and input hooks without a display: the
// prompt timer, a project viewer left without its project, the menu
// button and its demo-mode form, host actions, the scene-space hook, the
// navigation bar's refresh, and the seek thumbnail's placement and time.
#include "menustates/menustatemachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menustatefactory.h"
#include "menustates/probestate.h"
#include "menustates/seekthumbnail.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "scene/inputmanager.h"
#include "support/freshsettings.h"
#include "virtualdisplay/virtualdisplay.h"

using testing::ElementsAre;
using namespace menustate_test;

namespace {

using VD = VirtualDisplay;

// The states the hooks push by id are probes.
class MenuStateMachineFrameTest : public menustate_test::ProbeMachineTest {
 protected:
  // These three ids are the ones the hooks push by themselves. Being members, the registrations
  // hold for the whole test; states that a test pushes by class need none.
  const MenuStateFactory::Scoped main_{IState::kMainMenuState, MenuStateFactory::MakerOf<MainProbe>()};
  const MenuStateFactory::Scoped base_{IState::kProjectBaseState, MenuStateFactory::MakerOf<BaseProbe>()};
  const MenuStateFactory::Scoped viewer_{IState::kProjectViewerState, MenuStateFactory::MakerOf<ViewerProbe>()};
};

TEST_F(MenuStateMachineFrameTest, ATimedPromptHidesInTheTickThatUsesUpItsTime) {
  DemoModeMenuState::ResetStack(&machine_);
  display_.SetViewVisible(VD::kPrompt, true);
  // Ticks of 0.5 leave 1.5, 1.0 and 0.5 on the timer, and the prompt stays. The fourth brings it
  // to 0 and hides the prompt within the same tick.
  machine_.SetPromptTimer(2.0f);
  for (int tick = 1; tick <= 3; ++tick) {
    machine_.OnTick(0.5f);
    EXPECT_TRUE(display_.IsViewVisible(VD::kPrompt)) << tick;
  }
  machine_.OnTick(0.5f);
  EXPECT_FALSE(display_.IsViewVisible(VD::kPrompt));
  // The timer has run out and is not set again, so a prompt shown now has no time limit and
  // further ticks leave it alone.
  display_.SetViewVisible(VD::kPrompt, true);
  machine_.OnTick(0.5f);
  EXPECT_TRUE(display_.IsViewVisible(VD::kPrompt)) << "an untimed prompt stays";
}

TEST_F(MenuStateMachineFrameTest, AProjectViewerWithoutItsProjectGivesWayToTheMainMenu) {
  DemoModeMenuState::ResetStack(&machine_);
  machine_.PushState(IState::kProjectViewerState);
  machine_.PushState<HelpProbe>();
  // HelpProbe covers the viewer, so this tick leaves all three states on the stack although no
  // project is open.
  machine_.OnTick(0.1f);
  EXPECT_EQ(machine_.GetDepth(), 3u) << "only a project viewer in front goes";
  machine_.PopState();
  ProbeLog().clear();
  machine_.OnTick(0.1f);
  EXPECT_EQ(machine_.GetDepth(), 2u);
  EXPECT_TRUE(machine_.IsGivenState(IState::kMainMenuState));
  // The replacement comes before the update, so the main menu is updated in the very tick that
  // pushes it. Both popped states are deleted at the end, the last one popped first: the viewer
  // (7), then HelpProbe (6).
  EXPECT_THAT(ProbeLog(), ElementsAre("7 exit", "1 load", "1 update", "7 deleted", "6 deleted"));
}

TEST_F(MenuStateMachineFrameTest, TheMenuButtonTogglesTheMenuAndPushesWhatTheFrontStateLeadsTo) {
  // One stack to start from: how to build it above the root state, and which state must be in
  // front after the button.
  struct Case {
    const char* front;
    std::function<void()> push;
    IState::MenuID pushed;
  };
  const Case cases[] = {
      {"root", [] {}, IState::kMainMenuState},
      {"project viewer", [this] { machine_.PushState<ViewerProbe>(); }, IState::kProjectBaseState},
      {"tool selection", [this] { machine_.PushState<ToolSelectionProbe>(); }, IState::kToolSelectionState},
  };
  for (const Case& c : cases) {
    DemoModeMenuState::ResetStack(&machine_);
    c.push();
    const size_t depth = machine_.GetDepth();
    // The menu is not closed between the cases, so each compares with the state it found instead
    // of expecting an open menu.
    const bool open = machine_.IsMenuOpen();
    // The tool list is shown beforehand, so that the check below sees the button hide it.
    display_.SetViewVisible(VD::kToolList, true);
    machine_.OnMenuButton();
    EXPECT_NE(machine_.IsMenuOpen(), open) << c.front;
    EXPECT_FALSE(display_.IsViewVisible(VD::kToolList)) << c.front;
    EXPECT_TRUE(machine_.IsGivenState(c.pushed)) << c.front;
    // From the root state and the viewer the button adds one state. A tool selection in front
    // stays there, so the depth does not change.
    EXPECT_EQ(machine_.GetDepth(), depth + (c.pushed == IState::kToolSelectionState ? 0u : 1u)) << c.front;
  }
  machine_.SetMenuButtonEnabled(false);
  const bool open = machine_.IsMenuOpen();
  machine_.OnMenuButton();
  EXPECT_EQ(machine_.IsMenuOpen(), open) << "a disabled button does nothing";
}

TEST_F(MenuStateMachineFrameTest, TheDemoModeFormWorksTheButtonAndPutsDemoModeBack) {
  DemoModeMenuState::ResetStack(&machine_);
  // Set before the callback is installed, so this change is not counted.
  ConfigManager::SetBoolVariable("demoMode", true);
  int announced = 0;
  ConfigManager::SetVariableChangedCallback([&] { ++announced; });
  machine_.OnMenuButtonOverrideDemo();
  EXPECT_TRUE(machine_.IsMenuOpen());
  EXPECT_TRUE(machine_.IsGivenState(IState::kMainMenuState));
  EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
  // Demo mode is switched off for the button to work and on again afterwards; each change calls
  // the callback once.
  EXPECT_EQ(announced, 2) << "saved and announced off, then on";
  ConfigManager::SetBoolVariable("demoMode", false);
  // The line above changes the setting with the callback installed, so the count starts afresh
  // before the second call.
  announced = 0;
  machine_.OnMenuButtonOverrideDemo();
  // The same toggle as before: the first call opened the menu, so this one closes it.
  EXPECT_FALSE(machine_.IsMenuOpen());
  EXPECT_EQ(announced, 0) << "outside demo mode nothing is saved";
  // The callback refers to a local variable, so it must be taken out before the test returns.
  ConfigManager::SetVariableChangedCallback({});
}

TEST_F(MenuStateMachineFrameTest, AHostActionGoesToTheFrontStateAndFiresThePressedButton) {
  machine_.PushState<MainProbe>();
  // The button is pressed but not released, so no click has been heard yet. OnAction first hands
  // the action to the front state and then completes the click of the button that is held down.
  NQ::BasicEvents::GUICursorMove move;
  events_.Publish(move, MenuStateMachine::kMenuEventMask);
  NQ::BasicEvents::GUICursorButton press;
  press.pressed = true;
  events_.Publish(press, MenuStateMachine::kMenuEventMask);
  machine_.OnAction("next");
  EXPECT_THAT(ProbeLog(), ElementsAre("1 load", "1 action next", "1 heard click 1"));
}

TEST_F(MenuStateMachineFrameTest, TheSceneSpaceHookGoesToTheTopmostStateAboveTheRootThatWantsIt) {
  // With the root alone on the stack its wish for the hook is ignored.
  machine_.PushState<RootProbe>()->wantsNonUIRender = true;
  machine_.OnNonUIRender(nullptr);
  EXPECT_THAT(ProbeLog(), testing::Not(testing::Contains("0 non-ui"))) << "the root is never asked";
  // From the bottom the stack is now 0, 7, 1, 3, 6, of which 0, 7 and 3 want the hook. The search
  // runs from the top: 6 does not want it, 3 takes it, and 7 is not reached.
  machine_.PushState<ViewerProbe>()->wantsNonUIRender = true;
  machine_.PushState<MainProbe>();
  machine_.PushState<BaseProbe>()->wantsNonUIRender = true;
  machine_.PushState<HelpProbe>();
  ProbeLog().clear();
  machine_.OnNonUIRender(nullptr);
  EXPECT_THAT(ProbeLog(), ElementsAre("3 non-ui"));
}

// The navigation bar's named parts, each a button with an icon.
std::unique_ptr<GUIElement> NavigationBarFixture() {
  // The refresh finds these parts by name, so the names have to stay as they are in the code that
  // looks them up. Each part is a Button, which Part relies on.
  auto bar = std::make_unique<GUIElement>();
  bar->SetName("NavigationBar");
  for (const char* name : {"ProjectsButton", "ImageSettingsButton", "Export", "ExitProjectButton", "TutorialsButton",
                           "SettingsButton", "LockButton", "GrabBar"}) {
    auto button = std::make_unique<Button>();
    button->SetName(name);
    auto icon = std::make_unique<GUIElement>();
    icon->SetName("Icon");
    // The child is moved into its parent, which owns it from then on; the local pointer is empty
    // afterwards.
    button->AddChild(std::move(icon));
    bar->AddChild(std::move(button));
  }
  return bar;
}

// Puts a bar built in code in place of the loaded one, with the root state at the bottom of the
// stack. The colours and states of the bar's parts are set by the machine's tick, so a test has to
// tick before it looks at them.
class NavigationBarRefreshTest : public MenuStateMachineFrameTest {
 protected:
  void SetUp() override {
    MenuStateMachineFrameTest::SetUp();
    // The three colours differ from one another and from plain white, so a test can tell which
    // variable an icon was given, or that it was given none.
    GUILoader::GetInstance().ParseColorVariables(
        "<colors><color name=\"White\" value=\"250, 250, 250, 255\"/>"
        "<color name=\"InactiveLightGray\" value=\"100, 100, 100, 255\"/>"
        "<color name=\"OffWhite\" value=\"200, 200, 200, 255\"/></colors>");
    machine_.SetPersistentRoot(VD::kNavigationBar, NavigationBarFixture());
    DemoModeMenuState::ResetStack(&machine_);
  }
  void TearDown() override { GUILoader::GetInstance().SetRootPath(""); }

  // The result of the cast is used unchecked: the name must be one of the fixture's buttons.
  Button& Part(const char* name) {
    return *dynamic_cast<Button*>(machine_.GetViewRoot(VD::kNavigationBar)->FindChild(name));
  }
  glm::vec4 IconColour(const char* name) { return Part(name).FindChild("Icon")->GetRenderProxy().GetColor(); }
  // The stored colour takes the same way through a render proxy as an icon's colour does, so both
  // have gone through the same conversion and can be compared with ==.
  static glm::vec4 Stored(const char* variable) {
    NQ::RenderProxy proxy;
    proxy.SetColor(GUILoader::GetInstance().GetColorVariable(variable));
    return proxy.GetColor();
  }
};

TEST_F(NavigationBarRefreshTest, WithoutAProjectTheProjectButtonsAreGreyedAndTheOthersActive) {
  machine_.OnTick(0.1f);
  for (const char* name : {"ImageSettingsButton", "ExitProjectButton"}) {
    EXPECT_FALSE(Part(name).IsActive()) << name;
    EXPECT_FALSE(Part(name).IsSelected()) << name;
    EXPECT_EQ(IconColour(name), Stored("InactiveLightGray")) << name;
  }
  for (const char* name : {"ProjectsButton", "TutorialsButton", "SettingsButton"}) {
    EXPECT_TRUE(Part(name).IsActive()) << name;
    EXPECT_EQ(IconColour(name), Stored("White")) << name;
  }
  // The icon still has the colour a new proxy starts with, so the refresh has passed it by.
  EXPECT_EQ(IconColour("Export"), glm::vec4(1.0f)) << "the export button stands for no state";
}

TEST_F(NavigationBarRefreshTest, TheFrontStatesButtonIsSelectedWhileTheMenuPanelShows) {
  machine_.PushState<MainProbe>();
  machine_.OnTick(0.1f);
  EXPECT_TRUE(Part("ProjectsButton").IsSelected());
  EXPECT_FALSE(Part("SettingsButton").IsSelected());
  // MainProbe is still in front; hiding the panel alone takes the selection away.
  display_.SetViewVisible(VD::kMenuView, false);
  machine_.OnTick(0.1f);
  for (const char* name : {"ProjectsButton", "TutorialsButton", "SettingsButton"}) {
    EXPECT_FALSE(Part(name).IsSelected()) << name;
  }
}

TEST_F(NavigationBarRefreshTest, TheGrabControlsShowWhileNoPodiumStands) {
  // Within a tick the bar is refreshed from the podium as the frame before left it, and the podium
  // is hidden after that. The controls are therefore still hidden after the first tick and appear
  // with the second.
  machine_.OnTick(0.1f);
  EXPECT_TRUE(display_.IsViewHidden(VD::kViewerPodium)) << "nothing plays: the podium goes down";
  for (const char* name : {"LockButton", "GrabBar"}) {
    EXPECT_FALSE(Part(name).IsVisible()) << name << " follows the podium of the frame before";
    EXPECT_FALSE(Part(name).IsActive()) << name;
  }
  machine_.OnTick(0.1f);
  for (const char* name : {"LockButton", "GrabBar"}) {
    EXPECT_TRUE(Part(name).IsVisible()) << name;
    EXPECT_TRUE(Part(name).IsActive()) << name;
  }
}

TEST(SeekThumbnailTest, TheBillboardFollowsTheHoveredPositionAlongTheBar) {
  const float width = 1.175f;
  // The bar takes 0.8 of the view's width: 0.8 * 1.175 = 0.94. The billboard's centre runs from
  // -0.376 to 0.376 along it.
  const float w = 0.8f * width;
  for (const auto& [position, centre] : {std::pair{0.0f, -0.4f * w}, {0.5f, 0.0f}, {1.0f, 0.4f * w}}) {
    const SeekThumbnail::Corners corners = SeekThumbnail::Place(position, width);
    EXPECT_NEAR((corners.topLeft.x + corners.topRight.x) * 0.5f, centre, 1e-6f) << position;
    // The billboard is a quarter of the bar wide, 0.235, at each position. At position 0 it
    // reaches from -0.4935 to -0.2585, so half of it stands out beyond the end of the centre's
    // path.
    EXPECT_NEAR(corners.topRight.x - corners.topLeft.x, 0.25f * w, 1e-6f);
    EXPECT_FLOAT_EQ(corners.bottomLeft.x, corners.topLeft.x);
    EXPECT_FLOAT_EQ(corners.bottomLeft.y, 0.09f);
    // The height is the width times 0.703125, about 0.165, which puts the upper edge at about
    // 0.255, above a lower edge fixed at 0.09.
    EXPECT_NEAR(corners.topLeft.y, w * 0.25f * 0.703125f + 0.09f, 1e-6f);
    EXPECT_FLOAT_EQ(corners.topLeft.z, 0.01f);
  }
}

TEST(SeekThumbnailTest, TheTimeReadsMinutesAndTwoDigitSecondsWithinTheDuration) {
  const struct {
    float time;
    float duration;
    const char* text;
  } cases[] = {{125.0f, 300.0f, "2:05"}, {59.9f, 300.0f, "0:59"}, {0.0f, 10.0f, "0:00"},
               {400.0f, 300.0f, "5:00"}, {-3.0f, 300.0f, "0:00"}, {3600.0f, 7200.0f, "60:00"}};
  for (const auto& c : cases) EXPECT_EQ(SeekThumbnail::TimeText(c.time, c.duration), c.text) << c.time;
}

}  // namespace
