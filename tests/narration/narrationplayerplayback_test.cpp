// Replaying a narration: frames by the clock, the end of the stream, the
// presentation fade, seeking through the index, speeds across starts, the
// refusals, the restore check and the audio side file's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "audio/audioplayer.h"
#include "audio/audioplayertestaccess.h"
#include "narration/narrationplayerfixture.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "statesync/globalstaterecord.h"
#include "support/recordingbuilder.h"
#include "support/tonewav.h"
#include "support/waituntil.h"

namespace {

using testing_support::RecordingBuilder;
using R = StateSync::GlobalStateRecord;


// Holds the narrations that several tests share. The player, its log and the recorded service
// calls come from the base fixture, and the shown scene is reduced to one number, the masks, so
// that a test can tell which frame was applied last.
class NarrationPlaybackTest : public testing_support::NarrationPlayerFixture {
 protected:
  int32_t Masks() { return World().GetField<int32_t>(R::IsShowingMasks); }
  // Frames at 0.5, 1.5 and 2.5 s showing masks 1, 2 and 3; the index entry
  // at 1.0 s holds masks 9 and points at the frame of 1.5 s.
  void AddSeekableNarration(const std::string& name, uint16_t version) {
    std::map<double, NarrationFile::NarrationIndexEntry> index;
    NarrationFile::NarrationIndexEntry entry;
    entry.state.ResetToDefaults();
    // No packet holds masks 9, so seeing 9 proves that the state came from the index entry and not
    // from a replayed frame.
    entry.state.SetField<int32_t>(R::IsShowingMasks, 9);
    // The offset is where the frame of 1.5 s begins, so the first frame takes 20 bytes. Giving
    // that frame other contents means changing this number too.
    entry.fileOffset = 20;
    index[1.0] = entry;
    AddNarration(name, RecordingBuilder().Packet(0.5).Masks(1).Packet(1.5).Masks(2).Packet(2.5).Masks(3).Build(),
                 version, index);
  }
  // The single packet at 0.0 is due as soon as the clock moves, so masks 5 show the first update
  // in which the replay runs.
  PresentationFile::Narration PresentedNarration() {
    PresentationFile::Narration narration;
    narration.narrationName = "Item";
    narration.narrationFormatVersion = 5;
    narration.narrationRecording = RecordingBuilder().Packet(0.0).Masks(5).Build();
    return narration;
  }
};

TEST_F(NarrationPlaybackTest, AFrameIsAppliedInTheUpdateWhoseClockReachesItsTime) {
  AddNarration("Tour", RecordingBuilder().Packet(0.5).Masks(5).Packet(1.0).Masks(7).Build());
  testing_support::CountingCallback played;
  testing_support::CountingCallback stopped;
  player_->SetNarrationPlayCallback(&played);
  player_->SetNarrationStopCallback(&stopped);
  ASSERT_TRUE(player_->Play("Tour"));
  EXPECT_EQ(played.count, 1);
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Playing);
  EXPECT_EQ(player_->GetNarrationFormatVersion(), 5);
  // The duration is the time of the last packet, here 1.0.
  EXPECT_EQ(player_->GetPlayingNarrationDuration(), 1.0f);
  // Steps of 0.5 are exact in binary, so the clock meets the packet times 0.5 and 1.0 exactly, and
  // a frame whose time equals the clock is applied.
  player_->Update(0.5f);
  EXPECT_EQ(Masks(), 5);
  player_->Update(0.5f);
  EXPECT_EQ(Masks(), 7);
  // Applying the last frame does not end the playback; the next update finds no further packet and
  // stops.
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Playing);
  player_->Update(0.5f);
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle) << "the end of the stream stops";
  EXPECT_EQ(stopped.count, 1);
}

// A video of the replay films once the narrator's viewer is placed; a
// recording whose first frame places none is filmed from that frame on
// (else its video would hold no picture at all).
TEST_F(NarrationPlaybackTest, TheNarratorsViewerIsAwaitedUntilTheFirstFrameIsReplayed) {
  AddNarration("Tour", RecordingBuilder().Packet(0.5).Masks(5).Packet(1.0).Masks(7).Build());
  ASSERT_TRUE(player_->Play("Tour"));
  EXPECT_TRUE(player_->IsAwaitingNarratorViewer());
  player_->Update(0.25f);
  EXPECT_TRUE(player_->IsAwaitingNarratorViewer()) << "the first frame is not due yet";
  player_->Update(0.25f);
  EXPECT_EQ(Masks(), 5);
  // The recording holds masks and no viewer position, so what ends the waiting is the first frame
  // itself, at 0.25 + 0.25 = 0.5 s.
  EXPECT_FALSE(player_->GetHasAppliedViewerPosition());
  EXPECT_FALSE(player_->IsAwaitingNarratorViewer());
  ASSERT_TRUE(player_->StopPlaying());
  // Starting the same narration again must raise the waiting once more, although its first frame
  // was replayed before.
  ASSERT_TRUE(player_->Play("Tour"));
  EXPECT_TRUE(player_->IsAwaitingNarratorViewer()) << "each playback waits anew";
}

TEST_F(NarrationPlaybackTest, AFrameTooLongToCountLeavesTheClockWhereItWas) {
  AddNarration("Tour", RecordingBuilder().Packet(0.5).Masks(5).Build());
  ASSERT_TRUE(player_->Play("Tour"));
  // The 0.6 s are dropped whole and not cut to a limit: the clock stays at 0.0, so even the packet
  // at 0.5 is not applied. Updates of 0.5 s do count in the tests around this one.
  player_->Update(0.6f);
  EXPECT_EQ(player_->GetElapsedSeconds(), 0.0);
  EXPECT_NE(Masks(), 5);
}

TEST_F(NarrationPlaybackTest, AnEmptyRecordingStopsInTheFirstUpdate) {
  AddNarration("Empty", NQ::FileHandle(new NQ::MemoryFileAppenable()));
  // Playing a stream without packets is accepted; it is the first update that finds the end and
  // returns the player to idle.
  ASSERT_TRUE(player_->Play("Empty"));
  player_->Update(1.0f / 60.0f);
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
}

TEST_F(NarrationPlaybackTest, ANarrationMissingFromTheLibraryDoesNotPlay) {
  EXPECT_FALSE(player_->Play("Nowhere"));
  // The library is asked for the name with its ending, while the player's own message uses the
  // name as given.
  EXPECT_TRUE(log_.Contains("Narration Library does not contain file 'Nowhere.vqn'"));
  EXPECT_TRUE(log_.Contains("Recording named 'Nowhere' not found. Not playing."));
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
}

TEST_F(NarrationPlaybackTest, DuringThePresentationFadeOutTheReplayStandsStill) {
  const int32_t before = Masks();
  ASSERT_TRUE(player_->PlayPresentation(PresentedNarration()));
  // Four updates of 0.5 s, 2 s together, pass without moving the clock, and even the packet at 0.0
  // waits.
  for (int frame = 0; frame < 4; ++frame) {
    player_->Update(0.5f);
    EXPECT_EQ(player_->GetElapsedSeconds(), 0.0) << "frame " << frame;
    EXPECT_EQ(Masks(), before) << "frame " << frame;
  }
  player_->Update(0.5f);
  // The fifth update counts with its full 0.5 s, so none of the time spent fading out is carried
  // into the replay.
  EXPECT_EQ(player_->GetElapsedSeconds(), 0.5);
  EXPECT_EQ(Masks(), 5) << "the fade-in lets the replay run";
}

TEST_F(NarrationPlaybackTest, APresentationKeepsTheSpeedAndALibraryNarrationStartsAtNormalSpeed) {
  AddNarration("Tour", RecordingBuilder().Packet(0.5).Masks(5).Build());
  // One step up from normal speed is 1.25. It is set before the presentation starts, so keeping it
  // and resetting it can be told apart.
  player_->ChangePlaybackSpeed(true);
  ASSERT_TRUE(player_->PlayPresentation(PresentedNarration()));
  EXPECT_EQ(player_->GetNextTimeMultiplier(), 1.25f);
  // The library narration is started while the presentation is still playing, which the player
  // accepts.
  ASSERT_TRUE(player_->Play("Tour"));
  EXPECT_EQ(player_->GetNextTimeMultiplier(), 1.0f);
  // Index 2 is the place of normal speed, 1.0, in the list of speeds.
  EXPECT_EQ(player_->GetPlaybackSpeedIndex(), 2);
}

TEST_F(NarrationPlaybackTest, SeekingMovesToTheIndexEntryBeforeTheTimeAndReplaysUpToIt) {
  AddSeekableNarration("Tour", 5);
  ASSERT_TRUE(player_->Play("Tour"));
  const struct {
    double to;
    double clock;
    int32_t masks;
  } cases[] = {{-3.0, 0.0, 0}, {0.75, 0.75, 1}, {1.2, 1.2, 9}, {1.6, 1.6, 2}, {0.5, 0.5, 1}};
  for (const auto& c : cases) {
    // Clearing the masks first keeps the result of the seek before from passing as the result of
    // this one.
    World().SetField<int32_t>(R::IsShowingMasks, 0);
    ASSERT_TRUE(player_->Seek(c.to)) << c.to;
    EXPECT_FLOAT_EQ(player_->GetElapsedSeconds(), c.clock) << c.to;
    EXPECT_EQ(Masks(), c.masks) << "seek to " << c.to;
  }
  // The last packet lies at 2.5, so this time already counts as the end: the seek succeeds but
  // stops the player, and the next one is refused because it is idle.
  ASSERT_TRUE(player_->Seek(2.5));
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
  EXPECT_TRUE(log_.Contains("Seeking to end of narration. Stopping narration."));
  EXPECT_FALSE(player_->Seek(1.0));
  EXPECT_TRUE(log_.Contains("Narration is not in correct state for seeking."));
}

TEST_F(NarrationPlaybackTest, OlderFormatsSeekOnlyFromVersionThreeAndVersionFourLeavesDrawingsAlone) {
  AddSeekableNarration("Two", 2);
  ASSERT_TRUE(player_->Play("Two"));
  EXPECT_FALSE(player_->Seek(1.2));
  EXPECT_TRUE(log_.Contains("Narration file with version 2 does not support seeking."));

  AddSeekableNarration("Four", 4);
  // The second narration starts while the first one is still playing.
  ASSERT_TRUE(player_->Play("Four"));
  ASSERT_TRUE(player_->Seek(1.2));
  // The index entry's state is applied in version 4, as the 9 shows, but its drawings are neither
  // set nor cleared.
  EXPECT_EQ(Masks(), 9);
  EXPECT_TRUE(services_->drawingsSet.empty());
  EXPECT_EQ(services_->masksCleared, 0);
}

TEST_F(NarrationPlaybackTest, StoppingWhileIdleStillResetsBothMenuStates) {
  // The call reports failure because nothing was playing, yet the menu state is still sent as 0,
  // so the early refusal must not skip that reset.
  EXPECT_FALSE(player_->StopPlaying());
  ASSERT_FALSE(services_->menuStates.empty());
  EXPECT_EQ(services_->menuStates.back(), 0);
  EXPECT_TRUE(log_.Contains("NarrationPlayer is in wrong state to stop playing."));
}

TEST_F(NarrationPlaybackTest, PausingTwiceRefusesTheSecondAndResumingGoesOn) {
  AddNarration("Tour", RecordingBuilder().Packet(0.5).Masks(5).Build());
  ASSERT_TRUE(player_->Play("Tour"));
  EXPECT_TRUE(player_->PausePlaying());
  EXPECT_FALSE(player_->PausePlaying());
  EXPECT_TRUE(log_.Contains("Must be playing to pause. Not pausing."));
  // This half second would reach the packet if the clock ran; that it is not counted is what lets
  // the same step below arrive at exactly 0.5.
  player_->Update(0.5f);
  EXPECT_EQ(player_->GetElapsedSeconds(), 0.0) << "a paused clock stands still";
  EXPECT_TRUE(player_->ResumePlaying());
  // The first call has already set the player going, so there is no pause left to end.
  EXPECT_FALSE(player_->ResumePlaying());
  player_->Update(0.5f);
  EXPECT_EQ(Masks(), 5);
}

TEST_F(NarrationPlaybackTest, ARestoreNamingAProjectThatIsNotOpenStaysRaisedAfterStopping) {
  const struct {
    const char* project;
    bool stillRestoring;
  } cases[] = {{"Brain", true}, {"\n", false}};
  for (const auto& c : cases) {
    const std::string name = std::string("Restore") + (c.stillRestoring ? "Brain" : "None");
    AddNarration(name, RecordingBuilder().Packet(0.0).Project(c.project).Build());
    ASSERT_TRUE(player_->RestoreState(name));
    // A restore ends like a playback, by running out of packets; the bound keeps a restore that
    // never ends from hanging the test.
    for (int frame = 0; frame < 3 && player_->GetState() != NarrationPlayer::Idle; ++frame) player_->Update(0.1f);
    EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
    EXPECT_EQ(player_->GetIsRestoringState(), c.stillRestoring) << c.project;
    // The flag outlives the stop in the first case, so it is lowered by hand before the second.
    player_->SetIsRestoringState(false);
  }
}

TEST_F(NarrationPlaybackTest, TheAudioSideFileGoesWithAPlayingPlayerAndStaysWithAPausedOne) {
  const struct {
    bool pause;
    bool kept;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    NarrationFile file;
    file.header.formatVersion = 5;
    file.narration.recording = RecordingBuilder().Packet(0.5).Masks(5).Build();
    file.audioTrack = testing_support::ToneWav(48000, 1.0);
    const std::string name = c.pause ? "Paused" : "Playing";
    core_.GetNarrationLibrary()->CreateNarrationFile(file, name);
    // The test makes its own player because it has to destroy it while the narration is playing or
    // paused, which the fixture's player_ does not allow at a chosen point.
    auto player = std::make_unique<NarrationPlayer>(&core_, nullptr);
    ASSERT_TRUE(player->Play(name));
    // Playing writes the track to a side file named after the narration; without this check the
    // case that expects no file could pass with none ever written.
    ASSERT_TRUE(NQ::FileSystem::IsFile(name + ".audio", NQ::Location::UserMusic));
    if (c.pause) player->PausePlaying();
    player.reset();
    EXPECT_EQ(NQ::FileSystem::IsFile(name + ".audio", NQ::Location::UserMusic), c.kept) << name;
  }
}

// The track is there but its side file cannot be written (a folder stands
// where it goes; a full or read-only music folder): the log says which file
// and why, not that the track is missing, and the replay plays silently.
TEST_F(NarrationPlaybackTest, AnAudioSideFileThatCannotBeWrittenIsSaidAndTheReplayPlaysOn) {
  NarrationFile file;
  file.header.formatVersion = 5;
  file.narration.recording = RecordingBuilder().Packet(0.5).Masks(5).Build();
  file.audioTrack = testing_support::ToneWav(48000, 1.0);
  core_.GetNarrationLibrary()->CreateNarrationFile(file, "Blocked");
  const boost::filesystem::path side = NQ::FileSystem::GetAbsolutePath("Blocked.audio", NQ::Location::UserMusic);
  // The folder takes the file's name before the playback starts, so opening that path for writing
  // fails.
  boost::filesystem::create_directories(side);
  ASSERT_TRUE(player_->Play("Blocked"));
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Playing);
  EXPECT_TRUE(log_.Contains("The sound of narration 'Blocked' cannot be played: " + side.string() +
                            " could not be written"))
      << log_.Text();
  // The track does exist in the narration, so a message saying it was not found would mislead.
  EXPECT_FALSE(log_.Contains("not found")) << log_.Text();
  EXPECT_TRUE(boost::filesystem::is_directory(side)) << "what stood there stays";
  player_->Update(0.5f);
  // The scene is replayed by the clock passed to Update and does not need the sound.
  EXPECT_EQ(Masks(), 5);
}

// The audio track stops decoding part-way (the audio player logs the file
// and goes silent): the user watching is told on the HUD, once however many
// frames play on, and again for the next playback that fails.
TEST_F(NarrationPlaybackTest, ATrackThatStopsDecodingIsShownOnTheHUDOncePerPlayback) {
  NarrationFile file;
  file.header.formatVersion = 5;
  // The second packet at 3.0 s keeps the stream going: each playback below runs only five frames
  // of 0.1 s.
  file.narration.recording = RecordingBuilder().Packet(0.5).Masks(5).Packet(3.0).Masks(6).Build();
  file.audioTrack = testing_support::ToneWav(48000, 2.0);
  core_.GetNarrationLibrary()->CreateNarrationFile(file, "Tour");
  AudioPlayer& audio = NarrationPlayerTestAccess::GetAudioPlayer(*player_);
  // One hook serves all three playbacks and this flag decides whether it throws. It is atomic so
  // that it can be switched while another thread reads it.
  std::atomic<bool> armed{true};
  AudioPlayerTestAccess::FailQueueing(audio, armed, [] { throw std::runtime_error("a filter gave up"); });
  // Counts the message over all frames shown so far, across playbacks, so the expected numbers in
  // the table add up: 1, then 2, and still 2 after the playback that does not fail.
  const auto shown = [this] {
    int count = 0;
    for (const auto& frame : services_->texts) {
      count += static_cast<int>(std::count(frame.begin(), frame.end(),
                                           "The narration's sound could not be decoded.\nNow playing silently"));
    }
    return count;
  };
  // Several frames follow the failure, so a message repeated in each frame would raise the count
  // by more than one.
  const auto playAFew = [this] {
    for (int frame = 0; frame < 5; ++frame) player_->Update(0.1f);
  };
  const struct {
    bool fails;
    int shownAfter;
  } playbacks[] = {{true, 1}, {true, 2}, {false, 2}};
  for (const auto& p : playbacks) {
    // The flag is set before the playback starts, so the first sound decoded already meets it.
    armed = p.fails;
    ASSERT_TRUE(player_->Play("Tour"));
    if (p.fails) {
      // The updates must not start before the failure has happened, or they could pass without
      // anything to report.
      ASSERT_TRUE(testing_support::WaitUntil([&] { return audio.HasFailed(); }, std::chrono::seconds(5), "failure"));
    } else {
      // Queued sound shows that decoding got past the hook, so the missing message is not merely a
      // late one.
      ASSERT_TRUE(testing_support::WaitUntil([&] { return audio.GetQueuedFrameCount() > 0; }, std::chrono::seconds(5),
                                             "decoding"));
    }
    playAFew();
    EXPECT_EQ(player_->GetState(), NarrationPlayer::Playing) << "the replay goes on";
    EXPECT_EQ(shown(), p.shownAfter);
    // Stopping ends this playback, so the message may be shown anew in the next one.
    ASSERT_TRUE(player_->StopPlaying());
  }
  EXPECT_TRUE(log_.Contains("Tour.audio: a filter gave up; the sound stops")) << log_.Text();
}

}  // namespace
