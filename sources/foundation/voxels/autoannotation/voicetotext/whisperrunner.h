#pragma once
// Turns short recorded utterances into text with the recogniser inside the
// embedded interpreter (SpeechToTextModel), and starts the script that
// transcribes long recordings into subtitle segments with a larger model.
//
// Core makes one runner (Create) and shares it. When the engine listens
// (ListensFor: torch mode, or a registered recogniser) Create queues
// the inference loop as one long task on the process-wide task manager; the
// loop holds its own reference, loads the model ("base.en") and then serves
// one request at a time until Stop. Otherwise no loop runs and every
// Transcribe answers "" at once. A model that does not load is logged once,
// at start, in one line: spoken commands are off, and why (LoadProblem). The engine's own recogniser
// answers "" for a command it is not confident of, so that no command runs.
//
// Subtitles: RunScript starts "whisperRunner/whisperRunner.py" of the
// engine's Python folder through a ScriptRunner (a child process), which
// transcribes with whisper's model when that is installed and otherwise
// with the engine's own recogniser.
//
// The request slot is one atomic state: free, claimed by a caller (who
// writes the utterance's wave file), pending (the loop transcribes it) and
// done (the caller takes the text and frees the slot). Only the caller that
// claimed the slot writes the wave file and the request name, so two callers
// never write over each other; the text a caller gets is always that of its
// own request.
//
// Utterance files live in the user-only audio folder (UtterancePath), never
// in a folder other accounts can read.
//
// Threads: Transcribe from task workers (it blocks until the text is back);
// Stop, RunScript and TranscribeWithMediumModel from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class Core;
class SpeechToTextModel;
class WaveWriter;

class WhisperRunner {
 public:
  using ModelFactory = std::function<std::unique_ptr<SpeechToTextModel>()>;
  // Starts "<folder>/<script>" of the engine's Python folder with `arguments`
  // after the script's path; true when it ran successfully. Blocks until
  // the script has ended.
  using ScriptLauncher = std::function<bool(const std::string& folder, const std::string& script,
                                            const std::vector<std::string>& arguments)>;

  static constexpr const char* kModelName = "base.en";
  static constexpr const char* kMediumModelName = "medium.en";
  static constexpr const char* kModelFolder = "python/whisperRunner";
  static constexpr const char* kScriptFolder = "whisperRunner";
  static constexpr const char* kScriptName = "whisperRunner.py";
  // A waiting caller looks at a busy slot this often before giving up
  // (about 5.1 s at 50 ms each).
  static constexpr int kBusyChecks = 102;

  // What the runner uses of its Core.
  struct Links {
    bool torchMode = false;
    // Holds the caller's recording for Transcribe(name, wait).
    WaveWriter* waveWriter = nullptr;
  };

  // The runner of `core`, with a model of the registered factory; the loop
  // starts in torch mode only.
  static std::shared_ptr<WhisperRunner> Create(const Core* core);
  static std::shared_ptr<WhisperRunner> Create(const Links& links, std::unique_ptr<SpeechToTextModel> model);
  ~WhisperRunner();
  WhisperRunner(const WhisperRunner&) = delete;
  WhisperRunner& operator=(const WhisperRunner&) = delete;

  static void SetModelFactory(ModelFactory factory);
  static bool HasModelFactory();
  // Whether the engine listens for speech: in torch mode, or wherever a
  // recogniser is registered (the host that embeds the interpreter). The
  // runner's loop, the voice-activity detector and push-to-talk follow it.
  static bool ListensFor(bool torchMode) { return torchMode || HasModelFactory(); }

  // Where the recording of request `name` goes, without ".wav", for
  // WaveWriter::SetOutputPath with NQ::Location::WorkingDir. Empty when the
  // user's audio folder cannot be made.
  static boost::filesystem::path UtterancePath(const std::string& name);

  // Writes Core's wave writer (pointed at UtterancePath(name) by the
  // recorder) and answers its transcription. "" at once while the model
  // loads, without torch mode, or when another request holds the slot and
  // `wait` is false; "" after about 5.1 s of waiting for a busy slot; ""
  // when the file cannot be written or the recogniser fails.
  std::string Transcribe(const std::string& name, bool wait);
  // The same for a recording the caller holds (a copy taken when recording
  // stopped), written to UtterancePath(name).
  std::string Transcribe(const WaveWriter& recording, const std::string& name, bool wait);

  // RunScript with the medium English model.
  bool TranscribeWithMediumModel(const std::string& inputPath, const std::string& outputPath) const;
  // Starts the subtitle script with "--inputPath", "--outputPath" and
  // "--model" and their values; the script writes one JSON object whose
  // members "0", "1"... each hold the "text" and "end" (seconds) of a
  // segment, or nothing when it fails (false). Blocks the caller (a worker)
  // until the script has ended.
  bool RunScript(const std::string& inputPath, const std::string& outputPath, const std::string& model) const;
  // Replaces the built-in launcher (a ScriptRunner child process).
  void SetScriptLauncher(ScriptLauncher launcher) { m_launcher = std::move(launcher); }

  // The loop ends after the request it serves; an idle loop at once.
  void Stop();
  bool IsLoading() const { return m_loading; }
  // True once the loop has ended and released the model.
  bool HasEnded() const { return m_ended; }

 private:
  enum Slot : int { kFree, kClaimed, kPending, kDone };

  WhisperRunner(const Links& links, std::unique_ptr<SpeechToTextModel> model);
  void InferenceThread();
  void LoadModel();
  void ServeRequest();
  // Claims the slot, writes the wave file, hands the request over and
  // waits for its text.
  std::string Serve(const std::function<bool()>& writeWave, const std::string& name, bool wait);
  bool ClaimSlot(bool wait);
  std::string AwaitText();
  // Sets the slot and wakes whoever waits on it.
  void SetSlot(int slot);
  void Wake();
  // Waits until `ready` holds, at most `longest`.
  template <class Ready>
  void WaitFor(std::chrono::milliseconds longest, Ready ready);

  Links m_links;
  std::unique_ptr<SpeechToTextModel> m_model;
  bool m_modelLoaded = false;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_loading{true};
  std::atomic<bool> m_ended{false};
  std::atomic<int> m_slot{kFree};
  // A request handed over, its text back and a stop wake the waiting side
  // at once; the polls stay as the upper bound of each wait.
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  // Written by the slot's owner while claimed, read by the loop while pending.
  std::string m_requestName;
  // Written by the loop while pending, read by the slot's owner when done.
  std::string m_result;
  ScriptLauncher m_launcher;
};
