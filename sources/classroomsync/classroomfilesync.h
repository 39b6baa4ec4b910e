#pragma once
// ClassroomFileSync: keeps the "mandatory" education files of a class on
// this machine identical to those its teachers published on the back end.
// A run asks for the published files with their checksums
// ("getAdminFiles"), checks every local copy in parallel, asks for one
// presigned address per missing or changed file
// ("getAdminFileDownloadURLs"), downloads those into "mandatory" in the
// program data, imports the presentations, registers the projects in the
// volume library and reloads it. A file is downloaded beside its local
// copy and takes its place only once whole and holding the bytes the
// list's checksum names (a file listed without checksum text is taken as
// it arrives): a download that fails, or arrives as other bytes (logged),
// keeps the copy there was and is neither imported nor registered.
//
// The host starts a run with SyncEducationFiles and polls the progress
// accessors; a second start while a run is active is refused. A presigned
// address that has expired (403) starts the run over, at most
// "classroomSyncMaxRestarts" times (setting).
//
// Threads: a run is one task on the process-wide TaskManager; the checks
// run on a pool of the sync's own (one worker per hardware thread but one,
// at least one), so a run never waits for tasks queued behind itself. The
// HTTP service's workers run the transfers and the download progress
// callback. Every progress field is atomic (the name under its own lock);
// any thread may read them.
//
// Ownership: the Core owns one; hosts may make their own with a Core that
// outlives it. Destroying the sync cancels a run and waits for it to end
// (a download under way completes first).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "nqframework/nqfilesystem/nqfilehandle.h"

class Core;
class TaskManager;
struct ClassroomPublishedFile;

class ClassroomFileSync {
 public:
  static constexpr const char* kStatusGettingHashes = "Getting file hashes...";
  static constexpr const char* kStatusVerifying = "Verifying file hashes...";
  static constexpr const char* kStatusDownloading = "Downloading ";
  static constexpr const char* kMaxRestartsSetting = "classroomSyncMaxRestarts";

  explicit ClassroomFileSync(Core* core);
  ~ClassroomFileSync();
  ClassroomFileSync(const ClassroomFileSync&) = delete;
  ClassroomFileSync& operator=(const ClassroomFileSync&) = delete;

  // Clears the cancel flag and the progress and queues a run; returns at
  // once. Refused with a warning while a run is active, and after Stop.
  void SyncEducationFiles();
  // The run stops before the next check or download; a download under way
  // completes.
  void CancelDownload();
  // Cancels a run and waits for it (and its restarts) to end; no run starts
  // afterwards. The destructor does it; the Core does it before the
  // libraries a run writes go.
  void Stop();

  // 0 to 100 over the whole run; exactly 100 once it has finished.
  float GetDownloadPercentage() const { return m_percentage.load(); }
  // "Getting file hashes...", "Verifying file hashes..." or "Downloading "
  // and the file name.
  std::string GetDownloadName() const;
  // While verifying: files checked and files to check; while downloading:
  // the 1-based number of the file under way and the files to download.
  std::pair<int, int> GetDownloadItemizedProgress() const { return {m_doneCount.load(), m_totalCount.load()}; }
  bool IsVerifying() const { return m_verifying.load(); }
  // A run is queued or under way (restarts included).
  bool IsSyncing() const;

  // The published files of the teachers named by `teacherIds` (appended to
  // the address percent-escaped): an object from relative path to checksum text;
  // null on any reply but 200. Blocks the caller.
  Json::Value RequestAdminFiles(const std::string& teacherIds);
  // One presigned address per "folder;name" entry of `downloadRequest`
  // (entries joined by ","), in order; null on any reply but 200. Blocks.
  Json::Value RequestAdminFileDownloadUrls(const std::string& downloadRequest);

 // The download percentage while file `done` (1-based) of `total` is at
  // `filePercent`: (done - 1) * 100 + filePercent over total.
  static float DownloadPercentage(int done, int total, int filePercent);

 private:
  struct Run;
  struct RunMark;
  enum DownloadResult : int { kDownloaded = 0, kExpired = 1, kFailed = -1 };

  bool Cancelled() const { return m_cancel.load() || m_closing.load(); }
  void QueueRun(const std::shared_ptr<RunMark>& mark, const std::string& teacherIds, int restarts);
  void RunSync(const std::shared_ptr<RunMark>& mark, const std::string& teacherIds, int restarts);
  void VerifyFiles(Run& run, const Json::Value& files);
  void CheckFile(Run& run, const ClassroomPublishedFile& file);
  NQ::FileHandle OpenLocalCopy(const std::string& extension, const std::string& fileName,
                               const std::string& stem) const;
  void FinishCheck(Run& run);
  DownloadResult DownloadOne(Run& run, size_t index, const std::string& address, bool mayRestart);
  DownloadResult Download(const std::string& address, const NQ::FileHandle& destination, bool mayRestart);
  void HandleDownloaded(const std::string& destination, const std::string& extension);
  void RegisterProject(const std::string& destination);
  void SetDownloadName(const std::string& name);
  void ResetProgress();
  // Called when the last task holding the run's mark has gone.
  void EndOfRun();

  Core* m_core;
  std::atomic<float> m_percentage{0.0f};
  std::atomic<int32_t> m_doneCount{0};
  std::atomic<int32_t> m_totalCount{0};
  std::atomic<bool> m_verifying{false};
  std::atomic<bool> m_cancel{false};
  // Set by the destructor: no run starts again.
  std::atomic<bool> m_closing{false};

  mutable std::mutex m_nameMutex;
  std::string m_downloadName;  // guarded by m_nameMutex

  // Made at the first run, while no run is active.
  std::unique_ptr<TaskManager> m_checkPool;

  mutable std::mutex m_runMutex;
  std::condition_variable m_runEnded;
  bool m_running = false;  // guarded by m_runMutex
};
