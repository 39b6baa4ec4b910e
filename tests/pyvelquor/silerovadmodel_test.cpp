/*
 * Runs the speech detection model and the detector built on it against a fake silero_vad module,
 * so the outcome depends only on the samples supplied. The first test asks the model directly
 * about wave files, before and after the module becomes importable; the second feeds sample
 * buffers to a detector and watches when it asks. Both read the module's calls list to see what
 * reached Python. The interpreter must be running before any Python is executed.
 */
#include "pyvelquor/silerovadmodel.h"

#include <Python.h>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "audio/voiceactivitydetector.h"
#include "audio/wavewriter.h"
#include "nqframework/nqbase/nqclock.h"
#include "pyvelquor/pyvelquor.h"
#include "pyvelquor/testinterpreter.h"
#include "support/logcapture.h"
#include "support/scopedenvironment.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

// A stand-in for the package: it records each question and hears speech in
// any recording with a non-zero byte after the header.
const char* kStandIn = R"(calls = []
def load_silero_vad():
    return "the model"
def read_audio(path):
    with open(path, "rb") as f:
        return f.read()[44:]
def get_speech_timestamps(audio, model, min_speech_duration_ms=0):
    if audio == b"\xff\x7f" * 1354:
        raise RuntimeError("refused")
    calls.append((len(audio), model, min_speech_duration_ms))
    return [{"start": 0, "end": 1}] if any(audio) else []
)";

using pyvelquor_test::Evaluate;
using pyvelquor_test::RunPython;

// The stand-in importable as silero_vad from `folder` for the object's
// lifetime. The interpreter outlives every test, so afterwards the folder
// leaves sys.path and the module sys.modules: a later test imports nothing
// of this one's.
class StandInPackage {
 public:
  explicit StandInPackage(const testing_support::TempFolder& folder) : m_folder(folder.Path().string()) {
    folder.WriteFile("silero_vad.py", kStandIn);
    // Dropping a cached module makes the next import search again, and position 0 puts this folder
    // ahead of any installed package.
    RunPython("import sys\nsys.modules.pop('silero_vad', None)\nsys.path.insert(0, '" + m_folder + "')\n");
  }
  ~StandInPackage() {
    RunPython("import sys\nsys.path.remove('" + m_folder + "')\nsys.modules.pop('silero_vad', None)\n");
  }
  StandInPackage(const StandInPackage&) = delete;
  StandInPackage& operator=(const StandInPackage&) = delete;

 private:
  const std::string m_folder;
};

// Writes 1354 equal 16-bit samples, 2708 bytes, and returns the file's path. The writer is given
// the name without its extension, so ".wav" is added only to the result.
std::string WaveOf(const testing_support::TempFolder& folder, const std::string& name, int16_t value) {
  WaveWriter writer;
  std::vector<int16_t> samples(1354, value);
  writer.AppendSamples(samples.data(), 2708);
  writer.SetOutputPath(folder / name, NQ::Location::WorkingDir);
  EXPECT_TRUE(writer.Write());
  return (folder / (name + ".wav")).string();
}

TEST(SileroVoiceActivityModel, AsksThePackageAndCountsFailuresAsNoSpeech) {
  pyvelquor_test::StartInterpreter();
  testing_support::TempFolder folder;
  {
    testing_support::LogCapture log;
    Pyvelquor::SileroVoiceActivityModel missing;
    EXPECT_FALSE(missing.Import());
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.HasSpeech("anything.wav"));
    EXPECT_TRUE(log.Contains("silero_vad could not be imported")) << log.Text();
  }
  const StandInPackage package(folder);

  Pyvelquor::SileroVoiceActivityModel model;
  ASSERT_TRUE(model.Import());
  ASSERT_TRUE(model.Load());
  EXPECT_TRUE(model.HasSpeech(WaveOf(folder, "speech", 3000)));
  EXPECT_FALSE(model.HasSpeech(WaveOf(folder, "silence", 0)));
  // The length is the sample data in bytes after the 44-byte header, and 50 is the minimum speech
  // duration in milliseconds that the model passes.
  EXPECT_EQ(Evaluate("__import__('silero_vad').calls"),
            "[(2708, 'the model', 50), (2708, 'the model', 50)]");
  testing_support::LogCapture log;
  EXPECT_FALSE(model.HasSpeech(WaveOf(folder, "refused", 32767)));
  EXPECT_TRUE(log.Contains("refused")) << log.Text();
  EXPECT_FALSE(model.HasSpeech((folder / "missing.wav").string()));
}

TEST(SileroVoiceActivityModel, DetectorsOfThisProcessUseIt) {
  pyvelquor_test::StartInterpreter();
  testing_support::TempFolder folder;
  // The detector's scratch folder sits in the local data folder: a
  // temporary one here, never the user's.
  const testing_support::ScopedEnvironmentVariable data("XDG_DATA_HOME", (folder / "data").c_str());
  const StandInPackage package(folder);
  ASSERT_TRUE(VoiceActivityDetector::HasModelFactory());
  // The last detection time is shared by the whole class, so it is set to a known start for the
  // times below.
  VoiceActivityDetector::SetLastDetectionTime(0.0);
  VoiceActivityDetector detector;
  // Loading finishes only while the task manager is updated, so the loop pumps it, for ten seconds
  // at most.
  const int64_t deadline = GetTimeMilliseconds() + 10000;
  while (detector.IsLoading() && GetTimeMilliseconds() < deadline) TaskManager::GetInstance().Update();
  ASSERT_FALSE(detector.IsLoading());
  const std::vector<int16_t> speech(1354, 2000);
  for (const float time : {0.1f, 0.2f, 0.29f}) detector.Detect(speech.data(), time);
  EXPECT_EQ(Evaluate("len(__import__('silero_vad').calls)"), "0");
  EXPECT_FALSE(detector.GetIsVoiceDetected());
  detector.Detect(speech.data(), 0.3f);
  // The buffers from the three earlier calls were kept and go out with the fourth in one question:
  // 4 * 2708 = 10832 bytes.
  EXPECT_EQ(Evaluate("__import__('silero_vad').calls"), "[(10832, 'the model', 50)]");
  EXPECT_TRUE(detector.GetIsVoiceDetected());
  EXPECT_EQ(detector.GetOutputPath(), folder / "data/Velquor/audio/VAD.wav");
}

}  // namespace
