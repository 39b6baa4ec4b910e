// Recording a narration: the countdown, the scene constants at the start,
// seek thumbnails and index entries while it runs, the voice file's name,
// and the save prompt's two answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <glm/geometric.hpp>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "configsettings/configmanager.h"
#include "datalibraries/recordingpackets.h"
#include "audio/audiobuffer.h"
#include "audio/audiorecorder.h"
#include "narration/narrationplayerfixture.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/statebuffer.h"
#include "support/fulldisk.h"

namespace {

using testing::ElementsAre;
using R = StateSync::GlobalStateRecord;

// Drives the player together with the multiplayer client that writes the recording, and reads the
// stream back in two ways: as the world state a replay would reach, and as the plain list of state
// types in the order they were written.
class NarrationRecordingTest : public testing_support::NarrationPlayerFixture {
 protected:
  // Counts down in frames of `dt`; the frame that starts the recording is
  // its first.
  void StartRecording(const std::string& name, float dt = 0.25f) {
    player_->RecordWithCountdown(name);
    // The countdown takes 3 s, which is 12 frames at the usual 0.25 s; the bound of 100 ends the
    // loop if the recording never starts.
    for (int frame = 0; frame < 100 && player_->GetState() != NarrationPlayer::Recording; ++frame) Frame(dt);
    // An ASSERT inside a helper leaves only the helper, so the calling test would still go on
    // after this failure.
    ASSERT_EQ(player_->GetState(), NarrationPlayer::Recording);
  }
  // One application frame: the client flushes what was sent, then the
  // player runs; a capture the player asked for gets its picture.
  void Frame(float dt) {
    core_.GetMultiplayerClient()->Update(dt);
    player_->Update(dt);
    DeliverCapture();
  }
  void DeliverCapture() {
    std::shared_ptr<CaptureReciever> receiver = core_.GetCaptureManager()->GetCaptureReceiver();
    // The capture manager can return the same receiver over several frames, so a receiver already
    // served is passed over and gets one picture only.
    if (receiver == nullptr || receiver == delivered_) return;
    // Keeping the pointer also keeps the receiver alive, so a later one cannot appear at the same
    // address and be taken for it.
    delivered_ = receiver;
    receiver->PushFrame(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(160, 90, 1)));
  }
  // The recording applied to a reset world state, as a replay would.
  StateSync::WorldState Replayed() {
    // An update of zero seconds writes out what was sent but not yet recorded, without moving any
    // clock.
    core_.GetMultiplayerClient()->Update(0.0f);
    StateSync::WorldState world;
    world.ResetToDefaults();
    RecordingPackets packets(player_->GetRecording());
    while (packets.Next()) {
      // A payload holds items one after the other, each starting with a 4-byte type, so fewer than
      // 4 bytes left cannot hold another item. The loop relies on ProcessState moving the payload
      // past the item it reads.
      NQ::FileHandle& payload = packets.Payload();
      while (payload.Tell() + 4 <= packets.PayloadSize()) StateProcessorRegister::ProcessState(&world, payload, false);
    }
    return world;
  }
  std::vector<uint32_t> RecordedTypes() {
    core_.GetMultiplayerClient()->Update(0.0f);
    std::vector<uint32_t> types;
    RecordingPackets packets(player_->GetRecording());
    while (packets.Next()) {
      while (packets.Payload().Tell() + 4 <= packets.PayloadSize()) {
        uint32_t type = 0;
        // The type is copied out because items need not start at an aligned address. The copy
        // leaves the payload's position alone, so SkipItem below still starts at the beginning of
        // the item.
        std::memcpy(&type, packets.PayloadBytes() + packets.Payload().Tell(), sizeof type);
        types.push_back(type);
        packets.SkipItem();
      }
    }
    return types;
  }

  // The receiver that last got its picture; null until the first capture.
  std::shared_ptr<CaptureReciever> delivered_;
};

TEST_F(NarrationRecordingTest, TheCountdownShowsEachWholeSecondOnceThenRecordsUnderTheFirstName) {
  player_->RecordWithCountdown("Tour");
  // The countdown for "Tour" is already running, so this call changes neither the name nor the
  // time left.
  player_->RecordWithCountdown("Other");
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle) << "frame " << frame;
    // Each frame gets a list of its own, so a number shown twice or in the wrong frame can be
    // seen.
    services_->texts.emplace_back();
    player_->Update(0.5f);
  }
  // The list that stood there before the loop is left out, which leaves one for each of the six
  // frames.
  const std::vector<std::vector<std::string>> shown(services_->texts.begin() + 1, services_->texts.end());
  // Six frames of 0.5 s make 3 s: a number appears in the frame that begins its second and not in
  // the one that finishes it.
  EXPECT_THAT(shown, ElementsAre(ElementsAre(" 3 "), testing::IsEmpty(), ElementsAre(" 2 "), testing::IsEmpty(),
                                 ElementsAre(" 1 "), testing::IsEmpty()));
  // The sixth update completes the 3 s and starts the recording itself; no further frame is
  // needed.
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Recording);
  EXPECT_EQ(player_->GetRecordingName(), "Tour");
  EXPECT_EQ(player_->GetCurrentRecordingName(), "Tour");
}

TEST_F(NarrationRecordingTest, ThumbnailsComeEverySecondAndIndexEntriesEveryThreeWithTheirStreamPositions) {
  StartRecording("Tour");
  // The frame that starts the recording counts with its whole length, so the clock shows 0.25 and
  // not 0.
  EXPECT_EQ(player_->GetElapsedSeconds(), 0.25);
  std::map<double, size_t> positions;
  // The clock goes from 0.25 to 0.25 + 25 * 0.25 = 6.5 s, past the sixth thumbnail and the second
  // timed index entry.
  for (int frame = 0; frame < 25; ++frame) {
    Frame(0.25f);
    // Stores where the stream stood after each frame, to compare with the offsets the player put
    // into its index.
    positions[player_->GetElapsedSeconds()] = player_->GetRecording().Tell();
  }
  std::vector<double> thumbnails;
  for (const auto& [time, picture] : player_->GetRecordingSeekThumbnails()) thumbnails.push_back(time);
  EXPECT_THAT(thumbnails, ElementsAre(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));
  const auto& index = player_->GetRecordingIndex();
  std::vector<double> keys;
  for (const auto& [time, entry] : index) keys.push_back(time);
  // The entry made at the start has the key -1.0 and offset 0, which sorts it before any recorded
  // time; the others follow at 3 and 6 s.
  ASSERT_THAT(keys, ElementsAre(-1.0, 3.0, 6.0));
  EXPECT_EQ(index.at(-1.0).fileOffset, 0u);
  EXPECT_EQ(index.at(3.0).fileOffset, positions.at(3.0));
  EXPECT_EQ(index.at(6.0).fileOffset, positions.at(6.0));
  EXPECT_GT(index.at(6.0).fileOffset, index.at(3.0).fileOffset) << "the client kept recording in between";
}

TEST_F(NarrationRecordingTest, TheThumbnailTimerStartsAgainFromZero) {
  StartRecording("Tour", 0.4f);
  // With frames of 0.4 s the first second is passed at 1.2. The timer then starts from 0 and drops
  // the 0.2 left over, so the next comes at 2.4 and the fifth at 6.0. Carrying the rest over would
  // give 2.0 and 3.2 instead, and six thumbnails.
  for (int frame = 0; frame < 15; ++frame) Frame(0.4f);
  std::vector<double> thumbnails;
  for (const auto& [time, picture] : player_->GetRecordingSeekThumbnails()) thumbnails.push_back(time);
  ASSERT_EQ(thumbnails.size(), 5u);
  for (size_t i = 0; i < thumbnails.size(); ++i) EXPECT_NEAR(thumbnails[i], 1.2 * (i + 1), 1e-4);
}

TEST_F(NarrationRecordingTest, TheFirstFramesHoldTheSceneConstantsInOrderAndNoProject) {
  StartRecording("Tour");
  const std::vector<uint32_t> types = RecordedTypes();
  using P = IStateProcessor;
  const std::vector<uint32_t> constants = {P::SupplementalImage, P::UserEmotions,      P::UserColors,
                                           P::IsRoomOn,          P::SkyboxID,          P::NarrationMenuState,
                                           P::RoomBrightness,    P::UseAutoBrightness, P::FurnitureSettingID,
                                           P::ChairCount,        P::MeshCutDistance,   P::CutMeshes,
                                           P::CutplaneAngleOffset, P::HardwareType,    P::UseHighestTagOpacity,
                                           P::AreMenusOpen,      P::OpenedProject};
  auto at = types.begin();
  for (uint32_t constant : constants) {
    // Each search goes on from the last hit, so other types may lie in between, but a constant
    // written only before its predecessor is not found.
    at = std::find(at, types.end(), constant);
    ASSERT_NE(at, types.end()) << "state type " << constant << " missing or out of order";
  }
  std::string project;
  Replayed().GetStateBuffer().ReadSection(StateBuffer::OpenedProject, project);
  // With no project open the section still exists and holds a lone line break, which a replay can
  // tell from a project's name.
  EXPECT_EQ(project, "\n");
  // The attached project is treated differently: without one, no item of its type is written at
  // all.
  EXPECT_EQ(std::count(types.begin(), types.end(), P::AttachedProject), 0);
  EXPECT_TRUE(player_->GetRecordingIndex().at(-1.0).drawingNodes.empty());
}

// Each project's block carries its own playback rate: the attached
// project's is not the main project's written twice.
TEST_F(NarrationRecordingTest, TheProjectBlocksNameBothProjectsWithTheirOwnFrameRates) {
  auto* main = new VoxelProject(&core_);
  main->Init();
  main->SetProjectName("Main");
  // The two rates differ, 3 here and 5 below, so a block written with the other project's rate
  // would be noticed.
  main->SetFrameHzIndex(3, false);
  core_.SetProject(main);
  auto* attached = new VoxelProject(&core_, true);
  attached->Init();
  attached->SetProjectName("Side");
  attached->SetFrameHzIndex(5, false);
  core_.SetAttachedProject(attached);
  // Both projects are in place before this call, because their blocks are written as the recording
  // starts and no later frame follows here.
  StartRecording("Pair");
  StateSync::WorldState world = Replayed();
  std::string opened;
  std::string other;
  world.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
  world.GetStateBuffer().ReadSection(StateBuffer::AttachedProject, other);
  EXPECT_EQ(opened, "Main");
  EXPECT_EQ(other, "Side");
  // The rates are read from two separate fields; 3 in both would mean that the main project's rate
  // was used twice.
  EXPECT_EQ(world.GetField<uint8_t>(R::FrameHz), 3);
  EXPECT_EQ(world.GetField<uint8_t>(R::AttachedFrameHz), 5);
}

TEST_F(NarrationRecordingTest, TheSkyboxIdTogglesItsEightBitWhileTheRoomKeepsItsTVAndFloor) {
  const struct {
    int setting;
    int recorded;
  } cases[] = {{3, 11}, {9, 1}};
  for (const auto& c : cases) {
    ConfigManager::SetIntVariable("skyboxID", c.setting);
    services_->keepTVAndFloor = true;
    StartRecording("Sky" + std::to_string(c.setting));
    EXPECT_EQ(Replayed().GetField<int32_t>(R::SkyboxID), c.recorded) << "setting " << c.setting;
    // Discarding brings the player back to idle, without which the next case could not start its
    // recording.
    player_->DiscardRecording();
    core_.GetMultiplayerClient()->Deinit();
  }
}

// The studio camera films from its place towards its focus: the recorded
// look direction is the unit vector from the camera to the focus, far from
// the origin too (where normalising the focus alone points elsewhere), and
// straight above or below it. A camera standing on its focus has no
// direction of its own: the render camera's is recorded.
struct StudioViewerCase {
  const char* name;
  glm::vec3 place;
};

// Adds the camera place as a parameter to the recording fixture, so its helpers work unchanged in
// each case.
class StudioViewerRecordingTest : public NarrationRecordingTest,
                                  public testing::WithParamInterface<StudioViewerCase> {};

// The focus lies away from the origin, so the direction to it from the origin differs from the
// direction to it from the camera.
const glm::vec3 kStudioFocus(4.0f, 1.0f, 4.5f);

TEST_P(StudioViewerRecordingTest, TheViewerLooksFromTheCameraAtItsFocus) {
  const glm::vec3 place = GetParam().place;
  services_->droneEnabled = true;
  services_->dronePosition = place;
  services_->droneFocus = kStudioFocus;
  // This has unit length, as 0.36 + 0.64 = 1, and differs from the expected look in the cases
  // where the camera stands off its focus, so using it there by mistake would show.
  const glm::vec3 cameraDirection(0.6f, 0.8f, 0.0f);
  core_.GetCamera()->SetDirection(cameraDirection);
  StartRecording("Studio");
  const StateSync::WorldState world = Replayed();
  EXPECT_EQ(world.GetField<glm::vec3>(R::NarrationViewerPosition), place);
  const glm::vec3 look = world.GetField<glm::vec3>(R::NarrationViewerLookDirection);
  // The exact comparison is enough because the case at the focus uses the very same constant. That
  // case must not reach normalize: a vector of length zero has no direction and would give NaN.
  const glm::vec3 expected = place != kStudioFocus ? glm::normalize(kStudioFocus - place) : cameraDirection;
  // A look direction with NaN in it fails as well, since comparing NaN with any bound is false.
  EXPECT_LT(glm::distance(look, expected), 1e-6f) << look.x << ", " << look.y << ", " << look.z;
}

// For the slanted place the way to the focus is (0, 4, 3) with length 5, so the recorded look has
// to be (0, 0.8, 0.6). Above and below give straight down and straight up, where a direction built
// from a fixed up vector would break down.
INSTANTIATE_TEST_SUITE_P(
    Places, StudioViewerRecordingTest,
    testing::Values(StudioViewerCase{"Slanted", glm::vec3(4.0f, -3.0f, 1.5f)},
                    StudioViewerCase{"Above", kStudioFocus + glm::vec3(0.0f, 0.0f, 2.0f)},
                    StudioViewerCase{"Below", kStudioFocus - glm::vec3(0.0f, 0.0f, 3.0f)},
                    StudioViewerCase{"Level", kStudioFocus + glm::vec3(-2.0f, 0.0f, 0.0f)},
                    StudioViewerCase{"AtTheFocus", kStudioFocus}),
    [](const testing::TestParamInfo<StudioViewerCase>& info) { return std::string(info.param.name); });

TEST_F(NarrationRecordingTest, TheVoiceFileStaysInTheMusicFolderWhateverTheName) {
  StartRecording("../x");
  // The slash is replaced by an underscore and the dots stay, so the name no longer leads out of
  // the folder.
  EXPECT_TRUE(NQ::FileSystem::IsFile(".._x.wav", NQ::Location::UserMusic));
  EXPECT_FALSE(NQ::FileSystem::IsFile("../x.wav", NQ::Location::UserMusic));
}

TEST_F(NarrationRecordingTest, StoppingAsksToSaveAndSavingPutsTheNarrationIntoTheLibrary) {
  StartRecording("Tour");
  Frame(0.5f);
  ASSERT_TRUE(player_->StopRecording());
  EXPECT_EQ(player_->GetState(), NarrationPlayer::AskingToSave);
  ASSERT_EQ(services_->prompts.size(), 1u);
  const auto& prompt = services_->prompts[0];
  EXPECT_EQ(prompt.title, "Save narration?");
  // The prompt has three places for answers; the third has an empty label and an empty action, so
  // only two can be chosen.
  EXPECT_THAT(prompt.options, ElementsAre("Cancel", "Save", ""));
  ASSERT_EQ(prompt.actions.size(), 3u);
  EXPECT_FALSE(prompt.actions[2]);
  // The player has left the recording state and waits for the answer, so a second stop is refused
  // and must not ask again.
  EXPECT_FALSE(player_->StopRecording()) << "only a recording stops";

  // Runs the action that belongs to "Save", as choosing it in the prompt would.
  prompt.actions[1]();
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
  // Both halves of each pair are set, so neither menu keeps showing the prompt or an old narration
  // list.
  EXPECT_TRUE(player_->GetHidePrompt().first && player_->GetHidePrompt().second);
  EXPECT_TRUE(player_->GetAreMenusDirty().first && player_->GetAreMenusDirty().second);
  EXPECT_EQ(player_->GetNameHighlightedInToolMenus(), "Tour");
  // Saving removes the separate voice file from the music folder, unlike cancelling, which leaves
  // it.
  EXPECT_FALSE(NQ::FileSystem::IsFile("Tour.wav", NQ::Location::UserMusic));
  ASSERT_TRUE(core_.GetNarrationLibrary()->HasFile("Tour.vqn"));
  ASSERT_EQ(services_->uploads.size(), 1u);
  EXPECT_EQ(services_->uploads[0].second, "Tour.vqn");
  // Reading the narration back from the library shows that the index, with its start entry of
  // -1.0, was written along with the stream.
  const NarrationFile saved = player_->ReadNarrationFile("Tour");
  EXPECT_EQ(saved.header.formatVersion, 5);
  EXPECT_EQ(saved.narrationIndex.count(-1.0), 1u);
  EXPECT_GT(saved.narration.recording.GetSize(), 0u);
}

// A voice the disk could not take whole is said first in the save prompt,
// and the user still chooses whether to keep the narration.
TEST_F(NarrationRecordingTest, AVoiceTheDiskCannotTakeWholeIsSaidInTheSavePrompt) {
  StartRecording("Tour");
  const std::vector<int16_t> voice(AudioBuffer::kSamples, 100);
  {
    // The limit lasts until the end of this block. Stopping belongs inside it, so that finishing
    // the voice file also meets the full disk.
    const testing_support::FullDisk full(folders_.Root(), 20000);
    // The samples go straight to the recorder, so no microphone is needed; 400 buffers are meant
    // to outgrow the space left.
    for (int i = 0; i < 400; ++i) core_.GetAudioRecorder()->EncodeSamples(voice.data(), AudioBuffer::kBytes);
    // A voice cut short does not make stopping fail; it changes only the text of the prompt.
    ASSERT_TRUE(player_->StopRecording());
  }
  ASSERT_EQ(services_->prompts.size(), 1u);
  EXPECT_EQ(services_->prompts[0].message,
            "The voice could not be written whole: the disk refused it.<n>The narration will be saved to the "
            "narration list and can be<n>deleted at any time.");
  EXPECT_THAT(services_->prompts[0].options, ElementsAre("Cancel", "Save", ""));
}

TEST_F(NarrationRecordingTest, CancellingForgetsTheRecordingAndKeepsTheVoiceFile) {
  StartRecording("Tour");
  ASSERT_TRUE(player_->StopRecording());
  // The highlight is set first, so that finding it empty afterwards shows that cancelling cleared
  // it.
  player_->SetNameHighlightedInToolMenus("Tour");
  // Runs the action of "Cancel", the first of the options.
  services_->prompts.at(0).actions[0]();
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
  EXPECT_TRUE(player_->GetHidePrompt().first && player_->GetHidePrompt().second);
  EXPECT_EQ(player_->GetNameHighlightedInToolMenus(), "");
  EXPECT_TRUE(player_->GetRecordingIndex().empty());
  EXPECT_FALSE(core_.GetNarrationLibrary()->HasFile("Tour.vqn"));
  // Only the recording held by the player is dropped; the voice already written to the music
  // folder remains there.
  EXPECT_TRUE(NQ::FileSystem::IsFile("Tour.wav", NQ::Location::UserMusic));
}

TEST_F(NarrationRecordingTest, ARecordingStartsOnlyFromIdle) {
  StartRecording("Tour");
  // The refused calls leave the running recording alone: the state is still Recording when Play is
  // tried, and it is refused for its state as well.
  EXPECT_FALSE(player_->StartRecording());
  EXPECT_TRUE(log_.Contains("NarrationPlayer is in wrong state for recording."));
  EXPECT_FALSE(player_->Play("Tour"));
  EXPECT_TRUE(log_.Contains("NarrationPlayer is in wrong state for playing."));
}

}  // namespace
