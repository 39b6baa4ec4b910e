#pragma once
// S3Handler: the signed-in user's private area in the bucket
// "velquor.user.data": the objects under the user id and "/". It lists and
// deletes them, and queues uploads and downloads that run one at a time on
// its transfer manager's pool, telling the host when a transfer starts and
// ends and how far it has got. While credentials are set, every settings
// change queues an upload of the settings file as "<user id>/config.xml".
//
// Requests answered "ExpiredToken" renew the sign-in and go once more with
// the renewed credentials. A transfer that failed for a cause another run
// may not meet (AwsOutcome::IsWorthRetrying: no reply, a service failure)
// is started again at most "s3TransferRetries" times (1 s, 2 s, 4 s ...
// apart, each logged), then ends cancelled with a logged error; one the
// service refused (a wrong key, a missing object) ends cancelled at once
// with one logged line. An upload's local file stays as it was.
// Sign-out (ClearCredentials) cancels every queued and running transfer and
// drops the clients: nothing continues as the previous user. It, and the
// destructor, cancel the transfers they stop (callbacks told, one line
// each).
//
// A name with a "." or ".." part (S3Client::IsPlainKey) is refused before
// any request: a transfer is not queued (its callbacks are told
// CancelCallback), a delete answers false; both are logged.
//
// Threads: host calls on the host's thread, Update on the render thread,
// the pool's reports on its threads, the settings upload on the thread
// that changed a setting. The host's callbacks are called on the thread of
// the call that tells them, never on the pool's (a host's runtime may not
// take a call there: a Python host's needs its interpreter's lock): a
// transfer's start and end at Update (an end at the first Update after the
// pool reported it), a refused or cancelled waiting transfer in the call
// that refused or cancelled it, the transfers a sign-out or the destructor
// ends in that call. The queue mutex guards the task queue and the ends
// not yet told; the host's callbacks are called after it is released,
// never under it.
// Progress is an atomic. ListFiles and DeleteS3File block their caller and
// take no lock; SetCredentials and ClearCredentials come from the host's
// thread, not while one of its requests runs.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "aws/awscredentialsource.h"
#include "aws/awssession.h"
#include "aws/s3transfermanager.h"
#include "aws/s3transfertask.h"
#include "configsettings/configmanager.h"

class CSharpCallback;

// Sizes as unsigned long long, the 64-bit type the bindings map one to one.
using StringToSizeMap = std::map<std::string, unsigned long long>;

class S3Handler {
 public:
  static constexpr const char* kBucket = "velquor.user.data";

  // `source` is not owned and may be null (then nothing is ever signed in).
  explicit S3Handler(AwsCredentialSource* source);
  ~S3Handler();
  S3Handler(const S3Handler&) = delete;
  S3Handler& operator=(const S3Handler&) = delete;

  // Takes the storage credentials of the signed-in user, makes the clients
  // and the transfer pool and starts the settings uploads.
  void SetCredentials();
  void ClearCredentials();
  std::string GetUserID() const;

  // Every object of the user by name (the key without the user's prefix),
  // all pages of the listing; empty on failure (logged), which includes a
  // listing that cannot be read whole: a page that says more follows
  // without a token, or leads back to a page already read. Keys outside
  // the prefix or with "." or ".." parts are left out (one warning).
  StringToSizeMap ListFiles();
  bool DeleteS3File(const boost::filesystem::path& name);
  void AddDownloadTask(const boost::filesystem::path& sourcePath, const boost::filesystem::path& destinationPath,
                       CSharpCallback* transferStartedCallback = nullptr,
                       CSharpCallback* transferCompletedCallback = nullptr);
  // `key` is used as given: callers add the user's prefix.
  void AddUploadTask(const boost::filesystem::path& sourcePath, const std::string& key,
                     CSharpCallback* transferStartedCallback = nullptr,
                     CSharpCallback* transferCompletedCallback = nullptr);
  bool CancelTransfer(const boost::filesystem::path& sourcePath, const boost::filesystem::path& destinationPath);
  bool GetIsInProgress();
  float GetProgress() const { return m_progress.load(); }
  // Starts the front task when it waits; the next task starts at the first
  // Update after the one before it has ended.
  void Update();

 private:
  // Host callbacks to call once the queue mutex is released: each with
  // true for PerformVoidCallback, false for CancelCallback.
  using Calls = std::vector<std::pair<CSharpCallback*, bool>>;
  static void Run(const Calls& calls);
  // Calls the host's callbacks of the ends the pool has reported.
  void TellEnded();
  // Stops the running transfer (it ends through the pool) and cancels the
  // waiting ones, telling their callbacks; one line for each, which ends
  // unfinished because of `why`.
  void CancelAll(const char* why);
  void OnTransferStatusUpdated(const S3TransferHandlePtr& handle);
  void OnTransferProgress(const S3TransferHandlePtr& handle);
  void QueueSettingsUpload();
  void Queue(S3TransferTask task);
  std::shared_ptr<S3TransferManager> GetManager() const;
  // Stops the settings uploads and lets the pool go (its transfers end).
  void DropManager();
  // REQUIRES: m_queueLock held. Removes the waiting tasks `chosen` picks,
  // each told CancelCallback on both its callbacks.
  void RemoveWaiting(const std::function<bool(const S3TransferTask&)>& chosen, Calls& calls);
  std::shared_ptr<const S3Client> CurrentClient() const;
  // REQUIRES: m_queueLock held.
  void RetryFront(Calls& calls);
  void EndFront(bool completed, Calls& calls);

  AwsSession m_session;

  mutable std::mutex m_managerLock;
  // Guarded by m_managerLock:
  std::shared_ptr<S3TransferManager> m_manager;
  // The settings upload's listener, 0 while signed out.
  ConfigManager::ListenerId m_settingsListener = 0;

  std::mutex m_queueLock;
  // Guarded by m_queueLock:
  std::deque<S3TransferTask> m_tasks;
  // The host's callbacks of ended transfers, for the next TellEnded.
  Calls m_ended;

  std::atomic<float> m_progress{0.0f};
};
