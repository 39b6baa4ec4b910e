// Spoken commands end to end: 20 espeak-ng utterances of 1.5 to 3.5 s
// through WhisperRunner::Transcribe (the command grammar of the engine's
// own recogniser in the embedded interpreter), beside Debian's
// `pocketsphinx_continuous -infile` with the same model and grammar on the
// same files; the peer's time is the decode its log reports. The model is
// loaded once before timing ("Whisper Loading
// Time" in the log, and printed).
//
// Build and run by hand:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//     -DVELQUOR_BUILD_BENCH=ON -DVELQUOR_BUILD_TESTS=OFF   (one line)
//   taskset -c 1-14 ninja -C build/bench -j2 speech_bench
//   build/bench/bench/sphinxvoicecontroller/speech_bench
//
// Printed: per utterance its length, our latency and the peer's decode
// time; then our latency p50 and p95, the real-time factor (latency over
// length), the ratio of our total to the peer's, and the slope and
// correlation of latency against length.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiobuffer.h"
#include "audio/capturesamplerate.h"
#include "audio/wavewriter.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "pyvelquor/pyvelquor.h"
#include "pyvelquor/whispermodel.h"
#include "support/spokensentence.h"
#include "support/tempfolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";
const char* const kSentences[] = {
    "toggle the key frames", "reset the room", "set the upper threshold to forty five", "show channel two",
    "hide the traces", "turn on the podium", "close the project", "increase the brightness",
    "use the depth map", "show the counting points", "hide unmasked voxels", "set the window to twenty",
    "turn off the bounding box", "what can i say", "auto threshold", "disable mesh cuts",
    "turn on voxel interpolation", "set the lower window of channel three to two hundred", "show masks",
    "decrease the lower threshold by ten percent"};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The decoding wall time the peer reports in its log ("TOTAL fsg ... wall"),
// without its model load.
double PeerDecodeSeconds(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  double seconds = -1.0;
  while (std::getline(in, line)) {
    const size_t total = line.find("TOTAL fsg ");
    if (total != std::string::npos && line.find(" wall ") != std::string::npos) {
      seconds = std::atof(line.c_str() + total + std::strlen("TOTAL fsg "));
    }
  }
  return seconds;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(std::lround(fraction * (values.size() - 1)))];
}

}  // namespace

int main() {
  testing_support::TempFolder folder;
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  // The engine's own recogniser package from the sources.
  setenv("PYTHONPATH", VELQUOR_PYTHON_RESOURCES, 1);
  Pyvelquor::InitThreads();
  const std::string grammar = std::string(VELQUOR_PYTHON_RESOURCES) + "/velquor_speech/voicecommands.gram";
  captureSampleRate = testing_support::kSpokenSampleRate;
  // The peer's dictionary: Debian's with the words our recogniser adds.
  const std::string dictionary = (folder / "commands.dict").string();
  const std::string makeDictionary =
      "cat " + std::string(kModel) + "/cmudict-en-us.dict > " + dictionary +
      " && PYTHONPATH=" VELQUOR_PYTHON_RESOURCES " /usr/bin/python3 -c \"import velquor_speech as v; "
      "print(''.join('%s %s\\n' % w for w in v.EXTRA_WORDS.items()), end='')\" >> " + dictionary;
  if (std::system(makeDictionary.c_str()) != 0) return 1;

  const auto loadStart = Clock::now();
  auto runner = WhisperRunner::Create({true, nullptr}, std::make_unique<Pyvelquor::WhisperSpeechModel>());
  while (runner->IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("Whisper Loading Time: %.0f ms\n", Since(loadStart) * 1000.0);

  std::vector<double> lengths, ours, peers;
  std::printf("%-55s %8s %8s %8s\n", "utterance", "length", "ours", "peer");
  for (const char* sentence : kSentences) {
    const WaveWriter microphone = testing_support::MicrophoneRecording(testing_support::SpokenSentence(folder, "en-us", sentence));
    // The peer reads the same samples as a wave file.
    WaveWriter peerFile = microphone;
    const std::string peerInput = (folder / "peer.wav").string();
    peerFile.SetOutputPath(folder / "peer", NQ::Location::WorkingDir);
    if (microphone.GetBlockCount() == 0 || !peerFile.Write()) return 1;
    const double length = static_cast<double>(microphone.GetBlockCount() * AudioBuffer::kSamples) / 16000.0;

    auto start = Clock::now();
    const std::string text = runner->Transcribe(microphone, "voiceCommand", true);
    const double our = Since(start);

    const std::string peer = "/usr/bin/pocketsphinx_continuous -hmm " + std::string(kModel) + "/en-us -dict " + dictionary +
                             " -jsgf " + grammar + " -infile " + peerInput +
                             " -logfn " + (folder / "peer.log").string() + " > /dev/null";
    if (std::system(peer.c_str()) != 0) return 1;
    const double theirs = PeerDecodeSeconds((folder / "peer.log").string());
    std::printf("%-55s %7.2fs %7.3fs %7.3fs  %s\n", sentence, length, our, theirs, text.c_str());
    lengths.push_back(length);
    ours.push_back(our);
    peers.push_back(theirs);
  }
  runner->Stop();

  double sumOurs = 0, sumPeers = 0, sumLength = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    sumOurs += ours[i];
    sumPeers += peers[i];
    sumLength += lengths[i];
  }
  const double n = static_cast<double>(ours.size());
  const double meanLength = sumLength / n, meanOurs = sumOurs / n;
  double covariance = 0, varLength = 0, varOurs = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    covariance += (lengths[i] - meanLength) * (ours[i] - meanOurs);
    varLength += (lengths[i] - meanLength) * (lengths[i] - meanLength);
    varOurs += (ours[i] - meanOurs) * (ours[i] - meanOurs);
  }
  std::printf("latency p50 %.3f s, p95 %.3f s\n", Percentile(ours, 0.5), Percentile(ours, 0.95));
  std::printf("real-time factor %.3f (goal below 0.5)\n", sumOurs / sumLength);
  std::printf("ours / peer %.3f (goal within 1.1, model loads excluded)\n", sumOurs / sumPeers);
  std::printf("latency slope %.3f s per s, correlation %.3f\n", covariance / varLength,
              covariance / std::sqrt(varLength * varOurs));
  return 0;
}
