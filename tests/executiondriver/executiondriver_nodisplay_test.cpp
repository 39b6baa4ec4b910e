// The driver on a machine without a display: GLFW cannot start, so every
// initialisation fails; the mode rules and the hand-over still hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "enginestartrefusal.h"
#include "executiondriver.h"
#include "filesystemsetup.h"
#include "projectrender.h"
#include "support/logcapture.h"
#include "support/scopedenvironment.h"
#include "support/tempfolder.h"
#include "support/threadsrefused.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

class NoDisplayDriverTest : public testing::Test {
 protected:
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override { testing::internal::GetCapturedStdout(); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }
  testing_support::ScopedEnvironmentVariable display_{"DISPLAY", nullptr};
  testing_support::ScopedEnvironmentVariable waylandDisplay_{"WAYLAND_DISPLAY", nullptr};
  // Settings and crash reports go to a temporary home.
  testing_support::RedirectedUserFolders folders_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(NoDisplayDriverTest, FailedInitialisationMakesRunAsyncReturnOne) {
  ExecutionDriver driver;
  EXPECT_EQ(driver.RunAsync(false, false), 1);
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::Async);
  EXPECT_THAT(log_.Text(), HasSubstr("E: Failed to initialize GLFW\n"));
  driver.Terminate();
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// A start that fails before the window exists (the data archive is no
// archive) stops the render thread: no frame runs on an engine that is not
// there while the host goes on.
TEST_F(NoDisplayDriverTest, AnAsyncStartThatFailsRunsNoFrame) {
  testing_support::TempFolder folder;
  const boost::filesystem::path broken = folder.WriteFile("data.nq", "not an archive");
  testing_support::ScopedEnvironmentVariable archive(kDataArchiveVariable, broken.c_str());
  ExecutionDriver driver;
  EXPECT_EQ(driver.RunAsync(false, false), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_THAT(log_.Text(), HasSubstr("could not be read"));
  driver.Terminate();
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
}

// Under a cap with no room for threads the process-wide pool may start no
// worker; every task would then wait for ever. The engine's starts (the
// driver's, a render's) refuse to go on, in one line with the cause.
TEST_F(NoDisplayDriverTest, AnEngineWhosePoolHasNoWorkerRefusesToStart) {
  TaskManager& pool = TaskManager::GetInstance();
  {
    testing_support::ThreadsRefused refused;
    ASSERT_EQ(pool.Start(2), 0);
  }
  ExecutionDriver driver;
  const int started = driver.Initialize();
  driver.Terminate();
  const std::string rendered = ProjectRender::RenderProjectToPng("absent.vqg", "absent.png", 64, 48, false);
  pool.Start(TaskManager::DefaultWorkerCount(std::thread::hardware_concurrency()));
  EXPECT_EQ(started, 1);
  const std::string refusal = "The engine cannot start: no worker thread could be started: ";
  EXPECT_THAT(log_.Text(), HasSubstr("E: " + refusal));
  EXPECT_THAT(log_.Text(), testing::Not(HasSubstr("GLFW"))) << "refused before the window";
  EXPECT_EQ(rendered.rfind(refusal, 0), 0u) << rendered;
  EXPECT_THAT(rendered, HasSubstr("address-space cap"));
  EXPECT_EQ(EngineStartRefusal(kApplicationGLBytes), "");
}

TEST_F(NoDisplayDriverTest, WrongModeCallsReportTheirAssertions) {
  ExecutionDriver driver;
  ASSERT_EQ(driver.RunAsync(false, true), 1);
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::AsyncAuto);
  driver.Update();
  driver.Terminate();
  driver.Terminate();
  driver.Wait();
  const std::vector<std::string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "\"Update\" should not be called if in async mode\nm_mode == Manual - is false\n");
  EXPECT_EQ(texts[1],
            "Execution Driver is not in async mode, nothing to terminate\n"
            "m_mode == Async || m_mode == AsyncAuto - is false\n");
  EXPECT_EQ(texts[2],
            "Execution Driver is not in async mode, nothing to wait for\n"
            "m_mode == Async || m_mode == AsyncAuto - is false\n");
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
}

TEST_F(NoDisplayDriverTest, SecondInitializeReportsAndDoesNotInitialiseAgain) {
  ExecutionDriver driver;
  EXPECT_EQ(driver.Initialize(), 1);
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::Manual);
  EXPECT_EQ(driver.Initialize(), 1);
  const std::vector<std::string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Execution Driver was previously initialized\nm_mode == NotInitialized - is false\n");
  // No second start-up ran.
  const std::string text = log_.Text();
  EXPECT_EQ(text.find("Working directory"), text.rfind("Working directory"));
}

TEST_F(NoDisplayDriverTest, TerminateInManualModeStopsQuietlySoThatInitializeRunsAgain) {
  ExecutionDriver driver;
  driver.Initialize();
  driver.Terminate();
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
  EXPECT_FALSE(driver.GetApp()->IsInitialised());
  driver.Initialize();
  EXPECT_EQ(driver.GetMode(), ExecutionDriver::Manual);
  driver.Terminate();
  EXPECT_TRUE(boxes_.Boxes().empty());
  const std::string text = log_.Text();
  EXPECT_NE(text.find("Working directory"), text.rfind("Working directory")) << "started twice";
}

TEST_F(NoDisplayDriverTest, RunAsyncOnARunningDriverReportsAndReturnsOne) {
  ExecutionDriver driver;
  driver.RunAsync(false, false);
  EXPECT_EQ(driver.RunAsync(false, false), 1);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_THAT(boxes_.Boxes()[0].text, HasSubstr("Execution Driver was already initialized"));
  driver.Terminate();
}

TEST_F(NoDisplayDriverTest, ManualUpdateWithoutWindowDoesNothingAndWaitInManualModeReturns) {
  ExecutionDriver driver;
  driver.Initialize();
  driver.Update();
  EXPECT_TRUE(boxes_.Boxes().empty());
  driver.Wait();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_THAT(boxes_.Boxes()[0].text, HasSubstr("nothing to wait for"));
}

}  // namespace
