// A finished video through the engine's own cloud storage, against s3rver
// behind the signature-checking peer: the capture manager of a signed-in
// Core uploads the file it finished, whole, under the photo's key; an
// upload that keeps failing says so and leaves the file on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <glm/vec2.hpp>

#include "aws/awspeertest.h"
#include "aws/s3handler.h"
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "online/authenticator/userauthenticator.h"
#include "online/httpsfixture.h"
#include "online/webservice.h"
#include "online/webservicetestutil.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "vrselector/vrselector.h"

namespace {

using namespace std::chrono_literals;

class VideoUploadTest : public testing_support::AwsPeerTest<true> {
 protected:
  void SetUp() override {
    AwsPeerTest::SetUp();
    ASSERT_TRUE(backEnd_.Running());
    WebUtils::Service::GetInstance().Init(2, testing_support::FixtureSettings(backEnd_.CaFile()));
    ConfigManager::SetStringVariableForSession("backendBaseUrl", backEnd_.Base());
    ConfigManager::SetStringVariableForSession("awsS3Endpoint", s_peer->Base());
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    ConfigManager::SetIntVariable("captureFrameRate", 10);
    ConfigManager::SetIntVariable("s3TransferRetries", 0);
  }

  // A signed-in user whose headset binds by itself: videos go to the
  // user's folder, "admin-7/user-42/".
  testing::AssertionResult SignIn(Core& core) {
    if (core.GetUserAuthenticator()->LogIn({"ada@example.org", "r>>?ight", true}) != UserAuthenticator::kSignedIn) {
      return testing::AssertionFailure() << "the sign-in was refused";
    }
    core.GetVRSelector()->SetAutoBindSteamVR(true);
    return testing::AssertionSuccess();
  }

  // A video of two grey frames captured as the draw would, ended by the
  // manager's update: its file.
  static std::string CaptureVideo(Core& core, const std::string& path) {
    CaptureManager& capture = *core.GetCaptureManager();
    auto video = std::make_shared<KeyFrameCaptureReceiver>(path, glm::ivec2(64, 32), 48000, 100, nullptr);
    EXPECT_TRUE(capture.StartVideo(video));
    // The draw that begins the capture (no window here).
    core.GetKeyFrameManager()->SetShouldStartCapture(false);
    core.GetKeyFrameManager()->SetIsCapturing(true);
    Raster grey = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(64, 32, 1));
    std::fill(grey.GetData(), grey.GetData() + grey.GetLength(), uint8_t{120});
    while (!video->IsDone()) video->PushFrame(grey);
    capture.Update(0.1f);
    EXPECT_EQ(capture.GetCaptureReceiver(), nullptr);
    EXPECT_EQ(capture.GetLastVideoProblem(), "");
    return video->GetFilePath();
  }

  // Runs the storage queue as the frame would until nothing is left.
  static testing::AssertionResult DrainUploads(S3Handler& storage) {
    return testing_support::StepUntil(
        [&] { storage.Update(); },
        [&] {
          storage.Update();
          return !storage.GetIsInProgress();
        },
        30s, "the video's upload");
  }

  static std::string ReadBack(const std::string& key) { return s_peer->StoredObject(key); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  testing_support::TempFolder files_;
  testing_support::HttpsFixtureServer backEnd_;
};

TEST_F(VideoUploadTest, AFinishedVideoArrivesWholeUnderThePhotosKey) {
  Core core(glm::ivec2(96, 96), true, false);
  ASSERT_TRUE(SignIn(core));
  const std::string file = CaptureVideo(core, (files_.Path() / "clip").string());
  ASSERT_TRUE(DrainUploads(*core.GetS3Handler()));
  ASSERT_TRUE(testing_support::WaitUntil([] { return !ReadBack("admin-7/user-42/clip.mp4").empty(); }, 10s,
                                         "the stored video"));
  const std::string local = files_.ReadFile("clip.mp4");
  ASSERT_GT(local.size(), 100u);
  EXPECT_TRUE(ReadBack("admin-7/user-42/clip.mp4") == local) << "the object is the file, byte for byte";
}

TEST_F(VideoUploadTest, AnUploadThatKeepsFailingSaysSoAndKeepsTheFile) {
  Core core(glm::ivec2(96, 96), true, false);
  ASSERT_TRUE(SignIn(core));
  s_peer->Control("failall?times=100");
  const std::string file = CaptureVideo(core, (files_.Path() / "kept").string());
  const std::string before = files_.ReadFile("kept.mp4");
  ASSERT_TRUE(DrainUploads(*core.GetS3Handler()));
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return log_.Contains("The upload of " + file + " to admin-7/user-42/kept.mp4 failed"); }, 10s,
      "the failure in the log"));
  EXPECT_TRUE(log_.Contains("it stays on this machine"));
  EXPECT_TRUE(files_.ReadFile("kept.mp4") == before) << "the local file is untouched";
  EXPECT_TRUE(ReadBack("admin-7/user-42/kept.mp4").empty());
}

}  // namespace
