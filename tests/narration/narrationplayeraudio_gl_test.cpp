// A narration from end to end in the application's frame loop: a 440 Hz
// voice recorded while the user turns the project is stored as a 48 kHz
// mono WAV track; playing the narration back turns the project as it was
// turned and sounds the voice at 440 Hz through OpenAL (a loopback device
// stands for the loudspeakers), at double speed too, in half the time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "audio/audiorecorder.h"
#include "audio/audiofixtures.h"
#include "audio/openalloopback.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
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
// How fast the user turns the project about z while recording.
constexpr float kTurnRadiansPerSecond = 0.5f;

float TurnOf(const glm::mat4& placement) { return std::atan2(placement[0][1], placement[0][0]); }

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
    project_ = new VoxelProject(core_);
    project_->Init();
    project_->SetProjectName("Turned");
    core_->SetProject(project_);
  }
  void TearDown() override {
    app_.Free();
    output_.reset();
  }

  NarrationPlayer& Player() { return *core_->GetNarrationPlayer(); }

  // Records `name` with the voice singing the tone, one microphone block
  // per frame, for kVoiceSeconds after the countdown, while the project
  // turns as a user's tool turns it.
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
      const float turn = kTurnRadiansPerSecond * static_cast<float>(b * kBlockSamples) / kRate;
      project_->GetTransformation()->SetRotation(glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0.0f, 0.0f, 1.0f)));
      project_->SetIsTransformationDirty(true);
      app_.Update(static_cast<float>(kBlockSamples) / kRate);
    }
    ASSERT_TRUE(Player().StopRecording());
    Player().SaveRecording();
  }
  // Plays frames until the narration ends (at most `limit` seconds);
  // returns the seconds it played. The loopback hears every frame; at
  // `probe` seconds the project's turn is taken with the replay's clock.
  double PlayToTheEnd(double limit, double probe = -1.0) {
    // The audio player decodes the track ahead on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double played = 0.0;
    while (Player().GetState() != NarrationPlayer::Idle && played < limit) {
      if (probe >= 0.0 && played >= probe && probedClock_ < 0.0) {
        probedClock_ = Player().GetElapsedSeconds();
        probedTurn_ = TurnOf(project_->GetTransformation()->GetTransform());
      }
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
  VoxelProject* project_ = nullptr;
  double probedClock_ = -1.0;
  float probedTurn_ = 0.0f;
};

TEST_F(NarrationAudioGLTest, TheReplayTurnsTheProjectAsRecordedAndTheVoicePlaysAtItsPitchAtAnySpeed) {
  RecordVoice("Voice");
  project_->GetTransformation()->SetRotation(glm::mat4(1.0f));
  EXPECT_FALSE(NQ::FileSystem::IsFile("Voice.wav", NQ::Location::UserMusic)) << "the voice moved into the narration";

  ASSERT_TRUE(Player().Play("Voice"));
  const boost::filesystem::path track = NQ::FileSystem::GetAbsolutePath("Voice.audio", NQ::Location::UserMusic);
  EXPECT_EQ(audio_fixtures::Probe(track), "codec=pcm_s16le rate=48000 channels=1");
  const double normal = PlayToTheEnd(10.0, 2.0);
  EXPECT_NEAR(normal, kVoiceSeconds, 0.5);
  ASSERT_GT(probedClock_, 1.5);
  // Within one recorded frame of where the user had turned it by then.
  const float frame = kTurnRadiansPerSecond * static_cast<float>(kBlockSamples) / kRate;
  EXPECT_NEAR(probedTurn_, kTurnRadiansPerSecond * probedClock_, 2.0f * frame);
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
