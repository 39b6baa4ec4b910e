// The application object without a window: the early start-up steps, the
// build number, the setters that need no camera and Free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "vqapplication.h"

using testing::HasSubstr;

namespace {

constexpr const char* kFreedTwice = "W: vqApplication::Free() was called, but vqApplication has already been freed!\n";

class ApplicationTest : public testing::Test {
 protected:
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST(CoreBuildNumberTest, LocalAndTextGiveZeroAndNumbersTheirValue) {
  const std::pair<const char*, int> cases[] = {{"local", 0}, {"1234", 1234}, {"abc", 0}, {"", 0}, {"77-rc", 77}};
  for (const auto& [text, number] : cases) EXPECT_EQ(CoreBuildNumber(text), number) << text;
}

TEST_F(ApplicationTest, WithoutAWindowInitBuildsALibraryCoreAndReturnsZero) {
  vqApplication app;
  app.SetupFileSystem();
  app.SetDPI(120, 110);
  app.SetTorchMode(true);
  app.InjectHWND(reinterpret_cast<void*>(0x1234));
  ASSERT_EQ(app.Init(), 0);
  Core* core = app.GetCore();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->GetCamera(), nullptr);
  EXPECT_EQ(core->GetEventManager(), nullptr);
  EXPECT_TRUE(core->GetTorchMode());
  EXPECT_EQ(core->GetHWND(), reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(core->GetBuildNumber(), CoreBuildNumber(app.GetBuildNumber()));
  EXPECT_EQ(core->GetVRamSizeGLint(), 0);
  ASSERT_NE(app.GetAboutJSONParser(), nullptr);
  EXPECT_FALSE(app.GetAboutJSONParser()->GetLicenseList().empty());
  // None of the rendering set-up ran.
  EXPECT_EQ(app.GetTextOverlay(), nullptr);
  EXPECT_EQ(app.GetCameraController(), nullptr);
  EXPECT_EQ(app.GetSwapInterval(), 1);
}

TEST_F(ApplicationTest, FreeReleasesTheCoreAndASecondFreeOnlyWarns) {
  vqApplication app;
  app.SetupFileSystem();
  app.Init();
  app.Free();
  EXPECT_EQ(app.GetCore(), nullptr);
  EXPECT_EQ(app.GetAboutJSONParser(), nullptr);
  EXPECT_EQ(Count(log_.Text(), kFreedTwice), 0u);
  app.Free();
  EXPECT_EQ(Count(log_.Text(), kFreedTwice), 1u);
}

TEST_F(ApplicationTest, AnApplicationAssignedOverIsFreedOnce) {
  vqApplication app;
  app.SetupFileSystem();
  app.Init();
  const std::string before = log_.Text();
  app = vqApplication();
  EXPECT_FALSE(app.IsInitialised());
  // Only the fresh temporary, destroyed without a Core, warns.
  EXPECT_EQ(Count(log_.Text().substr(before.size()), kFreedTwice), 1u);
}

TEST_F(ApplicationTest, ClosingTheOpenedProjectWithoutAWindowEmptiesTheSlots) {
  vqApplication app;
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
  app.SetFOV(1, 1, 1, 1);
  EXPECT_THAT(log_.Text(), HasSubstr("W: SetFOV needs an application initialised with a window\n"));
}

}  // namespace
