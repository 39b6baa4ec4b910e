// The application object without a window: the early start-up steps, the
// build number, the setters that need no camera and Free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>

#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "online/httpsfixture.h"
#include "online/versionchecker.h"
#include "online/webservice.h"
#include "support/freshsettings.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"
#include "usagereporter/usagereporter.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "vqapplication.h"

using testing::HasSubstr;

namespace {

constexpr const char* kFreedTwice = "W: vqApplication::Free() was called, but vqApplication has already been freed!\n";

// The tests declare their applications as locals, so these are destroyed before the fixture's
// members and whatever a destructor logs still reaches log_.
class ApplicationTest : public testing::Test {
 protected:
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
};

size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST(CoreBuildNumberTest, LocalAndTextGiveZeroAndNumbersTheirValue) {
  // Leading digits count and the rest is dropped, so "77-rc" gives 77; text without leading
  // digits, or none at all, gives 0.
  const std::pair<const char*, int> cases[] = {{"local", 0}, {"1234", 1234}, {"abc", 0}, {"", 0}, {"77-rc", 77}};
  for (const auto& [text, number] : cases) EXPECT_EQ(CoreBuildNumber(text), number) << text;
}

TEST_F(ApplicationTest, WithoutAWindowInitBuildsALibraryCoreAndReturnsZero) {
  vqApplication app;
  app.SetupFileSystem();
  app.SetDPI(120, 110);
  // Set before Init, when no Core exists yet: the application has to keep the torch mode and the
  // window handle and pass them to the Core it builds.
  app.SetTorchMode(true);
  // An arbitrary pointer value that the test only compares, never follows.
  app.InjectHWND(reinterpret_cast<void*>(0x1234));
  ASSERT_EQ(app.Init(), 0);
  Core* core = app.GetCore();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->GetCamera(), nullptr);
  EXPECT_EQ(core->GetEventManager(), nullptr);
  EXPECT_TRUE(core->GetTorchMode());
  EXPECT_EQ(core->GetHWND(), reinterpret_cast<void*>(0x1234));
  // Compared through CoreBuildNumber, so the check holds for a local build as well as a numbered
  // one.
  EXPECT_EQ(core->GetBuildNumber(), CoreBuildNumber(app.GetBuildNumber()));
  EXPECT_EQ(core->GetVRamSizeGLint(), 0);
  ASSERT_NE(app.GetAboutJSONParser(), nullptr);
  EXPECT_FALSE(app.GetAboutJSONParser()->GetLicenseList().empty());
  // None of the rendering set-up ran.
  EXPECT_EQ(app.GetTextOverlay(), nullptr);
  EXPECT_EQ(app.GetCameraController(), nullptr);
  EXPECT_EQ(app.GetSwapInterval(), 1);
}

// What the interpreter starter saw: calls, and whether the application it
// started for had a Core yet.
struct StarterCalls {
  const vqApplication* app = nullptr;
  int calls = 0;
  bool coreExisted = false;
};
StarterCalls g_starter;

TEST_F(ApplicationTest, InitRunsTheInterpreterStarterBeforeItBuildsTheCore) {
  vqApplication app;
  app.SetupFileSystem();
  // Sets the count back to 0 and points at this test's application, which the starter reads
  // because its lambda captures nothing.
  g_starter = StarterCalls{&app};
  vqApplication::SetInterpreterStarter([] {
    ++g_starter.calls;
    g_starter.coreExisted = g_starter.app->GetCore() != nullptr;
  });
  ASSERT_EQ(app.Init(), 0);
  // The starter belongs to the class, not to one application. Left in place, it would run in later
  // Inits and read g_starter.app after this application is gone.
  vqApplication::SetInterpreterStarter(nullptr);
  EXPECT_EQ(g_starter.calls, 1);
  EXPECT_FALSE(g_starter.coreExisted);
  app.Free();
  // Without a starter (executables that do not embed the interpreter) Init
  // runs as before.
  ASSERT_EQ(app.Init(), 0);
  // The count stays at 1 although Init ran again, which also shows that an application can be
  // initialised anew after Free.
  EXPECT_EQ(g_starter.calls, 1);
}

TEST_F(ApplicationTest, SetupFileSystemSetsTheResourceRootsAndLoadsTheGUIPalette) {
  vqApplication app;
  app.SetupFileSystem();
  EXPECT_EQ(NQ::ShaderManager::GetInstance().GetRootPath(), "shaders/");
  EXPECT_EQ(GUILoader::GetInstance().GetRootPath(), "Menus/");
  EXPECT_EQ(NQ::TextureManager::GetInstance().GetRootPath(), "Textures/");
  EXPECT_TRUE(GUILoader::GetInstance().HasColorVariable("Button"));
  EXPECT_TRUE(GUILoader::GetInstance().HasColorVariable("Transparent"));
}

TEST_F(ApplicationTest, RequestServiceRunsFromFirstInitToLastFreeAndNothingIsSentUnasked) {
  // One service is shared by all applications in the process, so the test needs two of them to
  // show that the first Free leaves it running and the last one stops it.
  WebUtils::Service& service = WebUtils::Service::GetInstance();
  vqApplication first;
  first.SetupFileSystem();
  first.Init();
  EXPECT_TRUE(service.IsRunning());
  EXPECT_EQ(service.GetConnectionCount(), 3);
  ASSERT_NE(first.GetVersionChecker(), nullptr);
  ASSERT_NE(first.GetUsageReporter(), nullptr);
  EXPECT_TRUE(service.Finished()) << "no version query or usage upload at start by default";
  EXPECT_EQ(first.GetVersionChecker()->IsUpdateAvailable(), VersionChecker::kChecking);
  // The usage log is looked for only once the queued tasks have ended; checked sooner, it might
  // not be there yet.
  TaskManager::GetInstance().WaitForAll();
  EXPECT_TRUE(boost::filesystem::exists(UsageReporter::LogPath()));

  vqApplication second;
  second.SetupFileSystem();
  second.Init();
  first.Free();
  EXPECT_EQ(first.GetVersionChecker(), nullptr);
  EXPECT_TRUE(service.IsRunning()) << "the second application still uses it";
  second.Free();
  EXPECT_FALSE(service.IsRunning());
}

TEST_F(ApplicationTest, VersionQueryAtStartWhenTheSettingsAskForIt) {
  testing_support::HttpsFixtureServer server;
  ASSERT_TRUE(server.Running());
  vqApplication app;
  app.SetupFileSystem();
  // The settings are changed between the two start-up calls: SetupFileSystem loads them, and Init
  // decides from them whether to send the query.
  ConfigManager::SetBoolVariable("checkForUpdatesAtStart", true);
  ConfigManager::SetStringVariable("serverAppBaseUrl", server.Base());
  ConfigManager::SetStringVariable("httpCaFile", server.CaFile());
  app.Init();
  // The server knows no such installation and answers without a version.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return app.GetVersionChecker()->IsUpdateAvailable() == VersionChecker::kNoVersion; },
      std::chrono::seconds(10), "the version reply"));
  // The test never sets an installation id, so the 32 characters must have been made during
  // start-up.
  EXPECT_EQ(ConfigManager::GetStringVariable("installationId").size(), 32u);
  app.Free();
}

TEST_F(ApplicationTest, FreeReleasesTheCoreAndASecondFreeOnlyWarns) {
  vqApplication app;
  app.SetupFileSystem();
  app.Init();
  app.Free();
  EXPECT_EQ(app.GetCore(), nullptr);
  EXPECT_EQ(app.GetAboutJSONParser(), nullptr);
  // Checked between the two calls, so that the one warning counted below can only come from the
  // second Free.
  EXPECT_EQ(Count(log_.Text(), kFreedTwice), 0u);
  app.Free();
  EXPECT_EQ(Count(log_.Text(), kFreedTwice), 1u);
}

TEST_F(ApplicationTest, AnApplicationAssignedOverIsFreedOnce) {
  vqApplication app;
  app.SetupFileSystem();
  app.Init();
  // The captured log keeps growing, so its length is noted here and only what the assignment adds
  // is searched.
  const std::string before = log_.Text();
  app = vqApplication();
  EXPECT_FALSE(app.IsInitialised());
  // The application assigned over is freed by the assignment, and the
  // fresh temporary, destroyed without a Core, has nothing to free.
  EXPECT_EQ(Count(log_.Text().substr(before.size()), kFreedTwice), 0u);
}

TEST_F(ApplicationTest, AFreedApplicationIsDestroyedWithoutAWord) {
  {
    vqApplication app;
    app.SetupFileSystem();
    app.Init();
    app.Free();
  }
  {
    // Neither set up nor initialised, so its destructor has nothing to release and must not log
    // the warning that a second Free gives.
    vqApplication never;
  }
  EXPECT_EQ(Count(log_.Text(), kFreedTwice), 0u);
}

TEST_F(ApplicationTest, ItsDataArchiveIsMountedOnceWhileItLivesAndLeavesWithIt) {
  // Other archives may already be mounted, so the test counts from this number instead of from
  // zero.
  const size_t before = NQ::FileSystem::GetMounts().archives.size();
  {
    vqApplication app;
    ASSERT_TRUE(app.SetupFileSystem());
    ASSERT_TRUE(app.SetupFileSystem());
    EXPECT_EQ(NQ::FileSystem::GetMounts().archives.size(), before + 1) << "set up again, it keeps one";
    vqApplication other;
    ASSERT_TRUE(other.SetupFileSystem());
    EXPECT_EQ(NQ::FileSystem::GetMounts().archives.size(), before + 2);
    // The target unmounts its own archive and takes over the one from app, so the count falls from
    // two above the start to one. The emptied app must not unmount that archive again when the
    // scope ends.
    other = std::move(app);
    EXPECT_EQ(NQ::FileSystem::GetMounts().archives.size(), before + 1) << "assigned over, it takes its own out";
  }
  EXPECT_EQ(NQ::FileSystem::GetMounts().archives.size(), before);
}

// An engine made again in the same process, as a host does that starts the
// engine after stopping it, finds nothing of the last one's.
TEST_F(ApplicationTest, AnApplicationGoneLeavesNoArchiveAndNoSettingsToTheNext) {
  {
    vqApplication app;
    app.SetupFileSystem();
    ASSERT_EQ(app.Init(), 0);
    // A value that would show up in the second block if the settings outlived the application.
    ConfigManager::SetStringVariableForSession("avatarName", "the first run's");
    app.Free();
    EXPECT_FALSE(ConfigManager::IsLoaded());
    // Free alone has already unmounted the archive, before the destructor runs.
    EXPECT_FALSE(NQ::FileSystem::IsFile("buildInfo.txt"));
  }
  {
    // Neither initialised nor freed, so the checks after this block rest on the destructor alone
    // to drop the settings and the archive.
    vqApplication setUpOnly;
    setUpOnly.SetupFileSystem();
    EXPECT_TRUE(ConfigManager::IsLoaded());
    EXPECT_EQ(ConfigManager::GetStringVariable("avatarName"), "");
  }
  EXPECT_FALSE(ConfigManager::IsLoaded());
  EXPECT_FALSE(NQ::FileSystem::IsFile("buildInfo.txt"));
}

TEST_F(ApplicationTest, ClosingTheOpenedProjectWithoutAWindowEmptiesTheSlots) {
  vqApplication app;
  // Closing is tried in three states: before there is a Core, with a Core but no project, and with
  // a project open.
  app.CloseOpenedProject();
  app.SetupFileSystem();
  app.Init();
  app.CloseOpenedProject();
  app.GetCore()->SetProject(new VoxelProject);
  app.CloseOpenedProject();
  EXPECT_EQ(app.GetCore()->GetProject(), nullptr);
}

TEST_F(ApplicationTest, SettingTheFieldOfViewBeforeInitWarns) {
  vqApplication app;
  // There is no Core before Init and so no camera to set; the call must log a warning and return.
  app.SetFOV(1, 1, 1, 1);
  EXPECT_THAT(log_.Text(), HasSubstr("W: SetFOV needs an application initialised with a window\n"));
}

}  // namespace
