/*
 * Runs uploads and downloads as jobs on a fixed set of threads that share one queue, whose entries
 * may carry a time before which they have to wait. A public call makes a handle, posts a job and
 * returns; the job moves the handle's status on and reports it through the callbacks. A file
 * shorter than kPartSize goes up in one request. A longer one passes through StartMultipart, then
 * RunPart jobs that post one another, then a single FinishMultipart. Every run finishes in End,
 * which settles the final status.
 */
#include "aws/s3transfermanager.h"

#include <algorithm>

#include "aws/awssession.h"
#include "misc/systemqueries.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "online/webservice.h"

// One multipart upload's run: the parts still to send and those in flight.
struct S3TransferManager::Upload {
  S3TransferHandlePtr handle;
  // The client the upload began with: a sign-out drops the current one,
  // but the upload it cancels must still be aborted on the service.
  std::shared_ptr<const S3Client> startedWith;
  // Read by all part jobs, each at its own offset.
  std::shared_ptr<NQ::StorageFile> file;
  uint64_t size = 0;

  std::mutex lock;
  // Guarded by lock:
  std::deque<size_t> pending;
  // Parts posted or running. The job that brings this to 0 posts FinishMultipart, and since no
  // part is posted after that, it happens once.
  int inFlight = 0;
  // Set by the first part that fails. Later failures do not replace its cause, and no further
  // pending part is posted.
  bool failed = false;
  AwsOutcome failure;
};

namespace {

// A running part holds all its bytes in memory, so this bound keeps the buffers of one upload
// within kBufferLimit.
constexpr int kPartsInFlight = static_cast<int>(S3TransferManager::kBufferLimit / S3TransferManager::kPartSize);

// Each part but the last is full: if a part were 5 bytes, a file of 12 would give 5, 5 and 2. The
// index must be below the part count, since the unsigned subtraction could otherwise wrap round.
uint64_t PartLength(uint64_t size, size_t index) {
  return std::min(S3TransferManager::kPartSize, size - index * S3TransferManager::kPartSize);
}

bool ReadFileRange(const NQ::StorageFile& file, uint64_t offset, uint64_t length, std::string& bytes) {
  bytes.resize(length);
  return file.ReadAt(offset, bytes.data(), length);
}

// Reads LastError, so call it right after the storage call that failed.
AwsOutcome Unreadable(const boost::filesystem::path& file) {
  return AwsOutcome::Failure("ReadFailed", "cannot read " + file.string() + ": " + NQ::Storage::LastError());
}

AwsOutcome SignedOut() { return AwsOutcome::Failure("NoCredentials", "not signed in"); }

AwsOutcome NotAPlainKey(const std::string& key) {
  return AwsOutcome::Failure("InvalidKey", "the key \"" + key + "\" holds a \".\" or \"..\" part");
}

// CompleteMultipartUpload may answer 200 with an error document.
AwsOutcome CheckedCompletion(AwsOutcome outcome) {
  if (outcome.ok && outcome.body.find("<Error>") != std::string::npos) {
    // Passed on as status 500, so that a 200 carrying an error is judged like a failure of the
    // service.
    AwsOutcome failed = AwsOutcome::FromReply(500, outcome.body, outcome.headers);
    return failed;
  }
  return outcome;
}

}  // namespace

S3TransferManager::S3TransferManager(ClientSource clientOf, int threads, Callbacks callbacks)
    : m_clientOf(std::move(clientOf)), m_callbacks(std::move(callbacks)) {
  // At least one thread is started, or posted jobs would never run. Starting them in the body
  // means that the members they use are already built.
  for (int i = 0; i < std::max(threads, 1); ++i) m_threads.emplace_back([this] { Work(); });
}

// Asks every live transfer to abort, then waits for the threads, which return only when the queue
// is empty, so each posted job still runs and reports its end. It must not run on a pool thread,
// which would have to join itself.
S3TransferManager::~S3TransferManager() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Set under the lock, so a thread that has just seen it false is already waiting when
    // notify_all comes and cannot miss it.
    m_stopping = true;
    for (const auto& weak : m_handles) {
      if (S3TransferHandlePtr handle = weak.lock()) handle->Abort();
    }
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

// 8 processors give 7 threads, 1 gives 1. The cast comes before the subtraction, so a count of 0
// becomes -1 and is raised to 1 instead of wrapping round.
int S3TransferManager::PoolSize() {
  return std::max(1, static_cast<int>(GetUsableProcessorCount()) - 1);
}

// Callers may hold an Upload's lock or the handler's queue lock, so m_lock has to stay the
// innermost one: no job or callback may run under it.
void S3TransferManager::Post(Job job, int delaySeconds) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back({GetTimeMilliseconds() + 1000 * int64_t(delaySeconds), std::move(job)});
  }
  // A thread asleep until a later retry has to look again too, as the new job may be due sooner.
  m_wake.notify_all();
}

void S3TransferManager::Work() {
  // One connection for each thread, passed to every job it runs, so jobs on different threads do
  // not share one.
  S3Connection connection(WebUtils::Service::GetInstance().GetSettings());
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (m_queue.empty()) {
      // Leaves only when the queue is empty. A job that posts another while the pool stops is
      // covered, because its own thread comes back here and finds it.
      if (m_stopping) return;
      m_wake.wait(lock);
      continue;
    }
    // While stopping, waiting retries run at once: they only end cancelled.
    const int64_t now = GetTimeMilliseconds();
    // Takes the first job that is due, in the order posted, so a delayed retry does not hold up
    // the jobs behind it.
    auto ready = std::find_if(m_queue.begin(), m_queue.end(),
                              [&](const Queued& queued) { return m_stopping || queued.notBeforeMs <= now; });
    if (ready == m_queue.end()) {
      // Sleeps until the earliest job is due: at 1000 ms, with jobs for 3000 and 1800, it waits
      // 800 ms. Nothing was due above, so the difference is positive.
      int64_t soonest = m_queue.front().notBeforeMs;
      for (const Queued& queued : m_queue) soonest = std::min(soonest, queued.notBeforeMs);
      m_wake.wait_for(lock, std::chrono::milliseconds(soonest - now));
      continue;
    }
    Job job = std::move(ready->job);
    m_queue.erase(ready);
    // Jobs take m_lock themselves when they post, and the other threads need it to fetch work
    // meanwhile.
    lock.unlock();
    job(connection);
    lock.lock();
  }
}

S3TransferHandlePtr S3TransferManager::Track(S3TransferHandlePtr handle) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Drops the entries of handles that nobody holds any more, so the list does not grow with each
  // transfer.
  m_handles.erase(std::remove_if(m_handles.begin(), m_handles.end(), [](const auto& weak) { return weak.expired(); }),
                  m_handles.end());
  m_handles.push_back(handle);
  // A transfer made after the destructor went through the list, such as a retry started by a pool
  // thread, is aborted here instead.
  if (m_stopping) handle->Abort();
  return handle;
}

// Returns before the file is opened, so a missing file shows up later as a failed status and not
// as a null handle.
S3TransferHandlePtr S3TransferManager::UploadFile(const boost::filesystem::path& localFile, const std::string& key,
                                                  const std::string& contentType) {
  auto handle = Track(
      std::make_shared<S3TransferHandle>(S3TransferHandle::Direction::kUpload, key, localFile, contentType));
  Post([this, handle](S3Connection& connection) { RunUpload(connection, handle); });
  return handle;
}

S3TransferHandlePtr S3TransferManager::DownloadFile(const std::string& key, const boost::filesystem::path& localFile) {
  auto handle = Track(std::make_shared<S3TransferHandle>(S3TransferHandle::Direction::kDownload, key, localFile));
  Post([this, handle](S3Connection& connection) { RunDownload(connection, handle); });
  return handle;
}

S3TransferHandlePtr S3TransferManager::RetryUpload(const boost::filesystem::path& localFile,
                                                   const S3TransferHandlePtr& failed, int delaySeconds) {
  auto handle = Track(std::make_shared<S3TransferHandle>(S3TransferHandle::Direction::kUpload, failed->GetKey(),
                                                         localFile, failed->GetContentType()));
  // Done before Post, so the job finds the upload id, the ETags and the open file. If the failed
  // run never got an upload id, the record is empty and the new run starts from the beginning.
  handle->SetParts(failed->GetParts());
  Post([this, handle](S3Connection& connection) { RunUpload(connection, handle); }, delaySeconds);
  return handle;
}

// Starts again from the first byte, as RunDownload truncates the partial file.
S3TransferHandlePtr S3TransferManager::RetryDownload(const S3TransferHandlePtr& failed, int delaySeconds) {
  auto handle = Track(std::make_shared<S3TransferHandle>(S3TransferHandle::Direction::kDownload, failed->GetKey(),
                                                         failed->GetTargetFilePath()));
  Post([this, handle](S3Connection& connection) { RunDownload(connection, handle); }, delaySeconds);
  return handle;
}

// Only sets the flags; FinishMultipart sends the request that drops the upload.
void S3TransferManager::AbortMultipartUpload(const S3TransferHandlePtr& handle) {
  if (handle) handle->Abort();
}

// Sends at most twice. A request carries the signature of the client that made it, so callers pass
// a function and the second attempt builds and signs a new one.
AwsOutcome S3TransferManager::Perform(S3Connection& connection, const std::shared_ptr<const S3Client>& client,
                                      const RequestOf& requestOf, const S3Connection::Exchange& exchange) {
  const AwsOutcome outcome = connection.Perform(requestOf(*client), exchange);
  if (!AwsSession::IsExpiredToken(outcome.errorCode) || !m_callbacks.renew || !m_callbacks.renew(client->Client()))
    return outcome;
  // Null when the client has gone in the meantime; the first outcome is then the answer.
  const std::shared_ptr<const S3Client> renewed = m_clientOf();
  return renewed ? connection.Perform(requestOf(*renewed), exchange) : outcome;
}

void S3TransferManager::Progress(const S3TransferHandlePtr& handle) {
  if (m_callbacks.progress) m_callbacks.progress(handle);
}

void S3TransferManager::End(const S3TransferHandlePtr& handle, const AwsOutcome& outcome) {
  // A transfer that got through is complete even when a cancel came too
  // late to stop it: the object (or file) is there.
  S3TransferHandle::Status status = S3TransferHandle::kCompleted;
  if (!outcome.ok && handle->IsCancelled()) {
    // An Abort of a download or of an upload in one request ends as kCanceled, since there is no
    // multipart upload to drop.
    status = handle->IsAbortRequested() && handle->IsMultipart() ? S3TransferHandle::kAborted
                                                                 : S3TransferHandle::kCanceled;
  } else if (!outcome.ok) {
    status = S3TransferHandle::kFailed;
    // Must precede SetStatus and the callback, because RetryFront reads the message and the flag
    // from the handle.
    handle->SetLastError(outcome.errorMessage, outcome.IsWorthRetrying());
  }
  handle->SetStatus(status);
  if (m_callbacks.status) m_callbacks.status(handle);
}

void S3TransferManager::RunUpload(S3Connection& connection, const S3TransferHandlePtr& handle) {
  if (handle->IsCancelled()) return End(handle, AwsOutcome::Failure("Cancelled", ""));
  if (!S3Client::IsPlainKey(handle->GetKey())) return End(handle, NotAPlainKey(handle->GetKey()));
  // A multipart upload going on reads on from the file it began with.
  std::shared_ptr<NQ::StorageFile> file = handle->GetParts().file;
  if (!file) file = NQ::Storage::Current().Open(handle->GetTargetFilePath(), NQ::Storage::OpenMode::kRead);
  if (!file) return End(handle, Unreadable(handle->GetTargetFilePath()));
  const uint64_t size = file->Size();
  handle->SetBytesTotalSize(size);
  handle->SetStatus(S3TransferHandle::kInProgress);
  if (m_callbacks.status) m_callbacks.status(handle);
  // A file of exactly kPartSize goes up as a multipart upload of one part. An empty file takes
  // this branch, as it would have no part to send.
  if (size < kPartSize) {
    std::string bytes;
    if (!ReadFileRange(*file, 0, size, bytes)) return End(handle, Unreadable(handle->GetTargetFilePath()));
    return PutWhole(connection, handle, std::move(bytes));
  }
  auto upload = std::make_shared<Upload>();
  upload->handle = handle;
  upload->startedWith = m_clientOf();
  upload->file = std::move(file);
  upload->size = size;
  // Lets a cancel from here on choose Abort, and lets End report kAborted.
  handle->SetMultipart(true);
  StartMultipart(connection, upload);
}

void S3TransferManager::PutWhole(S3Connection& connection, const S3TransferHandlePtr& handle, std::string bytes) {
  const std::shared_ptr<const S3Client> client = m_clientOf();
  if (!client) return End(handle, SignedOut());
  const RequestOf put = [&handle](const S3Client& signer) {
    AwsRequest request = signer.ObjectRequest("PUT", handle->GetKey());
    request.headers["content-type"] = handle->GetContentType();
    // The bytes travel in exchange.upload and not in the request, so the signature declares the
    // payload unsigned.
    signer.Client().Sign(request, AwsSigner::kUnsignedPayload);
    return request;
  };
  S3Connection::Exchange exchange;
  exchange.upload = bytes;
  exchange.cancel = &handle->CancelFlag();
  exchange.progress = [this, &handle](uint64_t sent, uint64_t) {
    // Sets the count instead of adding to it, so a second send after a renewal starts again from
    // its own figure.
    handle->SetBytesTransferred(sent);
    Progress(handle);
  };
  End(handle, Perform(connection, client, put, exchange));
}

void S3TransferManager::StartMultipart(S3Connection& connection, const std::shared_ptr<Upload>& upload) {
  const S3TransferHandlePtr& handle = upload->handle;
  S3TransferHandle::Parts parts = handle->GetParts();
  // A retry that brings an upload id along skips the creation and goes on with the parts still
  // missing.
  if (parts.uploadId.empty()) {
    const std::shared_ptr<const S3Client> client = m_clientOf();
    if (!client) return End(handle, SignedOut());
    const RequestOf create = [&handle](const S3Client& signer) {
      AwsRequest request = signer.ObjectRequest("POST", handle->GetKey());
      request.query = {{"uploads", ""}};
      request.headers["content-type"] = handle->GetContentType();
      signer.Client().Sign(request);
      return request;
    };
    // Not cancellable: an upload the service has made must be known here,
    // so that a cancel aborts it instead of leaving it behind.
    const AwsOutcome created = Perform(connection, client, create, S3Connection::Exchange());
    // A good status without an id is still a failure, since the parts could not say which upload
    // they belong to.
    parts.uploadId = created.ok ? S3Client::ReadUploadId(created.body) : "";
    if (parts.uploadId.empty())
      return End(handle, created.ok ? AwsOutcome::Failure("InvalidReply", "no upload id in the reply") : created);
  }
  // Rounds up: if a part were 5 bytes, 12 bytes would make (12 + 4) / 5 = 3 parts and 10 bytes 14
  // / 5 = 2.
  const size_t count = static_cast<size_t>((upload->size + kPartSize - 1) / kPartSize);
  // Keeps the ETags a retry brought along and adds empty ones for parts not yet done.
  parts.etags.resize(count);
  parts.file = upload->file;
  uint64_t done = 0;
  // Held to the end of the function: a part that finishes quickly waits for this lock in RunPart,
  // so inFlight cannot fall to 0 while parts are still being posted here.
  std::lock_guard<std::mutex> lock(upload->lock);
  for (size_t i = 0; i < count; ++i) {
    if (parts.etags[i].empty())
      upload->pending.push_back(i);
    else
      done += PartLength(upload->size, i);
  }
  // Must come before the first Post, because RunPart takes the upload id from the handle and
  // SetPartETag needs the list at its full size.
  handle->SetParts(parts);
  handle->SetBytesTransferred(done);
  while (!upload->pending.empty() && upload->inFlight < kPartsInFlight) {
    const size_t index = upload->pending.front();
    upload->pending.pop_front();
    ++upload->inFlight;
    Post([this, upload, index](S3Connection& next) { RunPart(next, upload, index); });
  }
  // Happens when an earlier run sent every part and only the completion failed.
  if (upload->inFlight == 0) Post([this, upload](S3Connection& next) { FinishMultipart(next, upload); });
}

void S3TransferManager::RunPart(S3Connection& connection, const std::shared_ptr<Upload>& upload, size_t index) {
  const S3TransferHandlePtr& handle = upload->handle;
  // Stays as it is for a cancelled transfer, so the part counts as failed and no pending part
  // follows it.
  AwsOutcome outcome = AwsOutcome::Failure("Cancelled", "");
  std::string bytes;
  const std::shared_ptr<const S3Client> client = m_clientOf();
  if (handle->IsCancelled()) {
    // Nothing more goes out.
  } else if (!client) {
    outcome = SignedOut();
  } else if (!ReadFileRange(*upload->file, index * kPartSize, PartLength(upload->size, index), bytes)) {
    outcome = Unreadable(handle->GetTargetFilePath());
  } else {
    const RequestOf part = [&handle, index](const S3Client& signer) {
      AwsRequest request = signer.ObjectRequest("PUT", handle->GetKey());
      // Part numbers start at 1 on the service, so index 0 is sent as part 1.
      request.query = {{"partNumber", std::to_string(index + 1)}, {"uploadId", handle->GetParts().uploadId}};
      signer.Client().Sign(request, AwsSigner::kUnsignedPayload);
      return request;
    };
    S3Connection::Exchange exchange;
    exchange.upload = bytes;
    exchange.cancel = &handle->CancelFlag();
    // The share of this part that the handle's total already includes. If 3 MB were counted and a
    // second send reports 1 MB, 2 MB are taken off; if the part fails, all of it is.
    uint64_t counted = 0;
    exchange.progress = [this, &handle, &counted](uint64_t sent, uint64_t) {
      // A part sent once more counts from nought again.
      if (sent >= counted)
        handle->AddBytesTransferred(sent - counted);
      else
        handle->SubtractBytesTransferred(counted - sent);
      counted = sent;
      Progress(handle);
    };
    outcome = Perform(connection, client, part, exchange);
    // The ETag marks the part as done for a later run. It is stored before inFlight goes down, so
    // FinishMultipart sees the whole list.
    if (outcome.ok)
      handle->SetPartETag(index, outcome.headers["etag"]);
    else
      handle->SubtractBytesTransferred(counted);
  }
  std::lock_guard<std::mutex> lock(upload->lock);
  --upload->inFlight;
  if (!outcome.ok && !upload->failed) {
    upload->failed = true;
    upload->failure = outcome;
  }
  // Each part that ends posts the next, which keeps the number in flight within kPartsInFlight.
  // After a failure the parts under way finish, but no new one starts.
  if (!upload->failed && !upload->pending.empty()) {
    const size_t next = upload->pending.front();
    upload->pending.pop_front();
    ++upload->inFlight;
    Post([this, upload, next](S3Connection& later) { RunPart(later, upload, next); });
  }
  if (upload->inFlight == 0) Post([this, upload](S3Connection& later) { FinishMultipart(later, upload); });
}

void S3TransferManager::FinishMultipart(S3Connection& connection, const std::shared_ptr<Upload>& upload) {
  const S3TransferHandlePtr& handle = upload->handle;
  const S3TransferHandle::Parts parts = handle->GetParts();
  const std::shared_ptr<const S3Client> current = m_clientOf();
  // After a sign-out only the client the upload began with is left. It serves to drop the upload;
  // completing it takes a current client.
  const std::shared_ptr<const S3Client>& client = current ? current : upload->startedWith;
  if (handle->IsCancelled()) {
    if (handle->IsAbortRequested() && client && !parts.uploadId.empty()) {
      AwsRequest request = client->ObjectRequest("DELETE", handle->GetKey());
      request.query = {{"uploadId", parts.uploadId}};
      client->Client().Sign(request);
      // Sent without the cancel flag, which is already set. The outcome is not looked at, as the
      // transfer ends the same way whatever the reply.
      connection.Perform(request, S3Connection::Exchange());
    }
    return End(handle, AwsOutcome::Failure("Cancelled", ""));
  }
  // The upload id and the ETags stay in the handle, where RetryUpload picks them up.
  if (upload->failed) return End(handle, upload->failure);
  if (!current) return End(handle, SignedOut());
  const RequestOf complete = [&handle, &parts](const S3Client& signer) {
    AwsRequest request = signer.ObjectRequest("POST", handle->GetKey());
    request.query = {{"uploadId", parts.uploadId}};
    request.headers["content-type"] = "application/xml";
    request.body = S3Client::CompletionBody(parts.etags);
    signer.Client().Sign(request);
    return request;
  };
  End(handle, CheckedCompletion(Perform(connection, current, complete, S3Connection::Exchange())));
}

void S3TransferManager::RunDownload(S3Connection& connection, const S3TransferHandlePtr& handle) {
  if (handle->IsCancelled()) return End(handle, AwsOutcome::Failure("Cancelled", ""));
  if (!S3Client::IsPlainKey(handle->GetKey())) return End(handle, NotAPlainKey(handle->GetKey()));
  NQ::Storage& storage = NQ::Storage::Current();
  const boost::filesystem::path target = handle->GetTargetFilePath();
  // The bytes go to a file beside the target, such as "a.bin.download" for "a.bin", so the target
  // keeps its old content until the new one is whole.
  const boost::filesystem::path partial = target.string() + ".download";
  // Truncating discards whatever an earlier run left under this name.
  std::unique_ptr<NQ::StorageFile> file = storage.Open(partial, NQ::Storage::OpenMode::kTruncate);
  if (!file)
    return End(handle, AwsOutcome::Failure("WriteFailed", "cannot write " + partial.string() + ": " +
                                                              NQ::Storage::LastError()));
  const std::shared_ptr<const S3Client> client = m_clientOf();
  if (!client) {
    // Closed before Remove, because some platforms do not delete a file that is open.
    file.reset();
    storage.Remove(partial);
    return End(handle, SignedOut());
  }
  handle->SetStatus(S3TransferHandle::kInProgress);
  if (m_callbacks.status) m_callbacks.status(handle);
  const RequestOf get = [&handle](const S3Client& signer) {
    AwsRequest request = signer.ObjectRequest("GET", handle->GetKey());
    signer.Client().Sign(request);
    return request;
  };
  S3Connection::Exchange exchange;
  exchange.download = file.get();
  exchange.cancel = &handle->CancelFlag();
  exchange.progress = [this, &handle](uint64_t received, uint64_t total) {
    handle->SetBytesTotalSize(total);
    handle->SetBytesTransferred(received);
    Progress(handle);
  };
  AwsOutcome outcome = Perform(connection, client, get, exchange);
  // Synced before the replacement, so the target does not give way to a file whose bytes have not
  // been written out. A failed sync turns a good reply into a failure below.
  const bool synced = outcome.ok && file->Sync();
  file.reset();
  if (synced && !storage.ReplaceFile(partial, target))
    outcome = AwsOutcome::Failure("WriteFailed", "cannot replace " + target.string());
  else if (!synced && outcome.ok)
    outcome = AwsOutcome::Failure("WriteFailed", "cannot write " + partial.string());
  // On success the partial file has become the target, so only a failed or cancelled run has one
  // to remove.
  if (!outcome.ok) storage.Remove(partial);
  End(handle, outcome);
}
