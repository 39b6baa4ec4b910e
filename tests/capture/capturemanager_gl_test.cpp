// The capture manager in the application's frame: which draw step serves
// an off-screen and an on-screen receiver, when a done receiver goes, the
// video modes' renders, a video's start, time steps and end on the
// capture timeline, and audio without a receiver.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/viewimagecapture.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "scene/hud.h"
#include "keyframes/keyframemanager.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "scene/roommanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

// Keeps what it is given; done once it holds `framesWanted` frames.
class RecordingCaptureReceiver : public CaptureReciever {
 public:
  RecordingCaptureReceiver(bool offscreen, int framesWanted, glm::ivec2 size = {16, 16})
      : m_offscreen(offscreen), m_framesWanted(framesWanted), m_size(size) {}
  void Update(float) override { ++updates; }
  void PushFrame(Raster frame) override { frames.push_back(std::move(frame)); }
  void PushAudioBuffer(const uint8_t*, int32_t count) override { audioBytes += count; }
  bool IsFrameNeeded() override { return true; }
  bool IsDone() override { return static_cast<int>(frames.size()) >= m_framesWanted; }
  bool IsOffscreen() override { return m_offscreen; }
  glm::ivec2 GetSize() override { return m_size; }
  bool IsAlphaNeeded() override { return false; }
  float GetNextFrameTime() override { return 0.5f + static_cast<float>(frames.size()) / 30.0f; }
  std::string GetFilePath() override { return "/videos/Brain/clip.mp4"; }
  std::string FinishFile() override {
    ++finishes;
    return problem;
  }

  std::vector<Raster> frames;
  int updates = 0;
  int audioBytes = 0;
  int finishes = 0;
  // What finishing the file answers.
  std::string problem;

 private:
  bool m_offscreen;
  int m_framesWanted;
  glm::ivec2 m_size;
};

// Each glColorMask the engine calls while it lives (through libepoxy's
// dispatch pointer), passed on to GL.
std::vector<std::array<bool, 4>> g_captureColorMasks;
decltype(epoxy_glColorMask) g_captureOriginalColorMask = nullptr;

void GLAPIENTRY RecordCaptureColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  g_captureColorMasks.push_back({r != 0, g != 0, b != 0, a != 0});
  g_captureOriginalColorMask(r, g, b, a);
}

class CaptureColorMaskRecorder {
 public:
  CaptureColorMaskRecorder() {
    // The first call resolves the dispatch pointer.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_captureColorMasks.clear();
    g_captureOriginalColorMask = epoxy_glColorMask;
    epoxy_glColorMask = RecordCaptureColorMask;
  }
  ~CaptureColorMaskRecorder() { epoxy_glColorMask = g_captureOriginalColorMask; }
  CaptureColorMaskRecorder(const CaptureColorMaskRecorder&) = delete;
  CaptureColorMaskRecorder& operator=(const CaptureColorMaskRecorder&) = delete;

  static bool Recorded(std::array<bool, 4> mask) {
    return std::find(g_captureColorMasks.begin(), g_captureColorMasks.end(), mask) != g_captureColorMasks.end();
  }
};

class CaptureManagerGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    testing_support::UsePlainCaptures(app_);
    app_.GetCore()->GetRoom()->SetRoomVisibleState(false);
    capture_ = app_.GetCore()->GetCaptureManager();
    ASSERT_NE(capture_, nullptr);
  }
  void TearDown() override { app_.Free(); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
  CaptureManager* capture_ = nullptr;
};

TEST_F(CaptureManagerGLTest, APhotoGetsOneFrameInTheDrawAndIsGoneAfterTheNextUpdate) {
  std::vector<Raster> photos;
  capture_->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      glm::ivec2(160, 90), false, [&photos](Raster photo) { photos.push_back(std::move(photo)); }));
  app_.DrawAll();
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(photos[0].GetSize(), glm::ivec3(160, 90, 1));
  EXPECT_EQ(photos[0].GetDataType(), Raster::RGB8);
  EXPECT_EQ(capture_->GetLastRaster().GetSize(), glm::ivec3(160, 90, 1));
  app_.DrawAll();
  EXPECT_EQ(photos.size(), 1u) << "a done receiver takes no second frame";
  EXPECT_NE(capture_->GetCaptureReceiver(), nullptr);
  app_.Update(1.0f / 60.0f);
  EXPECT_EQ(capture_->GetCaptureReceiver(), nullptr);
}

// A host's picture of the view is PNG or JPEG by its name; another
// extension would hold PNG bytes under a name that says otherwise.
TEST_F(CaptureManagerGLTest, AViewPictureIsWrittenOnlyUnderANameThatSaysItsFormat) {
  const struct {
    const char* name;
    const char* magic;  // the file's first bytes, "" when refused
  } cases[] = {{"view.png", "\x89PNG"}, {"view", "\x89PNG"},     {"VIEW.JPG", "\xFF\xD8\xFF"},
               {"view.jpeg", "\xFF\xD8\xFF"}, {"view.tif", ""}, {"view.BMP", ""}};
  for (const auto& c : cases) {
    const std::string path = (folders_.Root() / c.name).string();
    const ViewImageCapture picture(&app_, path, 64, 36);
    app_.DrawAll();
    app_.Update(1.0f / 60.0f);
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (*c.magic != '\0') {
      EXPECT_TRUE(picture.IsSaved()) << c.name << ": " << picture.GetFailure();
      EXPECT_EQ(bytes.substr(0, std::strlen(c.magic)), c.magic) << c.name;
    } else {
      EXPECT_FALSE(picture.IsSaved()) << c.name;
      EXPECT_NE(picture.GetFailure().find(".png, .jpg or .jpeg"), std::string::npos) << picture.GetFailure();
      EXPECT_TRUE(bytes.empty()) << c.name << " was written";
    }
  }
}

// A size past what the GL draws (a setting typed far past any screen)
// would be read back into a picture of that size: the frame is skipped,
// said once, and a video of that size is refused before it films.
TEST_F(CaptureManagerGLTest, ASizeTheGLCannotDrawIsSkippedAndRefusedForAVideo) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const glm::ivec2 size(largest + 16, 16);
  auto photo = std::make_shared<RecordingCaptureReceiver>(true, 2, size);
  capture_->SetReciever(photo);
  capture_->DoOffScreenRender(app_);
  capture_->DoOffScreenRender(app_);
  ASSERT_EQ(photo->frames.size(), 2u);
  EXPECT_FALSE(photo->frames[0].Valid());
  EXPECT_FALSE(photo->frames[1].Valid());
  const std::vector<std::string> calls = log_.Calls();
  const auto said = [](const std::string& call) { return call.find("No picture of the view") != std::string::npos; };
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), said), 1);
  capture_->SetReciever(nullptr);

  auto video = std::make_shared<RecordingCaptureReceiver>(true, 2, size);
  EXPECT_FALSE(capture_->StartVideo(video));
  EXPECT_EQ(capture_->GetCaptureReceiver(), nullptr);
  EXPECT_EQ(video->finishes, 1);
  const std::string limit = std::to_string(largest) + " x " + std::to_string(largest);
  EXPECT_EQ(capture_->GetLastVideoProblem(),
            "/videos/Brain/clip.mp4 was not written: the GL draws pictures of at most " + limit + " pixels, not " +
                std::to_string(size.x) + " x 16");
}

TEST_F(CaptureManagerGLTest, AReceiverWithoutACallbackIsDoneAtOnceAndTakesNoFrame) {
  capture_->SetReciever(std::make_shared<CallbackCaptureReceiver>(glm::ivec2(16, 16), false, nullptr));
  EXPECT_TRUE(log_.Contains("without a callback"));
  app_.DrawAll();
  app_.Update(1.0f / 60.0f);
  EXPECT_EQ(capture_->GetCaptureReceiver(), nullptr);
}

TEST_F(CaptureManagerGLTest, AnOnScreenReceiverIsServedOnlyFromTheFinishedWindow) {
  auto receiver = std::make_shared<RecordingCaptureReceiver>(false, 100);
  capture_->SetReciever(receiver);
  capture_->DoOffScreenRender(app_);
  EXPECT_TRUE(receiver->frames.empty());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  capture_->OnScreenRenderDone(app_);
  ASSERT_EQ(receiver->frames.size(), 1u);
  const Raster& window = receiver->frames[0];
  ASSERT_EQ(window.GetSize(), glm::ivec3(16, 16, 1));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = window.GetScanLinePtr(y) + 3 * x;
      ASSERT_EQ(glm::ivec3(p[0], p[1], p[2]), glm::ivec3(0, 255, 0)) << x << ", " << y;
    }
  }
  // A whole frame serves it once, at its end.
  app_.DrawAll();
  EXPECT_EQ(receiver->frames.size(), 2u);
}

TEST_F(CaptureManagerGLTest, VideoModesApplyToVideosOnly) {
  ConfigManager::SetStringVariable("videoCaptureMode", "Stereo 180");
  auto photo = std::make_shared<RecordingCaptureReceiver>(true, 1);
  capture_->SetReciever(photo);
  capture_->DoOffScreenRender(app_);
  ASSERT_EQ(photo->frames.size(), 1u);
  EXPECT_EQ(photo->frames[0].GetSize(), glm::ivec3(16, 16, 1)) << "a flat photo";

  // While capturing, the stereo half-turn panorama of faces of 16 / 4.
  auto video = std::make_shared<RecordingCaptureReceiver>(true, 1);
  capture_->SetReciever(video);
  capture_->GetTimeline().SetIsCapturing(true);
  capture_->DoOffScreenRender(app_);
  ASSERT_EQ(video->frames.size(), 1u);
  EXPECT_EQ(video->frames[0].GetSize(), glm::ivec3(8, 16, 1));
  EXPECT_FALSE(app_.GetCore()->GetCamera()->IsPanoramaCapture());
}

TEST_F(CaptureManagerGLTest, TheCameraToolsAnaglyphPhotoDrawsTheLeftEyeInRedOnly) {
  ConfigManager::SetBoolVariable("cameraToolAnaglyph", true);
  {
    CaptureColorMaskRecorder masks;
    capture_->SetReciever(std::make_shared<RecordingCaptureReceiver>(true, 1));
    capture_->DoOffScreenRender(app_);
    EXPECT_TRUE(masks.Recorded({true, false, false, true})) << "the left eye in red";
    EXPECT_TRUE(masks.Recorded({false, true, true, true})) << "the right eye in green and blue";
  }
  // A video in the "Normal" mode is flat whatever the camera tool's setting.
  capture_->GetTimeline().SetIsCapturing(true);
  CaptureColorMaskRecorder masks;
  capture_->SetReciever(std::make_shared<RecordingCaptureReceiver>(true, 1));
  capture_->DoOffScreenRender(app_);
  EXPECT_FALSE(masks.Recorded({true, false, false, true}));
}

TEST_F(CaptureManagerGLTest, AVideoStartsADrawLateStepsTimeAndEndsItsCapture) {
  KeyFrameManager& timeline = *app_.GetCore()->GetKeyFrameManager();
  ASSERT_EQ(&capture_->GetTimeline(), static_cast<CaptureTimeline*>(&timeline));
  auto video = std::make_shared<RecordingCaptureReceiver>(true, 2);
  capture_->SetReciever(video);
  timeline.SetShouldStartCapture(true);
  capture_->DoOffScreenRender(app_);
  EXPECT_TRUE(video->frames.empty()) << "the start's draw renders nothing";
  EXPECT_TRUE(timeline.GetIsCapturing());
  EXPECT_FALSE(timeline.GetShouldStartCapture());

  capture_->Update(0.1f);
  EXPECT_EQ(timeline.GetTime(), 500);
  EXPECT_EQ(video->updates, 1);
  capture_->DoOffScreenRender(app_);
  capture_->Update(0.1f);
  EXPECT_EQ(timeline.GetTime(), 533);
  capture_->DoOffScreenRender(app_);
  EXPECT_EQ(video->frames.size(), 2u);

  capture_->Update(0.1f);
  EXPECT_EQ(capture_->GetCaptureReceiver(), nullptr);
  EXPECT_FALSE(timeline.GetIsCapturing());
  EXPECT_EQ(timeline.GetTime(), 0);
  EXPECT_TRUE(timeline.GetAreMenusDirty().first);
}

// A video's end finishes its file once; the HUD and the manager's last
// outcome say whether the video was written, and why not. A receiver done
// before its start (a file that could not be set up) is refused at once.
TEST_F(CaptureManagerGLTest, AVideosEndSaysWhetherItsFileHoldsAPicture) {
  KeyFrameManager& timeline = *app_.GetCore()->GetKeyFrameManager();
  const HUD& hud = *app_.GetCore()->GetHUD();
  const std::string noPicture = "/videos/Brain/clip.mp4 has no picture: all 1 of its frames were empty";
  for (const std::string& problem : {std::string(), noPicture}) {
    SCOPED_TRACE(problem);
    auto video = std::make_shared<RecordingCaptureReceiver>(true, 1);
    video->problem = problem;
    ASSERT_TRUE(capture_->StartVideo(video));
    EXPECT_TRUE(timeline.GetShouldStartCapture());
    for (int frame = 0; frame < 3 && capture_->GetCaptureReceiver() != nullptr; ++frame) {
      capture_->DoOffScreenRender(app_);
      capture_->Update(0.1f);
    }
    ASSERT_EQ(capture_->GetCaptureReceiver(), nullptr);
    EXPECT_EQ(video->finishes, 1);
    EXPECT_EQ(capture_->GetLastVideoFile(), "/videos/Brain/clip.mp4");
    EXPECT_EQ(capture_->GetLastVideoProblem(), problem);
    EXPECT_TRUE(hud.IsMessageShowing());
    EXPECT_EQ(hud.GetMessageDurationMs(), problem.empty() ? 1000 : 6000);
    EXPECT_EQ(log_.Contains("Video export failed: " + noPicture), !problem.empty());
  }

  auto refused = std::make_shared<RecordingCaptureReceiver>(true, 0);
  refused->problem = "/videos/Brain/clip.mp4 was not written: opening the file for writing failed";
  EXPECT_FALSE(capture_->StartVideo(refused));
  EXPECT_EQ(capture_->GetCaptureReceiver(), nullptr);
  EXPECT_FALSE(timeline.GetShouldStartCapture());
  EXPECT_EQ(refused->finishes, 1);
  EXPECT_EQ(capture_->GetLastVideoProblem(), refused->problem);
}

// A picture asked for while a video is recorded (the window's picture
// button, a host's view picture) would end the video short, its file then
// reported as written: it is refused, says so, and the video goes on to
// its end. Once the video is over pictures are taken again.
TEST_F(CaptureManagerGLTest, APictureAskedForDuringAVideoIsRefusedAndTheVideoGoesOn) {
  auto video = std::make_shared<RecordingCaptureReceiver>(true, 3);
  ASSERT_TRUE(capture_->StartVideo(video));
  capture_->DoOffScreenRender(app_);
  capture_->Update(0.1f);
  capture_->DoOffScreenRender(app_);
  EXPECT_TRUE(capture_->IsVideoUnderWay());
  const std::string path = (folders_.Root() / "during.png").string();
  const ViewImageCapture picture(&app_, path, 64, 36);
  EXPECT_FALSE(picture.IsSaved());
  EXPECT_EQ(picture.GetFailure(), "a video is being recorded: no picture of the view is taken until it ends");
  EXPECT_FALSE(capture_->SetReciever(std::make_shared<RecordingCaptureReceiver>(true, 1)));
  EXPECT_EQ(capture_->GetCaptureReceiver(), video);
  const std::vector<std::string> calls = log_.Calls();
  const auto refusal = [](const std::string& call) { return call.find("No picture is taken") != std::string::npos; };
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), refusal), 1) << "said once a video";
  for (int frame = 0; frame < 4 && capture_->GetCaptureReceiver() != nullptr; ++frame) {
    capture_->Update(0.1f);
    capture_->DoOffScreenRender(app_);
  }
  EXPECT_EQ(video->frames.size(), 3u);
  EXPECT_EQ(video->finishes, 1);
  EXPECT_EQ(capture_->GetLastVideoFile(), "/videos/Brain/clip.mp4");
  EXPECT_FALSE(boost::filesystem::exists(path));
  EXPECT_FALSE(capture_->IsVideoUnderWay());

  const ViewImageCapture after(&app_, path, 64, 36);
  app_.DrawAll();
  EXPECT_TRUE(after.IsSaved()) << after.GetFailure();
  // Cancelling a video is always taken.
  ASSERT_TRUE(capture_->StartVideo(std::make_shared<RecordingCaptureReceiver>(true, 3)));
  EXPECT_TRUE(capture_->SetReciever(nullptr));
  EXPECT_FALSE(capture_->IsVideoUnderWay());
}

// Until a narration's replay has placed the camera at the narrator's
// viewer, its video's frames are counted empty and the mirror keeps the
// last picture; a video that ends while the narration plays leaves the
// key-frame time and menus alone.
TEST_F(CaptureManagerGLTest, ANarrationVideoWaitsForTheViewerAndItsEndLeavesTheTimeline) {
  KeyFrameManager& timeline = *app_.GetCore()->GetKeyFrameManager();
  NarrationPlayer& player = *app_.GetCore()->GetNarrationPlayer();
  timeline.SetTime(1200, false);
  timeline.SetAreMenusDirty(false, false);
  auto video = std::make_shared<RecordingCaptureReceiver>(true, 2);
  capture_->SetReciever(video);
  timeline.SetShouldStartCapture(true);
  capture_->DoOffScreenRender(app_);
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Playing);
  capture_->DoOffScreenRender(app_);
  ASSERT_EQ(video->frames.size(), 1u);
  EXPECT_FALSE(video->frames[0].Valid()) << "no viewer applied yet";
  EXPECT_FALSE(capture_->GetLastRaster().Valid());
  NarrationPlayerTestAccess::SetHasAppliedViewerPosition(player, true);
  capture_->DoOffScreenRender(app_);
  ASSERT_EQ(video->frames.size(), 2u);
  EXPECT_TRUE(video->frames[1].Valid());
  capture_->Update(0.1f);
  EXPECT_EQ(capture_->GetCaptureReceiver(), nullptr);
  EXPECT_FALSE(timeline.GetIsCapturing());
  EXPECT_EQ(timeline.GetTime(), 1200);
  EXPECT_FALSE(timeline.GetAreMenusDirty().first);
  NarrationPlayerTestAccess::SetHasAppliedViewerPosition(player, false);
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
}

// A finished video goes where a photo goes, under its file name: the
// user's folder (below the administrator's) and the joined class's.
TEST(CaptureVideoUploadTest, AFinishedVideoGoesToThePhotosFoldersUnderItsName) {
  CameraPhotoUpload::Account account;
  account.loggedIn = true;
  account.autoBind = true;
  account.joinedClass = true;
  account.classCode = "class7";
  account.adminId = "admin";
  account.userFolder = "user42";
  std::vector<std::pair<std::string, std::string>> sent;
  const auto sink = [&](const std::string& file, const std::string& key) { sent.emplace_back(file, key); };
  CaptureManager::QueueVideoUploads("/videos/Brain/2024-03-01_14-05-09.mp4", account, sink);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/videos/Brain/2024-03-01_14-05-09.mp4", "class7/user42/2024-03-01_14-05-09.mp4"},
      {"/videos/Brain/2024-03-01_14-05-09.mp4", "admin/user42/2024-03-01_14-05-09.mp4"}};
  EXPECT_EQ(sent, expected);
  sent.clear();
  account.loggedIn = false;
  CaptureManager::QueueVideoUploads("/videos/Brain/clip.mp4", account, sink);
  EXPECT_TRUE(sent.empty()) << "signed out";
}

TEST_F(CaptureManagerGLTest, AudioReachesOnlyACurrentReceiver) {
  const uint8_t block[2708] = {};
  capture_->PushAudioBuffer(block, sizeof block);
  auto receiver = std::make_shared<RecordingCaptureReceiver>(true, 1);
  capture_->SetReciever(receiver);
  capture_->PushAudioBuffer(block, sizeof block);
  EXPECT_EQ(receiver->audioBytes, 2708);
}

TEST(CaptureManagerNames, AVideoIsUploadedUnderItsFileName) {
  const std::pair<const char*, const char*> paths[] = {
      {"/home/user/Videos/Velquor/Brain/clip.mp4", "clip.mp4"}, {"clip.mp4", "clip.mp4"}, {"a/b\\c.mp4", "b\\c.mp4"}};
  for (const auto& [path, name] : paths) EXPECT_EQ(CaptureManager::UploadFileName(path), name) << path;
}

}  // namespace
