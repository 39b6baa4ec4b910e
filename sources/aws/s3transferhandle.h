#pragma once
// S3TransferHandle: one run of one transfer of the transfer manager: its
// direction, object key and local file, its status and counters, and for a
// multipart upload the upload id and the ETags of the parts done (a retry
// carries them on, so only the missing parts travel again).
//
// Threads: the status, counters and flags are atomics read from any
// thread; the part record has its own lock, taken by the pool threads that
// run the parts.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace NQ {
class StorageFile;
}

class S3TransferHandle {
 public:
  // The numbers the host has always seen.
  enum Status : int {
    kUnknown = 0,
    kNotStarted = 1,
    kInProgress = 2,
    kCanceled = 3,
    kFailed = 4,
    kCompleted = 5,
    kAborted = 6,
  };
  enum class Direction { kUpload, kDownload };

  // `contentType`: what an upload declares (empty for downloads).
  S3TransferHandle(Direction direction, std::string key, boost::filesystem::path localFile,
                   std::string contentType = {});

  Direction GetDirection() const { return m_direction; }
  const std::string& GetKey() const { return m_key; }
  // The local file read (upload) or written (download).
  const boost::filesystem::path& GetTargetFilePath() const { return m_localFile; }
  const std::string& GetContentType() const { return m_contentType; }

  Status GetStatus() const { return m_status.load(); }
  void SetStatus(Status status) { m_status = status; }
  uint64_t GetBytesTransferred() const { return m_bytesTransferred.load(); }
  uint64_t GetBytesTotalSize() const { return m_bytesTotal.load(); }
  void SetBytesTotalSize(uint64_t bytes) { m_bytesTotal = bytes; }
  void SetBytesTransferred(uint64_t bytes) { m_bytesTransferred = bytes; }
  void AddBytesTransferred(uint64_t bytes) { m_bytesTransferred += bytes; }
  void SubtractBytesTransferred(uint64_t bytes) { m_bytesTransferred -= bytes; }
  bool IsMultipart() const { return m_multipart.load(); }
  void SetMultipart(bool multipart) { m_multipart = multipart; }

  // Asks the transfer to stop; it ends CANCELED (ABORTED when Abort asked
  // for the multipart upload to be dropped on the service).
  void Cancel() { m_cancel = true; }
  void Abort() {
    m_abort = true;
    m_cancel = true;
  }
  bool IsCancelled() const { return m_cancel.load(); }
  bool IsAbortRequested() const { return m_abort.load(); }
  const std::atomic<bool>& CancelFlag() const { return m_cancel; }

  // Multipart record: the upload id, one ETag per part (empty while the
  // part is not done) and the local file the parts are read from, kept
  // open for the runs that follow: the object is made of one file's bytes
  // even when a new file takes the old one's name between runs.
  struct Parts {
    std::string uploadId;
    std::vector<std::string> etags;
    std::shared_ptr<NQ::StorageFile> file;
  };
  Parts GetParts() const;
  void SetParts(Parts parts);
  void SetPartETag(size_t index, const std::string& etag);

  // Why the run failed, and whether another run may fare otherwise
  // (AwsOutcome::IsWorthRetrying).
  void SetLastError(const std::string& message, bool worthRetrying);
  std::string GetLastError() const;
  bool IsWorthRetrying() const { return m_worthRetrying.load(); }

 private:
  const Direction m_direction;
  const std::string m_key;
  const boost::filesystem::path m_localFile;
  const std::string m_contentType;
  std::atomic<Status> m_status{kNotStarted};
  std::atomic<uint64_t> m_bytesTransferred{0};
  std::atomic<uint64_t> m_bytesTotal{0};
  std::atomic<bool> m_multipart{false};
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_abort{false};
  std::atomic<bool> m_worthRetrying{false};

  mutable std::mutex m_lock;
  // Guarded by m_lock:
  Parts m_parts;
  std::string m_lastError;
};

using S3TransferHandlePtr = std::shared_ptr<S3TransferHandle>;
