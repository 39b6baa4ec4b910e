/*
 * Transcribes utterances on one background loop while callers block for the text. A request passes
 * through a single slot: a caller claims it (kFree to kClaimed), writes the wave file and marks it
 * kPending; the loop transcribes and marks it kDone; the caller copies the text and frees the
 * slot. The result and request name are shared through that slot, so only its current holder may
 * touch them. The loop loads the model first and releases it last. Subtitle scripts bypass the
 * slot and run on the caller's thread.
 */
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"

#include <chrono>
#include <thread>

#include "audio/audiotempfolder.h"
#include "audio/wavewriter.h"
#include "core.h"
#include "foundation/voxels/autoannotation/scripts/scriptrunner.h"
#include "foundation/voxels/autoannotation/voicetotext/speechtotextmodel.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(50);
constexpr auto kBusyPoll = std::chrono::milliseconds(50);
constexpr auto kResultPoll = std::chrono::milliseconds(10);

// The static is made on first use, so a factory can be registered during another file's static
// initialisation.
WhisperRunner::ModelFactory& RegisteredSpeechModel() {
  static WhisperRunner::ModelFactory factory;
  return factory;
}

// The subtitle script as a child process of the interpreter ScriptRunner
// picks.
WhisperRunner::ScriptLauncher BuiltInScriptLauncher() {
  return [](const std::string& folder, const std::string& script, const std::vector<std::string>& arguments) {
    return ScriptRunner().RunScript(folder, script, arguments);
  };
}

}  // namespace

std::shared_ptr<WhisperRunner> WhisperRunner::Create(const Core* core) {
  const ModelFactory& factory = RegisteredSpeechModel();
  return Create(Links{ListensFor(core->GetTorchMode()), core->GetWaveWriter()}, factory ? factory() : nullptr);
}

std::shared_ptr<WhisperRunner> WhisperRunner::Create(const Links& links, std::unique_ptr<SpeechToTextModel> model) {
  std::shared_ptr<WhisperRunner> runner(new WhisperRunner(links, std::move(model)));
  // Without torch mode no loop starts, so the model is never loaded.
  if (links.torchMode) {
    // The loop's own reference keeps the runner until the loop has ended,
    // and goes with the loop rather than with the finished task.
    TaskManager::GetInstance().AddTask([runner]() mutable {
      const std::shared_ptr<WhisperRunner> self = std::move(runner);
      self->InferenceThread();
    });
  }
  return runner;
}

WhisperRunner::WhisperRunner(const Links& links, std::unique_ptr<SpeechToTextModel> model)
    : m_links(links), m_model(std::move(model)), m_launcher(BuiltInScriptLauncher()) {}

WhisperRunner::~WhisperRunner() = default;

void WhisperRunner::SetModelFactory(ModelFactory factory) { RegisteredSpeechModel() = std::move(factory); }

bool WhisperRunner::HasModelFactory() { return static_cast<bool>(RegisteredSpeechModel()); }

boost::filesystem::path WhisperRunner::UtterancePath(const std::string& name) {
  const boost::filesystem::path folder = AudioTempFolder::Get();
  if (folder.empty()) return {};
  return folder / name;
}

std::string WhisperRunner::Transcribe(const std::string& name, bool wait) {
  WaveWriter* const writer = m_links.waveWriter;
  return Serve([writer] { return writer != nullptr && writer->Write(); }, name, wait);
}

std::string WhisperRunner::Transcribe(const WaveWriter& recording, const std::string& name, bool wait) {
  // Capturing by reference is fine because Serve calls the function before it returns and does not
  // keep it.
  return Serve(
      [&recording, &name] {
        const boost::filesystem::path path = UtterancePath(name);
        if (path.empty()) return false;
        // The output path is set on a copy, as the caller's recording is const and keeps its own
        // path.
        WaveWriter file = recording;
        file.SetOutputPath(path, NQ::Location::WorkingDir);
        return file.Write();
      },
      name, wait);
}

std::string WhisperRunner::Serve(const std::function<bool()>& writeWave, const std::string& name, bool wait) {
  // While the model loads, a request gets empty text at once, even with wait set.
  if (m_loading) return "";
  // The slot is claimed before the wave file is written, so two callers cannot overwrite each
  // other's file or result.
  if (!ClaimSlot(wait)) return "";
  m_result.clear();
  if (!writeWave()) {
    LOG_ERROR("Failed to write wave file for whisper inference");
    m_slot = kFree;
    return "";
  }
  // The name must be set before the slot becomes kPending, since the loop may read it immediately
  // afterwards.
  m_requestName = name;
  SetSlot(kPending);
  return AwaitText();
}

void WhisperRunner::Stop() {
  // Does not wait for the loop: a transcription in progress finishes first, and the loop sees the
  // flag on its next turn.
  m_stop = true;
  Wake();
}

void WhisperRunner::SetSlot(int slot) {
  m_slot = slot;
  Wake();
}

// Taking the mutex orders a change made before it ahead of a waiter's
// next look, so no wake-up falls between its look and its wait.
void WhisperRunner::Wake() {
  { const std::lock_guard<std::mutex> lock(m_wakeMutex); }
  m_wake.notify_all();
}

template <class Ready>
void WhisperRunner::WaitFor(std::chrono::milliseconds longest, Ready ready) {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  // Returns once ready holds or the time is up, without saying which, so callers check their
  // condition again.
  m_wake.wait_for(lock, longest, ready);
}

bool WhisperRunner::ClaimSlot(bool wait) {
  for (int sleeps = 0;;) {
    if (m_ended) return false;
    int expected = kFree;
    if (m_slot.compare_exchange_strong(expected, kClaimed)) return true;
    if (!wait) return false;
    std::this_thread::sleep_for(kBusyPoll);
    // Makes kBusyChecks attempts with a sleep after each. With a limit of 3 it would try at about
    // 0, 50 and 100 ms and give up at 150 ms.
    if (++sleeps == kBusyChecks) return false;
  }
}

std::string WhisperRunner::AwaitText() {
  while (m_slot != kDone) {
    // A loop that ended before it saw the request completes nothing more.
    int pending = kPending;
    // The exchange changes only a slot that is still kPending, so a result the loop has already
    // delivered stays. The text is then the empty string Serve left.
    if (m_ended) m_slot.compare_exchange_strong(pending, kDone);
    WaitFor(kResultPoll, [this] { return m_slot == kDone || m_ended; });
  }
  // Copied before the slot is freed, because the next caller to claim it clears m_result.
  std::string text = m_result;
  m_slot = kFree;
  return text;
}

void WhisperRunner::InferenceThread() {
  LoadModel();
  while (!m_stop) {
    if (m_slot == kPending) {
      ServeRequest();
    } else {
      WaitFor(kIdlePoll, [this] { return m_slot == kPending || m_stop; });
    }
  }
  if (m_model) m_model->Release();
  m_ended = true;
  int pending = kPending;
  // Completes a request that arrived as the loop was stopping. One marked kPending after this
  // point is completed by AwaitText, which sees m_ended; together they leave no caller waiting.
  m_slot.compare_exchange_strong(pending, kDone);
  Wake();
}

void WhisperRunner::LoadModel() {
  const int64_t start = GetTimeMilliseconds();
  const std::string cache = NQ::FileSystem::GetAbsolutePath(kModelFolder, NQ::Location::ProgramFiles).string();
  m_modelLoaded = m_model != nullptr && m_model->Load(kModelName, cache);
  Log(0, "Whisper Loading Time: %d", static_cast<int>(GetTimeMilliseconds() - start));
  if (!m_modelLoaded) {
    const std::string problem = m_model != nullptr ? m_model->LoadProblem() : std::string();
    LOG_WARNING("Spoken commands and dictation are off: %s (whisper, or Debian's python3-pocketsphinx with "
                "pocketsphinx-en-us)",
                problem.empty() ? "no speech recogniser loads" : problem.c_str());
  }
  // Cleared last, so m_modelLoaded is settled before Serve lets a request in, and cleared after a
  // failed load too.
  m_loading = false;
}

void WhisperRunner::ServeRequest() {
  const int64_t start = GetTimeMilliseconds();
  std::string text;
  // Without a loaded model the request still completes, with empty text, so its caller is
  // released.
  if (m_modelLoaded) {
    const boost::filesystem::path path = UtterancePath(m_requestName);
    // UtterancePath gives no extension: "voiceCommand" is read from "voiceCommand.wav". A failed
    // transcription may have left partial text, which is dropped.
    if (path.empty() || !m_model->Transcribe(path.string() + ".wav", text)) text.clear();
  }
  m_result = text;
  Log(0, "Transcribed '%s' in %f seconds", m_result.c_str(), static_cast<double>(GetTimeMilliseconds() - start) * 0.001);
  // Set after m_result, since the waiting caller reads the text as soon as it sees kDone.
  SetSlot(kDone);
}

bool WhisperRunner::TranscribeWithMediumModel(const std::string& inputPath, const std::string& outputPath) const {
  return RunScript(inputPath, outputPath, kMediumModelName);
}

bool WhisperRunner::RunScript(const std::string& inputPath, const std::string& outputPath,
                              const std::string& model) const {
  const std::vector<std::string> arguments = {"--inputPath", inputPath, "--outputPath", outputPath, "--model", model};
  // Calling an empty std::function would throw, so a missing launcher counts as a failed run.
  return m_launcher ? m_launcher(kScriptFolder, kScriptName, arguments) : false;
}
