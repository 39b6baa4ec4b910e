// Speech to text through the embedded interpreter: the runner's request
// slot against a stand-in recogniser the test controls, and spoken
// sentences decoded by the engine's own recogniser and interpreted as
// voice commands.
#include "pyvelquor/whispermodel.h"

#include <Python.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "audio/capturesamplerate.h"
#include "audio/scriptedinput.h"
#include "audio/voiceactivitydetector.h"
#include "audio/wavewriter.h"
#include "configsettings/configmanager.h"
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
#include "toolchain/components/voicecontrolcomponent.h"
#include "toolchain/tool.h"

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

// Without whisper, a recogniser that does not load (Debian's pocketsphinx
// or its model missing) is said at start in one line with its cause, and
// in no other line. (The engine's own package is in the interpreter's home.)
TEST_F(WhisperRunnerTest, ARecogniserThatDoesNotLoadIsSaidInOneLineWithItsCause) {
  boost::filesystem::create_directories(m_folder / "shadow" / "pocketsphinx");
  m_folder.WriteFile("shadow/pocketsphinx/__init__.py",
                     "raise ModuleNotFoundError(\"No module named 'pocketsphinx'\")\n");
  const struct {
    const char* missing;
    const char* pocketsphinxFolder;  // heads sys.path when set
    const char* modelFolder;         // replaces the package's when set
    const char* cause;
  } cases[] = {
      {"pocketsphinx", "shadow", nullptr, "No module named 'pocketsphinx'"},
      {"the model", nullptr, "/nonexistent/en-us", "/nonexistent/en-us/en-us is missing"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ImportFolder> shadow;
    if (c.pocketsphinxFolder) {
      shadow = std::make_unique<ImportFolder>((m_folder / c.pocketsphinxFolder).string(), "pocketsphinx");
    }
    const ImportFolder package(VELQUOR_PYTHON_RESOURCES, "velquor_speech");
    if (c.modelFolder) {
      RunPython(std::string("import velquor_speech\nvelquor_speech.MODEL_FOLDER = '") + c.modelFolder + "'\n");
    }
    testing_support::LogCapture log;
    auto runner = WhisperRunner::Create({true, nullptr}, std::make_unique<Pyvelquor::WhisperSpeechModel>());
    // Every failure goes on to the stop: a runner left running holds the
    // next test for ever.
    EXPECT_TRUE(WaitFor([&] { return !runner->IsLoading(); }, 10s)) << c.missing;
    std::vector<std::string> said;
    for (const std::string& call : log.Calls()) {
      const bool where = call.rfind("File:", 0) == 0;  // the source of the line before
      if (!where && (call.find("speech") != std::string::npos || call.find("Spoken") != std::string::npos))
        said.push_back(call);
    }
    EXPECT_EQ(said.size(), 1u) << c.missing << ":\n" << log.Text();
    if (said.size() == 1) {
      EXPECT_NE(said[0].find("Spoken commands and dictation are off"), std::string::npos) << said[0];
      EXPECT_NE(said[0].find(c.cause), std::string::npos) << c.missing << ": " << said[0];
    }
    StopAndWait(*runner);
  }
  // The subtitle script, a child process, says it in one line too and
  // writes nothing.
  const std::string out = (m_folder / "outTranscription.json").string();
  const std::string script = "PYTHONPATH=" + (m_folder / "shadow").string() + " /usr/bin/python3 " +
                             VELQUOR_PYTHON_RESOURCES + "/whisperRunner/whisperRunner.py --inputPath " +
                             (m_folder / "talk.wav").string() + " --outputPath " + out + " 2> " +
                             (m_folder / "script.err").string();
  EXPECT_NE(std::system(script.c_str()), 0);
  const std::string said = m_folder.ReadFile("script.err");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("No module named 'pocketsphinx'"), std::string::npos) << said;
  EXPECT_FALSE(boost::filesystem::exists(out));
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

TEST_F(WhisperRunnerTest, TheSubtitleScriptGetsItsArgumentsAfterItsOwnPath) {
  auto runner = WhisperRunner::Create({false, nullptr}, nullptr);
  std::vector<std::string> seen;
  runner->SetScriptLauncher([&](const std::string& folder, const std::string& script,
                                const std::vector<std::string>& arguments) {
    seen = arguments;
    seen.insert(seen.begin(), {folder, script});
    return true;
  });
  EXPECT_TRUE(runner->TranscribeWithMediumModel("in.mp3", "outTranscription.json"));
  EXPECT_EQ(seen, (std::vector<std::string>{"whisperRunner", "whisperRunner.py", "--inputPath", "in.mp3", "--outputPath",
                                            "outTranscription.json", "--model", "medium.en"}));
}

// The shipped subtitle script in a child process started by the built-in
// launcher, without whisper: the engine's own recogniser cuts the speech
// at its pauses, also under steady noise (hiss, a fan's rumble) that fills
// the pauses too. A recording that cannot be decoded writes nothing.
TEST_F(WhisperRunnerTest, TheSubtitleScriptWritesOneSegmentForEachStretchOfSpeechWithoutWhisper) {
  const std::string one = (m_folder / "one.wav").string(), two = (m_folder / "two.wav").string();
  const std::string pause = " " + (m_folder / "pause.wav").string() + " ";
  const std::string talk = (m_folder / "talk.wav").string();
  const std::string say = "/usr/bin/espeak-ng -v en-us -w " + one + " 'thank you very much' && /usr/bin/espeak-ng -v en -w " +
                          two + " 'hello everyone' && /usr/bin/sox -n -r 22050 -c 1" + pause + "trim 0 0.8 && /usr/bin/sox " +
                          one + pause + two + pause + one + " " + talk;
  ASSERT_EQ(std::system(say.c_str()), 0);
  // The built-in launcher: the build's Python folder, beside its data archive.
  auto runner = WhisperRunner::Create({false, nullptr}, nullptr);
  // Noise at a level under the voice's, mixed over the whole track ("" none).
  const struct {
    const char* noise;
    int decibels;
  } cases[] = {{"", 0}, {"whitenoise", -20}, {"brownnoise", -10}};
  for (const auto& c : cases) {
    const std::string name = std::string("talk") + c.noise, mp3 = (m_folder / (name + ".mp3")).string();
    std::string track = talk;
    if (*c.noise) {
      const std::string noise = (m_folder / "noise.wav").string();
      track = (m_folder / "mixed.wav").string();
      const std::string mix = "/usr/bin/sox -R -n -r 22050 -c 1 -b 16 " + noise + " synth 5.7 " + c.noise +
                              " vol " + std::to_string(c.decibels) + " dB && /usr/bin/sox -R -m " + talk + " " +
                              noise + " " + track;
      ASSERT_EQ(std::system(mix.c_str()), 0) << c.noise;
    }
    ASSERT_EQ(std::system(("/usr/bin/ffmpeg -loglevel error -i " + track + " " + mp3).c_str()), 0) << c.noise;
    const std::string out = (m_folder / (name + "Transcription.json")).string();
    ASSERT_TRUE(runner->TranscribeWithMediumModel(mp3, out)) << c.noise;
    // Segments, whether each has words, and where each ends.
    const std::string entries = pyvelquor_test::Evaluate(
        "(lambda d: '%d %d ' % (len(d), all(v['text'] for v in d.values())) + ' '.join('%.1f' % d[str(i)]['end'] "
        "for i in range(len(d))))(__import__('json').load(open('" + out + "')))");
    std::istringstream read(entries);
    int segments = 0, worded = 0;
    std::vector<double> ends(3);
    read >> segments >> worded >> ends[0] >> ends[1] >> ends[2];
    EXPECT_EQ(segments, 3) << c.noise << ": " << entries;
    EXPECT_EQ(worded, 1) << c.noise << ": " << entries;
    // The files end at 1.4, 3.4 and 5.6 s; espeak-ng ends each with about
    // 0.3 s of silence.
    const std::vector<double> spoken = {1.1, 3.1, 5.3};
    for (size_t i = 0; i < ends.size(); ++i) EXPECT_NEAR(ends[i], spoken[i], 0.3) << c.noise << ": " << entries;
  }

  m_folder.WriteFile("cut.mp3", m_folder.ReadFile("talk.mp3").substr(0, 100));
  const std::string cutOut = (m_folder / "cutTranscription.json").string();
  EXPECT_FALSE(runner->TranscribeWithMediumModel((m_folder / "cut.mp3").string(), cutOut));
  EXPECT_FALSE(boost::filesystem::exists(cutOut));
}

struct CommandRecorder : NQ::EventListener<VoiceCmd::VoiceCommandEvent> {
  void OnEvent(const VoiceCmd::VoiceCommandEvent& event) override { events.push_back(event); }
  std::vector<VoiceCmd::VoiceCommandEvent> events;
};

// Spoken sentences decoded by the engine's own recogniser and handed to
// the command manager: commands run their own command with the words said;
// sentences that are no command (each one the closed grammar alone turns
// into a command) run none and are logged as not understood. Commands the
// recogniser once heard as another with a phone-loop margin to spare run
// their own command or none. A command cut off in the middle of a word
// (the button let go too early) runs none.
TEST_F(WhisperRunnerTest, SpokenCommandsRunTheirCommandAndOtherSpeechRunsNone) {
  const ImportFolder ownPackage(VELQUOR_PYTHON_RESOURCES, "velquor_speech");
  testing_support::RedirectedUserFolders folders;
  Core core(glm::ivec2(96, 96), true, false);
  CommandRecorder recorder;
  core.GetEventManager()->Subscribe<VoiceCmd::VoiceCommandEvent>(&recorder, NQ::kAllEventCategories);
  auto runner = LoadedRunner();
  const uint32_t rate = captureSampleRate;
  captureSampleRate = testing_support::kSpokenSampleRate;
  constexpr int kNone = VoiceCmd::VoiceCommandManager::kNotUnderstood;
  struct SpokenCase {
    const char* voice;
    int wordsPerMinute;
    const char* sentence;
    int command;
    int token;
    const char* captured;
    bool orNone = false;
    // The recording ends after this many of the microphone's blocks (0:
    // when the voice ends).
    size_t keptBlocks = 0;
  };
  const SpokenCase cases[] = {
      {"en+f3", 120, "toggle the key frames", 9, 1, "toggle"},
      {"en", 120, "reset the room", 20, 0, "reset the room"},
      {"en-us+m3", 120, "set the upper threshold to forty five", 5, 5, "45"},
      {"en-us", 170, "decrease the contrast", 6, 3, "decrease"},
      {"en-us", 170, "close the project", 18, 0, "close the project"},
      // No bound named: the handler answers how to say it. Once heard with
      // a bound, well clear of every competitor ("decrease the upper
      // threshold", "set the upper threshold to 40" ...), and run.
      {"en+f3", 120, "decrease the threshold", 7, 7, ""},
      {"en-us", 170, "set the threshold to forty", 5, 7, ""},
      {"en-us+m3", 170, "set the window to forty", 5, 7, ""},
      {"en+f3", 120, "increase the window by twenty percent", 7, 7, ""},
      // Heard by the grammar alone as "reset the room", "on room", "on the
      // channel three please", "remove the cut plane", "please opacity up".
      {"en-us", 120, "reset the view", kNone, 0, ""},
      {"en-us+m3", 120, "zoom in on the cells", kNone, 0, ""},
      {"en", 120, "maximum intensity", kNone, 0, ""},
      {"en-us", 120, "move it a little to the left", kNone, 0, ""},
      {"en-us", 120, "this looks really interesting", kNone, 0, ""},
      // Once heard as "decrease the brightness", "hide the masked voxels",
      // "... by 30 percent" and "... to 49".
      {"en", 120, "increase the brightness", 6, 3, "increase", true},
      {"en-us", 170, "hide unmasked voxels", 1, 12, "unmasked voxels", true},
      {"en-us+m3", 120, "decrease the lower threshold by ten percent", 7, 6, "10", true},
      {"en+f3", 170, "set the upper threshold to forty five", 5, 5, "45", true},
      // Cut in "forty" (at 1.52 and 2.2 s) and in "by" (1.61 s); once heard
      // as "... to 4" and "decrease the lower threshold" (by 5 %, not 10 %).
      {"en-us", 170, "set the upper threshold to forty five", kNone, 0, "", false, 18},
      {"en-us", 120, "set the upper threshold to forty five", kNone, 0, "", false, 26},
      {"en-us", 170, "decrease the lower threshold by ten percent", kNone, 0, "", false, 19},
  };
  for (const SpokenCase& c : cases) {
    std::vector<int16_t> samples = testing_support::SpokenSentence(m_folder, c.voice, c.sentence, c.wordsPerMinute);
    ASSERT_FALSE(samples.empty()) << c.sentence;
    if (c.keptBlocks > 0) samples.resize(c.keptBlocks * AudioBuffer::kSamples);
    const WaveWriter microphone = testing_support::MicrophoneRecording(samples);
    const std::string text = runner->Transcribe(microphone, "voiceCommand", true);
    const size_t before = recorder.events.size();
    core.GetVoiceCommandManager()->HandleTranscription(core.GetEventManager(), text);
    if (c.command == kNone || (c.orNone && recorder.events.size() == before)) {
      EXPECT_EQ(recorder.events.size(), before) << c.voice << " " << c.wordsPerMinute << ": " << c.sentence
                                                << " ran a command, heard as " << text;
      const std::vector<std::string>& invalid = core.GetVoiceCommandManager()->GetLog().GetInvalid();
      EXPECT_TRUE(!invalid.empty() && invalid.back() == text) << c.sentence << ": logged as not understood";
      continue;
    }
    // A failure goes on to the next case: the runner must still be stopped
    // at the end, or the next test waits for its thread for ever.
    if (recorder.events.size() != before + 1) {
      ADD_FAILURE() << c.sentence << " heard as " << text;
      continue;
    }
    EXPECT_EQ(recorder.events.back().command, c.command) << text;
    EXPECT_EQ(recorder.events.back().arguments.at(c.token), c.captured) << text;
  }
  captureSampleRate = rate;
  StopAndWait(*runner);
}

// Hold to talk in a running engine: espeak-ng's utterance through the
// scripted microphone into the audio scene (at its capture rate), heard by
// the shipped voice-activity detector, recorded by the push-to-talk
// component, recognised by the engine's own recogniser and run by the
// command table: the setting changes and the voice log keeps the sentence.
// A sentence that is no command changes nothing and is answered as not
// understood. (A headless Core has no HUD; the handlers' replies on it are
// the GL tests' part.)
class SpokenCommandEndToEndTest : public WhisperRunnerTest {
 protected:
  void SetUp() override {
    WhisperRunnerTest::SetUp();
    m_package = std::make_unique<ImportFolder>(VELQUOR_PYTHON_RESOURCES, "velquor_speech");
    Pyvelquor::RegisterSpeechToTextModel();
    AudioDeviceSelector::SetDefaultInputBackend(m_inputs);
    m_core = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
    m_tool = std::make_unique<Tool>(m_core.get(), "pointerTool");
    m_voice = m_tool->AddComponent<VoiceControlComponent>();
    const VoiceActivityDetector* detector = m_core->GetAudioScene()->GetVoiceActivityDetector();
    ASSERT_NE(detector, nullptr) << "a registered recogniser makes the engine listen";
    ASSERT_TRUE(WaitFor(
        [&] {
          TaskManager::GetInstance().Update();
          return !detector->IsLoading() && !m_core->GetWhisperRunner()->IsLoading();
        },
        20s));
  }
  void TearDown() override {
    if (m_core) m_core->GetWhisperRunner()->Stop();
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
    m_tool.reset();
    m_core.reset();
    AudioDeviceSelector::SetDefaultInputBackend(nullptr);
    WhisperRunner::SetModelFactory(nullptr);
    m_package.reset();
  }

  // Holds the Enter button while the microphone says `sentence` and a
  // quarter second of silence; then lets go and runs frames until the
  // transcription has been handled.
  void SayWhileHolding(const char* voice, const char* sentence) {
    std::vector<int16_t> samples = testing_support::SpokenSentence(m_folder, voice, sentence, 120, captureSampleRate);
    ASSERT_FALSE(samples.empty());
    samples.resize(samples.size() + captureSampleRate / 4, 0);
    audio_fixtures::ScriptedMicrophone& microphone = m_inputs->Microphone("Mic");
    ASSERT_TRUE(m_voice->OnButtonPress(nullptr, nullptr, NQ::VR::IController::Enter));
    // The microphone hears the sentence as it is said: a block a frame.
    const float frame = static_cast<float>(AudioBuffer::kSamples) / static_cast<float>(captureSampleRate);
    for (size_t at = 0; at < samples.size(); at += AudioBuffer::kSamples) {
      const size_t end = std::min(samples.size(), at + AudioBuffer::kSamples);
      microphone.waiting.insert(microphone.waiting.end(), samples.begin() + at, samples.begin() + end);
      m_core->GetAudioScene()->Update(frame);
      m_voice->Update(frame);
    }
    const VoiceCmd::VoiceCommandLog& log = m_core->GetVoiceCommandManager()->GetLog();
    const size_t handled = log.GetValid().size() + log.GetInvalid().size();
    m_voice->OnButtonUnpress(nullptr, nullptr, NQ::VR::IController::Enter);
    ASSERT_TRUE(WaitFor(
        [&] {
          TaskManager::GetInstance().Update();
          return log.GetValid().size() + log.GetInvalid().size() > handled;
        },
        20s))
        << sentence << ": never handled; " << m_trace.Text();
  }

  std::shared_ptr<audio_fixtures::ScriptedInputBackend> m_inputs =
      std::make_shared<audio_fixtures::ScriptedInputBackend>(std::vector<std::string>{"Mic"});
  std::unique_ptr<ImportFolder> m_package;
  testing_support::RedirectedUserFolders m_folders;
  std::unique_ptr<Core> m_core;
  std::unique_ptr<Tool> m_tool;
  VoiceControlComponent* m_voice = nullptr;
  testing_support::LogCapture m_trace;
};

TEST_F(SpokenCommandEndToEndTest, AHeldUtteranceRunsItsCommandAndOtherSpeechRunsNone) {
  const VoiceCmd::VoiceCommandLog& log = m_core->GetVoiceCommandManager()->GetLog();
  ConfigManager::SetBoolVariable("interpolateVoxels", false);
  SayWhileHolding("en-us", "turn on voxel interpolation");
  EXPECT_TRUE(ConfigManager::GetBoolVariable("interpolateVoxels")) << m_trace.Text();
  ASSERT_EQ(log.GetValid().size(), 1u);
  EXPECT_EQ(log.GetValid().back(), "turn on voxel interpolation");

  ConfigManager::SetBoolVariable("interpolateVoxels", false);
  testing_support::LogCapture answers;
  SayWhileHolding("en-us", "reset the view");
  EXPECT_FALSE(ConfigManager::GetBoolVariable("interpolateVoxels"));
  EXPECT_EQ(log.GetValid().size(), 1u) << "no command ran";
  EXPECT_TRUE(answers.Contains("Unknown voice command")) << answers.Text();
}

}  // namespace
