#include "foundation/voxels/imageprocessing/registration/elastixregistration.h"

#include "foundation/voxels/imageprocessing/registration/elastixrunner.h"
#include "foundation/voxels/imageprocessing/registration/registrationvolume.h"
#include "nqframework/nqbase/nqlog.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr float kFixedWrittenProgress = 0.1f;
constexpr float kMovingImagesProgress = 0.9f;

}  // namespace

// What the object and its queued task share, so that a task that runs after
// the object went still finds everything it reads.
struct ElastixRegistration::Job {
  std::vector<std::shared_ptr<const RegistrationVolume>> images;
  std::shared_ptr<ElastixRunner> runner = std::make_shared<ElastixRunner>();

  mutable std::mutex mutex;
  std::condition_variable ended;
  float progress = 0.0f;    // guarded by mutex
  std::string lastError;    // guarded by mutex
  bool running = false;     // guarded by mutex; from queueing to the end
  bool cancelled = false;   // guarded by mutex

  void SetProgress(float value) {
    std::lock_guard<std::mutex> lock(mutex);
    progress = value;
  }
  void AddProgress(float step) {
    std::lock_guard<std::mutex> lock(mutex);
    progress += step;
  }
  bool IsCancelled() const {
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
  }
};

ElastixRegistration::ElastixRegistration() : m_job(std::make_shared<Job>()) {}

ElastixRegistration::~ElastixRegistration() {
  std::unique_lock<std::mutex> lock(m_job->mutex);
  m_job->cancelled = true;
  std::shared_ptr<ElastixRunner> runner = m_job->runner;
  lock.unlock();
  runner->Cancel();
  lock.lock();
  m_job->ended.wait(lock, [&] { return !m_job->running; });
}

void ElastixRegistration::SetRunner(std::shared_ptr<ElastixRunner> runner) {
  std::lock_guard<std::mutex> lock(m_job->mutex);
  m_job->runner = std::move(runner);
}

bool ElastixRegistration::AddImageSeries(const std::vector<std::string>& files) {
  if (m_job->images.size() >= kMaxImages) {
    LOG_ERROR("Cannot register more than four images.");
    return false;
  }
  std::string error;
  std::unique_ptr<RegistrationVolume> image = RegistrationVolume::ReadSeries(files, error);
  if (!image) {
    LOG_ERROR("Cannot add the image series to the registration: %s", error.c_str());
    return false;
  }
  m_job->images.push_back(std::move(image));
  return true;
}

bool ElastixRegistration::WriteRegisteredFiles(const std::vector<std::string>& paths) {
  if (paths.size() != m_job->images.size()) {
    LOG_ERROR("Number of target paths given for registration must match number of images for registration.");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_job->mutex);
    if (m_job->running) {
      LOG_ERROR("A registration is still running; wait until its progress reaches 1.");
      return false;
    }
    m_job->running = true;
    m_job->progress = 0.0f;
    m_job->lastError.clear();
  }
  std::shared_ptr<Job> job = m_job;
  TaskManager::GetInstance().AddTask([job, paths] { RegisterAndWrite(*job, paths); });
  return true;
}

float ElastixRegistration::GetProgress() const {
  std::lock_guard<std::mutex> lock(m_job->mutex);
  return m_job->progress;
}

std::string ElastixRegistration::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_job->mutex);
  return m_job->lastError;
}

void ElastixRegistration::RegisterAndWrite(Job& job, const std::vector<std::string>& paths) {
  std::string error;
  const bool written = RegisterAndWriteAll(job, paths, error);
  if (!written) LOG_ERROR("The registration failed: %s", error.c_str());
  std::lock_guard<std::mutex> lock(job.mutex);
  if (!written) job.lastError = error;
  job.progress = 1.0f;
  job.running = false;
  job.ended.notify_all();
}

bool ElastixRegistration::RegisterAndWriteAll(Job& job, const std::vector<std::string>& paths, std::string& error) {
  const size_t count = job.images.size();
  std::shared_ptr<ElastixRunner> runner;
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    runner = job.runner;
  }
  for (size_t i = 1; i < count; ++i) {
    if (job.IsCancelled()) {
      error = "The registration was cancelled.";
      return false;
    }
    if (i == 1) {
      if (!job.images[0]->WriteRescaled16(paths[0], error)) return false;
      job.AddProgress(kFixedWrittenProgress);
    }
    const std::unique_ptr<RegistrationVolume> registered = runner->Register(*job.images[0], *job.images[i], error);
    if (!registered || !registered->WriteRescaled16(paths[i], error)) return false;
    job.AddProgress(kMovingImagesProgress / static_cast<float>(count - 1));
  }
  return true;
}
