// Time points and movie playback against a project double whose loads
// finish when the test says so.
#include "projects/voxelproject/timepointplayback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/logcapture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class FakeHost : public TimePointPlayback::Host {
 public:
  int GetFrameCount() const override { return frames; }
  // The slow time point lacks blocks until its ticks have run out.
  int GetMissingBlockCount() const override {
    // The empty check has to come first, since back() on an empty vector is undefined. Only the
    // most recently requested time point counts, so a slow one stops holding things up as soon as
    // another is streamed.
    const bool slow = !streamed.empty() && streamed.back() == slowFrame && slowTicksLeft > 0;
    return slow ? 5 : missing;
  }
  void StreamFrame(int frame) override { streamed.push_back(frame); }
  void ShareTimepoint(int frame) override { told.push_back("timepoint " + std::to_string(frame)); }
  void SharePlaying(bool playing) override { told.push_back(playing ? "playing" : "stopped"); }
  void ShareFrameHz(int index) override { told.push_back("rate " + std::to_string(index)); }

  int frames = 4;
  int missing = 0;
  int slowFrame = -1;
  // The double never lowers this itself. A test counts it down once per tick, which fixes the
  // length of a load in ticks and not in real time.
  int slowTicksLeft = 0;
  std::vector<int> streamed;
  std::vector<std::string> told;
};

class PlaybackTest : public testing::Test {
 protected:
  // Time point 0 shown and complete.
  void StartAt(float hz) {
    playback_.LoadFirstFrame();
    playback_.FinishLoad();
    for (int i = 0; i < playback_.GetFrameHzIndexEnd(); ++i) {
      if (TimePointPlayback::kFrameHzTable[i] == hz) playback_.SetFrameHzIndex(i, false);
    }
    // A rate the table lacks would leave the old one in force; the assertion then returns from
    // this helper before the movie is set playing.
    ASSERT_EQ(playback_.GetFrameHzValue(), hz);
    playback_.SetPlayState(true, false);
  }
  // One frame of the project's update: clock, step, streaming, load end.
  void Tick(float seconds, bool capturing = false, int captureRate = 0) {
    // The order matters: Step decides on the time AdvanceClock has just added, and FinishLoad
    // comes last so that a time point without missing blocks completes within the tick that
    // requested it.
    playback_.AdvanceClock(seconds, capturing, captureRate);
    playback_.Step();
    playback_.FinishLoad();
  }
  std::vector<int> Shown(int ticks, float seconds) {
    std::vector<int> shown;
    for (int i = 0; i < ticks; ++i) {
      Tick(seconds);
      shown.push_back(playback_.GetCurrentFrameId());
    }
    return shown;
  }

  // Declared before playback_, which is constructed with a reference to it and is destroyed first.
  FakeHost host_;
  TimePointPlayback playback_{host_};
};

TEST_F(PlaybackTest, FifteenHertzAtTwentyFramesPerSecondSwitchesEverySecondFrame) {
  // The clock starts afresh at a switch. If the 0.033 s left over at tick 2 were carried on, tick
  // 3 would stand at 0.083 s and switch too early, giving 0, 1, 2.
  StartAt(15.0f);
  // 0.05 s is within 1/15 s, 0.1 s is past it.
  EXPECT_THAT(Shown(8, 0.05f), ElementsAre(0, 1, 1, 2, 2, 3, 3, 0));
  EXPECT_FALSE(playback_.IsMovieStalling());
}

TEST_F(PlaybackTest, BackAndForthTurnsAtBothEnds) {
  playback_.ToggleLoop();
  StartAt(60.0f);
  // Each 0.02 s frame is past 1/60 s.
  EXPECT_THAT(Shown(8, 0.02f), ElementsAre(1, 2, 3, 2, 1, 0, 1, 2));
}

TEST_F(PlaybackTest, ASlowLoadStallsTheMovieUntilTheNextBoundaryAfterIt) {
  StartAt(1.0f);
  // Time point 1 takes 1.5 s (15 frames of 0.1 s) to arrive.
  host_.slowFrame = 1;
  host_.slowTicksLeft = 15;
  int onFrameOne = 0;
  bool stalled = false;
  for (int tick = 0; tick < 100 && playback_.GetCurrentFrameId() < 2; ++tick) {
    Tick(0.1f);
    // Ticks are counted down only while time point 1 is the current one, so its 15 ticks of
    // loading start with the tick that switched to it.
    if (playback_.GetCurrentFrameId() != 1) continue;
    --host_.slowTicksLeft;
    ++onFrameOne;
    stalled = stalled || playback_.IsMovieStalling();
  }
  EXPECT_TRUE(stalled);
  EXPECT_EQ(playback_.GetCurrentFrameId(), 2);
  // The first boundary found it loading; the switch came at the second,
  // about 2 s after the first.
  EXPECT_GE(onFrameOne, 19);
  // Two seconds are 20 ticks of 0.1 s. The range of 19 to 22 leaves room for the float sum of 0.1
  // falling just before or just after a boundary.
  EXPECT_LE(onFrameOne, 22);
  playback_.SetPlayState(false, false);
  Tick(0.1f);
  EXPECT_FALSE(playback_.IsMovieStalling());
}

TEST_F(PlaybackTest, ACaptureAdvancesByItsOwnFrameTimeWhateverTheWallClock) {
  StartAt(10.0f);
  std::vector<int> shown;
  for (float wall : {0.5f, 0.001f, 1.0f, 0.2f, 0.0f, 3.0f, 0.01f, 0.01f, 0.01f}) {
    // At 25 captured frames a second each tick is worth 0.04 s, whether the wall clock says 0 or 3
    // s, so the switches fall on ticks 3, 6 and 9.
    Tick(wall, true, 25);
    shown.push_back(playback_.GetCurrentFrameId());
  }
  // 0.04 and 0.08 s are within 0.1 s, 0.12 s is past it.
  EXPECT_THAT(shown, ElementsAre(0, 0, 1, 1, 1, 2, 2, 2, 3));
}

TEST_F(PlaybackTest, RateIndicesWrapIntoTheTable) {
  struct Case {
    int index;
    float hz;
  };
  // The table has nine rates, so -25 wraps to 2 (3 Hz) and 22 to 4 (10 Hz). The remainder operator
  // alone would turn -25 into -7, which is why negative indices beyond one round are tried.
  for (const Case& c : {Case{-1, 60.0f}, Case{9, 0.5f}, Case{-9, 0.5f}, Case{-10, 60.0f}, Case{-25, 3.0f},
                        Case{22, 10.0f}}) {
    playback_.SetFrameHzIndex(c.index);
    EXPECT_EQ(playback_.GetFrameHzValue(), c.hz) << c.index;
    EXPECT_GE(playback_.GetFrameHzIndex(), 0);
  }
  EXPECT_EQ(playback_.GetFrameHzIndexEnd(), 9);
  playback_.ResetFrameHz();
  EXPECT_EQ(playback_.GetFrameHzValue(), 15.0f);
  EXPECT_EQ(host_.told.back(), "rate 5");
}

TEST_F(PlaybackTest, LoadingTellsTheRoomOnlyWhatAStoppedMovieShows) {
  playback_.LoadFrame(3);
  playback_.LoadFrame(3);
  EXPECT_THAT(host_.streamed, ElementsAre(3));
  EXPECT_THAT(host_.told, ElementsAre("timepoint 3"));
  EXPECT_TRUE(playback_.IsBusy());
  playback_.FinishLoad();
  EXPECT_FALSE(playback_.IsBusy());

  host_.told.clear();
  playback_.SetPlayState(true);
  playback_.LoadFrame(1);
  // The load made while playing was kept from the room. Stopping sends the time point the movie
  // has come to rest on, after the news that it stopped.
  playback_.SetPlayState(false);
  EXPECT_THAT(host_.told, ElementsAre("playing", "stopped", "timepoint 1"));

  host_.told.clear();
  for (int outside : {-1, 4, 100}) playback_.LoadFrame(outside);
  EXPECT_THAT(host_.told, IsEmpty());
  EXPECT_EQ(playback_.GetCurrentFrameId(), 1);
}

TEST_F(PlaybackTest, SteppingByHandWrapsWhenLoopingAndHoldsOtherwise) {
  playback_.LoadFirstFrame();
  playback_.LoadPreviousFrame();
  EXPECT_EQ(playback_.GetCurrentFrameId(), 3);
  playback_.LoadNextFrame();
  EXPECT_EQ(playback_.GetCurrentFrameId(), 0);
  playback_.ToggleLoop();
  playback_.LoadPreviousFrame();
  EXPECT_EQ(playback_.GetCurrentFrameId(), 0);
}

TEST_F(PlaybackTest, AOneFrameProjectWarnsAndStays) {
  host_.frames = 1;
  testing_support::LogCapture log;
  playback_.LoadFirstFrame();
  playback_.LoadNextFrame();
  EXPECT_TRUE(log.Contains("Can not load next frame! There only one frame.")) << log.Text();
  EXPECT_EQ(playback_.GetCurrentFrameId(), 0);
  EXPECT_THAT(host_.streamed, ElementsAre(0));
}

TEST_F(PlaybackTest, AProjectWithoutTimePointsNeverLoads) {
  host_.frames = 0;
  playback_.LoadFirstFrame();
  playback_.LoadNextFrame();
  EXPECT_EQ(playback_.GetCurrentFrameId(), -1);
  EXPECT_THAT(host_.streamed, IsEmpty());
}

TEST_F(PlaybackTest, TheRoomsStateAppliesWithoutBeingSentBack) {
  playback_.LoadFirstFrame();
  host_.told.clear();
  // The arguments after the first are the playing flag, the rate's index and the time point. With
  // false in front the playing flag is not taken over.
  playback_.ApplySharedState(false, true, 2, 3);
  EXPECT_FALSE(playback_.IsPlaying());
  EXPECT_FALSE(playback_.AreMovieControlsDirty());

  playback_.ApplySharedState(true, false, 2, 3);
  EXPECT_EQ(playback_.GetCurrentFrameId(), 3);
  EXPECT_EQ(playback_.GetFrameHzValue(), 3.0f);
  EXPECT_TRUE(playback_.AreMovieControlsDirty());
  // A playing movie keeps its own time point.
  playback_.ApplySharedState(true, true, 2, 1);
  EXPECT_TRUE(playback_.IsPlaying());
  EXPECT_EQ(playback_.GetCurrentFrameId(), 3);
  EXPECT_THAT(host_.told, IsEmpty());
}

}  // namespace
