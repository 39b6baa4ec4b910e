// The key-frame timeline of a Core built without a display: time and its
// arithmetic, playing, jumping and rippling key frames, what a closing
// project leaves stored, the capture mode's start, the desktop camera
// reset and the Core's wiring of the manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "corestudiostate.h"
#include "keyframes/introcamerapath.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframelist.h"
#include "keyframes/keyframemanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "projectfileio/dbaccessor.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "toolchain/components/toolhelpers.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

using TimelineRecord = StateSync::GlobalStateRecord;

class KeyFrameManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    keyFrames_ = core_.GetKeyFrameManager();
    ASSERT_NE(keyFrames_, nullptr);
    core_.GetWorldState()->ResetToDefaults();
  }

  ITrack& UserTrack() { return *keyFrames_->GetKeyFrameTrack(1); }
  // World-state key frames of hold 0 at `times`.
  void AddUserKeyFrames(const std::vector<int32_t>& times) {
    for (const int32_t time : times) UserTrack().AddKeyFrame(time, 0, true);
  }
  void SetOpacity(float opacity) {
    core_.GetWorldState()->SetField(TimelineRecord::SurfaceGlobalOpacity, opacity);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  KeyFrameManager* keyFrames_ = nullptr;
};

TEST_F(KeyFrameManagerTest, TheCoreMakesItAndHandsItToTheCaptureManagerAndTheStudio) {
  EXPECT_EQ(&core_.GetCaptureManager()->GetTimeline(), static_cast<CaptureTimeline*>(keyFrames_));
  ASSERT_NE(keyFrames_->GetKeyFrameTrack(0), nullptr);
  ASSERT_NE(keyFrames_->GetKeyFrameTrack(1), nullptr);
  EXPECT_EQ(keyFrames_->GetKeyFrameTrack(2), nullptr);
  EXPECT_EQ(keyFrames_->GetTotalTime(), 10000);
  const CoreStudioState studio(&core_);
  EXPECT_FALSE(studio.GetIsCapturing());
  keyFrames_->SetIsCapturing(true);
  EXPECT_TRUE(studio.GetIsCapturing());
  EXPECT_TRUE(IsKeyFrameCapture(&core_));
  EXPECT_FALSE(IsKeyFramePreviewCapture(&core_));
  keyFrames_->SetIsCapturingPreview(true);
  EXPECT_TRUE(IsKeyFramePreviewCapture(&core_));
}

TEST_F(KeyFrameManagerTest, ATimeOutsideTheTimelineIsRefusedAndTheTimelineGrowsWithItsMargin) {
  keyFrames_->SetTime(700, false);
  // Past the latest time, the length with its margin would pass what an
  // int32 holds.
  for (const int32_t refused : {-5, KeyFrameList<int>::kLatestTime + 1, 2147483000}) {
    keyFrames_->SetTime(refused, true);
    EXPECT_EQ(keyFrames_->GetTime(), 700) << refused;
    EXPECT_EQ(keyFrames_->GetLastTime(), 0) << refused;
    EXPECT_EQ(keyFrames_->GetTotalTime(), 10000) << refused;
  }

  // 5 % of the length before: max(10000, 12000 + 500, 11000 + 500).
  AddUserKeyFrames({11000});
  keyFrames_->SetTime(12000, false);
  EXPECT_EQ(keyFrames_->GetTotalTime(), 12500);
  EXPECT_EQ(keyFrames_->GetLastTime(), 700);
  // The user track's end counts too: max(10000, 100 + 625, 11000 + 625).
  keyFrames_->SetTime(100, false);
  EXPECT_EQ(keyFrames_->GetTotalTime(), 11625);
}

TEST_F(KeyFrameManagerTest, AKeyFrameOutsideTheTimelineIsRefusedWithAWordOnEitherTrack) {
  ITrack& camera = *keyFrames_->GetKeyFrameTrack(0);
  for (const auto& [time, hold] : {std::make_pair(2147483000, 1000), std::make_pair(-5, 0), std::make_pair(0, -1)}) {
    testing_support::LogCapture log;
    UserTrack().AddKeyFrame(time, hold, true);
    camera.AddKeyFrame(time, hold, glm::mat4(1.0f));
    EXPECT_THAT(UserTrack().GetKeyFrameTimes(), IsEmpty()) << time;
    EXPECT_THAT(camera.GetKeyFrameTimes(), IsEmpty()) << time;
    EXPECT_TRUE(log.Contains("The key frame is not added: a key frame at " + std::to_string(time) + " ms holding " +
                             std::to_string(hold) + " ms lies outside the timeline (0 to 1073741824 ms)"))
        << log.Text();
  }
}

TEST_F(KeyFrameManagerTest, APlayingSequenceCarriesFractionsAndRestartsFromZeroInTheUpdateThatPassesItsEnd) {
  AddUserKeyFrames({0, 3000});
  keyFrames_->SetPlayKeyFrameSequence(true);
  EXPECT_TRUE(keyFrames_->GetAreKeyFramesActive());
  const float frame = 1.0f / 60.0f;
  std::vector<int32_t> times;
  for (int i = 0; i < 3; ++i) {
    keyFrames_->Update(frame);
    times.push_back(keyFrames_->GetTime());
  }
  // 16.67 ms a frame: the fractions add up rather than being dropped.
  EXPECT_THAT(times, ElementsAre(16, 33, 50));
  int32_t previous = keyFrames_->GetTime();
  int updates = 0;
  while (keyFrames_->GetTime() >= previous && updates < 1000) {
    previous = keyFrames_->GetTime();
    keyFrames_->Update(frame);
    ++updates;
  }
  EXPECT_LE(previous, 3000);
  EXPECT_GT(previous + 17, 3000);
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  EXPECT_TRUE(keyFrames_->GetPlayKeyFrameSequence());
}

// A frame time from a clock that jumped or a host may be anything: the
// playing time never goes negative or wraps, and moves on afterwards.
TEST_F(KeyFrameManagerTest, APlayingSequenceTakesAnyFrameTimeWithoutLeavingItsTimeline) {
  AddUserKeyFrames({0, 3000});
  keyFrames_->SetPlayKeyFrameSequence(true);
  const struct {
    float dt;
    int32_t time;
  } cases[] = {{std::nanf(""), 1000}, {-INFINITY, 1000}, {-2.0f, 1000},    {INFINITY, 0},
               {3e9f, 0},             {2147483.0f, 0},   {1073741.0f, 0}, {1.0f, 2000}};
  for (const auto& [dt, time] : cases) {
    SCOPED_TRACE(dt);
    keyFrames_->SetTime(1000, false);
    keyFrames_->Update(dt);
    EXPECT_EQ(keyFrames_->GetTime(), time);
    keyFrames_->Update(0.5f);
    EXPECT_EQ(keyFrames_->GetTime(), time + 500) << "the sequence plays on";
  }
}

TEST_F(KeyFrameManagerTest, StoppingTheSequenceRoundsTheTimeDownToATenthOfASecond) {
  keyFrames_->SetTime(2379, false);
  keyFrames_->SetPlayKeyFrameSequence(true);
  keyFrames_->SetPlayKeyFrameSequence(false);
  EXPECT_EQ(keyFrames_->GetTime(), 2300);
}

TEST_F(KeyFrameManagerTest, AnInactiveTimelineDoesNotAdvance) {
  AddUserKeyFrames({0, 3000});
  keyFrames_->Update(0.5f);
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  keyFrames_->SetPlayIntroSequence(true);
  keyFrames_->SetTime(500, false);
  keyFrames_->SetPlayIntroSequence(false);
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  EXPECT_FALSE(keyFrames_->GetAreKeyFramesActive());
}

TEST_F(KeyFrameManagerTest, JumpsWrapAroundTheKeyFrames) {
  AddUserKeyFrames({1000, 3000, 5000});
  struct Jump {
    int32_t from;
    bool forward;
    int32_t to;
  };
  for (const Jump& jump : {Jump{6000, true, 1000}, Jump{500, false, 5000}, Jump{3000, true, 5000},
                           Jump{3000, false, 1000}, Jump{2000, true, 3000}, Jump{2000, false, 1000}}) {
    keyFrames_->SetTime(jump.from, false);
    keyFrames_->JumpTimeToKeyFrame(1, jump.forward);
    EXPECT_EQ(keyFrames_->GetTime(), jump.to) << "from " << jump.from << (jump.forward ? " forward" : " back");
  }
  // Nothing to jump to on an empty track.
  keyFrames_->SetTime(1234, false);
  keyFrames_->JumpTimeToKeyFrame(0, true);
  EXPECT_EQ(keyFrames_->GetTime(), 1234);
}

// Key frames 200 ms apart: moving them in the wrong order would run one
// into a neighbour that has not moved yet, which the track refuses.
TEST_F(KeyFrameManagerTest, MovingAKeyFrameRipplesTheLaterOnesInTheOrderThatKeepsThemApart) {
  struct Ripple {
    int32_t newTime;
    std::vector<int32_t> times;
  };
  for (const Ripple& ripple : {Ripple{2500, {2500, 4500, 4700}}, Ripple{1500, {1500, 3500, 3700}}}) {
    UserTrack().DeleteAllKeyFrames();
    AddUserKeyFrames({2000, 4000, 4200});
    keyFrames_->SetTime(2000, false);
    keyFrames_->SetTimeAndMoveKeyFrame(1, ripple.newTime);
    std::vector<int32_t> times;
    for (const auto& [time, hold] : UserTrack().GetKeyFrameTimes()) times.push_back(time);
    EXPECT_EQ(times, ripple.times) << "to " << ripple.newTime;
    EXPECT_EQ(keyFrames_->GetTime(), ripple.newTime);
    EXPECT_EQ(keyFrames_->GetLastTime(), 2000);
  }
  // Wider spacing: 2000 to 2500 with 4000 and 6000 behind it.
  UserTrack().DeleteAllKeyFrames();
  AddUserKeyFrames({2000, 4000, 6000});
  keyFrames_->SetTime(2000, false);
  keyFrames_->SetTimeAndMoveKeyFrame(1, 2500);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), ElementsAre(Pair(2500, 0), Pair(4500, 0), Pair(6500, 0)));
  // A refused move changes neither the time nor the later key frames: into
  // the predecessor, or the last key frame off the timeline.
  keyFrames_->SetTime(4500, false);
  keyFrames_->SetTimeAndMoveKeyFrame(1, 2000);
  EXPECT_EQ(keyFrames_->GetTime(), 4500);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), ElementsAre(Pair(2500, 0), Pair(4500, 0), Pair(6500, 0)));
  keyFrames_->SetTimeAndMoveKeyFrame(1, KeyFrameList<int>::kLatestTime - 1000);
  EXPECT_EQ(keyFrames_->GetTime(), 4500);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), ElementsAre(Pair(2500, 0), Pair(4500, 0), Pair(6500, 0)));
}

// A cut (two key frames 1 ms apart) or a hold that ends at the next key
// frame is dragged later in 100 ms steps, and a press far along the
// timeline takes the whole rest of the sequence there.
TEST_F(KeyFrameManagerTest, ALaterMoveTakesTheNextKeyFrameAlongHoweverCloseItIs) {
  UserTrack().AddKeyFrame(0, 2000, true);
  AddUserKeyFrames({2000, 2001, 5000});
  keyFrames_->SetTime(2000, false);
  keyFrames_->SetTimeAndMoveKeyFrame(1, 2100);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(),
              ElementsAre(Pair(0, 2000), Pair(2100, 0), Pair(2101, 0), Pair(5100, 0)));
  keyFrames_->SetTime(0, false);
  keyFrames_->SetTimeAndMoveKeyFrame(1, 9000);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(),
              ElementsAre(Pair(9000, 2000), Pair(11100, 0), Pair(11101, 0), Pair(14100, 0)));
  EXPECT_EQ(keyFrames_->GetTime(), 9000);
}

// The dial stops inside a key frame's hold as often as at its start; a drag
// from there takes the later key frames along either way.
TEST_F(KeyFrameManagerTest, MovingFromInsideAHoldRipplesTheLaterOnesBothWays) {
  for (const auto& [newTime, moved] : {std::pair(1200, 700), std::pair(1800, 1300)}) {
    UserTrack().DeleteAllKeyFrames();
    UserTrack().AddKeyFrame(1000, 1000, true);
    AddUserKeyFrames({4000, 6000});
    keyFrames_->SetTime(1500, false);
    keyFrames_->SetTimeAndMoveKeyFrame(1, newTime);
    const int32_t delta = newTime - 1500;
    EXPECT_THAT(UserTrack().GetKeyFrameTimes(),
                ElementsAre(Pair(moved, 1000), Pair(4000 + delta, 0), Pair(6000 + delta, 0)))
        << "to " << newTime;
    EXPECT_EQ(keyFrames_->GetTime(), newTime);
  }
}

TEST_F(KeyFrameManagerTest, EndTimeCountsTheIntroPathOnlyWhileItPlays) {
  AddUserKeyFrames({0, 4000});
  keyFrames_->GetKeyFrameTrack(0)->AddKeyFrame(19000, 0, glm::mat4(1.0f));
  EXPECT_EQ(keyFrames_->GetEndTime(), 4000);
  keyFrames_->SetPlayIntroSequence(true);
  EXPECT_EQ(keyFrames_->GetEndTime(), 19000);
}

TEST_F(KeyFrameManagerTest, ResettingTheUserKeyFramesStartsTheTimelineAnewAndKeepsTheStoredOnes) {
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folders_.Root() / "stored.vqg");
  ASSERT_TRUE(db.IsOpen());
  keyFrames_->InjectDB(db);
  AddUserKeyFrames({0, 14000});
  keyFrames_->SetTime(14000, false);
  keyFrames_->SetPlayKeyFrameSequence(true);
  ASSERT_GT(keyFrames_->GetTotalTime(), 10000);
  keyFrames_->ResetUserKeyFrames();
  EXPECT_EQ(keyFrames_->GetTotalTime(), 10000);
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  EXPECT_FALSE(keyFrames_->GetPlayKeyFrameSequence());
  EXPECT_TRUE(keyFrames_->GetAreMenusDirty().first);
  EXPECT_TRUE(keyFrames_->GetAreMenusDirty().second);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), IsEmpty());
  // The project opens again: its key frames are still stored.
  keyFrames_->InjectDB(db);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), ElementsAre(Pair(0, 0), Pair(14000, 0)));
  // Deleting them all is the user's choice, and deletes them stored too.
  keyFrames_->DeleteAllKeyFrames();
  keyFrames_->InjectDB(db);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), IsEmpty());
}

// The timeline's key frames are the main project's: another project going
// (an attached one closed or failing to open, one a host made beside the
// Core's slots) leaves them, and their storage, to it.
TEST_F(KeyFrameManagerTest, OnlyTheMainProjectsClosingLetsItsKeyFramesGo) {
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folders_.Root() / "main.vqg");
  auto* main = new VoxelProject(&core_);
  main->Init();
  core_.SetProject(main);
  keyFrames_->InjectDB(db);
  AddUserKeyFrames({0, 2000});
  auto* attached = new VoxelProject(&core_, true);
  attached->Init();
  core_.SetAttachedProject(attached);
  core_.SetAttachedProject(nullptr);
  {
    VoxelProject beside(&core_);
    beside.Init();
  }
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), ElementsAre(Pair(0, 0), Pair(2000, 0)));
  AddUserKeyFrames({4000});
  core_.CloseProjects();
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), IsEmpty());
  keyFrames_->InjectDB(db);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), ElementsAre(Pair(0, 0), Pair(2000, 0), Pair(4000, 0)));
}

// The key frames may have shown a region; deleting them all shows the
// whole volume again.
TEST_F(KeyFrameManagerTest, DeletingAllKeyFramesResetsTheProjectsRegionOfInterest) {
  auto* project = new VoxelProject(&core_);
  project->Init();
  core_.SetProject(project);
  ROIManager& roi = *project->GetROIManager();
  roi.SetShowRoi(true);
  AddUserKeyFrames({0, 2000});
  keyFrames_->SetTime(2000, false);
  keyFrames_->DeleteAllKeyFrames();
  EXPECT_FALSE(roi.GetShowRoi());
  EXPECT_EQ(roi.GetMin(), glm::vec3(0.0f));
  EXPECT_EQ(roi.GetMax(), glm::vec3(0.0f));
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  EXPECT_THAT(UserTrack().GetKeyFrameTimes(), IsEmpty());
}

TEST_F(KeyFrameManagerTest, AnEditReRecordsTheCoveringKeyFrameOnlyWhileKeyFramesAreActive) {
  SetOpacity(0.25f);
  UserTrack().AddKeyFrame(1000, 500, true);
  keyFrames_->SetTime(1200, false);
  SetOpacity(0.75f);
  RecaptureWorldStateKeyFrame(&core_, false);
  const auto& track = static_cast<const ITrack&>(UserTrack());
  EXPECT_THAT(track.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500)));
  keyFrames_->SetAreKeyFramesActive(true);
  keyFrames_->SetTime(1000, true);
  EXPECT_FLOAT_EQ(core_.GetWorldState()->GetField<float>(TimelineRecord::SurfaceGlobalOpacity), 0.25f);
  keyFrames_->SetTime(1200, false);
  SetOpacity(0.75f);
  RecaptureWorldStateKeyFrame(&core_, false);
  SetOpacity(0.5f);
  keyFrames_->SetTime(1000, true);
  EXPECT_FLOAT_EQ(core_.GetWorldState()->GetField<float>(TimelineRecord::SurfaceGlobalOpacity), 0.75f);
  // Outside every hold span nothing is recorded.
  keyFrames_->SetTime(1700, false);
  RecaptureWorldStateKeyFrame(&core_, false);
  EXPECT_THAT(track.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500)));
}

TEST_F(KeyFrameManagerTest, VideoSizesFollowTheModeAndResolution) {
  struct VideoSize {
    const char* mode;
    int32_t resolution;
    glm::ivec2 size;
  };
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  for (const VideoSize& video :
       {VideoSize{"Stereo 180", 2160, {1080, 2160}}, VideoSize{"Normal", 1080, {1920, 1080}},
        VideoSize{"Stereo 360", 1000, {1000, 1000}}, VideoSize{"Mono 360", 1000, {2000, 1000}},
        VideoSize{"Normal", 100, {177, 100}}, VideoSize{"Stereo 180", 2048, {1024, 2048}},
        VideoSize{"Mono 360", 1080, {2160, 1080}}, VideoSize{"Mono 360", 2048, {4096, 2048}},
        VideoSize{"Stereo 180", 1081, {540, 1081}}, VideoSize{"Normal", -9, {-16, -9}},
        // Widths past int32 are held to it, not wrapped to a small or
        // negative number.
        VideoSize{"Normal", kLargest, {kLargest, kLargest}}, VideoSize{"Normal", 200000000, {355555555, 200000000}},
        VideoSize{"Mono 360", 1500000000, {kLargest, 1500000000}},
        VideoSize{"Mono 360", std::numeric_limits<int32_t>::min(), {std::numeric_limits<int32_t>::min(),
                                                                     std::numeric_limits<int32_t>::min()}}}) {
    EXPECT_EQ(KeyFrameManager::VideoCaptureSize(video.mode, video.resolution), video.size) << video.mode;
  }
}

TEST_F(KeyFrameManagerTest, RecordingRoundsTheTimeThenStartsTheVideoAtZero) {
  ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
  ConfigManager::SetIntVariable("videoCaptureResolution", 108);
  ConfigManager::SetIntVariable("captureFrameRate", 10);
  AddUserKeyFrames({0, 2000});
  keyFrames_->SetTime(4321, false);
  keyFrames_->SetPlayKeyFrameSequence(true);
  keyFrames_->RecordMP4();
  EXPECT_FALSE(keyFrames_->GetPlayKeyFrameSequence());
  EXPECT_EQ(keyFrames_->GetLastTime(), 4300);
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  EXPECT_TRUE(keyFrames_->GetShouldStartCapture());
  const auto receiver =
      std::dynamic_pointer_cast<KeyFrameCaptureReceiver>(core_.GetCaptureManager()->GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetSize(), glm::ivec2(192, 108));
  EXPECT_FLOAT_EQ(receiver->GetEndTime(), 2.0f);
  const std::string path = receiver->GetFilePath();
  EXPECT_NE(path.find("/Velquor/"), std::string::npos) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".mp4");
}

// Videos are named by the second they start in: a second video of the
// same second (the first cancelled at once) is numbered rather than
// replacing the first one's file.
TEST_F(KeyFrameManagerTest, AVideoOfTheSameSecondDoesNotTakeAnEarlierVideosName) {
  AddUserKeyFrames({0, 2000});
  ASSERT_TRUE(keyFrames_->RecordMP4());
  CaptureManager& capture = *core_.GetCaptureManager();
  const std::string first = capture.GetCaptureReceiver()->GetFilePath();
  capture.SetReciever(nullptr);
  std::ofstream(first) << "the first video";
  ASSERT_TRUE(keyFrames_->RecordMP4());
  const std::string second = capture.GetCaptureReceiver()->GetFilePath();
  EXPECT_NE(second, first);
  capture.SetReciever(nullptr);
  std::ifstream kept(first);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the first video");
}

// Without key frames a video would be one still frame reported as written.
TEST_F(KeyFrameManagerTest, RecordingWithoutKeyFramesIsRefusedAndSaysWhy) {
  keyFrames_->SetTime(4321, false);
  keyFrames_->SetPlayKeyFrameSequence(true);
  EXPECT_FALSE(keyFrames_->RecordMP4());
  const CaptureManager& capture = *core_.GetCaptureManager();
  EXPECT_EQ(capture.GetCaptureReceiver(), nullptr);
  EXPECT_FALSE(keyFrames_->GetShouldStartCapture());
  EXPECT_THAT(capture.GetLastVideoProblem(), testing::HasSubstr("no key frames"));
  EXPECT_TRUE(capture.GetLastVideoFile().empty());
  EXPECT_EQ(keyFrames_->GetTime(), 4321);
  EXPECT_TRUE(keyFrames_->GetPlayKeyFrameSequence());
}

TEST_F(KeyFrameManagerTest, TheDesktopCameraResetIsTheSameWhileCapturing) {
  for (const bool capturing : {false, true}) {
    keyFrames_->SetIsCapturing(capturing);
    keyFrames_->SetPlayIntroSequence(true);
    core_.GetVRWorldTransform()->SetRotation(1.0f);
    core_.GetVRWorldTransform()->SetPosition(glm::vec3(4.0f, 5.0f, 6.0f));
    core_.GetCamera()->SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
    keyFrames_->ResetCameraTransformation();
    EXPECT_FALSE(keyFrames_->GetPlayIntroSequence());
    EXPECT_FLOAT_EQ(core_.GetVRWorldTransform()->GetRotation(), 0.0f);
    testing_support::ExpectNear(core_.GetCamera()->GetDirection(), glm::vec3(0.0f, 1.0f, 0.0f));
    testing_support::ExpectNear(core_.GetVRWorldTransform()->GetPosition(), glm::vec3(0.0f, -1.5f, 1.5f));
  }
}

TEST_F(KeyFrameManagerTest, WithoutAProjectTheRotationHandleHasNoDirection) {
  keyFrames_->SetShowRotationHandle(true);
  keyFrames_->SetAreKeyFramesActive(true);
  keyFrames_->Update(0.1f);
  EXPECT_EQ(keyFrames_->GetRotationDirection(), glm::vec3(0.0f));
}

TEST_F(KeyFrameManagerTest, TheIntroPathTakesTheRoomsCameraNodesAtItsTimes) {
  NQ::SceneNode room("room", false);
  for (int i = 0; i < 9; ++i) {
    if (i == 4) continue;
    auto* node = new NQ::SceneNode("Camera_00" + std::to_string(i), &room);
    room.AddChild(node);
    node->m_localTransforms.assign(1, glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(i), 0.0f, 1.0f)));
    node->MarkDirty();
  }
  ITrack& intro = *keyFrames_->GetKeyFrameTrack(0);
  FillIntroCameraPath(intro, nullptr);
  EXPECT_THAT(intro.GetKeyFrameTimes(), IsEmpty());
  FillIntroCameraPath(intro, &room);
  std::vector<int32_t> times;
  for (const auto& [time, hold] : intro.GetKeyFrameTimes()) times.push_back(time);
  // "Camera_004" (9000 ms) is missing from this room.
  EXPECT_THAT(times, ElementsAre(0, 3000, 6000, 6001, 9001, 15000, 15001, 19000));
  keyFrames_->RestartCameraPath();
  EXPECT_TRUE(keyFrames_->GetPlayIntroSequence());
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  EXPECT_EQ(keyFrames_->GetEndTime(), 19000);
}

}  // namespace
