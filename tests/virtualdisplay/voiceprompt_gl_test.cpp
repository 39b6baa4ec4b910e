// The dictation dialog on the machine's voice page: the page's layout from
// the rows of its texts, GetText, the record button's pulse, the silence
// time-out, when transcriptions start and what their results do, answers
// from inside which a new request is shown, transcriptions that finish
// after their request ended, and the dictation file as python3's wave
// module reads it.
#include "virtualdisplay/voiceprompt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "audio/audiobuffer.h"
#include "audio/wavewriter.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "menustates/promptmachinefixture.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace prompt_test {
namespace {

// The microphone, the voice-activity detector and the speech-to-text
// runner as the dialog sees them: speech until `speechUntil` seconds of
// the test's clock, a fixed loudness, and a transcription answered from a
// worker.
struct ScriptedDictation {
  float now = 0.0f;
  float speechUntil = 1.0f;
  int amplitude = 100;
  bool voiceCommand = false;
  // While set, a transcription waits before it answers.
  std::atomic<bool> hold{false};
  std::atomic<int> transcriptions{0};
  std::atomic<int> finished{0};
  std::mutex mutex;
  std::string answer;  // guarded by mutex

  void Answer(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    answer = text;
  }
};

class VoicePromptTest : public PromptMachineTest {
 protected:
  void SetUp() override {
    PromptMachineTest::SetUp();
    VoicePrompt::Links links;
    links.machine = machine_.get();
    links.display = &display_;
    links.waveWriter = &writer_;
    links.amplitude = [this] { return script_.amplitude; };
    links.voiceDetected = [this] { return script_.now <= script_.speechUntil + 1e-4f; };
    links.transcribe = [this](const WaveWriter&) {
      ++script_.transcriptions;
      while (script_.hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::string text;
      {
        std::lock_guard<std::mutex> lock(script_.mutex);
        text = script_.answer;
      }
      ++script_.finished;
      return text;
    };
    links.voiceCommandRecording = [this] { return script_.voiceCommand; };
    dialog_ = std::make_unique<VoicePrompt>(links);
    machine_->SetVoicePrompt(dialog_.get());
  }
  void TearDown() override {
    // A test that stopped while holding a transcription lets it answer.
    script_.hold = false;
    WaitForTranscriptions();
    PromptMachineTest::TearDown();
  }

  void ShowLabelRequest() {
    dialog_->SetPromptText("Dictate new label:");
    dialog_->SetDefaultText("Cancel");
    dialog_->SetAcceptText("Save");
    dialog_->SetSilenceTimeout(2.0f);
    dialog_->SetAcceptCallback([this] { accepted_.push_back(dialog_->GetText()); });
    dialog_->Show();
  }
  // One frame: the microphone's block reaches the writer while it
  // accepts (as the audio scene hands it on), then the dialog's update.
  void Frame(float dt = 0.1f) {
    script_.now += dt;
    ++frame_;
    if (writer_.IsAccepting()) {
      std::vector<int16_t> block(AudioBuffer::kSamples, static_cast<int16_t>(frame_));
      writer_.AppendSamples(block.data(), static_cast<int>(AudioBuffer::kBytes));
    }
    dialog_->Update(dt);
  }
  // The pool's own wait, not a time limit: a loaded machine runs the
  // transcriptions late but still runs them. A worker queues a task's
  // completion before it counts as idle, so the update after the wait
  // runs every completion.
  bool WaitForTranscriptions() {
    TaskManager::GetInstance().WaitForAll();
    RunTasks();
    return dialog_ == nullptr || dialog_->GetPendingTranscriptions() == 0;
  }
  Label* Box() const { return dynamic_cast<Label*>(Element("RenameText")); }
  bool RemoveButtonUsable() const { return Shown("RemoveTextButton") && Interactive("RemoveTextButton"); }

  testing_support::RedirectedUserFolders folders_;
  WaveWriter writer_;
  ScriptedDictation script_;
  std::unique_ptr<VoicePrompt> dialog_;
  std::vector<std::string> accepted_;
  int frame_ = 0;
};

TEST_F(VoicePromptTest, ThePageGrowsWithTheRowsOfItsTexts) {
  ShowLabelRequest();
  ASSERT_TRUE(dialog_->IsShowing());
  EXPECT_FLOAT_EQ(display_.GetPromptHeight(), 0.14f) << "one line each";
  EXPECT_FALSE(Shown("RemoveTextButton"));
  EXPECT_FLOAT_EQ(Anchor("TextBox", kAnchorTop), 80.0f);
  EXPECT_FLOAT_EQ(Anchor("TextBox", kAnchorHeight), 87.0f);
  EXPECT_FLOAT_EQ(Anchor("promptLabel", kAnchorTop), 45.0f);

  std::string twoLines = "dictated";
  while (Box()->GetText().find("<n>") == std::string::npos) {
    twoLines += " dictated";
    dialog_->SetStatusText(twoLines);
  }
  ASSERT_EQ(Box()->GetText().find("<n>", Box()->GetText().find("<n>") + 1), std::string::npos);
  EXPECT_NEAR(display_.GetPromptHeight(), 0.1575f, 1e-6f);
  EXPECT_FLOAT_EQ(Anchor("TextBox", kAnchorHeight), 132.0f);
  EXPECT_EQ(dialog_->GetText(), twoLines) << "a line break reads as one space";
}

TEST_F(VoicePromptTest, ATwoLinePromptMovesTheBoxAndTheRecordButtonDown) {
  std::string prompt;
  while (dialog_->GetPromptText().find("<n>") == std::string::npos) {
    prompt += "Name ";
    dialog_->SetPromptText(prompt);
  }
  dialog_->Show();
  EXPECT_FLOAT_EQ(Anchor("TextBox", kAnchorTop), 45.0f * 2 + 35.0f);
  EXPECT_FLOAT_EQ(Anchor("recordButton", kAnchorTop), 45.0f * 2 + 35.0f);
  EXPECT_FLOAT_EQ(Anchor("promptLabel", kAnchorTop), 65.0f);
}

TEST_F(VoicePromptTest, ThePlaceholderReadsAsNoTextAndTranscriptionsLoseTheirSpaces) {
  ShowLabelRequest();
  EXPECT_EQ(dialog_->GetText(), "") << "\"Press mic to start\"";
  const struct {
    const char* transcribed;
    const char* shown;
  } cases[] = {// The wrapper ends every text with a space, which goes; one more stays.
               {"   Mitochondria", "Mitochondria"}, {"nucleus", "nucleus"}, {"two words ", "two words "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transcribed);
    Press("promptRecord");
    script_.now = 0.0f;
    script_.Answer(c.transcribed);
    for (int frame = 0; frame < 5; ++frame) Frame();
    ASSERT_TRUE(WaitForTranscriptions());
    EXPECT_EQ(dialog_->GetText(), c.shown);
    for (int frame = 0; frame < 40 && dialog_->IsRecording(); ++frame) Frame();
    Press("prompt_remove_voice_text");
    EXPECT_EQ(Box()->GetText(), VoicePrompt::kPlaceholder);
  }
}

TEST_F(VoicePromptTest, RecordingStopsAfterTheSilenceTimeOutAndTranscribesOnlyFreshSpeech) {
  ShowLabelRequest();
  Press("promptRecord");
  ASSERT_TRUE(dialog_->IsRecording());
  EXPECT_TRUE(writer_.IsAccepting());
  EXPECT_FALSE(Interactive("recordButton")) << "not pressed again while recording";
  std::vector<int> starts;
  int stopFrame = 0;
  for (int frame = 1; frame <= 40 && stopFrame == 0; ++frame) {
    const int pendingBefore = dialog_->GetPendingTranscriptions();
    Frame();
    if (dialog_->GetPendingTranscriptions() > pendingBefore) starts.push_back(frame);
    if (dialog_->IsRecording()) {
      EXPECT_NEAR(Anchor("recordButton", kAnchorWidth), 95.7f, 1e-3f) << "an amplitude of 100";
      EXPECT_NEAR(Anchor("recordButton", kAnchorLeft), 61.65f, 1e-3f);
    } else {
      stopFrame = frame;
    }
  }
  // Speech until 1.0 s: silence from the 11th frame; 20 silent frames are
  // the 2 s time-out, and the first frame past them stops.
  EXPECT_GE(stopFrame, 30);
  EXPECT_LE(stopFrame, 31);
  EXPECT_FALSE(writer_.IsAccepting()) << "the writer stopped with the recording";
  EXPECT_FLOAT_EQ(Anchor("recordButton", kAnchorWidth), 87.0f);
  EXPECT_FLOAT_EQ(Anchor("recordButton", kAnchorLeft), 66.0f);
  ASSERT_FALSE(starts.empty());
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 4) << "more than 0.3 s apart";
  EXPECT_LE(starts.back(), 11) << "no transcription without speech since the last one";
  EXPECT_FALSE(RemoveButtonUsable()) << "transcriptions are still pending";
  ASSERT_TRUE(WaitForTranscriptions());
  EXPECT_TRUE(RemoveButtonUsable()) << "nothing pending any more";
  EXPECT_EQ(script_.transcriptions.load(), static_cast<int>(starts.size()));
}

TEST_F(VoicePromptTest, AnAcceptedDictationIsReadByTheCallbackAndAResultOfAnEndedRequestIsDropped) {
  ShowLabelRequest();
  Press("promptRecord");
  script_.Answer("Golgi");
  for (int frame = 0; frame < 5; ++frame) Frame();
  ASSERT_TRUE(WaitForTranscriptions());
  script_.hold = true;
  script_.Answer("late result");
  for (int frame = 0; frame < 5; ++frame) Frame();
  ASSERT_EQ(dialog_->GetPendingTranscriptions(), 1);
  Press("promptOption2");
  RunTasks();
  EXPECT_EQ(accepted_, std::vector<std::string>{"Golgi"});
  EXPECT_FALSE(dialog_->IsShowing());
  EXPECT_FALSE(writer_.IsAccepting()) << "an answer ends the recording";
  ShowLabelRequest();
  ASSERT_TRUE(dialog_->IsShowing());
  script_.hold = false;
  ASSERT_TRUE(WaitForTranscriptions());
  EXPECT_EQ(script_.finished.load(), 2) << "the late transcription ran";
  EXPECT_EQ(dialog_->GetPendingTranscriptions(), 0) << "the old request's completion left the count alone";
  EXPECT_EQ(Box()->GetText(), VoicePrompt::kPlaceholder) << "nor did it write into the new page";
  Press("promptRecord");
  for (int frame = 0; frame < 40 && dialog_->IsRecording(); ++frame) Frame();
  ASSERT_TRUE(WaitForTranscriptions());
  EXPECT_TRUE(RemoveButtonUsable()) << "the count still reaches zero in the new request";
}

TEST_F(VoicePromptTest, ARequestShownFromInsideTheAnswerStays) {
  dialog_->SetPromptText("Dictate new label:");
  dialog_->SetAcceptCallback([this] {
    dialog_->SetPromptText("Dictate another label:");
    dialog_->Show();
  });
  dialog_->Show();
  Press("promptOption2");
  RunTasks();
  EXPECT_TRUE(dialog_->IsShowing());
  EXPECT_TRUE(PromptOpen());
  EXPECT_EQ(Text("promptLabel"), dialog_->GetPromptText());
  Press("promptOption1");
  RunTasks();
  EXPECT_FALSE(dialog_->IsShowing()) << "the default decline only resets";
}

TEST_F(VoicePromptTest, ShowDoesNothingWhileAVoiceCommandOrAnotherPromptHoldsTheView) {
  script_.voiceCommand = true;
  ShowLabelRequest();
  EXPECT_FALSE(dialog_->IsShowing());
  EXPECT_FALSE(PromptOpen());
  script_.voiceCommand = false;
  ASSERT_TRUE(machine_->ShowPrompt("Settings saved", 0.5f));
  const float noticeHeight = display_.GetPromptHeight();
  ShowLabelRequest();
  EXPECT_FALSE(dialog_->IsShowing());
  EXPECT_FLOAT_EQ(display_.GetPromptHeight(), noticeHeight) << "the notice is not laid out as the page";
  Press("promptRecord");
  EXPECT_FALSE(writer_.IsAccepting()) << "no page, no recording";
}

// python3's wave module reads the dictation file: one channel, 16 bits,
// the capture rate, and the first sample of every block.
std::string ReadWithPythonWave(const boost::filesystem::path& file) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, wave, array\n"
      "w = wave.open(sys.argv[1])\n"
      "s = array.array('h', w.readframes(w.getnframes()))\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), "
      "','.join(str(s[i]) for i in range(0, len(s), 1354)))\" " +
      file.string();
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}

TEST_F(VoicePromptTest, TheDictationFileHoldsTheMicrophoneFromThePressToTheSilenceStop) {
  const boost::filesystem::path folder = WhisperRunner::UtterancePath("voicePrompt").parent_path();
  std::vector<int16_t> stale(AudioBuffer::kSamples, -7);
  writer_.AppendSamples(stale.data(), static_cast<int>(AudioBuffer::kBytes));
  ShowLabelRequest();
  Press("promptRecord");
  while (dialog_->IsRecording() && frame_ < 60) Frame();
  const int stopFrame = frame_;
  for (int frame = 0; frame < 3; ++frame) Frame();  // the microphone goes on
  // What the speech-to-text runner does before it reads the file.
  ASSERT_TRUE(writer_.Write());
  const boost::filesystem::path file = folder / "voicePrompt.wav";
  ASSERT_TRUE(boost::filesystem::is_regular_file(file));
  std::string blocks;
  for (int frame = 1; frame <= stopFrame; ++frame) blocks += (frame > 1 ? "," : "") + std::to_string(frame);
  EXPECT_EQ(ReadWithPythonWave(file), "1 2 " + std::to_string(writer_.GetSampleRate()) + " " +
                                           std::to_string(stopFrame * AudioBuffer::kSamples) + " " + blocks + "\n");
  const std::string path = file.string();
  EXPECT_EQ(VoicePrompt::GetRecordingPath(), std::wstring(path.begin(), path.end()));
}

}  // namespace
}  // namespace prompt_test
