// The narration player in the application's frame: the update replays a
// library narration by the frame's clock, and the draw takes the room and
// the sky box from the replayed scene while it plays; voices are placed
// around the listener's head while it plays.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <glm/geometric.hpp>

#include "audio/openalloopback.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationlibrary.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "projects/baseproject.h"
#include "datalibraries/volumelibrary.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/tempfolder.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/recordingbuilder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

// Runs the whole application in a hidden GL context, so that updates and draws go through the same
// calls as a real frame. The members are destroyed in reverse order of declaration, so the
// application goes before the log, the context and the user folders it works with.
class NarrationFrameGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    app_.SetScreenViewportSize({64, 64, 64, 64});
    // The configured sky differs from the 11 that a replay below records, so a sky of 11 can only
    // come from the narration.
    ConfigManager::SetIntVariable("skyboxID", 2);
    core_ = app_.GetCore();
    ASSERT_NE(core_->GetNarrationPlayer(), nullptr);
  }
  // Free runs while the GL context still exists, since the members are destroyed after TearDown.
  // It also runs when an ASSERT in SetUp has failed.
  void TearDown() override { app_.Free(); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
  Core* core_ = nullptr;
};

TEST_F(NarrationFrameGLTest, APlayingNarrationSetsTheRoomAndSkyFromItsSceneUntilItEnds) {
  RoomManager& room = *core_->GetRoom();
  // The room starts as the opposite of what the recording asks for: visible, and not cut down to
  // TV and floor. Both checks after the draw therefore show a change.
  room.SetRoomVisibleState(true);
  ASSERT_FALSE(room.GetKeepTVandFloor());
  NarrationFile narration;
  narration.header.formatVersion = 5;
  // Sky 3 with only the floor and TV, the room switched off.
  narration.narration.recording =
      testing_support::RecordingBuilder().Packet(0.0).Skybox(11, false).Packet(0.2).Masks(6).Build();
  core_->GetNarrationLibrary()->CreateNarrationFile(narration, "Tour");
  NarrationPlayer& player = *core_->GetNarrationPlayer();
  ASSERT_TRUE(player.Play("Tour"));

  // The clock stands at 0.1 s: the packet at 0.0 is due, the one at 0.2 is not. The draw has to
  // follow, because it is what hands the replayed scene to the room.
  app_.Update(0.1f);
  app_.DrawAll();
  // The world state keeps the recorded number whole: 11 is sky 3 plus 8, and the 8 is what the
  // room shows as keeping TV and floor.
  EXPECT_EQ(core_->GetWorldState()->GetField<int32_t>(StateSync::GlobalStateRecord::SkyboxID), 11);
  EXPECT_TRUE(room.GetKeepTVandFloor());
  EXPECT_FALSE(room.GetRoomVisibilityState());
  app_.Update(0.1f);
  EXPECT_EQ(core_->GetWorldState()->GetField<int32_t>(StateSync::GlobalStateRecord::IsShowingMasks), 6);
  // The end is noticed in an update after the last packet, so a few more frames are allowed; the
  // bound makes a replay that never ends fail instead of hang.
  for (int frame = 0; frame < 3 && player.GetState() != NarrationPlayer::Idle; ++frame) app_.Update(0.1f);
  EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
}

// As in a room, a playing narration places the listener at the viewer's
// head; with neither, the listener stays where it was.
TEST_F(NarrationFrameGLTest, APlayingNarrationPlacesTheAudioListenerAtTheHead) {
  ConfigManager::SetBoolVariable("useSpatialAudio", true);
  // Two seconds of recording leave the narration still playing after the single frame of 1/60 s
  // below.
  ASSERT_TRUE(testing_support::RecordNarration(*core_, "Voices", [] {}, 2.0f));
  // The listener of a context that stands for the loudspeakers.
  const audio_fixtures::OpenALLoopback output;
  ASSERT_TRUE(output.Valid());
  // OpenAL answers for the current context, so the listener read here is the loopback's.
  const auto listener = [] {
    ALfloat at[3] = {0.0f, 0.0f, 0.0f};
    alGetListener3f(AL_POSITION, &at[0], &at[1], &at[2]);
    return glm::vec3(at[0], at[1], at[2]);
  };
  const glm::vec3 elsewhere(9.0f, 9.0f, 9.0f);
  alListener3f(AL_POSITION, elsewhere.x, elsewhere.y, elsewhere.z);
  // A frame with no narration playing must not write the listener. The exact comparison works
  // because the same floats are read back untouched.
  app_.Update(1.0f / 60.0f);
  EXPECT_EQ(listener(), elsewhere);

  ASSERT_TRUE(core_->GetNarrationPlayer()->Play("Voices"));
  app_.Update(1.0f / 60.0f);
  // The head is read after the update, so it is the one of the frame that placed the listener.
  const glm::vec3 head = core_->GetVRWorldTransform()->GetWorldHeadPosition();
  EXPECT_NE(listener(), elsewhere);
  EXPECT_LT(glm::distance(listener(), head), 1e-4f);
}

TEST_F(NarrationFrameGLTest, AReplayNamingALibraryProjectOpensItOnce) {
  testing_support::TempFolder folder;
  // The name given here is the one the recording uses to find the project in the library, so the
  // two must stay equal.
  const std::string path = testing_support::ConvertGreyCubeProject(folder.Path(), "cube", 1);
  ASSERT_TRUE(core_->GetVolumeLibrary()->ImportProject(path));
  NarrationFile narration;
  narration.header.formatVersion = 5;
  // The second packet at 1.0 s keeps the stream from ending while the test runs its frames at time
  // zero.
  narration.narration.recording =
      testing_support::RecordingBuilder().Packet(0.0).Project("cube").Packet(1.0).Masks(4).Build();
  core_->GetNarrationLibrary()->CreateNarrationFile(narration, "Tour");
  ASSERT_TRUE(core_->GetNarrationPlayer()->Play("Tour"));
  // The card manager opens it over the next frames.
  for (int frame = 0; frame < 500 && core_->GetProject() == nullptr; ++frame) {
    // A step of zero replays the packet at 0.0 but never reaches 1.0, so the narration stays on
    // the frame naming the project.
    app_.Update(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  BaseProject* opened = core_->GetProject();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetProjectName(), "cube");
  for (int frame = 0; frame < 20; ++frame) app_.Update(0.0f);
  // The pointer is compared because a second opening of the same project would still carry the
  // name "cube".
  EXPECT_EQ(core_->GetProject(), opened) << "an open project named by the replay stays open";
}

TEST_F(NarrationFrameGLTest, AConversionStepsOncePerFrameAndTheDrawsDeliverItsSeekThumbnails) {
  NarrationFile narration;
  narration.header.formatVersion = 4;
  narration.narration.recording =
      testing_support::RecordingBuilder().Packet(0.0).Masks(4).Packet(1.5).Masks(6).Build();
  core_->GetNarrationLibrary()->CreateNarrationFile(narration, "Old");
  NarrationPlayer& player = *core_->GetNarrationPlayer();
  ASSERT_TRUE(player.ConvertNarrationToNewFormat("Old"));
  // The update advances the conversion and the draw supplies the pictures, so both belong in the
  // loop; without the draws there would be no thumbnails to save.
  for (int frame = 0; frame < 6 && player.GetIsConverting(); ++frame) {
    app_.Update(0.5f);
    app_.DrawAll();
  }
  EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
  // The converted narration is read back under the old name, now with version 5 in its header.
  const NarrationFile converted = player.ReadNarrationFile("Old");
  EXPECT_EQ(converted.header.formatVersion, 5);
  ASSERT_EQ(converted.seekThumbnails.size(), 2u) << "at 0.1 and 1.1 s";
  for (const auto& [key, thumbnail] : converted.seekThumbnails) {
    EXPECT_EQ(thumbnail.GetSize(), glm::ivec3(160, 90, 1)) << key;
  }
  // The keys are times in the narration, 0.1 and 1.1, and not multiples of the 0.5 s passed to
  // Update.
  EXPECT_NEAR(converted.seekThumbnails.begin()->first, 0.1, 1e-6);
}

// Closing the project while a narration plays leaves the viewer where the
// narration put it; closing one otherwise sends the viewer back to the start.
TEST_F(NarrationFrameGLTest, ClosingTheProjectKeepsTheViewerOnlyWhileANarrationPlays) {
  const auto openBlankProject = [this] {
    auto* project = new VoxelProject(core_);
    project->Init();
    core_->SetProject(project);
  };
  NQ::VRWorldTransform& world = *core_->GetVRWorldTransform();
  // The reset puts the viewer at the start, which is the place the second closing has to return
  // to.
  app_.ResetCameraTransformation();
  const glm::vec3 start = world.GetPosition();
  const glm::vec3 moved = start + glm::vec3(1.0f, 2.0f, 3.0f);

  NarrationFile narration;
  narration.header.formatVersion = 5;
  // No update runs in this test and the last packet lies at 30 s, so the narration is still
  // playing when the project is closed.
  narration.narration.recording = testing_support::RecordingBuilder().Packet(0.0).Packet(30.0).Masks(4).Build();
  core_->GetNarrationLibrary()->CreateNarrationFile(narration, "Long");
  NarrationPlayer& player = *core_->GetNarrationPlayer();
  ASSERT_TRUE(player.Play("Long"));
  openBlankProject();
  app_.SetCameraTransformation(moved, glm::vec3(0.0f, 1.0f, 0.0f));
  app_.CloseOpenedProject();
  EXPECT_EQ(core_->GetProject(), nullptr);
  EXPECT_EQ(world.GetPosition(), moved);

  player.StopPlaying();
  // The viewer still stands at the moved place from the first half, so reaching the start again
  // shows that this closing did it.
  openBlankProject();
  app_.CloseOpenedProject();
  EXPECT_EQ(world.GetPosition(), start);
}

}  // namespace
