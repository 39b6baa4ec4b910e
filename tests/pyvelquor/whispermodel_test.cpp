// Speech to text through the embedded interpreter: the runner's request
// slot against a stand-in recogniser the test controls, and spoken
// sentences decoded by the engine's own recogniser and interpreted as
// voice commands.
#include "pyvelquor/whispermodel.h"

#include <Python.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/capturesamplerate.h"
#include "audio/wavewriter.h"
#include "core.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "pyvelquor/testinterpreter.h"
#include "sphinxvoicecontroller/voicecommandevent.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "support/logcapture.h"
#include "support/scopedenvironment.h"
#include "support/spokensentence.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A stand-in for the recogniser package. Its gates hold the model load and
// each transcription until the test opens them; a recording whose first
// sample is 32767 makes it raise, one whose first sample is 1 makes it
// answer without a text.
const char* kWhisperStandIn = R"(import os, threading
load_gate = threading.Event()
load_gate.set()
transcribe_gate = threading.Event()
transcribe_gate.set()
loaded = []
heard = []
released = []
class Model:
    def __init__(self, name):
        self.name = name
    def transcribe(self, audio, **keywords):
        transcribe_gate.wait()
        if audio[:2] == b"\xff\x7f":
            raise RuntimeError("the stand-in refused")
        if audio[:2] == b"\x01\x00":
            return {"words": "no text member"}
        return {"text": "heard %d samples %s" % (len(audio) // 2, sorted(keywords))}
    def __del__(self):
        released.append(self.name)
def load_model(name, download_root=None):
    load_gate.wait()
    loaded.append((name, download_root))
    return Model(name)
def load_audio(path):
    heard.append(os.path.basename(path))
    with open(path, "rb") as f:
        return f.read()[44:]
)";

using pyvelquor_test::Evaluate;
using pyvelquor_test::RunPython;

// `folder` heads sys.path (and `module` leaves sys.modules) for the
// object's lifetime.
class ImportFolder {
 public:
  ImportFolder(const std::string& folder, const std::string& module) : m_folder(folder), m_module(module) {
    RunPython("import sys\nsys.modules.pop('" + m_module + "', None)\nsys.path.insert(0, '" + m_folder + "')\n");
  }
  ~ImportFolder() {
    RunPython("import sys\nsys.path.remove('" + m_folder + "')\nsys.modules.pop('" + m_module + "', None)\n");
  }
  ImportFolder(const ImportFolder&) = delete;
  ImportFolder& operator=(const ImportFolder&) = delete;

 private:
  const std::string m_folder;
  const std::string m_module;
};

WaveWriter RecordingOf(size_t blocks, int16_t first) {
  WaveWriter writer;
  std::vector<int16_t> samples(AudioBuffer::kSamples, 100);
  samples[0] = first;
  for (size_t i = 0; i < blocks; ++i) writer.AppendSamples(samples.data(), static_cast<int>(AudioBuffer::kBytes));
  return writer;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class WhisperRunnerTest : public testing::Test {
 protected:
  void SetUp() override { pyvelquor_test::StartInterpreter(); }
  // A runner in torch mode over the Python model, its model loaded.
  std::shared_ptr<WhisperRunner> LoadedRunner() {
    auto runner = WhisperRunner::Create({true, nullptr}, std::make_unique<Pyvelquor::WhisperSpeechModel>());
    EXPECT_TRUE(WaitFor([&] { return !runner->IsLoading(); }, 10s));
    return runner;
  }
  static void StopAndWait(WhisperRunner& runner) {
    runner.Stop();
    EXPECT_TRUE(WaitFor([&] { return runner.HasEnded(); }, 5s));
  }

  testing_support::TempFolder m_folder;
  // The utterance files go to the user's audio folder: a temporary one.
  const testing_support::ScopedEnvironmentVariable m_data{"XDG_DATA_HOME", (m_folder / "data").c_str()};
};

TEST_F(WhisperRunnerTest, WithoutTorchModeNothingIsWrittenAndTheAnswerIsEmptyAtOnce) {
  WaveWriter writer = RecordingOf(2, 100);
  writer.SetOutputPath(WhisperRunner::UtterancePath("voiceCommand"), NQ::Location::WorkingDir);
  auto runner = WhisperRunner::Create({false, &writer}, std::make_unique<Pyvelquor::WhisperSpeechModel>());
  const auto start = Clock::now();
  EXPECT_EQ(runner->Transcribe("voiceCommand", true), "");
  EXPECT_EQ(runner->Transcribe(writer, "voiceCommand", true), "");
  EXPECT_LT(Clock::now() - start, 50ms);
  EXPECT_FALSE(boost::filesystem::exists(WhisperRunner::UtterancePath("voiceCommand").string() + ".wav"));
  EXPECT_TRUE(runner->IsLoading()) << "no model is ever loaded";
}

TEST_F(WhisperRunnerTest, TheModelLoadsOnceAndEachRequestGetsItsOwnTextUntilTheStop) {
  const ImportFolder standIn(m_folder.Path().string(), "whisper");
  m_folder.WriteFile("whisper.py", kWhisperStandIn);
  RunPython("import whisper\nwhisper.load_gate.clear()\n");
  WaveWriter writer = RecordingOf(1, 100);
  writer.SetOutputPath(WhisperRunner::UtterancePath("voiceCommand"), NQ::Location::WorkingDir);
  auto runner = WhisperRunner::Create({true, &writer}, std::make_unique<Pyvelquor::WhisperSpeechModel>());
  const auto start = Clock::now();
  EXPECT_EQ(runner->Transcribe("voiceCommand", true), "") << "still loading";
  EXPECT_EQ(runner->Transcribe("voiceCommand", false), "");
  EXPECT_LT(Clock::now() - start, 50ms);
  RunPython("import whisper\nwhisper.load_gate.set()\n");
  ASSERT_TRUE(WaitFor([&] { return !runner->IsLoading(); }, 10s));
  const std::string root = Evaluate("__import__('whisper').loaded[0][1]");
  EXPECT_EQ(Evaluate("__import__('whisper').loaded[0][0]"), "base.en");
  EXPECT_EQ(root.substr(root.size() - std::string("python/whisperRunner").size()), "python/whisperRunner");

  EXPECT_EQ(runner->Transcribe("voiceCommand", true), "heard 1354 samples []");
  EXPECT_EQ(runner->Transcribe(RecordingOf(3, 100), "voicePrompt", false), "heard 4062 samples []");
  testing_support::LogCapture log;
  EXPECT_EQ(runner->Transcribe(RecordingOf(1, 32767), "voiceCommand", false), "") << "not the earlier text";
  EXPECT_TRUE(log.Contains("the stand-in refused")) << log.Text();
  EXPECT_EQ(runner->Transcribe(RecordingOf(1, 1), "voiceCommand", false), "");
  EXPECT_TRUE(log.Contains("answered no text")) << log.Text();
  EXPECT_EQ(Evaluate("__import__('whisper').heard"),
            "['voiceCommand.wav', 'voicePrompt.wav', 'voiceCommand.wav', 'voiceCommand.wav']");
  EXPECT_EQ(Evaluate("len(__import__('whisper').loaded)"), "1");

  const auto stop = Clock::now();
  runner->Stop();
  ASSERT_TRUE(WaitFor([&] { return runner->HasEnded(); }, 1s));
  EXPECT_LT(Clock::now() - stop, 150ms) << "an idle loop looks every 50 ms";
  EXPECT_EQ(Evaluate("__import__('whisper').released"), "['base.en']");
  EXPECT_EQ(runner->Transcribe("voiceCommand", true), "") << "after the loop";
}

TEST_F(WhisperRunnerTest, ABusySlotRefusesAtOnceOrAfterAboutFiveSecondsAndTheFirstCallerKeepsItsText) {
  const ImportFolder standIn(m_folder.Path().string(), "whisper");
  m_folder.WriteFile("whisper.py", kWhisperStandIn);
  auto runner = LoadedRunner();
  RunPython("import whisper\nwhisper.transcribe_gate.clear()\n");
  std::string first;
  std::thread caller([&] { first = runner->Transcribe(RecordingOf(2, 100), "voiceCommand", true); });
  ASSERT_TRUE(WaitFor([] { return Evaluate("len(__import__('whisper').heard)") == "1"; }, 5s));
  auto start = Clock::now();
  EXPECT_EQ(runner->Transcribe(RecordingOf(1, 100), "voicePrompt", false), "");
  EXPECT_LT(Clock::now() - start, 50ms);
  start = Clock::now();
  EXPECT_EQ(runner->Transcribe(RecordingOf(1, 100), "voicePrompt", true), "");
  const auto waited = Clock::now() - start;
  EXPECT_GT(waited, 5000ms);
  EXPECT_LT(waited, 6500ms);
  RunPython("import whisper\nwhisper.transcribe_gate.set()\n");
  caller.join();
  EXPECT_EQ(first, "heard 2708 samples []");
  EXPECT_EQ(Evaluate("__import__('whisper').heard"), "['voiceCommand.wav']") << "the refused never wrote or ran";
  StopAndWait(*runner);
}

TEST_F(WhisperRunnerTest, TheSubtitleScriptGetsItsArgumentsAndTheDefaultLauncherRunsNothing) {
  auto runner = WhisperRunner::Create({false, nullptr}, nullptr);
  EXPECT_FALSE(runner->TranscribeWithMediumModel("in.mp3", "outTranscription.json"));
  std::vector<std::string> seen;
  runner->SetScriptLauncher([&](const std::string& folder, const std::string& script,
                                const std::vector<std::string>& arguments) {
    seen = arguments;
    seen.insert(seen.begin(), {folder, script});
    return true;
  });
  EXPECT_TRUE(runner->TranscribeWithMediumModel("in.mp3", "outTranscription.json"));
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[0], "whisperRunner");
  EXPECT_EQ(seen[1], "whisperRunner.py");
  EXPECT_EQ(boost::filesystem::path(seen[2]).filename().string(), "whisperRunner.py");
  EXPECT_EQ(boost::filesystem::path(seen[2]).parent_path().filename().string(), "whisperRunner");
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 3, seen.end()),
            (std::vector<std::string>{"--inputPath", "in.mp3", "--outputPath", "outTranscription.json", "--model",
                                      "medium.en"}));
}

struct CommandRecorder : NQ::EventListener<VoiceCmd::VoiceCommandEvent> {
  void OnEvent(const VoiceCmd::VoiceCommandEvent& event) override { events.push_back(event); }
  std::vector<VoiceCmd::VoiceCommandEvent> events;
};

TEST_F(WhisperRunnerTest, SpokenCommandsAreRecognisedOfflineAndBecomeTheirCommands) {
  const ImportFolder ownPackage(VELQUOR_PYTHON_RESOURCES, "velquor_speech");
  testing_support::RedirectedUserFolders folders;
  Core core(glm::ivec2(96, 96), true, false);
  CommandRecorder recorder;
  core.GetEventManager()->Subscribe<VoiceCmd::VoiceCommandEvent>(&recorder, NQ::kAllEventCategories);
  auto runner = LoadedRunner();
  const uint32_t rate = captureSampleRate;
  captureSampleRate = testing_support::kSpokenSampleRate;
  struct SpokenCase {
    const char* voice;
    const char* sentence;
    int command;
    int token;
    const char* captured;
  };
  const SpokenCase cases[] = {{"en-us", "toggle the key frames", 9, 1, "toggle"},
                          {"en", "reset the room", 20, 0, "reset the room"},
                          {"en-us+m3", "set the upper threshold to forty five", 5, 5, "45"}};
  for (const SpokenCase& c : cases) {
    const std::vector<int16_t> samples = testing_support::SpokenSentence(m_folder, c.voice, c.sentence);
    ASSERT_FALSE(samples.empty()) << c.sentence;
    const WaveWriter microphone = testing_support::MicrophoneRecording(samples);
    const std::string text = runner->Transcribe(microphone, "voiceCommand", true);
    core.GetVoiceCommandManager()->HandleTranscription(core.GetEventManager(), text);
    ASSERT_FALSE(recorder.events.empty()) << c.sentence << " heard as " << text;
    EXPECT_EQ(recorder.events.back().command, c.command) << text;
    EXPECT_EQ(recorder.events.back().arguments.at(c.token), c.captured) << text;
  }
  captureSampleRate = rate;
  StopAndWait(*runner);
}

}  // namespace
