// Push-to-talk voice commands: which presses and releases are handled, what
// a recording leaves in the Core's wave writer, the transcription handed to
// the command manager cleaned, silence that transcribes nothing, and a
// second recording that cannot change the samples of one still waiting to
// be transcribed.
#include "toolchain/components/voicecontrolcomponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiobuffer.h"
#include "audio/audioscene.h"
#include "audio/voiceactivitydetector.h"
#include "audio/voiceactivitymodel.h"
#include "audio/wavewriter.h"
#include "core.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/tool.h"

namespace {

using namespace std::chrono_literals;
using Button = NQ::VR::IController::Button;

// Hears speech while the last captured block was loud.
struct LoudSampleModel : VoiceActivityModel {
  bool Import() override { return true; }
  bool Load() override { return true; }
  // The audio passed in is ignored: the answer comes from the loudness that Capture sets. Against
  // the limit of 1000, a block of 5000 counts as speech and one of 10 as silence.
  bool HasSpeech(const std::string&) override { return VoiceCommandLoudness() > 1000; }
  // One value shared by every instance, because the factory creates the model and the tests hold
  // no pointer to it. It outlives each test, so TearDown sets it back to 0.
  static int& VoiceCommandLoudness() {
    static int loudness = 0;
    return loudness;
  }
};

class VoiceControlTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the Core is built, so that a detector loading its model from then on gets this
    // one. The factory is static and would carry over to other tests, hence the nullptr in
    // TearDown.
    VoiceActivityDetector::SetModelFactory([] { return std::make_unique<LoudSampleModel>(); });
    // The detection time is static too, while clock_ starts at 0 in each test. A time left by an
    // earlier test could lie ahead of this test's clock.
    VoiceActivityDetector::SetLastDetectionTime(0.0);
    core_ = std::make_unique<Core>(glm::ivec2(96, 96), true, torchMode_);
    // The tests transcribe through their own links. The Core's runner loop
    // would hold a worker for the whole test, and waiting for every task
    // would wait for it.
    if (const std::shared_ptr<WhisperRunner> runner = core_->GetWhisperRunner()) {
      runner->Stop();
      // Without torch the condition holds at the first check, so the runner is then not required
      // to report an end.
      ASSERT_TRUE(testing_support::WaitUntil([&] { return !torchMode_ || runner->HasEnded(); }, 5000ms, "runner stop"));
    }
    tool_ = std::make_unique<Tool>(core_.get(), "pointerTool");
    voice_ = tool_->AddComponent<VoiceControlComponent>();
    VoiceControlComponent::SpeechLinks links;
    // The link holds a reference to the fixture, so no transcription may still be running when the
    // fixture goes; TearDown sees to that through FinishTasks.
    links.transcribe = [this](const WaveWriter& recording, const std::string& name) {
      while (holdTranscription_) std::this_thread::sleep_for(1ms);
      // Taken only after the hold loop, so a held transcription does not keep the mutex while it
      // waits.
      std::lock_guard<std::mutex> lock(mutex_);
      // The block count is read when the transcription runs, not when the button is released.
      // Samples changed in between would therefore show up in it.
      transcribed_.push_back({name, recording.GetBlockCount(), recording.GetOutputPath().string()});
      return answer_;
    };
    links.handleCommand = [this](const std::string& command) { commands_.push_back(command); };
    voice_->SetSpeechLinks(links);
    if (VoiceActivityDetector* detector = Detector()) {
      ASSERT_TRUE(testing_support::WaitUntil(
          [&] {
            // WaitUntil occupies this thread, so nothing else here would call Update. The
            // condition has to do it for a load that is completed through the task manager to be
            // seen as finished.
            TaskManager::GetInstance().Update();
            return !detector->IsLoading();
          },
          5000ms, "voice model load"));
    }
  }
  void TearDown() override {
    // Has to come before FinishTasks: if a failed assertion left a test early with the hold still
    // set, the transcription would spin and WaitForAll would not return.
    holdTranscription_ = false;
    if (VoiceControlComponent::IsListening()) voice_->StopRecording();
    FinishTasks();
    // The tool was built with a raw pointer to the Core, so it goes first. Both wait until
    // FinishTasks has drained the work that may still use them.
    tool_.reset();
    core_.reset();
    VoiceActivityDetector::SetModelFactory(nullptr);
    LoudSampleModel::VoiceCommandLoudness() = 0;
  }

  VoiceActivityDetector* Detector() const { return core_->GetAudioScene()->GetVoiceActivityDetector(); }
  WaveWriter& Writer() const { return *core_->GetWaveWriter(); }

  bool Press(Button button) { return voice_->OnButtonPress(nullptr, nullptr, button); }
  bool Release(Button button) { return voice_->OnButtonUnpress(nullptr, nullptr, button); }

  // One captured microphone block: into the wave writer, as the audio
  // scene hands it on while recording, and past the detector.
  void Capture(int loudness) {
    // Set before Detect, so that the model's answer belongs to this block and not to the previous
    // one.
    LoudSampleModel::VoiceCommandLoudness() = loudness;
    const std::vector<int16_t> block(AudioBuffer::kSamples, static_cast<int16_t>(loudness));
    // The size is in bytes, not samples. Each call while recording adds one block, so two captures
    // are expected as a block count of 2; outside a recording the writer is left alone.
    if (Writer().IsAccepting()) Writer().AppendSamples(block.data(), static_cast<int>(AudioBuffer::kBytes));
    // Advanced before Detect, so the first block is stamped 0.5 and differs from the 0.0 that
    // SetUp stores as the last detection time.
    clock_ += 0.5f;
    if (VoiceActivityDetector* detector = Detector()) detector->Detect(block.data(), clock_);
    voice_->Update(0.016f);
  }

  void FinishTasks() {
    // The wait comes first: Update then deals with what the finished tasks left for this thread,
    // before a test looks at the results.
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
  }

  struct Transcription {
    std::string name;
    size_t blocks;
    std::string path;
  };

  bool torchMode_ = true;
  // Declared before core_, so the folders are redirected before the Core exists and are destroyed
  // after it.
  testing_support::RedirectedUserFolders folders_;
  std::unique_ptr<Core> core_;
  std::unique_ptr<Tool> tool_;
  VoiceControlComponent* voice_ = nullptr;
  float clock_ = 0.0f;
  std::atomic<bool> holdTranscription_{false};
  std::mutex mutex_;
  std::vector<Transcription> transcribed_;  // guarded by mutex_
  // Has capitals, a comma and a question mark, so the raw answer and the cleaned command cannot be
  // confused.
  std::string answer_ = "Show the Mask, please?";
  std::vector<std::string> commands_;
};

TEST(VoiceTranscriptionTest, CapitalsAreLoweredAndPathAndPunctuationBytesDropped) {
  const struct {
    const char* heard;
    const char* command;
  } cases[] = {
      {"Show the Mask, please?", "show the mask please"},
      {"a\\b/c:d*e?f\"g<h>i|j,k", "abcdefghijk"},
      {"Zoom IN 2x.", "zoom in 2x."},
      {"\xC3\x84rger", "\xC3\x84rger"},  // bytes beyond ASCII stay as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VoiceControlComponent::CleanTranscription(c.heard), c.command) << c.heard;
}

TEST_F(VoiceControlTest, TheEnterButtonRecordsAndItsReleaseHandsTheCleanedTextOn) {
  testing_support::LogCapture log;
  EXPECT_TRUE(Press(Button::Enter));
  EXPECT_TRUE(VoiceControlComponent::IsListening());
  EXPECT_TRUE(Writer().IsAccepting());
  EXPECT_EQ(Writer().GetOutputPath().filename().string(), "voiceCommand.wav");
  Capture(5000);
  Capture(5000);
  EXPECT_FALSE(Release(Button::Enter)) << "the release stops the recording but is not handled";
  EXPECT_FALSE(VoiceControlComponent::IsListening());
  EXPECT_FALSE(Writer().IsAccepting());
  FinishTasks();
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0], "show the mask please");
  ASSERT_EQ(transcribed_.size(), 1u);
  EXPECT_EQ(transcribed_[0].name, "voiceCommand");
  EXPECT_EQ(transcribed_[0].blocks, 2u);
  // The log keeps the text as it was heard, while the command manager receives the cleaned form.
  EXPECT_TRUE(log.Contains("Transcribed: Show the Mask, please?"));
}

TEST_F(VoiceControlTest, AnotherPressOfEnterWhileRecordingIsNotHandledAndItsReleaseStillStops) {
  ASSERT_TRUE(Press(Button::Enter));
  Capture(5000);
  EXPECT_FALSE(Press(Button::Enter)) << "already recording";
  EXPECT_TRUE(VoiceControlComponent::IsListening());
  EXPECT_FALSE(Release(Button::Enter));
  EXPECT_FALSE(VoiceControlComponent::IsListening());
  FinishTasks();
  EXPECT_EQ(commands_.size(), 1u);
}

TEST_F(VoiceControlTest, SilenceTranscribesNothingAndWarnsWithItsSourceLine) {
  testing_support::LogCapture log;
  ASSERT_TRUE(Press(Button::Enter));
  Capture(10);
  Capture(10);
  Release(Button::Enter);
  FinishTasks();
  EXPECT_TRUE(commands_.empty());
  // The link itself must not be reached. Checking commands_ alone would not tell a skipped
  // transcription from one whose result was dropped.
  EXPECT_TRUE(transcribed_.empty());
  EXPECT_TRUE(log.Contains("No voice detected. Skipping voice command transcribe step."));
  EXPECT_TRUE(log.Contains("voicecontrolcomponent.cpp\nline:")) << log.Text();
}

TEST_F(VoiceControlTest, SpeechHeardOnceCountsEvenWhenTheRecordingEndsQuiet) {
  ASSERT_TRUE(Press(Button::Enter));
  Capture(5000);
  // At the release the model answers false for this last block, so the command depends on the
  // speech in the first block being remembered.
  Capture(10);
  Release(Button::Enter);
  FinishTasks();
  EXPECT_EQ(commands_.size(), 1u);
}

TEST_F(VoiceControlTest, ASecondRecordingCannotChangeTheSamplesOfOneStillWaitingToBeTranscribed) {
  // Set before the first release, so the first transcription cannot finish before the second
  // recording has been made.
  holdTranscription_ = true;
  ASSERT_TRUE(Press(Button::Enter));
  Capture(5000);
  Capture(5000);
  Release(Button::Enter);
  ASSERT_TRUE(Press(Button::Enter)) << "a new recording starts while the first waits";
  // Five blocks against the first recording's two: if both shared one buffer, the counts could not
  // come out as 2 and 5.
  for (int block = 0; block < 5; ++block) Capture(5000);
  Release(Button::Enter);
  holdTranscription_ = false;
  FinishTasks();
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(transcribed_.size(), 2u);
  std::vector<size_t> blocks{transcribed_[0].blocks, transcribed_[1].blocks};
  // The two transcriptions may finish in either order, so the counts are sorted before they are
  // compared.
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(blocks, (std::vector<size_t>{2u, 5u}));
}

TEST_F(VoiceControlTest, TheMenuButtonIsIgnoredOutsideASteamVRHeadset) {
  EXPECT_FALSE(Press(Button::Menu));
  // A full second passes with the button down, so a hold timer would have had time to start a
  // recording.
  voice_->Update(1.0f);
  EXPECT_FALSE(VoiceControlComponent::IsListening()) << "no hold timer on the desktop";
  EXPECT_FALSE(Release(Button::Menu));
  EXPECT_FALSE(Press(Button::Trigger));
}

class VoiceControlWithoutTorchTest : public VoiceControlTest {
 protected:
  void SetUp() override {
    // The base SetUp passes the flag to the Core's constructor, so changing it afterwards would
    // have no effect.
    torchMode_ = false;
    VoiceControlTest::SetUp();
  }
};

TEST_F(VoiceControlWithoutTorchTest, ButtonsAreAnsweredButNothingIsRecorded) {
  EXPECT_TRUE(Press(Button::Enter));
  EXPECT_FALSE(VoiceControlComponent::IsListening());
  EXPECT_FALSE(Writer().IsAccepting());
  EXPECT_FALSE(Release(Button::Enter));
  FinishTasks();
  EXPECT_TRUE(commands_.empty());
}

}  // namespace
