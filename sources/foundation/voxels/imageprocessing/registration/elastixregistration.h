#pragma once
// ElastixRegistration: aligns up to four 3-D image series to the first and
// writes each as a 16-bit image. A host adds the series (lists of slice
// files in any format the imaging library reads), starts the job with one
// output path per series, polls GetProgress until it reaches 1, then reads
// GetLastError and deletes the object.
//
// The job, on the process-wide TaskManager, writes the first series
// rescaled to 0-65535 as unsigned 16-bit, then registers every further
// series onto it with the registration program and writes the result the
// same way; each path's extension picks the file format. Progress: 0, 0.1
// once the first series is written, then 0.9 / (n - 1) per further series,
// and 1 at the end, also when the job failed (the reason is logged and kept
// for GetLastError), so a polling host always ends.
//
// Deleting the object while a job runs cancels it: the registration
// program is killed and the job is waited for.
//
// Thread: AddImageSeries, WriteRegisteredFiles and the destructor on the
// host's thread; GetProgress and GetLastError from any thread.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ElastixRunner;
class RegistrationVolume;

class ElastixRegistration {
 public:
  static constexpr size_t kMaxImages = 4;

  ElastixRegistration();
  ~ElastixRegistration();
  ElastixRegistration(const ElastixRegistration&) = delete;
  ElastixRegistration& operator=(const ElastixRegistration&) = delete;

  // False, with the reason logged, for a fifth series or one that cannot be
  // read; the list is then unchanged.
  bool AddImageSeries(const std::vector<std::string>& files);
  // True when the job was queued; false, logged, when the path count
  // differs from the series count or a job is still running.
  bool WriteRegisteredFiles(const std::vector<std::string>& paths);
  float GetProgress() const;
  // The reason the last job failed; "" when it did not.
  std::string GetLastError() const;

#ifndef SWIG
  // The registration program's runner for later jobs (tests give their
  // own); an ElastixRunner by default.
  void SetRunner(std::shared_ptr<ElastixRunner> runner);
#endif

 private:
  struct Job;
  static void RegisterAndWrite(Job& job, const std::vector<std::string>& paths);
  static bool RegisterAndWriteAll(Job& job, const std::vector<std::string>& paths, std::string& error);

  std::shared_ptr<Job> m_job;
};
