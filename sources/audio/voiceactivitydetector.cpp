/*
 * Collects microphone blocks and periodically has a speech model judge them through a wave file.
 * Construction queues the model's import on a worker; its completion may swap in the fallback,
 * then loads the model and clears `loading`, which is what lets Detect use it. The task and the
 * detector each hold the shared state, so neither depends on the other's lifetime.
 */
#include "audio/voiceactivitydetector.h"

#include "audio/audiotempfolder.h"
#include "audio/capturesamplerate.h"
#include "audio/voiceactivitymodel.h"
#include "audio/webrtcvoiceactivitymodel.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr double kDetectionInterval = 0.3;
double s_lastDetectionTime = 0.0;

// A function-local static is built on first use, so a factory can be registered whatever the order
// in which static objects are initialised.
VoiceActivityDetector::ModelFactory& Factory() {
  static VoiceActivityDetector::ModelFactory factory;
  return factory;
}

}  // namespace

// The model and its state, shared with the import task.
struct VoiceActivityDetector::Shared {
  std::unique_ptr<VoiceActivityModel> model;
  std::unique_ptr<VoiceActivityModel> fallback;  // render thread, in the completion
  std::atomic<bool> imported{false};
  // Stays true for good when import or load fails, which keeps Detect from touching the model.
  bool loading = true;  // render thread
};

VoiceActivityDetector::VoiceActivityDetector()
    : VoiceActivityDetector(Factory() ? Factory()() : std::unique_ptr<VoiceActivityModel>(),
                            std::make_unique<WebRtcVoiceActivityModel>()) {}

VoiceActivityDetector::VoiceActivityDetector(std::unique_ptr<VoiceActivityModel> model,
                                             std::unique_ptr<VoiceActivityModel> fallback)
    : m_shared(std::make_shared<Shared>()) {
  SetOutputPath(AudioTempFolder::Get() / "VAD", NQ::Location::WorkingDir);
  // When `model` is null the fallback takes its place, and the next line then stores a null
  // fallback, so the same model is not tried twice.
  m_shared->model = model ? std::move(model) : std::move(fallback);
  m_shared->fallback = std::move(fallback);
  if (!m_shared->model) return;
  std::shared_ptr<Shared> shared = m_shared;
  auto* task = new TaskManager::Task([shared] {
    const int64_t start = GetTimeMilliseconds();
    shared->imported = shared->model->Import();
    Log(0, "SileroVAD Import Time: %d", static_cast<int>(GetTimeMilliseconds() - start));
    if (!shared->imported && !shared->fallback)
      LOG_ERROR("Voice activity model could not be imported; no speech will be detected");
  });
  task->SetCompletion([shared] {
    // Only a failed import brings in the fallback; a model that imports but does not load is not
    // replaced.
    if (!shared->imported && shared->fallback) {
      Log(0, "Voice activity model could not be imported; WebRTC voice detection is used");
      shared->model = std::move(shared->fallback);
      shared->imported = shared->model->Import();
    }
    if (!shared->imported) return;
    const int64_t start = GetTimeMilliseconds();
    if (!shared->model->Load()) {
      LOG_ERROR("Voice activity model could not be loaded; no speech will be detected");
      return;
    }
    shared->loading = false;
    Log(0, "SileroVAD Load Model Time: %d", static_cast<int>(GetTimeMilliseconds() - start));
  });
  TaskManager::GetInstance().AddTask(task);
}

VoiceActivityDetector::~VoiceActivityDetector() = default;

bool VoiceActivityDetector::IsLoading() const { return m_shared->loading; }

void VoiceActivityDetector::Detect(const void* block, float time) {
  // Added before the time check, so blocks between detections are kept. After a detection at 10.0
  // s, a block at 10.2 s is only stored, and one at 10.4 s starts a detection over both.
  AppendSamples(block, static_cast<int>(AudioBuffer::kBytes));
  if (m_busy || time - s_lastDetectionTime < kDetectionInterval) return;
  s_lastDetectionTime = time;
  if (m_shared->loading) {
    // The samples are not cleared here, so the first file after loading includes them.
    m_voiceDetected = false;
    return;
  }
  m_busy = true;
  // The file tells the rate the blocks were captured at (12000 Hz in a room).
  SetSampleRate(captureSampleRate);
  const bool written = Write();
  Clear();
  // Clear has already emptied the collection even if writing failed. In that case the model is not
  // asked, since the path may not hold these samples, and the answer is false.
  m_voiceDetected = written && m_shared->model->HasSpeech(GetOutputPath().string());
  m_busy = false;
}

void VoiceActivityDetector::SetModelFactory(ModelFactory factory) { Factory() = std::move(factory); }
bool VoiceActivityDetector::HasModelFactory() { return static_cast<bool>(Factory()); }
double VoiceActivityDetector::GetLastDetectionTime() { return s_lastDetectionTime; }
// Matters when capture time restarts: with 50 s stored and a clock back at 0, Detect would not ask
// the model again until about 50.3 s.
void VoiceActivityDetector::SetLastDetectionTime(double seconds) { s_lastDetectionTime = seconds; }
