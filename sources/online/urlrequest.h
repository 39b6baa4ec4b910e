#pragma once
// WebUtils::UrlRequest: one HTTP request as the request service runs it. A
// small handle sharing one record: copies are the same request, and two
// handles denote the same request exactly when they share the record.
//
// Threads: any. The record's lock guards URL, data, method and headers;
// the setters of those are refused (with a warning) while the request runs.
// The state is atomic so callers may poll it from any thread. The callbacks
// run on a service worker (the completion also on the thread that cancels a
// queued request), never under a lock of the service.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace WebUtils {

class UrlResponse;
using UrlResponsePtr = std::shared_ptr<UrlResponse>;

class UrlRequest {
 public:
  enum Method : int { kNone = 0, kGet = 1, kPost = 2, kDelete = 3, kPatch = 4 };
  enum State : int { kFailed = 0, kReady = 1, kRunning = 2, kCompleted = 3 };

  // A fresh record, ready, without URL.
  UrlRequest();

  void SetMethod(int method);
  // Stores the URL and makes the request ready again.
  void SetUrl(const std::string& url);
  // Appends "name: value"; an earlier header of the same name stays.
  void SetHeader(const std::string& name, const std::string& value);
  // Query text of a GET, body of a POST or PATCH.
  void SetData(const std::string& data);
  // Appends key=value (after "&" when there is data already), unescaped.
  void AddField(const std::string& key, const std::string& value);
  void ClearData();
  void ClearHeaders();

  // Seconds without received bytes before the transfer stops; -1: the
  // connection's limit.
  void SetTimeout(int seconds);
  int GetTimeout() const;
  // Seconds the whole transfer may take, redirects included, however
  // steadily bytes arrive; -1: the connection's deadline.
  void SetDeadline(int seconds);
  int GetDeadline() const;
  // A reply kept in memory fails beyond this many bytes; a caller that
  // knows the size it expects passes that size plus a margin. The
  // connection's cap still applies when it is smaller; 0: only that cap.
  void SetMaxReplyBytes(uint64_t bytes);
  uint64_t GetMaxReplyBytes() const;

  void SetCallback(std::function<void(UrlResponsePtr)> callback);
  // Whole download percentage, 0 to 100, on the worker.
  void SetProgressCallback(std::function<void(int)> callback);
  // While set, the transfer stops as soon as the total size is known and
  // reports it here; the request then ends failed. A reply of status 400
  // or more reports no size: it runs to its end and fails as usual.
  void SetSizeCallback(std::function<void(double)> callback);

  void SetState(int state);
  int GetState() const;
  // Calls the completion callback with `response` when one is set.
  void Finish(const UrlResponsePtr& response) const;

  // What the connection sends, read under the record's lock. Prepare
  // answers false (with "Request is not initialized properly") unless the
  // request is ready; otherwise fills the outputs and true.
  struct Snapshot {
    std::string url;  // with "?" and the data appended for a GET with data
    std::string data;
    int method = kNone;
    std::vector<std::string> headers;
  };
  bool Prepare(Snapshot& snapshot) const;

  void ReportProgress(int percent) const;
  bool HasSizeCallback() const;
  void ReportSize(double bytes) const;

  // The URL for log lines: scheme, host and first path part only.
  std::string LoggedUrl() const;

  bool SameAs(const UrlRequest& other) const { return m_record == other.m_record; }
  bool operator==(const UrlRequest& other) const { return SameAs(other); }

 private:
  struct Record;
  // REQUIRES: the record's lock held. Warns and answers true while running.
  bool RefuseWhileRunning(const char* what) const;

  std::shared_ptr<Record> m_record;
};

using UrlRequestPtr = std::shared_ptr<UrlRequest>;

}  // namespace WebUtils
