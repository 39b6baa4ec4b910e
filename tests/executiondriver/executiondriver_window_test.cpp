// The driver with a real window (run under Xvfb with Mesa's software GL).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdint>
#include <fstream>

#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/exerciselibrary.h"
#include "executiondriver.h"
#include "filesystemsetup.h"
#include "foundation/learningmodules/learningmodule.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/learningmodules/menuexercise.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "support/logcapture.h"
#include "support/scopedenvironment.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using testing_support::WaitUntil;

namespace {

// Asks the window manager's way for the window to close: the client
// message a close button sends.
void SendCloseRequest(void* nativeWindow) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window = static_cast<Window>(reinterpret_cast<uintptr_t>(nativeWindow));
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

// A host's own GLFW error callback.
void HostErrorCallback(int, const char*) {}

class WindowDriverTest : public testing::Test {
 protected:
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override { testing::internal::GetCapturedStdout(); }
  // Settings and crash reports go to a temporary home.
  testing_support::RedirectedUserFolders folders_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(WindowDriverTest, RunAsyncInitialisesShowsTheWindowAndStopsOnClose) {
  for (bool autoUpdate : {false, true}) {
    ExecutionDriver driver;
    ASSERT_EQ(driver.RunAsync(false, autoUpdate), 0);
    EXPECT_EQ(driver.GetMode(), autoUpdate ? ExecutionDriver::AsyncAuto : ExecutionDriver::Async);
    EXPECT_TRUE(driver.HasWindow());
    EXPECT_NE(driver.GetHWND(), nullptr);
    EXPECT_FALSE(driver.IsRunningForeground());
    driver.BringForeground();
    EXPECT_TRUE(WaitUntil([&] { return driver.IsRunningForeground(); }, std::chrono::seconds(20),
                          "the window coming to the foreground"));
    driver.Close();
    driver.Wait();
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
  }
  EXPECT_THAT(log_.Text(), HasSubstr("I: OpenGL "));
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The driver frees its application with the context current; the
// application's own destructor then has nothing to free and says nothing.
TEST_F(WindowDriverTest, ADriverGoesDownOneWayWithoutATwiceFreedWarning) {
  {
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(), 0);
    driver.BringForeground();
    driver.Update();
  }
  EXPECT_THAT(log_.Text(), HasSubstr("I: OpenGL "));
  EXPECT_THAT(log_.Text(), testing::Not(HasSubstr("has already been freed")));
}

// A start that fails before the window exists (here: the data archive is
// no archive) leaves an engine every later call is refused on, with an
// error, instead of a frame that shows a window that is not there.
TEST_F(WindowDriverTest, EveryCallOnAnEngineThatDidNotStartIsRefused) {
  testing_support::TempFolder folder;
  const boost::filesystem::path broken = folder.WriteFile("data.nq", "not an archive");
  testing_support::ScopedEnvironmentVariable archive(kDataArchiveVariable, broken.c_str());
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 1);
  EXPECT_FALSE(driver.IsStarted());
  EXPECT_FALSE(driver.BringForeground());
  EXPECT_FALSE(driver.Update());
  EXPECT_FALSE(driver.BringBackground());
  EXPECT_FALSE(driver.SetCloseToBackground(true));
  EXPECT_FALSE(driver.Close());
  EXPECT_FALSE(driver.IsRunningForeground());
  EXPECT_THAT(log_.Text(), HasSubstr("E: BringForeground: the engine did not start\n"));
  EXPECT_THAT(log_.Text(), HasSubstr("E: Update: the engine did not start\n"));
  driver.Terminate();
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// A menu exercise that ran keeps listening to the Core's hub while the
// exercise library holds it: the engine's stop must let it go before the
// hub (AddressSanitizer reports the hub's use after it was freed).
TEST_F(WindowDriverTest, AnEngineWithARunMenuExerciseInItsLibraryStopsCleanly) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  Core& core = *driver.GetApp()->GetCore();
  {
    // The engine's services alone hold the exercise when it stops.
    auto exercise = std::make_shared<MenuExercise>();
    exercise->SetSteps({MenuExercise::Step{"Open", "", "", "", "Open a project"}});
    core.GetExerciseLibrary()->AddEntry("Opening", exercise);
    LearningModule module("Lesson");
    module.AddExercise(LearningModule::ExerciseInfo(exercise));
    core.GetLearningModuleState()->RunPresentationLearningModule(module);
  }
  ASSERT_TRUE(core.GetLearningModuleState()->IsRunning());
  driver.Update();
  driver.Terminate();
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
}

// Shows the window of a driver in Manual mode, asks it to close and runs
// frames until the window leaves the foreground or the time runs out.
struct CloseOutcome {
  bool leftForeground, background, exiting;
};
CloseOutcome CloseShownWindow(ExecutionDriver& driver) {
  driver.BringForeground();
  driver.Update();
  EXPECT_TRUE(driver.IsRunningForeground());
  SendCloseRequest(driver.GetHWND());
  // Whether it leaves is the outcome: a timeout here is no failure.
  static_cast<void>(WaitUntil(
      [&] {
        driver.Update();
        return !driver.IsRunningForeground();
      },
      std::chrono::milliseconds(500), "the window leaving the foreground"));
  return {!driver.IsRunningForeground(), driver.IsRunningBringBackground(), driver.IsGoingToExit()};
}

TEST_F(WindowDriverTest, ClosingATopLevelWindowExits) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  const CloseOutcome outcome = CloseShownWindow(driver);
  EXPECT_TRUE(outcome.leftForeground);
  EXPECT_TRUE(outcome.exiting);
}

TEST_F(WindowDriverTest, ClosingAChildWindowSendsItToTheBackground) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  driver.SetIsChildWindow(true);
  const CloseOutcome outcome = CloseShownWindow(driver);
  EXPECT_TRUE(outcome.background);
  EXPECT_FALSE(outcome.exiting);
}

TEST_F(WindowDriverTest, CloseToBackgroundCancelsTheCloseAndHidesTheWindow) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  driver.SetCloseToBackground(true);
  const CloseOutcome outcome = CloseShownWindow(driver);
  EXPECT_TRUE(outcome.background);
  EXPECT_FALSE(outcome.exiting);
}

TEST_F(WindowDriverTest, ADockedWindowIgnoresTheCloseButton) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  driver.SetIsChildWindow(false);
  const CloseOutcome outcome = CloseShownWindow(driver);
  EXPECT_FALSE(outcome.leftForeground);
}

TEST_F(WindowDriverTest, BackgroundRequestHidesTheWindowAndFramesGoOn) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  EXPECT_FALSE(driver.IsRunningForeground());  // Initial until the host asks
  driver.BringForeground();
  driver.Update();
  EXPECT_TRUE(driver.IsRunningForeground());
  driver.BringBackground();
  EXPECT_TRUE(driver.IsGoingToEnterBackground());
  driver.Update();
  EXPECT_TRUE(driver.IsRunningBringBackground());
  driver.Update();
  EXPECT_TRUE(driver.IsRunningBringBackground());
}

TEST_F(WindowDriverTest, InitialisationResetsTheChildWindowSetting) {
  ExecutionDriver driver;
  driver.SetIsChildWindow(true);  // before start-up: overwritten by it
  EXPECT_TRUE(ConfigManager::GetBoolVariable("childWindow"));
  ASSERT_EQ(driver.Initialize(), 0);
  EXPECT_FALSE(ConfigManager::GetBoolVariable("childWindow"));
  EXPECT_TRUE(CloseShownWindow(driver).exiting);
}

TEST_F(WindowDriverTest, TheErrorCallbackOfTheHostIsBackOnceTheDriverTerminates) {
  glfwSetErrorCallback(HostErrorCallback);
  {
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(), 0);
    EXPECT_EQ(glfwSetErrorCallback(GlfwErrorCallback), &GlfwErrorCallback) << "the driver's own while it runs";
    driver.Terminate();
    EXPECT_EQ(glfwSetErrorCallback(HostErrorCallback), &HostErrorCallback);
  }
  EXPECT_EQ(glfwSetErrorCallback(nullptr), &HostErrorCallback) << "destroying the driver leaves it too";
}

TEST_F(WindowDriverTest, InitialisationMountsTheArchiveLoadsSettingsAndReportsMemory) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  const std::string text = log_.Text();
  const size_t working = text.find("I: Working directory: ");
  const size_t mounted = text.find("Mounted the data archive " VELQUOR_TEST_DATA_ARCHIVE);
  const size_t build = text.find("I: BUILD: ");
  const size_t memory = text.find("-------------------------- RAM USAGE");
  const size_t window = text.find("Compiled against GLFW");
  EXPECT_LT(working, mounted);
  EXPECT_LT(mounted, build);
  EXPECT_LT(build, memory);
  EXPECT_LT(memory, window);
  EXPECT_NE(text.find("There is\t"), std::string::npos);
  EXPECT_FALSE(driver.GetApp()->GetBuildNumber().empty());
  EXPECT_EQ(GetLoadedBuildNumber(), std::stoi(driver.GetApp()->GetBuildNumber()));
  EXPECT_FALSE(driver.GetApp()->GetAboutJSONParser()->GetLicenseList().empty());
  std::ifstream config((folders_.LocalAppData() / "config.xml").string());
  const std::string settings(std::istreambuf_iterator<char>(config), {});
  EXPECT_NE(settings.find("<bool name=\"childWindow\" value=\"False\" />"), std::string::npos);
  EXPECT_NE(settings.find("<bool name=\"FXAA\""), std::string::npos);
}

TEST_F(WindowDriverTest, InitialisationBuildsTheFullCoreWithTheWindowAndItsDensity) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.Initialize(), 0);
  vqApplication* app = driver.GetApp();
  ASSERT_NE(app->GetCore(), nullptr);
  EXPECT_NE(app->GetCore()->GetCamera(), nullptr);
  EXPECT_NE(app->GetCore()->GetEventManager(), nullptr);
  EXPECT_EQ(app->GetCore()->GetHWND(), driver.GetHWND());
  EXPECT_EQ(app->GetCore()->GetBuildNumber(), CoreBuildNumber(app->GetBuildNumber()));
  EXPECT_NE(app->GetTextOverlay(), nullptr);
}

}  // namespace
