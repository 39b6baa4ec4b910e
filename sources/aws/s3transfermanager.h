#pragma once
// S3TransferManager: moves files to and from one bucket on a pool of its
// own threads, each with its own S3Connection (set up with the request
// service's connection settings as the thread starts). Files of kPartSize
// or more go up as multipart uploads in parts of kPartSize, at most
// kBufferLimit / kPartSize parts in flight (so at most kBufferLimit of
// part buffers); smaller files in one PUT. Downloads stream into a
// temporary file beside the target that replaces the target only once
// the whole object has arrived, so a failed download loses nothing.
//
// Every start, retry and cancel returns at once: the status and progress
// callbacks run later on the pool's threads, never from inside these
// calls, so a caller may hold its own lock while making them.
//
// Threads: any thread may start, retry and cancel. The queue lock guards
// the pool's queue and the handles kept for shutdown. Destruction cancels
// every transfer (multipart uploads are aborted on the service), lets the
// pool finish what is queued (every transfer ends through the status
// callback) and joins the threads.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aws/s3client.h"
#include "aws/s3connection.h"
#include "aws/s3transferhandle.h"

class S3TransferManager {
 public:
  // A failed run's cause is on its handle (GetLastError) when the status
  // callback hears kFailed. `renew` is asked, on a pool thread, once a
  // request made with the client given was answered "ExpiredToken": true
  // when the client source now answers renewed credentials, and the
  // request then goes once more with them.
  struct Callbacks {
    std::function<void(const S3TransferHandlePtr&)> progress;
    std::function<void(const S3TransferHandlePtr&)> status;
    std::function<bool(const AwsClient&)> renew;
  };

  static constexpr uint64_t kPartSize = 5242880;
  static constexpr uint64_t kBufferLimit = 52428800;

  // Each request is made with the client `clientOf` answers at that
  // moment (renewed credentials apply to the parts still to go); null
  // fails the transfer. `threads` below one counts as one.
  using ClientSource = std::function<std::shared_ptr<const S3Client>()>;
  S3TransferManager(ClientSource clientOf, int threads, Callbacks callbacks);
  ~S3TransferManager();
  S3TransferManager(const S3TransferManager&) = delete;
  S3TransferManager& operator=(const S3TransferManager&) = delete;

  S3TransferHandlePtr UploadFile(const boost::filesystem::path& localFile, const std::string& key,
                                 const std::string& contentType);
  S3TransferHandlePtr DownloadFile(const std::string& key, const boost::filesystem::path& localFile);
  // A new run of a failed transfer, begun after `delaySeconds`; a multipart
  // upload goes on with the parts that had not arrived, read from the file
  // it began with (kept open, whatever has taken its name since).
  S3TransferHandlePtr RetryUpload(const boost::filesystem::path& localFile, const S3TransferHandlePtr& failed,
                                  int delaySeconds = 0);
  S3TransferHandlePtr RetryDownload(const S3TransferHandlePtr& failed, int delaySeconds = 0);
  // Stops a multipart upload and drops it on the service; it ends ABORTED.
  void AbortMultipartUpload(const S3TransferHandlePtr& handle);

  // The machine's hardware threads minus one, at least one.
  static int PoolSize();

  struct Upload;

 private:
  using Job = std::function<void(S3Connection&)>;
  // A request signed by the client given.
  using RequestOf = std::function<AwsRequest(const S3Client&)>;
  // Performs the request `requestOf` makes with `client`; one answered
  // "ExpiredToken" goes once more with the renewed client (Callbacks::renew).
  AwsOutcome Perform(S3Connection& connection, const std::shared_ptr<const S3Client>& client,
                     const RequestOf& requestOf, const S3Connection::Exchange& exchange);
  void Post(Job job, int delaySeconds = 0);
  void Work();
  S3TransferHandlePtr Track(S3TransferHandlePtr handle);

  void RunUpload(S3Connection& connection, const S3TransferHandlePtr& handle);
  void PutWhole(S3Connection& connection, const S3TransferHandlePtr& handle, std::string bytes);
  void StartMultipart(S3Connection& connection, const std::shared_ptr<Upload>& upload);
  void RunPart(S3Connection& connection, const std::shared_ptr<Upload>& upload, size_t index);
  void FinishMultipart(S3Connection& connection, const std::shared_ptr<Upload>& upload);
  void RunDownload(S3Connection& connection, const S3TransferHandlePtr& handle);
  // Ends the run: status set, the error kept on the handle, the status
  // callback told.
  void End(const S3TransferHandlePtr& handle, const AwsOutcome& outcome);
  void Progress(const S3TransferHandlePtr& handle);

  const ClientSource m_clientOf;
  const Callbacks m_callbacks;

  std::mutex m_lock;
  std::condition_variable m_wake;
  // Guarded by m_lock:
  struct Queued {
    int64_t notBeforeMs;
    Job job;
  };
  std::deque<Queued> m_queue;
  std::vector<std::weak_ptr<S3TransferHandle>> m_handles;
  bool m_stopping = false;

  std::vector<std::thread> m_threads;
};
