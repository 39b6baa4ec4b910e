// Wrong commands and misses of the spoken commands: command sentences and
// sentences that are no command, each said by four espeak-ng voices at two
// speeds, through WhisperRunner::Transcribe (the engine's own recogniser in
// the embedded interpreter, its confidence test included) and the command
// table of a real Core. A command sentence is right when it reaches the
// command and the words the sentence itself reaches (numbers written in
// digits, as the recogniser writes them; the bound and render-mode words
// as the handlers read them, "minimum" as "lower"), wrong when it reaches
// any other, missed when it reaches none; a sentence that is no command
// should reach none.
//
// Build and run by hand (any build with -DVELQUOR_BUILD_BENCH=ON):
//   cmake --build build/bench --target false_command_bench
//   build/bench/bench/sphinxvoicecontroller/false_command_bench [confidence [margin]]
// They replace the recogniser's MIN_COMMAND_CONFIDENCE and
// MIN_COMPETITOR_MARGIN ("-inf -inf" measures the closed grammar alone).
//
// Printed: each sentence that ran a wrong command; then per voice and
// speed, and in all, the counts of right, wrong and missed commands and of
// non-commands that ran a command.
#include <Python.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/capturesamplerate.h"
#include "audio/wavewriter.h"
#include "core.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "pyvelquor/pyvelquor.h"
#include "pyvelquor/whispermodel.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "support/handledvoicewords.h"
#include "support/spokensentence.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

const char* const kCommands[] = {
    "toggle the key frames",
    "reset the room",
    "set the upper threshold to forty five",
    "show channel two",
    "hide the traces",
    "turn on the podium",
    "close the project",
    "increase the brightness",
    "use the depth map",
    "show the counting points",
    "hide unmasked voxels",
    "set the upper window to twenty",
    "turn off the bounding box",
    "what can i say",
    "auto threshold",
    "disable mesh cuts",
    "turn on voxel interpolation",
    "set the lower window of channel three to two hundred",
    "show masks",
    "decrease the lower threshold by ten percent",
    "show the scale bar",
    "turn on maximum projection",
    "decrease the contrast",
    "set channel two upper window to forty",
};

const char* const kNonCommands[] = {
    "maximum intensity", "zoom in on the cells", "reset the view", "what time is it",
    "the weather is nice today", "can you hear me", "let me think about that", "where did the file go",
    "this looks really interesting", "move it a little to the left", "i am not sure", "hello everyone",
    "open the door please", "how many cells are there", "look at this part here", "thank you very much",
    "that is the nucleus", "we should meet tomorrow", "make it bigger", "go back to the start",
};

const char* const kVoices[] = {"en-us", "en", "en-us+m3", "en+f3"};
const int kSpeeds[] = {120, 170};

struct Counts {
  int right = 0;
  int wrong = 0;
  int missed = 0;
  int falseCommands = 0;
  int nonCommands = 0;
  void Add(const Counts& other) {
    right += other.right;
    wrong += other.wrong;
    missed += other.missed;
    falseCommands += other.falseCommands;
    nonCommands += other.nonCommands;
  }
};

using Arguments = VoiceCmd::VoiceCommandManager::Arguments;

// The command and its words as the handlers read them.
Arguments Meaning(const VoiceCmd::VoiceCommandManager& manager, const std::string& sentence, int& command) {
  Arguments arguments;
  manager.Parse(sentence, command, arguments);
  return testing_support::HandledVoiceWords(arguments);
}

// The sentence as the recogniser writes it (numbers in digits).
std::string Written(const std::string& sentence) {
  const PyGILState_STATE state = PyGILState_Ensure();
  PyObject* module = PyImport_ImportModule("velquor_speech");
  PyObject* text = module ? PyObject_CallMethod(module, "digits_for_numbers", "s", sentence.c_str()) : nullptr;
  const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
  std::string written = utf8 ? utf8 : "";
  if (PyErr_Occurred()) PyErr_Print();
  Py_XDECREF(text);
  Py_XDECREF(module);
  PyGILState_Release(state);
  return written;
}

void PrintRow(const std::string& name, const Counts& c) {
  const int commands = c.right + c.wrong + c.missed;
  std::printf("%-14s %4d %6d (%5.1f%%) %6d (%5.1f%%) %6d (%5.1f%%) %6d of %d (%5.1f%%)\n", name.c_str(), commands,
              c.right, 100.0 * c.right / commands, c.wrong, 100.0 * c.wrong / commands, c.missed,
              100.0 * c.missed / commands, c.falseCommands, c.nonCommands, 100.0 * c.falseCommands / c.nonCommands);
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::RedirectedUserFolders folders;
  testing_support::TempFolder folder;
  setenv("PYTHONPATH", VELQUOR_PYTHON_RESOURCES, 1);
  Pyvelquor::InitThreads();
  if (argc > 1) {
    std::string set = "import velquor_speech\nvelquor_speech.MIN_COMMAND_CONFIDENCE = float('" +
                      std::string(argv[1]) + "')\n";
    if (argc > 2) set += "velquor_speech.MIN_COMPETITOR_MARGIN = float('" + std::string(argv[2]) + "')\n";
    const PyGILState_STATE state = PyGILState_Ensure();
    const int failed = PyRun_SimpleString(set.c_str());
    PyGILState_Release(state);
    if (failed != 0) return 1;
  }
  Core core(glm::ivec2(96, 96), true, false);
  const VoiceCmd::VoiceCommandManager& manager = *core.GetVoiceCommandManager();
  captureSampleRate = testing_support::kSpokenSampleRate;
  auto runner = WhisperRunner::Create({true, nullptr}, std::make_unique<Pyvelquor::WhisperSpeechModel>());
  while (runner->IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto heard = [&](const char* voice, int speed, const char* sentence) {
    const std::vector<int16_t> samples = testing_support::SpokenSentence(folder, voice, sentence, speed);
    if (samples.empty()) std::exit(1);
    return runner->Transcribe(testing_support::MicrophoneRecording(samples), "voiceCommand", true);
  };
  std::map<std::string, Counts> rows;
  for (const char* voice : kVoices) {
    for (int speed : kSpeeds) {
      Counts& counts = rows[std::string(voice) + " " + std::to_string(speed)];
      for (const char* sentence : kCommands) {
        int wanted = -1, got = -1;
        const Arguments meant = Meaning(manager, Written(sentence), wanted);
        const std::string text = heard(voice, speed, sentence);
        const Arguments reached = Meaning(manager, text, got);
        if (got == VoiceCmd::VoiceCommandManager::kNotUnderstood) {
          ++counts.missed;
        } else if (got == wanted && reached == meant) {
          ++counts.right;
        } else {
          ++counts.wrong;
          std::printf("wrong: %s (%s %d) heard as \"%s\"\n", sentence, voice, speed, text.c_str());
        }
      }
      for (const char* sentence : kNonCommands) {
        int got = -1;
        const std::string text = heard(voice, speed, sentence);
        Meaning(manager, text, got);
        ++counts.nonCommands;
        if (got == VoiceCmd::VoiceCommandManager::kNotUnderstood) continue;
        ++counts.falseCommands;
        std::printf("false: %s (%s %d) heard as \"%s\"\n", sentence, voice, speed, text.c_str());
      }
    }
  }
  runner->Stop();
  while (!runner->HasEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::printf("%-14s %4s %15s %15s %15s %22s\n", "voice, wpm", "cmds", "right", "wrong", "missed",
              "non-commands that ran");
  Counts all;
  for (const auto& [name, counts] : rows) {
    PrintRow(name, counts);
    all.Add(counts);
  }
  PrintRow("all", all);
  return 0;
}
