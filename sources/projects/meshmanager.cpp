#include "projects/meshmanager.h"

#include <atomic>
#include <utility>

#include "nqframework/nqbase/nqlog.h"

// Shared by the manager and its jobs: a job may finish on a worker after
// the manager is gone.
struct MeshManager::Job::State {
  std::mutex mutex;
  // Guarded by mutex: the serial of the job that has not finished (0 when
  // none runs) and the last serial given out.
  uint64_t runningJob = 0;
  uint64_t lastJob = 0;
  // Written by the render thread, polled by the jobs' workers.
  std::atomic<bool> stopExtraction{false};
  std::atomic<bool> stopUpload{false};
};

namespace {

std::mutex& ExtractorMutex() {
  static std::mutex mutex;
  return mutex;
}

MeshManager::Extractor& TheExtractor() {
  static MeshManager::Extractor extractor;
  return extractor;
}

MeshManager::Extractor CurrentExtractor() {
  std::lock_guard<std::mutex> lock(ExtractorMutex());
  return TheExtractor();
}

}  // namespace

MeshManager::Job::Job(Request request, std::shared_ptr<State> state, uint64_t serial)
    : m_request(std::move(request)), m_state(std::move(state)), m_serial(serial) {}

bool MeshManager::Job::ShouldStop() const { return m_state->stopExtraction.load() || m_state->stopUpload.load(); }

void MeshManager::Job::Finish() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  // Only this job's end frees the manager, however late it comes.
  if (m_state->runningJob == m_serial) m_state->runningJob = 0;
}

void MeshManager::SetExtractor(Extractor extractor) {
  std::lock_guard<std::mutex> lock(ExtractorMutex());
  TheExtractor() = std::move(extractor);
}

MeshManager::MeshManager() : m_state(std::make_shared<Job::State>()) {}

MeshManager::~MeshManager() = default;

bool MeshManager::IsBusy() const {
  if (m_queued != nullptr) return true;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->runningJob != 0;
}

void MeshManager::SetRoi(const glm::vec3& min, const glm::vec3& max) {
  m_roiMin = min;
  m_roiMax = max;
}

bool MeshManager::CreateMesh(const ProjectIO::Project& project, NQ::Shader* program,
                             const std::vector<uint16_t>& values, int timePoint, bool flag) {
  if (IsBusy()) {
    LOG_WARNING("A surface extraction is still running; the new request is refused.");
    return false;
  }
  m_queued = std::make_unique<Request>(
      Request{project, program, values, timePoint, flag, m_meshChannel, m_roiMin, m_roiMax});
  return true;
}

void MeshManager::Update() {
  if (m_queued == nullptr) return;
  std::unique_ptr<Request> request = std::move(m_queued);
  const Extractor extractor = CurrentExtractor();
  if (!extractor) {
    LOG_WARNING("Surface extraction is not available in this build: the request for %zu values of time point %d "
                "is dropped.",
                request->values.size(), request->timePoint);
    return;
  }
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    serial = ++m_state->lastJob;
    m_state->runningJob = serial;
  }
  extractor(std::make_shared<Job>(std::move(*request), m_state, serial));
}

void MeshManager::SetStopFlags(bool stopExtraction, bool stopUpload) {
  m_state->stopExtraction.store(stopExtraction);
  m_state->stopUpload.store(stopUpload);
}
