// The virtual display under real X input: the engine's window is shown on
// the test's X server, the X pointer is moved with xdotool to the window
// pixel where a menu state's button lies on the menu panel and clicked
// there. The click travels as X events through GLFW, the driver's window
// listener, the application's mouse hooks and the display's cursor to the
// button, whose action the state's receiver hears exactly once.
//
// Every wait is on a condition with a deadline (frames are run meanwhile),
// so a slow, shared machine only makes the test slower.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/vec4.hpp>

#include "core.h"
#include "executiondriver.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "misc/constants.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "virtualdisplay/virtualdisplay.h"

using NQ::BasicEvents::GUIAction;
using testing_support::WaitUntil;

namespace {

constexpr const char* kXdotoolPath = "/usr/bin/xdotool";
constexpr const char* kRealInputAction = "real input click";
// The half angle Core gives the main display's menu panel.
constexpr float kMenuPanelHalfAngle = 0.5f;
// Generous: frames of the whole engine on two loaded software-GL cores.
constexpr std::chrono::seconds kRealInputDeadline(60);
// Where the pointer waits, near the window's top left corner, off the menu
// panel.
const glm::ivec2 kPointerRestPixel(10, 10);

// A menu state whose window is one button in the upper right of the menu
// panel (away from its middle, so that a pointer mapped with x or y the
// wrong way round misses it); its receiver records the actions it hears.
class RealInputButtonState : public IState, public NQ::EventListener<GUIAction> {
 public:
  explicit RealInputButtonState(MenuStateMachine* machine) : IState(machine) {}

  void LoadGUI() override {
    IState::GetEventManager()->Subscribe<GUIAction>(this, MenuStateMachine::kMenuEventMask);
    auto root = std::make_unique<GUIElement>();
    for (int kind : {kAnchorLeft, kAnchorRight, kAnchorTop, kAnchorBottom}) root->AddAnchor(kind, kUnitPercent, 0.0f);
    auto button = std::make_unique<Button>();
    button->SetAction(kRealInputAction);
    button->AddAnchor(kAnchorLeft, kUnitPercent, 60.0f);
    button->AddAnchor(kAnchorRight, kUnitPercent, 10.0f);
    button->AddAnchor(kAnchorTop, kUnitPercent, 20.0f);
    button->AddAnchor(kAnchorBottom, kUnitPercent, 50.0f);
    m_button = button.get();
    root->AddChild(std::move(button));
    SetGUIRoot(std::move(root));
  }
  MenuID GetID() const override { return kMainMenuState; }
  void OnEvent(const GUIAction& event) override { actions.push_back(event.action); }

  const Button& GetButton() const { return *m_button; }
  std::vector<std::string> actions;

 private:
  const Button* m_button = nullptr;
};

// Runs xdotool on the test's X server; true when it succeeded.
bool RunXdotool(const std::string& arguments) {
  return std::system((std::string(kXdotoolPath) + " " + arguments).c_str()) == 0;
}

bool MovePointerInWindow(ExecutionDriver& driver, glm::ivec2 pixel) {
  const auto window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(driver.GetHWND()));
  return RunXdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(pixel.x) + " " +
                    std::to_string(pixel.y));
}

class VirtualDisplayRealInputTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!boost::filesystem::exists(kXdotoolPath)) {
      GTEST_SKIP() << kXdotoolPath << " is not installed (Debian package xdotool): no real pointer to click with";
    }
  }

  // Runs frames until `condition` holds or the deadline passes.
  testing::AssertionResult FramesUntil(ExecutionDriver& driver, const std::function<bool()>& condition,
                                       const std::string& what) {
    return WaitUntil(
        [&] {
          driver.Update();
          return condition();
        },
        kRealInputDeadline, what);
  }

  // Moves the X pointer to a pixel of the driver's window and runs frames
  // until the application has heard the motion.
  testing::AssertionResult MovePointerAndWait(ExecutionDriver& driver, glm::ivec2 pixel, glm::ivec2 windowSize) {
    if (!MovePointerInWindow(driver, pixel)) return testing::AssertionFailure() << "xdotool could not move the pointer";
    const vqApplication& app = *driver.GetApp();
    const glm::vec2 expected = MousePositionOf(pixel, windowSize);
    return FramesUntil(
               driver, [&] { return app.GetMousePosition() == expected; },
               "the pointer's motion to " + std::to_string(pixel.x) + ", " + std::to_string(pixel.y) +
                   " reaching the application")
           << " (at " << app.GetMousePosition().x << ", " << app.GetMousePosition().y << ", not " << expected.x
           << ", " << expected.y << ")";
  }

  // The window's size once it is shown (GLFW maps it and waits for the
  // server to report it visible) and a frame has been drawn in it; (0, 0)
  // until then.
  static glm::ivec2 ShownWindowSize(ExecutionDriver& driver) {
    const NQ::ScreenBufferSizes& sizes = driver.GetApp()->GetScreenViewportSize();
    if (!driver.IsRunningForeground()) return glm::ivec2(0);
    return glm::ivec2(sizes.m_windowWidth, sizes.m_windowHeight);
  }

  // The window pixel (origin top left) where the element's middle lies on
  // the view (the menu panel or the navigation bar), as the camera of the
  // last frame sees it.
  static glm::ivec2 ButtonPixel(Core& core, const GUIElement& button, glm::ivec2 windowSize,
                                int view = VirtualDisplay::kMenuView) {
    VirtualDisplay& display = *core.GetVirtualDisplay();
    const float aspect = display.GetSurface(view).aspect;
    const glm::vec2 normalised(button.GetCenter().x / aspect, button.GetCenter().y);
    const bool bar = view == VirtualDisplay::kNavigationBar;
    const float angle = bar ? Constants::navigationBarWidthMul * kMenuPanelHalfAngle : kMenuPanelHalfAngle;
    const glm::vec2 half(display.GetSize().x * std::sin(angle), bar ? Constants::navigationBarHeight : display.GetSize().y);
    const glm::vec4 world = display.GetViewTransform(view) * glm::vec4(normalised * half, 0.0f, 1.0f);
    const NQ::Camera& camera = *core.GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * world;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return glm::ivec2(std::lround((ndc.x + 1.0f) * 0.5f * static_cast<float>(windowSize.x)),
                      std::lround((1.0f - ndc.y) * 0.5f * static_cast<float>(windowSize.y)));
  }

  // The application's normalised mouse position for a window pixel.
  static glm::vec2 MousePositionOf(glm::ivec2 pixel, glm::ivec2 windowSize) {
    const auto width = static_cast<float>(windowSize.x);
    const auto height = static_cast<float>(windowSize.y);
    return glm::vec2((2.0f * static_cast<float>(pixel.x) - width) / height,
                     1.0f - 2.0f * static_cast<float>(pixel.y) / height);
  }

  // Shows the driver's window with a button state open on the menu panel
  // (state_), laid out, and rests the pointer off the panel; the window's
  // size and the button's window pixel in windowSize_ and target_.
  void OpenButtonState(ExecutionDriver& driver) {
    RealInputButtonState*& state = state_;
    glm::ivec2& windowSize = windowSize_;
    glm::ivec2& target = target_;
    ASSERT_EQ(driver.Initialize(), 0);
    ASSERT_TRUE(driver.HasWindow());
    Core& core = *driver.GetApp()->GetCore();
    ASSERT_NE(core.GetVirtualDisplay(), nullptr);
    ASSERT_NE(core.GetMenuStateMachine(), nullptr);
    state = core.GetMenuStateMachine()->PushState<RealInputButtonState>();
    core.GetMenuStateMachine()->SetIsMenuOpen(true);
    driver.BringForeground();
    // The first frames show the window, place the display in front of the
    // camera and lay the state's window out on the menu panel.
    ASSERT_TRUE(FramesUntil(
        driver,
        [&] {
          windowSize = ShownWindowSize(driver);
          return windowSize.x > 0 && state->GetButton().GetHalfSize().x > 0.0f;
        },
        "the engine's window showing with the state's window laid out"));
    target = ButtonPixel(core, state->GetButton(), windowSize);
    ASSERT_TRUE(target.x > 0 && target.x < windowSize.x && target.y > 0 && target.y < windowSize.y)
        << target.x << " " << target.y << " in " << windowSize.x << " x " << windowSize.y;
    // By the rest pixel first: a pointer already resting on the target
    // would send no motion at all.
    ASSERT_TRUE(MovePointerInWindow(driver, kPointerRestPixel));
  }

  RealInputButtonState* state_ = nullptr;
  glm::ivec2 windowSize_{0};
  glm::ivec2 target_{0};
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
};

TEST_F(VirtualDisplayRealInputTest, AClickOfTheXPointerOnAMenuButtonReachesTheStatesReceiverOnce) {
  ExecutionDriver driver;
  ASSERT_NO_FATAL_FAILURE(OpenButtonState(driver));
  VirtualDisplay& display = *driver.GetApp()->GetCore()->GetVirtualDisplay();
  ASSERT_TRUE(MovePointerAndWait(driver, target_, windowSize_));
  EXPECT_EQ(display.GetPrevIntersection(0), VirtualDisplay::kMenuView) << "the mouse's cursor is on the menu panel";
  EXPECT_FALSE(display.IsCursorHidden(VirtualDisplay::kMenuView, 0));
  ASSERT_TRUE(state_->GetButton().IsHovered(0)) << "the cursor lies over the button";

  ASSERT_TRUE(RunXdotool("click 1"));
  EXPECT_TRUE(FramesUntil(driver, [&] { return !state_->actions.empty(); }, "the button's action"));
  // Moving away afterwards: once that motion has arrived, every event of
  // the click has been handled.
  ASSERT_TRUE(MovePointerAndWait(driver, kPointerRestPixel, windowSize_));
  EXPECT_EQ(state_->actions, std::vector<std::string>{kRealInputAction});
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The navigation bar's projects button, clicked with the X pointer while
// the main menu is in front, only hides the menu panel.
TEST_F(VirtualDisplayRealInputTest, AClickOfTheXPointerOnTheProjectsButtonTogglesTheMenuPanel) {
  ExecutionDriver driver;
  ASSERT_NO_FATAL_FAILURE(OpenButtonState(driver));
  Core& core = *driver.GetApp()->GetCore();
  VirtualDisplay& display = *core.GetVirtualDisplay();
  MenuStateMachine& machine = *core.GetMenuStateMachine();
  GUIElement* bar = machine.GetViewRoot(VirtualDisplay::kNavigationBar);
  ASSERT_NE(bar, nullptr) << "the application reloads the persistent menus with its toolchain";
  GUIElement* projects = bar->FindChild("ProjectsButton");
  ASSERT_NE(projects, nullptr);
  machine.PushState(IState::kMainMenuState);
  display.SetViewVisible(VirtualDisplay::kMenuView, true);
  display.SetViewVisible(VirtualDisplay::kNavigationBar, true);
  const size_t depth = machine.GetDepth();
  ASSERT_TRUE(FramesUntil(driver, [&] { return projects->GetHalfSize().x > 0.0f; }, "the navigation bar laid out"));
  const glm::ivec2 pixel = ButtonPixel(core, *projects, windowSize_, VirtualDisplay::kNavigationBar);
  ASSERT_TRUE(MovePointerAndWait(driver, pixel, windowSize_));
  ASSERT_TRUE(RunXdotool("click 1"));
  EXPECT_TRUE(FramesUntil(driver, [&] { return display.IsViewHidden(VirtualDisplay::kMenuView); }, "the panel hidden"));
  ASSERT_TRUE(MovePointerAndWait(driver, kPointerRestPixel, windowSize_));
  EXPECT_TRUE(display.IsViewHidden(VirtualDisplay::kMenuView)) << "one click, one toggle";
  EXPECT_TRUE(machine.IsGivenState(IState::kMainMenuState));
  EXPECT_EQ(machine.GetDepth(), depth) << "no second main menu";
}

// The user's path from the settings: with the application's own menu
// stack, a click on the settings button and then one on the projects
// button bring the main menu in front on a panel that stays shown.
TEST_F(VirtualDisplayRealInputTest, AClickOfTheXPointerOnTheProjectsButtonFromTheSettingsShowsTheMainMenu) {
  ExecutionDriver driver;
  ASSERT_NO_FATAL_FAILURE(OpenButtonState(driver));
  Core& core = *driver.GetApp()->GetCore();
  VirtualDisplay& display = *core.GetVirtualDisplay();
  MenuStateMachine& machine = *core.GetMenuStateMachine();
  machine.PopState();
  GUIElement* bar = machine.GetViewRoot(VirtualDisplay::kNavigationBar);
  ASSERT_NE(bar, nullptr);
  display.SetViewVisible(VirtualDisplay::kMenuView, true);
  display.SetViewVisible(VirtualDisplay::kNavigationBar, true);
  const auto click = [&](const char* name, IState::MenuID shows) {
    SCOPED_TRACE(name);
    GUIElement* button = bar->FindChild(name);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(FramesUntil(driver, [&] { return button->GetHalfSize().x > 0.0f; }, "the navigation bar laid out"));
    const glm::ivec2 pixel = ButtonPixel(core, *button, windowSize_, VirtualDisplay::kNavigationBar);
    ASSERT_TRUE(MovePointerAndWait(driver, pixel, windowSize_));
    ASSERT_TRUE(RunXdotool("click 1"));
    EXPECT_TRUE(FramesUntil(driver, [&] { return machine.IsGivenState(shows); }, "the menu in front"));
    ASSERT_TRUE(MovePointerAndWait(driver, kPointerRestPixel, windowSize_));
    for (int frame = 0; frame < 5; ++frame) driver.Update();
    EXPECT_TRUE(machine.IsGivenState(shows));
    EXPECT_FALSE(display.IsViewHidden(VirtualDisplay::kMenuView)) << "the panel shows the menu";
  };
  click("SettingsButton", IState::kConfigMenuState);
  click("ProjectsButton", IState::kMainMenuState);
}

// With a prompt open and its focus forced (the default), the click on the
// menu panel behind it goes to the prompt view, not to the menu panel.
TEST_F(VirtualDisplayRealInputTest, WithAPromptOpenAClickOnThePanelBehindItReachesThePrompt) {
  ExecutionDriver driver;
  ASSERT_NO_FATAL_FAILURE(OpenButtonState(driver));
  Core& core = *driver.GetApp()->GetCore();
  VirtualDisplay& display = *core.GetVirtualDisplay();
  ASSERT_TRUE(display.GetForcePromptFocus());
  int answers = 0;
  ASSERT_TRUE(core.GetMenuStateMachine()->ShowPrompt("Delete all?", "Delete", "Cancel", "Delete", "",
                                                      [&] { ++answers; }, [&] { ++answers; }, {}, nullptr));
  ASSERT_TRUE(FramesUntil(driver, [&] { return !display.IsPromptReplacementPending(); }, "the prompt's placement"));
  ASSERT_TRUE(MovePointerAndWait(driver, target_, windowSize_));
  EXPECT_EQ(display.GetPrevIntersection(0), VirtualDisplay::kPrompt) << "the prompt takes the ray";
  EXPECT_FALSE(state_->GetButton().IsHovered(0));
  ASSERT_TRUE(RunXdotool("click 1"));
  ASSERT_TRUE(MovePointerAndWait(driver, kPointerRestPixel, windowSize_));
  EXPECT_TRUE(state_->actions.empty()) << "nothing reached the menu panel behind the prompt";
  EXPECT_EQ(answers, 0) << "the click was beside the prompt's buttons";
  EXPECT_TRUE(display.IsViewVisible(VirtualDisplay::kPrompt));
}

}  // namespace
