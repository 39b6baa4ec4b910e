#include "audio/audioplayer.h"

#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "audio/audiocapturesink.h"
#include "audio/audiofixtures.h"
#include "audio/audioplayertestaccess.h"
#include "audio/audiosource.h"
#include "audio/capturesamplerate.h"
#include "audio/openalloopback.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;
using audio_fixtures::OpenALLoopback;

constexpr int kRate = 48000;
constexpr double kStep = 0.01;  // seconds of one simulated frame
constexpr int kStepSamples = 480;

struct CaptureCount : AudioCaptureSink {
  void PushAudioBuffer(const void*, int bytes) override {
    ++blocks;
    this->bytes += bytes;
  }
  int blocks = 0;
  int64_t bytes = 0;
};

// Waits until the decode thread has put the whole file into the queue: the
// count stops growing.
void WaitForDecoding(const AudioPlayer& player) {
  ASSERT_TRUE(testing_support::WaitUntil([&] { return player.GetQueuedFrameCount() > 0; }, 5000ms, "decoding"));
  size_t last = 0;
  while (player.GetQueuedFrameCount() != last) {
    last = player.GetQueuedFrameCount();
    std::this_thread::sleep_for(50ms);
  }
}

// Plays for `seconds` of simulated time, one update and one render per step.
void PlayFor(AudioPlayer& player, OpenALLoopback& output, double seconds) {
  for (int step = 0; step < static_cast<int>(seconds / kStep); ++step) {
    player.Update(kStep);
    output.Render(kStepSamples);
  }
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_output.Valid()); }
  std::string Tone(const std::string& name, double seconds) {
    audio_fixtures::WriteTone(m_folder / name, 440.0, seconds, kRate);
    return (m_folder / name).string();
  }

  testing_support::TempFolder m_folder;
  OpenALLoopback m_output{kRate};
};

TEST(AudioPlayerChain, TempoHasSixDecimalsAndTheOutputFourThousandEightHundredSampleFrames) {
  EXPECT_EQ(AudioPlayer::FilterChain(1.0),
            "atempo=1.000000,aformat=sample_fmts=s16:channel_layouts=mono|stereo,asetnsamples=n=4800:p=0");
  EXPECT_EQ(AudioPlayer::FilterChain(0.5),
            "atempo=0.500000,aformat=sample_fmts=s16:channel_layouts=mono|stereo,asetnsamples=n=4800:p=0");
}

TEST_F(AudioPlayerTest, AnyTempoKeepsThePitchAndLosesNoFrame) {
  const struct {
    double seconds;
    float speed;
  } cases[] = {{10.0, 1.5f}, {2.0, 0.5f}, {2.0, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    OpenALLoopback output(kRate);
    CaptureCount capture;
    AudioPlayer player(&capture);
    player.SetSpeed(c.speed);  // closed: kept for the next open
    ASSERT_TRUE(player.Open(Tone("tone.wav", c.seconds).c_str()));
    WaitForDecoding(player);
    player.Play();
    PlayFor(player, output, c.seconds / c.speed + 1.0);
    const auto [first, last] = audio_fixtures::SoundSpan(output.Output());
    const double expected = c.seconds / c.speed * kRate;
    // The tempo filter's window blurs the very edges by a few milliseconds.
    EXPECT_NEAR(static_cast<double>(last - first), expected, 0.025 * kRate);
    EXPECT_NEAR(static_cast<double>(capture.bytes), 2.0 * expected, 2.0 * 4800);
    EXPECT_EQ(player.GetQueuedFrameCount(), 0u);
    EXPECT_EQ(audio_fixtures::PeakFrequency(output.Output(), kRate, first + 4800, 9600, 380, 500), 440);
    EXPECT_NEAR(audio_fixtures::MeanAbs(output.Output(), first + 4800, 9600), 2608.0, 200.0);
    // The position counts media time.
    EXPECT_NEAR(player.GetPosition(), c.seconds + c.speed, 0.05);
  }
}

TEST_F(AudioPlayerTest, ADueFrameWaitsWhileEveryBufferIsQueued) {
  CaptureCount capture;
  AudioPlayer player(&capture);
  ASSERT_TRUE(player.Open(Tone("tone.wav", 2.0).c_str()));
  WaitForDecoding(player);
  const size_t frames = player.GetQueuedFrameCount();
  EXPECT_EQ(frames, 20u);  // 96000 samples in frames of 4800
  player.Play();
  player.Update(5.0);  // every frame is due, but nothing has been rendered
  EXPECT_EQ(player.GetQueuedFrameCount(), frames - AudioSource::kBufferCount);
  EXPECT_EQ(capture.blocks, AudioSource::kBufferCount);
  m_output.Render(3 * 4800);
  player.Update(0.0);
  EXPECT_EQ(player.GetQueuedFrameCount(), frames - AudioSource::kBufferCount - 3);
  EXPECT_EQ(capture.blocks, AudioSource::kBufferCount + 3);
}

TEST_F(AudioPlayerTest, PausedOrClosedUpdatesLeaveThePositionAlone) {
  AudioPlayer player;
  EXPECT_EQ(player.GetSampleRate(), 48000);  // the capture rate before any open
  player.Update(1.0);
  EXPECT_EQ(player.GetPosition(), 0.0);
  {
    testing_support::LogCapture log;
    EXPECT_FALSE(player.Seek(1.0));
    EXPECT_TRUE(log.Contains("E: Audio file must be open to seek")) << log.Text();
  }
  ASSERT_TRUE(player.Open(Tone("tone.wav", 1.0).c_str()));
  WaitForDecoding(player);
  player.Play();
  player.Update(0.25);
  player.Pause();
  player.Update(0.5);
  EXPECT_DOUBLE_EQ(player.GetPosition(), 0.25);
  EXPECT_TRUE(player.IsOpen());
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(AudioPlayerTest, SeekingDropsWhatEndsBeforeThePositionAndMakesANewSource) {
  AudioPlayer player;
  ASSERT_TRUE(player.Open(Tone("tone.wav", 2.0).c_str()));
  WaitForDecoding(player);
  player.SetVolume(0.25f);
  const AudioSource* before = player.GetSource();
  ASSERT_TRUE(player.Seek(1.0));
  EXPECT_NE(player.GetSource(), before);
  EXPECT_EQ(player.GetSource()->GetGain(), 1.0f);
  EXPECT_EQ(player.GetPosition(), 1.0);
  WaitForDecoding(player);
  EXPECT_EQ(player.GetQueuedFrameCount(), 11u);  // the frame ending at 1.0 s stays

  ASSERT_TRUE(player.Seek(30.0));  // past the end
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(player.GetQueuedFrameCount(), 0u);
  player.Play();
  player.Update(0.1);
  EXPECT_EQ(player.GetSource()->GetFreeBufferCount(), static_cast<size_t>(AudioSource::kBufferCount));
}

TEST_F(AudioPlayerTest, SpeedsTheTempoFilterRefusesAreKeptOutAndTheSameSpeedDoesNothing) {
  AudioPlayer player;
  ASSERT_TRUE(player.Open(Tone("tone.wav", 1.0).c_str()));
  const AudioSource* source = player.GetSource();
  player.SetSpeed(1.0f);
  EXPECT_EQ(player.GetSource(), source);
  {
    testing_support::LogCapture log;
    player.SetSpeed(0.1f);
    EXPECT_EQ(player.GetSpeed(), 1.0);
    EXPECT_TRUE(log.Contains("E: Audio speed")) << log.Text();
  }
  WaitForDecoding(player);
  EXPECT_EQ(player.GetQueuedFrameCount(), 10u);

  // A closed player keeps a refused speed until the next open fails on it.
  player.Close();
  player.SetSpeed(0.1f);
  testing_support::LogCapture log;
  EXPECT_FALSE(player.Open(Tone("tone.wav", 1.0).c_str()));
  EXPECT_FALSE(player.IsOpen());
}

// A long file is decoded a stretch at a time as it plays, not whole at
// the open: the queue never holds more than the stretch, and every sample
// still reaches the source and the capture sink.
TEST_F(AudioPlayerTest, ALongFileIsDecodedAheadByAStretchAndLosesNoFrame) {
  constexpr int kToneRate = 8000;
  constexpr double kSeconds = 100.0;
  audio_fixtures::WriteTone(m_folder / "long.wav", 440.0, kSeconds, kToneRate);
  CaptureCount capture;
  AudioPlayer player(&capture);
  ASSERT_TRUE(player.Open((m_folder / "long.wav").c_str()));
  WaitForDecoding(player);
  const size_t stretch = static_cast<size_t>(AudioPlayer::kAheadSeconds * kToneRate / AudioPlayer::kFrameSamples);
  EXPECT_EQ(player.GetQueuedFrameCount(), stretch);
  player.Play();
  size_t most = 0;
  for (int step = 0; step < static_cast<int>((kSeconds + 1.0) / kStep); ++step) {
    player.Update(kStep);
    m_output.Render(kStepSamples);
    most = std::max(most, player.GetQueuedFrameCount());
    // The decode thread keeps up with the clock, as a real frame loop lets it.
    if (step % 50 == 0) std::this_thread::sleep_for(1ms);
  }
  EXPECT_LE(most, stretch + 1);
  EXPECT_EQ(player.GetQueuedFrameCount(), 0u);
  EXPECT_NEAR(static_cast<double>(capture.bytes), 2.0 * kSeconds * kToneRate, 2.0 * AudioPlayer::kFrameSamples);
}

// The decode thread meets an exception (memory it cannot have, or another)
// while it refills the queue of a playing file: the process goes on, the
// sound stops with a line naming the file, and the next Open plays again.
TEST_F(AudioPlayerTest, AFailureInTheDecodeThreadStopsTheSoundNotTheProcess) {
  const struct {
    const char* name;
    std::function<void()> fault;
    const char* logged;
  } faults[] = {
      {"allocation", [] { throw std::bad_alloc(); }, "out of memory while decoding; the sound stops"},
      {"other", [] { throw std::runtime_error("a filter gave up"); }, "a filter gave up; the sound stops"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    AudioPlayer player;
    std::atomic<bool> armed{false};
    AudioPlayerTestAccess::FailQueueing(player, armed, f.fault);
    const std::string tone = Tone("tone.wav", 2.0);
    ASSERT_TRUE(player.Open(tone.c_str()));
    WaitForDecoding(player);
    player.Play();
    PlayFor(player, m_output, 0.3);
    ALint state = 0;
    alGetSourcei(player.GetSource()->GetSourceName(), AL_SOURCE_STATE, &state);
    ASSERT_EQ(state, AL_PLAYING);

    testing_support::LogCapture log;
    armed = true;
    ASSERT_TRUE(player.Seek(0.0));  // the decode thread refills from the start
    ASSERT_TRUE(testing_support::WaitUntil([&] { return player.HasFailed(); }, 5000ms, "the failure"));
    EXPECT_TRUE(log.Contains(tone + ": " + f.logged)) << log.Text();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetQueuedFrameCount(), 0u);
    // Playing on hears nothing more, and Play does not start it again.
    player.Play();
    PlayFor(player, m_output, 0.3);
    EXPECT_FALSE(player.IsPlaying());
    alGetSourcei(player.GetSource()->GetSourceName(), AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    EXPECT_TRUE(player.IsOpen());  // its owner closes it, as any file

    armed = false;
    ASSERT_TRUE(player.Open(tone.c_str()));
    EXPECT_FALSE(player.HasFailed());
    WaitForDecoding(player);
    EXPECT_EQ(player.GetQueuedFrameCount(), 20u);
  }
}

TEST_F(AudioPlayerTest, AFileThatCannotBeReadLeavesThePlayerClosed) {
  AudioPlayer player;
  ASSERT_TRUE(player.Open(Tone("tone.wav", 1.0).c_str()));
  player.Play();
  m_folder.WriteFile("broken.mp3", std::string(3000, '\x55'));
  testing_support::LogCapture log;
  EXPECT_FALSE(player.Open((m_folder / "broken.mp3").c_str()));
  EXPECT_FALSE(player.IsOpen());
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetQueuedFrameCount(), 0u);
  EXPECT_FALSE(player.Open((m_folder / "missing.wav").c_str()));
  EXPECT_TRUE(log.Contains("Could not open file")) << log.Text();
}

}  // namespace
