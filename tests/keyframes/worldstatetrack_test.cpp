// The world-state track on a Core without a display: what it records from
// the shared world state, what it applies back, its record and the
// panoramic capture's turn of the world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframecontextvalues.h"
#include "keyframes/worldstatetrack.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projectfileio/dbaccessor.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

namespace {

using TrackRecord = StateSync::GlobalStateRecord;

// glm stores matrices by column, so the translation lands in column 3, where TrackHeadPosition
// reads it back. The rest stays identity, so two heads built from equal positions also compare
// equal as whole matrices.
glm::mat4 TrackHeadAt(const glm::vec3& position) { return glm::translate(glm::mat4(1.0f), position); }

glm::vec3 TrackHeadPosition(const StateSync::WorldState& state) {
  return glm::vec3(state.GetField<glm::mat4>(TrackRecord::HeadTransform)[3]);
}

// The members are declared in the order they depend on each other: the track is given the
// addresses of the core and the context, so both are built before it and destroyed after it.
class WorldStateTrackTest : public testing::Test {
 protected:
  // Each test starts from the default state, so a field it does not set has a known value in the
  // snapshots.
  void SetUp() override { Shared().ResetToDefaults(); }

  // Returns a reference, not a copy, so a test writes straight into the state the track records
  // from and applies to.
  StateSync::WorldState& Shared() { return *core_.GetWorldState(); }
  // The shared state as a user leaves it: a head and a surface opacity.
  void SetScene(const glm::vec3& head, float opacity) {
    Shared().SetField(TrackRecord::HeadTransform, TrackHeadAt(head));
    Shared().SetField(TrackRecord::SurfaceGlobalOpacity, opacity);
  }

  Core core_{glm::ivec2(96, 96), true, false};
  KeyFrameContextValues context_;
  WorldStateTrack track_{&core_, &context_};
};

TEST_F(WorldStateTrackTest, KeyFramesAreSnapshotsAndDrawingANewTimeAppliesThemOnce) {
  SetScene(glm::vec3(1, 2, 3), 0.25f);
  track_.AddKeyFrame(0, 0, true);
  EXPECT_EQ(context_.GetLastAddedCameraTransform(), TrackHeadAt(glm::vec3(1, 2, 3)));
  // The live scene changes after the recording, and Evaluate must still give the recorded head (1,
  // 2, 3), not (9, 9, 9). A key frame that only referred to the live state would fail here.
  SetScene(glm::vec3(9, 9, 9), 0.75f);
  EXPECT_EQ(TrackHeadPosition(track_.Evaluate(0)), glm::vec3(1, 2, 3));
  // The remote flag is the probe for an apply: the test lowers it, and a Draw that applies the
  // track leaves it raised.
  Shared().SetIsRemoteState(false);

  track_.Draw(0);
  EXPECT_EQ(TrackHeadPosition(Shared()), glm::vec3(1, 2, 3));
  EXPECT_FLOAT_EQ(Shared().GetField<float>(TrackRecord::SurfaceGlobalOpacity), 0.25f);
  EXPECT_TRUE(Shared().GetIsRemoteState());

  // The scene is changed while the time stays at 0. The second Draw(0) must leave both the flag
  // and the head (9, 9, 9) alone; otherwise drawing each frame would undo what a user changes
  // while the time stands still.
  SetScene(glm::vec3(9, 9, 9), 0.75f);
  Shared().SetIsRemoteState(false);
  track_.Draw(0);
  EXPECT_FALSE(Shared().GetIsRemoteState());
  EXPECT_EQ(TrackHeadPosition(Shared()), glm::vec3(9, 9, 9));
  // A different time applies again, although 10 ms lies past the only key frame.
  track_.Draw(10);
  EXPECT_TRUE(Shared().GetIsRemoteState());
  // Applying writes into the shared state's own record, which its sharers see.
  StateSync::WorldState sharer = Shared();
  // The copy was taken before this change and still ends up with the head of the key frame,
  // because it shares one record with the live state. If applying swapped in a new record, the
  // copy would stay at (5, 5, 5).
  SetScene(glm::vec3(5, 5, 5), 0.5f);
  track_.SetTime(0);
  EXPECT_EQ(TrackHeadPosition(sharer), glm::vec3(1, 2, 3));
}

TEST_F(WorldStateTrackTest, PreviousCameraOnAnEmptyTrackAddsNothingAndClearsBothRequests) {
  // Both requests hold for one key frame only. There is no key frame to take a camera from, so
  // nothing is added, yet both must be lowered, or they would carry over to the next key frame the
  // user adds.
  context_.SetUsePrevCamera(true);
  context_.SetIsCapturingPreview(true);
  track_.AddKeyFrame(0, 0, true);
  EXPECT_THAT(track_.GetKeyFrameTimes(), IsEmpty());
  EXPECT_FALSE(context_.GetUsePrevCamera());
  EXPECT_FALSE(context_.GetIsCapturingPreview());
}

TEST_F(WorldStateTrackTest, PreviousCameraTakesTheHeadOfTheKeyFrameStrictlyBefore) {
  SetScene(glm::vec3(1, 0, 0), 0.1f);
  track_.AddKeyFrame(0, 0, true);
  SetScene(glm::vec3(2, 0, 0), 0.2f);
  track_.AddKeyFrame(5000, 0, true);
  // Three heads now compete for the key frame at 5000: x = 1 from time 0, x = 2 from the key frame
  // being overwritten and x = 3 from the live state. Only time 0 is strictly before 5000, so x = 1
  // wins. The request covers the head alone: the opacity is the live 0.3.
  SetScene(glm::vec3(3, 0, 0), 0.3f);
  context_.SetUsePrevCamera(true);
  track_.AddKeyFrame(5000, 0, true);
  EXPECT_FALSE(context_.GetUsePrevCamera());
  const StateSync::WorldState overwritten = track_.Evaluate(5000);
  EXPECT_EQ(TrackHeadPosition(overwritten), glm::vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(overwritten.GetField<float>(TrackRecord::SurfaceGlobalOpacity), 0.3f);
  // The context reports the transform that was stored, not the live head at x = 3.
  EXPECT_EQ(context_.GetLastAddedCameraTransform(), TrackHeadAt(glm::vec3(1, 0, 0)));
  // Adding at a time that already has a key frame replaces it, so there are still two entries,
  // each a pair of time and hold.
  EXPECT_THAT(track_.GetKeyFrameTimes(), ElementsAre(Pair(0, 0), Pair(5000, 0)));
  // Nothing before the time: the current head stays.
  context_.SetUsePrevCamera(true);
  // The key frame at 0 is not before itself, so no earlier head exists. The live head (3, 0, 0)
  // replaces the recorded (1, 0, 0) instead of the request being refused as on an empty track.
  track_.AddKeyFrame(0, 0, true);
  EXPECT_EQ(TrackHeadPosition(track_.Evaluate(0)), glm::vec3(3, 0, 0));
}

TEST_F(WorldStateTrackTest, ReRecordingInsideAHoldKeepsThatKeyFramesHeadTimeAndHold) {
  SetScene(glm::vec3(1, 1, 1), 0.1f);
  // A time of 1000 with a hold of 3000 covers 1000 to 4000, so the recording at 2000 below falls
  // inside it. No second key frame appears: the entry stays (1000, 3000) with its head (1, 1, 1),
  // and just the rest of the state, here the opacity, becomes the live 0.9.
  track_.AddKeyFrame(1000, 3000, true);
  SetScene(glm::vec3(7, 7, 7), 0.9f);
  track_.AddKeyFrame(2000, 0, false);
  EXPECT_THAT(track_.GetKeyFrameTimes(), ElementsAre(Pair(1000, 3000)));
  const StateSync::WorldState rerecorded = track_.Evaluate(1000);
  EXPECT_EQ(TrackHeadPosition(rerecorded), glm::vec3(1, 1, 1));
  EXPECT_FLOAT_EQ(rerecorded.GetField<float>(TrackRecord::SurfaceGlobalOpacity), 0.9f);
}

TEST_F(WorldStateTrackTest, RotationKeyFramesAreThoseWithACount) {
  Shared().SetField(TrackRecord::RotationCount, int32_t{0});
  // The hold of 100 shows that a hold alone does not make a rotation key frame; the recorded count
  // decides.
  track_.AddKeyFrame(0, 100, true);
  Shared().SetField(TrackRecord::RotationCount, int32_t{1});
  track_.AddKeyFrame(1000, 0, true);
  EXPECT_FALSE(track_.IsRotationKeyFrame(0));
  EXPECT_TRUE(track_.IsRotationKeyFrame(1000));
  // A track without key frames answers false for a time it has nothing at.
  EXPECT_FALSE(WorldStateTrack(&core_, &context_).IsRotationKeyFrame(0));
}

TEST_F(WorldStateTrackTest, PanoramicCaptureTurnsTheWorldToTheViewsYawMinusAQuarterTurn) {
  testing_support::FreshSettings settings;
  // Looking along +Y: -Z turned a quarter about X.
  Shared().SetField(TrackRecord::HeadTransform,
                    TrackHeadAt(glm::vec3(0, 0, 2)) * glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
  // The recorded view looks along +Y, a yaw of a quarter turn. Less the quarter turn of the rule
  // this gives 0, the rotation expected below in the modes that turn.
  track_.AddKeyFrame(0, 0, true);
  const std::pair<std::string, bool> modes[] = {{"Mono 360", true}, {"Stereo 180", true}, {"Mono 180", false}};
  for (const auto& [mode, turns] : modes) {
    ConfigManager::SetStringVariableForSession("videoCaptureMode", mode);
    // Set again in each pass, because the capture of the previous mode may have turned the world
    // to 0. Starting from 0.5 makes a turn and the lack of one tell apart.
    core_.GetVRWorldTransform()->SetRotation(0.5f);
    // Outside a capture the mode has no effect, so the rotation must be exactly the 0.5 set above.
    context_.SetIsCapturing(false);
    track_.SetTime(0);
    EXPECT_EQ(core_.GetVRWorldTransform()->GetRotation(), 0.5f) << mode;
    context_.SetIsCapturing(true);
    // The time is the same as in the call before, yet the track must be applied again: unlike
    // Draw, SetTime does not skip a time it has already applied.
    track_.SetTime(0);
    // The camera takes the recorded position in each of the three modes; what depends on the mode
    // is the turn.
    EXPECT_EQ(core_.GetCamera()->GetPosition(), glm::vec3(0, 0, 2)) << mode;
    EXPECT_NEAR(core_.GetVRWorldTransform()->GetRotation(), turns ? 0.0f : 0.5f, 1e-5f) << mode;
  }
}

TEST(WorldStateTrackStorageTest, RecordIsStoredPerExperimentReloadedAndReadableByAnotherProgram) {
  testing_support::TempFolder folder;
  const boost::filesystem::path project = folder / "states.vqg";
  Core core(glm::ivec2(96, 96), true, false);
  KeyFrameContextValues context;
  core.GetWorldState()->ResetToDefaults();
  {
    // The block ends the accessor and both tracks that were given it before the Python process
    // opens the same database. LevelDB locks its folder, so a second opener would be refused while
    // this one is still open.
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(project);
    WorldStateTrack track(&core, &context);
    track.InjectDB(db);
    core.GetWorldState()->SetField(TrackRecord::SurfaceGlobalOpacity, 0.4f);
    track.AddKeyFrame(250, 40, true);
    core.GetWorldState()->SetField(TrackRecord::SurfaceGlobalOpacity, 0.8f);
    track.AddKeyFrame(2000, 0, true);
    // The deleted key frame must be missing after the reload too, so a deletion has to reach the
    // database just as an addition does.
    track.DeleteKeyFrame(2000);
    track.AddKeyFrame(3000, 0, true);
    // The second track loads while the first is still alive, so what it finds was written at the
    // time of each change and not when the first track is destroyed.
    WorldStateTrack reloaded(&core, &context);
    reloaded.InjectDB(db);
    EXPECT_THAT(reloaded.GetKeyFrameTimes(), ElementsAre(Pair(250, 40), Pair(3000, 0)));
    EXPECT_FLOAT_EQ(reloaded.Evaluate(250).GetField<float>(TrackRecord::SurfaceGlobalOpacity), 0.4f);
    EXPECT_FLOAT_EQ(reloaded.Evaluate(3000).GetField<float>(TrackRecord::SurfaceGlobalOpacity), 0.8f);

    std::string bytes;
    ASSERT_TRUE(db.Get("default::worldStateTrack", bytes));
    // Half a record ends before its data does, so reading it fails part way. The reloaded track
    // held two key frames until now and must end up with none, not with the old ones or with those
    // read before the failure.
    bytes.resize(bytes.size() / 2);
    db.Put("default::worldStateTrack", bytes);
    testing_support::LogCapture log;
    reloaded.InjectDB(db);
    EXPECT_THAT(reloaded.GetKeyFrameTimes(), IsEmpty());
    EXPECT_THAT(log.Text(), HasSubstr("Key frames of this project could not be read: IO Error. Failed on "));
    EXPECT_THAT(log.Text(), HasSubstr("The unreadable key frames are kept under \"default::worldStateTrack.damaged\""));
    // This track still has its key frames from before the damage. Giving the last one a hold of 10
    // writes the whole track over the cut record, while the copy under the damaged key must keep
    // its bytes.
    track.MoveKeyFrame(3000, 3000, 10);
    // The user's next change stores the track; the unreadable record stays.
    std::string kept;
    ASSERT_TRUE(db.Get("default::worldStateTrack.damaged", kept));
    EXPECT_EQ(kept, bytes);
  }
  const boost::filesystem::path metadata = folder / "states_metadata";
  // Reads the stored bytes without the engine's own code, as little-endian 32-bit integers. 250 is
  // the time of the first key frame and the closing 10 is the hold the move just gave the last
  // one, so a change of field order or width shows up here.
  const std::string stored = testing_support::Python3Output(
      "import plyvel, sys, struct\n"
      "db = plyvel.DB(sys.argv[1], create_if_missing=False)\n"
      "value = db.get(b\"default::worldStateTrack\")\n"
      "print(struct.unpack(\"<ii\", value[:8]), struct.unpack(\"<i\", value[-4:])[0])\n"
      "db.close()\n",
      metadata.string());
  EXPECT_EQ(stored, "(2, 250) 10\n");
}

// A flipped byte in a stored float: not a number, or infinity.
TEST(WorldStateTrackStorageTest, StoredValuesThatAreNotFiniteNumbersTakeTheirDefaultsWithAWord) {
  testing_support::TempFolder folder;
  Core core(glm::ivec2(96, 96), true, false);
  KeyFrameContextValues context;
  StateSync::WorldState& scene = *core.GetWorldState();
  scene.ResetToDefaults();
  StateSync::WorldState fresh;
  fresh.ResetToDefaults();
  // Fields are addressed by byte offset, and HeadTransform is a run of matrices kMat4Bytes apart;
  // this is the fourth. TrackHeadPosition reads the first one, which the damage to the fourth must
  // not touch.
  const size_t slot3 = TrackRecord::HeadTransform + 3 * TrackRecord::kMat4Bytes;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "nan.vqg");
  {
    WorldStateTrack writer(&core, &context);
    writer.InjectDB(db);
    glm::mat4 lost = TrackHeadAt(glm::vec3(1.0f));
    // Only the x of the translation is lost; y and z stay 1. One bad number is enough for the
    // whole matrix to take its default, as the comparison with the fresh state shows.
    lost[3][0] = std::nanf("");
    scene.SetField(TrackRecord::ProjectTransformation, lost);
    scene.SetField(TrackRecord::HeadTransform, TrackHeadAt(glm::vec3(1, 2, 3)));
    scene.SetField(slot3, TrackHeadAt(glm::vec3(INFINITY, 0.0f, 0.0f)));
    scene.SetField(TrackRecord::SurfaceGlobalOpacity, 0.5f);
    // The values are stored as they stand. They are reported and replaced when a track loads them.
    writer.AddKeyFrame(0, 0, true);
    // Starting from the defaults again leaves the ROI as the one damaged field of the second key
    // frame, so the two messages name different fields.
    scene.ResetToDefaults();
    scene.SetField(TrackRecord::ProjectTransformation, TrackHeadAt(glm::vec3(5, 0, 0)));
    scene.SetField(TrackRecord::ROI, std::array<glm::vec3, 2>{glm::vec3(-INFINITY), glm::vec3(1.0f)});
    writer.AddKeyFrame(3000, 0, true);
  }
  testing_support::LogCapture log;
  WorldStateTrack track(&core, &context);
  track.InjectDB(db);
  ASSERT_THAT(track.GetKeyFrameTimes(), ElementsAre(Pair(0, 0), Pair(3000, 0)));
  // The damaged matrix is the fourth of its run, but the message gives the name of the field it
  // belongs to.
  EXPECT_THAT(log.Text(), HasSubstr("The key frame at 0 ms holds values that are not finite numbers "
                                    "(ProjectTransformation, HeadTransform); they take their defaults."));
  EXPECT_THAT(log.Text(), HasSubstr("The key frame at 3000 ms holds values that are not finite numbers (ROI)"));
  const StateSync::WorldState first = track.Evaluate(0);
  EXPECT_EQ(first.GetField<glm::mat4>(TrackRecord::ProjectTransformation),
            fresh.GetField<glm::mat4>(TrackRecord::ProjectTransformation));
  // Within HeadTransform the replacement goes matrix by matrix: the fourth takes its default and
  // the first keeps (1, 2, 3).
  EXPECT_EQ(first.GetField<glm::mat4>(slot3), fresh.GetField<glm::mat4>(slot3));
  EXPECT_EQ(TrackHeadPosition(first), glm::vec3(1, 2, 3)) << "the other slots stay";
  EXPECT_FLOAT_EQ(first.GetField<float>(TrackRecord::SurfaceGlobalOpacity), 0.5f);
  // Both key frames, the middle and the last step before the second one. A single value that is
  // not finite, left in either key frame, would spread into whatever is blended from it.
  for (const int32_t time : {0, 1500, 2999, 3000}) {
    const StateSync::WorldState applied = track.Evaluate(time);
    const auto floats = applied.GetField<std::array<float, 16>>(TrackRecord::ProjectTransformation);
    for (const float value : floats) EXPECT_TRUE(std::isfinite(value)) << time;
    const auto roi = applied.GetField<std::array<float, 6>>(TrackRecord::ROI);
    for (const float value : roi) EXPECT_TRUE(std::isfinite(value)) << time;
  }
}

// A full disk: the database refuses the write, and every later one.
TEST(WorldStateTrackStorageTest, AChangeTheDatabaseRefusesIsSaidToLastOnlyUntilTheProjectCloses) {
  testing_support::TempFolder folder;
  Core core(glm::ivec2(96, 96), true, false);
  KeyFrameContextValues context;
  core.GetWorldState()->ResetToDefaults();
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "full.vqg");
  WorldStateTrack track(&core, &context);
  track.InjectDB(db);
  track.AddKeyFrame(0, 0, true);
  testing_support::LogCapture log;
  {
    // The disk is full for this block alone, so the key frame at 0 was stored normally and the
    // refused write is the one for 2000.
    const testing_support::FullDisk full(folder / "full_metadata", 1024);
    track.AddKeyFrame(2000, 0, true);
  }
  EXPECT_THAT(log.Text(), HasSubstr("The key frames could not be saved in the project: the changes last only until "
                                    "it closes."));
  // A refused write does not undo the change in memory: the user goes on working with both key
  // frames.
  EXPECT_THAT(track.GetKeyFrameTimes(), ElementsAre(Pair(0, 0), Pair(2000, 0)));
}

// The key-frame tool's move mode moves the key frame under the time every
// frame, mostly nowhere, and also while no key frame is under it.
TEST(WorldStateTrackStorageTest, AMoveOrDeletionThatChangesNothingLeavesTheStoredRecord) {
  testing_support::TempFolder folder;
  Core core(glm::ivec2(96, 96), true, false);
  KeyFrameContextValues context;
  core.GetWorldState()->ResetToDefaults();
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "unchanged.vqg");
  WorldStateTrack writer(&core, &context);
  writer.InjectDB(db);
  writer.AddKeyFrame(0, 500, true);
  writer.AddKeyFrame(2000, 0, true);
  const auto stored = [&db] {
    std::string bytes;
    EXPECT_TRUE(db.Get("default::worldStateTrack", bytes));
    return bytes;
  };
  // Loaded while the record holds two key frames; the writer then adds a third that this track
  // does not know. Any write by the stale track would drop the one at 4000, so even a needless
  // store shows up as a difference in the bytes.
  WorldStateTrack stale(&core, &context);
  stale.InjectDB(db);
  writer.AddKeyFrame(4000, 0, true);
  const std::string three = stored();
  // Moving to the same time with the same hold succeeds without storing. The move to 300 is
  // refused because the first key frame holds from 0 to 500, and the deletion at 1000 finds
  // nothing, since that hold has ended and the next key frame starts at 2000.
  EXPECT_TRUE(stale.MoveKeyFrame(0, 0, 500));
  EXPECT_TRUE(stale.MoveKeyFrame(2000, 2000, 0));
  EXPECT_FALSE(stale.MoveKeyFrame(2000, 300, 0));
  stale.DeleteKeyFrame(1000);
  EXPECT_EQ(stored(), three);

  // A record this engine cannot read stays for the user's next change.
  const std::string cut = three.substr(0, three.size() / 2);
  db.Put("default::worldStateTrack", cut);
  WorldStateTrack unread(&core, &context);
  // After a failed read the track is empty. Storing it now would put an empty track in place of
  // the record, so the failed move and the deletion below must write nothing.
  unread.InjectDB(db);
  ASSERT_THAT(unread.GetKeyFrameTimes(), IsEmpty());
  EXPECT_FALSE(unread.MoveKeyFrame(-1, 100, -1));
  unread.DeleteKeyFrame(0);
  EXPECT_EQ(stored(), cut);

  // A real change, the hold from 500 to 600, does write. It stores the whole track and not the
  // difference, so the reread gives the two key frames this track knows and the one at 4000 is
  // gone.
  EXPECT_TRUE(stale.MoveKeyFrame(0, 0, 600));
  WorldStateTrack reread(&core, &context);
  reread.InjectDB(db);
  EXPECT_THAT(reread.GetKeyFrameTimes(), ElementsAre(Pair(0, 600), Pair(2000, 0)));
}

TEST(WorldStateTrackStorageTest, DeletingAllKeyFramesDeletesTheRecordOnlyWithAnOpenDatabase) {
  testing_support::TempFolder folder;
  Core core(glm::ivec2(96, 96), true, false);
  KeyFrameContextValues context;
  core.GetWorldState()->ResetToDefaults();
  WorldStateTrack inMemory(&core, &context);
  inMemory.AddKeyFrame(0, 0, true);
  // Without InjectDB there is no record to delete. The key frames in memory go all the same, so
  // false here does not mean that nothing was deleted.
  EXPECT_FALSE(inMemory.DeleteAllKeyFrames());
  EXPECT_THAT(inMemory.GetKeyFrameTimes(), IsEmpty());

  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "cleared.vqg");
  WorldStateTrack stored(&core, &context);
  stored.InjectDB(db);
  stored.AddKeyFrame(0, 0, true);
  EXPECT_TRUE(stored.DeleteAllKeyFrames());
  std::string bytes;
  // The key itself is gone; no empty track is stored in its place.
  EXPECT_FALSE(db.Get("default::worldStateTrack", bytes));
}

}  // namespace
