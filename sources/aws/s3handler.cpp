/*
 * Keeps the user's transfers in a queue where the front task is the one that may hold a transfer
 * handle, and lists and deletes objects by sending requests straight through the session. Update
 * starts the front task; the pool then reports through OnTransferStatusUpdated, which starts that
 * task again or removes it and puts the host's callback into m_ended for a later TellEnded. Where
 * both locks are needed, the queue lock is taken first and the manager lock inside it. The pool
 * calls back into this object, so it has to be gone before the members are.
 */
#include "aws/s3handler.h"

#include <set>

#include "aws/s3client.h"
#include "configsettings/configmanager.h"
#include "misc/csharpcallback.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kRegion = "us-east-1";
constexpr const char* kEndpointSetting = "awsS3Endpoint";
// Read at each failure, so a changed value also applies to a transfer that is already running.
constexpr const char* kRetriesSetting = "s3TransferRetries";
constexpr const char* kContentType = "application/octet-stream";

// Collects instead of calling, so it can be used under the queue lock and the list handed to Run
// afterwards. A null callback is dropped here, which lets Run dereference every entry.
void AddCall(std::vector<std::pair<CSharpCallback*, bool>>& calls, CSharpCallback* callback, bool perform) {
  if (callback != nullptr) calls.emplace_back(callback, perform);
}

// Refuses (logged, both callbacks told) a transfer whose object name has a
// "." or ".." part.
bool RefusedTransfer(const std::string& name, CSharpCallback* started, CSharpCallback* completed) {
  if (S3Client::IsPlainKey(name)) return false;
  LOG_ERROR("S3 transfer of \"%s\" refused: a name may not hold a \".\" or \"..\" part", name.c_str());
  // No lock is held on this path, so the callbacks can be called directly instead of being
  // collected.
  for (CSharpCallback* callback : {started, completed}) {
    if (callback != nullptr) callback->CancelCallback();
  }
  return true;
}

// Why a listing's reply cannot be taken as the next page of a whole
// listing ("" when it can); fills `page`. `asked`: the tokens asked for.
std::string ListingProblem(const AwsOutcome& outcome, S3Client::ListPage& page, const std::set<std::string>& asked) {
  if (!outcome.ok) return outcome.errorMessage;
  if (!S3Client::ReadListPage(outcome.body, page)) return "the listing cannot be read";
  if (page.truncated && page.nextContinuation.empty()) return "the service said more follows without saying where";
  // The token of the current request is in `asked` too, so a page that names itself is caught.
  // After asking for "", a and b, a page that leads to a ends the listing.
  if (page.truncated && asked.count(page.nextContinuation) != 0) return "the service led back to a page already read";
  return "";
}

// "upload of A to B" or "download of A to B", as the log names a transfer.
std::string Described(const S3TransferTask& task) {
  return std::string(task.isUpload ? "upload of " : "download of ") + task.sourcePath.string() + " to " +
         task.destinationPath.string();
}

// What the line of a transfer that ends unfinished adds: the local file is
// left as it was (an upload's stays, a download's is not replaced).
const char* LocalCopyLeft(const S3TransferTask& task) { return task.isUpload ? "; it stays on this machine" : ""; }

}  // namespace

S3Handler::S3Handler(AwsCredentialSource* source)
    : m_session(source, AwsCredentialSource::Set::kStorage, "s3", kRegion, kEndpointSetting) {}

// The order counts: CancelAll empties the waiting tasks and asks the running one to stop,
// DropManager joins the pool threads, which may still add to m_ended, and only then can TellEnded
// find the last end.
S3Handler::~S3Handler() {
  CancelAll("the storage handler stopped");
  // The pool's last callbacks still find this handler whole.
  DropManager();
  TellEnded();
}

void S3Handler::DropManager() {
  std::shared_ptr<S3TransferManager> manager;
  {
    std::lock_guard<std::mutex> lock(m_managerLock);
    ConfigManager::RemoveVariableChangedListener(m_settingsListener);
    // Zero lets the next SetCredentials register the listener again.
    m_settingsListener = 0;
    // From here on RetryFront finds no pool, so a transfer that fails during the shutdown ends
    // instead of being started again.
    manager = std::move(m_manager);
  }
  // Outside the lock: its transfers end through callbacks that take it.
  manager.reset();
}

void S3Handler::RemoveWaiting(const std::function<bool(const S3TransferTask&)>& chosen, Calls& calls) {
  for (auto task = m_tasks.begin(); task != m_tasks.end();) {
    // A task with a handle is still being worked on by the pool. It has to stay, because
    // OnTransferStatusUpdated looks for it at the front when its end is reported.
    if (task->transferHandle || !chosen(*task)) {
      ++task;
      continue;
    }
    AddCall(calls, task->transferStartedCallback, false);
    AddCall(calls, task->transferCompletedCallback, false);
    task = m_tasks.erase(task);
  }
}

void S3Handler::TellEnded() {
  Calls calls;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Swapping under the lock means that two threads arriving together cannot tell the same end
    // twice, and that the pool can add new ends while these callbacks run.
    calls.swap(m_ended);
  }
  Run(calls);
}

// Call it with no lock held: a callback may come back into this handler, for example to queue
// another transfer, and the mutexes are not recursive.
void S3Handler::Run(const Calls& calls) {
  for (const auto& [callback, perform] : calls) {
    if (perform)
      callback->PerformVoidCallback();
    else
      callback->CancelCallback();
  }
}

// Wraps the session's client of the moment, so the next request after a renewal uses the new
// credentials. Callers take null as signed out.
std::shared_ptr<const S3Client> S3Handler::CurrentClient() const {
  std::shared_ptr<const AwsClient> client = m_session.GetClient();
  return client ? std::make_shared<const S3Client>(std::move(client), kBucket) : nullptr;
}

// The returned share keeps the pool alive while the caller uses it; null means that there is no
// pool. RetryFront must not use this, for the reason given there.
std::shared_ptr<S3TransferManager> S3Handler::GetManager() const {
  std::lock_guard<std::mutex> lock(m_managerLock);
  return m_manager;
}

// May be called again while signed in: the pool and the listener are made only where they are
// absent, and an existing pool gets the new credentials because it asks CurrentClient as it works.
void S3Handler::SetCredentials() {
  m_session.SetCredentials();
  std::lock_guard<std::mutex> lock(m_managerLock);
  if (!m_manager) {
    S3TransferManager::Callbacks callbacks;
    callbacks.progress = [this](const S3TransferHandlePtr& handle) { OnTransferProgress(handle); };
    callbacks.status = [this](const S3TransferHandlePtr& handle) { OnTransferStatusUpdated(handle); };
    callbacks.renew = [this](const AwsClient& expired) { return m_session.Renew(expired); };
    m_manager = std::make_shared<S3TransferManager>([this] { return CurrentClient(); },
                                                    S3TransferManager::PoolSize(), std::move(callbacks));
  }
  // Beside the host's callback, which keeps hearing changes too.
  if (m_settingsListener == 0)
    m_settingsListener = ConfigManager::AddVariableChangedListener([this] { QueueSettingsUpload(); });
}

void S3Handler::CancelAll(const char* why) {
  Calls calls;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (const S3TransferTask& task : m_tasks)
      LOG_WARNING("The %s did not finish (%s)%s", Described(task).c_str(), why, LocalCopyLeft(task));
    // The running task ends through its status callback once the pool
    // has stopped it.
    if (!m_tasks.empty() && m_tasks.front().transferHandle) m_tasks.front().transferHandle->Abort();
    // Chooses every task, yet the running one stays, since RemoveWaiting passes over a task with a
    // handle.
    RemoveWaiting([](const S3TransferTask&) { return true; }, calls);
  }
  Run(calls);
}

// The waiting tasks go first, so that none of them starts on a cleared session. DropManager then
// waits for the pool's threads, and TellEnded comes last to tell the ends they reported.
void S3Handler::ClearCredentials() {
  CancelAll("the user signed out");
  m_session.ClearCredentials();
  DropManager();
  TellEnded();
}

std::string S3Handler::GetUserID() const { return m_session.GetUserID(); }

StringToSizeMap S3Handler::ListFiles() {
  StringToSizeMap files;
  // The slash keeps other users out: for "u1" the prefix "u1/" does not match "u12/a.bin", and
  // "u1/maps/a.bin" is listed as "maps/a.bin".
  const std::string prefix = m_session.GetUserID() + "/";
  // Every token asked for: a service whose pages lead back to one of them
  // would list for ever.
  std::set<std::string> asked;
  std::string continuation;
  size_t leftOut = 0;
  do {
    const std::shared_ptr<const S3Client> client = CurrentClient();
    // Pages read so far are given up here and on an error below, so a caller never gets part of a
    // listing as if it were the whole.
    if (!client) return {};
    // Has to come before ListingProblem, which compares the page's next token with this set.
    asked.insert(continuation);
    const AwsOutcome outcome = m_session.Send(client->ListRequest(prefix, continuation));
    S3Client::ListPage page;
    const std::string problem = ListingProblem(outcome, page, asked);
    if (!problem.empty()) {
      LOG_ERROR("S3 error listing files: %s", problem.c_str());
      return {};
    }
    for (const auto& [key, size] : page.objects) {
      // Only the user's own keys, and only those a transfer may name.
      if (key.rfind(prefix, 0) == 0 && S3Client::IsPlainKey(key))
        files[key.substr(prefix.size())] = size;
      else
        ++leftOut;
    }
    continuation = page.nextContinuation;
  } while (!continuation.empty());
  if (leftOut > 0) {
    LOG_WARNING("S3 listing: %zu keys outside the user's folder or with \".\" or \"..\" parts are left out",
                leftOut);
  }
  return files;
}

bool S3Handler::DeleteS3File(const boost::filesystem::path& name) {
  const std::shared_ptr<const S3Client> client = CurrentClient();
  if (!client) return false;
  const std::string key = m_session.GetUserID() + "/" + name.string();
  if (!S3Client::IsPlainKey(key)) {
    LOG_ERROR("S3 error deleting %s: a name may not hold a \".\" or \"..\" part", name.string().c_str());
    return false;
  }
  const AwsOutcome outcome = m_session.Send(client->ObjectRequest("DELETE", key));
  if (!outcome.ok) {
    LOG_ERROR("S3 error deleting %s: %s", name.filename().string().c_str(), outcome.errorMessage.c_str());
    return false;
  }
  return true;
}

void S3Handler::AddDownloadTask(const boost::filesystem::path& sourcePath,
                                const boost::filesystem::path& destinationPath,
                                CSharpCallback* transferStartedCallback,
                                CSharpCallback* transferCompletedCallback) {
  // Checks the name without the user's prefix; RunDownload checks the full key again.
  if (RefusedTransfer(sourcePath.string(), transferStartedCallback, transferCompletedCallback)) return;
  // The user id and the pool are read when the transfer starts.
  Queue({.sourcePath = sourcePath,
         .destinationPath = destinationPath,
         .StartTransfer = [this, sourcePath, destinationPath]() -> S3TransferHandlePtr {
           const std::shared_ptr<S3TransferManager> manager = GetManager();
           // With no handle the task stays at the front, and the next Update tries again.
           if (!manager) return nullptr;
           return manager->DownloadFile(m_session.GetUserID() + "/" + sourcePath.string(), destinationPath);
         },
         .transferStartedCallback = transferStartedCallback,
         .transferCompletedCallback = transferCompletedCallback,
         .transferHandle = nullptr,
         .retries = 0});
}

void S3Handler::AddUploadTask(const boost::filesystem::path& sourcePath, const std::string& key,
                              CSharpCallback* transferStartedCallback, CSharpCallback* transferCompletedCallback) {
  if (RefusedTransfer(key, transferStartedCallback, transferCompletedCallback)) return;
  // The key is fixed now, user's prefix included, whereas a download's key is put together when it
  // starts.
  Queue({.sourcePath = sourcePath,
         .destinationPath = key,
         .StartTransfer = [this, sourcePath, key]() -> S3TransferHandlePtr {
           const std::shared_ptr<S3TransferManager> manager = GetManager();
           return manager ? manager->UploadFile(sourcePath, key, kContentType) : nullptr;
         },
         .transferStartedCallback = transferStartedCallback,
         .transferCompletedCallback = transferCompletedCallback,
         .transferHandle = nullptr,
         .retries = 0,
         .isUpload = true});
}

void S3Handler::Queue(S3TransferTask task) {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_tasks.push_back(std::move(task));
}

// False means that the queue was empty; true does not say that a task matched. When the running
// task matches, only that one is stopped and waiting tasks with the same paths stay. Otherwise
// every waiting task with both paths is removed.
bool S3Handler::CancelTransfer(const boost::filesystem::path& sourcePath,
                               const boost::filesystem::path& destinationPath) {
  Calls calls;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_tasks.empty()) {
      LOG_ERROR("Can't cancel transfer now; no transfer is in progress.");
      return false;
    }
    S3TransferTask& front = m_tasks.front();
    if (front.transferHandle && front.sourcePath == sourcePath && front.destinationPath == destinationPath) {
      const S3TransferHandlePtr& handle = front.transferHandle;
      // An upload in parts may already have some of them on the service, and Abort asks for those
      // to be dropped. Other transfers only need to stop.
      if (handle->GetDirection() == S3TransferHandle::Direction::kUpload && handle->IsMultipart())
        handle->Abort();
      else
        handle->Cancel();
      // The task stays queued until the pool reports its end, and the completion callback is told
      // after that.
      return true;
    }
    RemoveWaiting(
        [&](const S3TransferTask& task) {
          return task.sourcePath == sourcePath && task.destinationPath == destinationPath;
        },
        calls);
  }
  Run(calls);
  return true;
}

// A transfer waiting for its next attempt counts as in progress, because RetryFront gives the task
// its new handle at once.
bool S3Handler::GetIsInProgress() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  return !m_tasks.empty() && m_tasks.front().transferHandle != nullptr;
}

void S3Handler::Update() {
  TellEnded();
  Calls calls;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_tasks.empty() || m_tasks.front().transferHandle) return;
    S3TransferTask& front = m_tasks.front();
    // Runs under the queue lock on purpose: the pool may report on the new handle at once, and
    // OnTransferStatusUpdated has to wait until it is stored here, or it would take the report for
    // that of an earlier run and drop it.
    front.transferHandle = front.StartTransfer();
    if (front.transferHandle) AddCall(calls, front.transferStartedCallback, true);
  }
  Run(calls);
}

void S3Handler::OnTransferProgress(const S3TransferHandlePtr& handle) {
  const uint64_t total = handle->GetBytesTotalSize();
  // The total is 0 for an empty file or while the size is unknown, and dividing by it must be
  // avoided. 3 MB of 12 MB gives 0.25.
  m_progress = total == 0 ? 0.0f : static_cast<float>(handle->GetBytesTransferred()) / static_cast<float>(total);
}

void S3Handler::OnTransferStatusUpdated(const S3TransferHandlePtr& handle) {
  std::lock_guard<std::mutex> lock(m_queueLock);
  // An earlier run of the front task has nothing more to say.
  if (m_tasks.empty() || m_tasks.front().transferHandle != handle) return;
  switch (handle->GetStatus()) {
    case S3TransferHandle::kNotStarted:
    case S3TransferHandle::kInProgress:
      return;
    case S3TransferHandle::kFailed:
      RetryFront(m_ended);
      break;
    default:
      // Only kCompleted performs the host's callback. A canceled or aborted run cancels it and is
      // not tried again.
      EndFront(handle->GetStatus() == S3TransferHandle::kCompleted, m_ended);
      break;
  }
}

void S3Handler::RetryFront(Calls& calls) {
  S3TransferTask& task = m_tasks.front();
  // A pool thread runs this: holding a share of the pool here could make
  // it the last one, and the pool would have to join the thread it runs on.
  S3TransferManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_managerLock);
    // The bare pointer stays valid during this call, since the pool's destructor joins this thread
    // before the pool goes away.
    manager = m_manager.get();
  }
  const S3TransferHandlePtr failed = task.transferHandle;
  const std::string described = Described(task);
  const std::string cause = failed->GetLastError();
  // Another run would meet the same refusal.
  if (!failed->IsWorthRetrying()) {
    LOG_ERROR("The %s was refused: %s%s", described.c_str(), cause.c_str(), LocalCopyLeft(task));
    return EndFront(false, calls);
  }
  // With the setting at 3, failures at retries 0, 1 and 2 start another run; the fourth finds
  // retries at 3, is logged as "failed 4 times" and ends the task. A null manager means that the
  // pool is being dropped.
  if (manager == nullptr || task.retries >= ConfigManager::GetIntVariable(kRetriesSetting)) {
    LOG_ERROR("The %s failed %d times (%s)%s", described.c_str(), task.retries + 1, cause.c_str(),
              LocalCopyLeft(task));
    return EndFront(false, calls);
  }
  // Gives 1, 2, 4, 8 s and so on. The cap at 10 stops the delay at 1024 s and keeps the shift
  // within an int for a large setting.
  const int delaySeconds = 1 << std::min(task.retries, 10);
  LOG_WARNING("The %s failed (%s); it starts again in %d s", described.c_str(), cause.c_str(), delaySeconds);
  // Replacing the handle makes late reports of the failed run miss the comparison in
  // OnTransferStatusUpdated. The task keeps its place, so the tasks behind it wait through the
  // delay.
  task.transferHandle = failed->GetDirection() == S3TransferHandle::Direction::kUpload
                            ? manager->RetryUpload(failed->GetTargetFilePath(), failed, delaySeconds)
                            : manager->RetryDownload(failed, delaySeconds);
  ++task.retries;
}

void S3Handler::EndFront(bool completed, Calls& calls) {
  // Must be read before pop_front destroys the task.
  AddCall(calls, m_tasks.front().transferCompletedCallback, completed);
  m_tasks.pop_front();
  m_progress = 0.0f;
}

void S3Handler::QueueSettingsUpload() {
  const std::string userId = m_session.GetUserID();
  // Without a user there is no folder to upload to.
  if (userId.empty()) return;
  // Each change queues a task of its own behind those already waiting. No callbacks are passed, so
  // the host is not told of these uploads.
  AddUploadTask(ConfigManager::CreateTempConfig(), userId + "/" + ConfigManager::kConfigFile);
}
