// A narration's voice from end to end in the application's frame loop: a
// 440 Hz voice recorded with the narration is stored as a 48 kHz mono WAV
// track, and playing the narration back sounds it at 440 Hz through OpenAL
// (a loopback device stands for the loudspeakers), at double speed too, in
// half the time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "audio/audiorecorder.h"
#include "audio/audiofixtures.h"
#include "audio/openalloopback.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

constexpr int kRate = 48000;
// What the audio scene hands the recorder each time the microphone has
// filled a block.
constexpr int kBlockSamples = 1354;
constexpr double kToneHz = 440.0;
constexpr double kVoiceSeconds = 4.0;
constexpr float kPlaybackStep = 1.0f / 60.0f;
constexpr int kPlaybackStepSamples = kRate / 60;

class NarrationAudioGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    testing_support::UsePlainCaptures(app_);
    core_ = app_.GetCore();
    ASSERT_NE(core_->GetAudioRecorder(), nullptr);
    // Made after the engine's own device: the narration's sources are made
    // in the current context, which is now the loopback's.
    output_ = std::make_unique<audio_fixtures::OpenALLoopback>(kRate);
    ASSERT_TRUE(output_->Valid());
  }
  void TearDown() override {
    app_.Free();
    output_.reset();
  }

  NarrationPlayer& Player() { return *core_->GetNarrationPlayer(); }

  // Records `name` with the voice singing the tone, one microphone block
  // per frame, for kVoiceSeconds after the countdown.
  void RecordVoice(const std::string& name) {
    Player().RecordWithCountdown(name);
    for (int frame = 0; frame < 40 && Player().GetState() != NarrationPlayer::Recording; ++frame) app_.Update(0.25f);
    ASSERT_EQ(Player().GetState(), NarrationPlayer::Recording);
    std::vector<int16_t> block(kBlockSamples);
    const int blocks = static_cast<int>(std::ceil(kVoiceSeconds * kRate / kBlockSamples));
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < kBlockSamples; ++i) {
        const double t = static_cast<double>(b * kBlockSamples + i) / kRate;
        block[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * glm::pi<double>() * kToneHz * t));
      }
      core_->GetAudioRecorder()->EncodeSamples(block.data(), kBlockSamples * 2);
      app_.Update(static_cast<float>(kBlockSamples) / kRate);
    }
    ASSERT_TRUE(Player().StopRecording());
    Player().SaveRecording();
  }
  // Plays frames until the narration ends (at most `limit` seconds);
  // returns the seconds it played. The loopback hears every frame.
  double PlayToTheEnd(double limit) {
    // The audio player decodes the whole track ahead on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double played = 0.0;
    while (Player().GetState() != NarrationPlayer::Idle && played < limit) {
      app_.Update(kPlaybackStep);
      output_->Render(kPlaybackStepSamples);
      played += kPlaybackStep;
    }
    return played;
  }
  double HeardFrequency() const {
    const auto [first, last] = audio_fixtures::SoundSpan(output_->Output());
    if (last - first < static_cast<size_t>(kRate / 2)) return 0.0;
    return audio_fixtures::PeakFrequency(output_->Output(), kRate, first + kRate / 8, kRate / 4, 300, 600);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
  Core* core_ = nullptr;
  std::unique_ptr<audio_fixtures::OpenALLoopback> output_;
};

TEST_F(NarrationAudioGLTest, TheRecordedVoiceIsAMonoWavTrackThatPlaysAtItsPitchAtAnySpeed) {
  RecordVoice("Voice");
  EXPECT_FALSE(NQ::FileSystem::IsFile("Voice.wav", NQ::Location::UserMusic)) << "the voice moved into the narration";

  ASSERT_TRUE(Player().Play("Voice"));
  const boost::filesystem::path track = NQ::FileSystem::GetAbsolutePath("Voice.audio", NQ::Location::UserMusic);
  EXPECT_EQ(audio_fixtures::Probe(track), "codec=pcm_s16le rate=48000 channels=1");
  const double normal = PlayToTheEnd(10.0);
  EXPECT_NEAR(normal, kVoiceSeconds, 0.5);
  EXPECT_NEAR(HeardFrequency(), kToneHz, 2.0) << log_.Text();

  // A fresh device: the second hearing starts from silence.
  output_.reset();
  output_ = std::make_unique<audio_fixtures::OpenALLoopback>(kRate);
  ASSERT_TRUE(Player().Play("Voice"));
  for (int step = 0; step < 3; ++step) Player().ChangePlaybackSpeed(true);
  const double fast = PlayToTheEnd(10.0);
  EXPECT_NEAR(fast, kVoiceSeconds / 2.0, 0.4);
  EXPECT_NEAR(HeardFrequency(), kToneHz, 2.0) << "the tempo changes, the pitch stays";
}

}  // namespace
