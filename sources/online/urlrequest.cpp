/*
 * Setters fill one shared record under its mutex, and Prepare copies the sendable part out in one
 * step, so a transfer works on a snapshot that later edits cannot touch. Finish, ReportProgress
 * and ReportSize lead back to the caller through the stored callbacks. The state decides what is
 * allowed: running blocks edits of the content, and Prepare accepts only ready. A request that has
 * ended therefore needs SetUrl, even with the same address, before it can be sent again.
 */
#include "online/urlrequest.h"

#include "nqframework/nqbase/nqlog.h"
#include "online/logredaction.h"

namespace WebUtils {

struct UrlRequest::Record {
  // Lives as long as the last handle to it, including handles held by a queue or captured in a
  // callback. The mutex is mutable so that const readers such as Prepare can lock it.
  mutable std::mutex lock;
  // Guarded by lock:
  std::string url;
  std::string data;
  int method = kNone;
  std::vector<std::string> headers;
  std::function<void(UrlResponsePtr)> completion;
  std::function<void(int)> progress;
  std::function<void(double)> size;

  std::atomic<int> timeout{-1};
  std::atomic<int> deadline{-1};
  std::atomic<uint64_t> maxReplyBytes{0};
  std::atomic<int> state{kReady};
};

UrlRequest::UrlRequest() : m_record(std::make_shared<Record>()) {}

// Reads the URL without locking because the caller already holds the mutex; it is not recursive,
// so locking here, or calling LoggedUrl, would deadlock. `what` is a format string with exactly
// one %s, which receives the redacted URL.
bool UrlRequest::RefuseWhileRunning(const char* what) const {
  if (m_record->state.load() != kRunning) return false;
  LOG_WARNING(what, RedactUrl(m_record->url).c_str());
  return true;
}

void UrlRequest::SetMethod(int method) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (RefuseWhileRunning("Cannot modify method of a running request [%s]")) return;
  m_record->method = method;
}

void UrlRequest::SetUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (m_record->state.load() == kRunning) {
    LOG_WARNING("Cannot modify url of a running request");
    return;
  }
  m_record->url = url;
  // Reopens a failed or completed request. Method, data, headers and callbacks stay as they were,
  // so a reused request sends its old headers and data again unless they are cleared.
  m_record->state = kReady;
}

void UrlRequest::SetHeader(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (RefuseWhileRunning("Cannot modify headers of a running request [%s]")) return;
  m_record->headers.push_back(name + ": " + value);
}

void UrlRequest::SetData(const std::string& data) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (RefuseWhileRunning("Cannot modify data of a running request [%s]")) return;
  m_record->data = data;
}

void UrlRequest::AddField(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (RefuseWhileRunning("Cannot modify data of a running request [%s]")) return;
  // The separator depends only on whether data exists, so text from SetData is continued too:
  // "a=1" followed by the field b, 2 becomes "a=1&b=2".
  if (!m_record->data.empty()) m_record->data += '&';
  m_record->data += key + "=" + value;
}

void UrlRequest::ClearData() {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (RefuseWhileRunning("Cannot modify data of a running request [%s]")) return;
  m_record->data.clear();
}

void UrlRequest::ClearHeaders() {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (RefuseWhileRunning("Cannot modify headers of a running request [%s]")) return;
  m_record->headers.clear();
}

// The three limits are independent atomics, so these accessors take no lock and are not refused
// while the request runs.
void UrlRequest::SetTimeout(int seconds) { m_record->timeout = seconds; }
int UrlRequest::GetTimeout() const { return m_record->timeout.load(); }
void UrlRequest::SetDeadline(int seconds) { m_record->deadline = seconds; }
int UrlRequest::GetDeadline() const { return m_record->deadline.load(); }
void UrlRequest::SetMaxReplyBytes(uint64_t bytes) { m_record->maxReplyBytes = bytes; }
uint64_t UrlRequest::GetMaxReplyBytes() const { return m_record->maxReplyBytes.load(); }

// Callbacks, unlike the content, may be replaced during a run. The new one counts from the next
// report, since each report copies the callback that is stored at that moment.
void UrlRequest::SetCallback(std::function<void(UrlResponsePtr)> callback) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  m_record->completion = std::move(callback);
}

void UrlRequest::SetProgressCallback(std::function<void(int)> callback) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  m_record->progress = std::move(callback);
}

void UrlRequest::SetSizeCallback(std::function<void(double)> callback) {
  std::lock_guard<std::mutex> lock(m_record->lock);
  m_record->size = std::move(callback);
}

void UrlRequest::SetState(int state) { m_record->state = state; }
int UrlRequest::GetState() const { return m_record->state.load(); }

// The callbacks are copied out so none runs under the record's lock (a
// completion may well set up its request again).
void UrlRequest::Finish(const UrlResponsePtr& response) const {
  std::function<void(UrlResponsePtr)> completion;
  {
    std::lock_guard<std::mutex> lock(m_record->lock);
    // A copy, not a move: the callback stays in the record and runs again if the request is sent
    // again. Whatever it captured stays alive until it is replaced or the record goes.
    completion = m_record->completion;
  }
  if (completion) completion(response);
}

void UrlRequest::ReportProgress(int percent) const {
  std::function<void(int)> progress;
  {
    std::lock_guard<std::mutex> lock(m_record->lock);
    progress = m_record->progress;
  }
  if (progress) progress(percent);
}

bool UrlRequest::HasSizeCallback() const {
  std::lock_guard<std::mutex> lock(m_record->lock);
  return static_cast<bool>(m_record->size);
}

void UrlRequest::ReportSize(double bytes) const {
  std::function<void(double)> size;
  {
    std::lock_guard<std::mutex> lock(m_record->lock);
    size = m_record->size;
  }
  if (size) size(bytes);
}

// Leaves `snapshot` untouched when it answers false, and does not change the state itself; moving
// on to running is up to the caller through SetState.
bool UrlRequest::Prepare(Snapshot& snapshot) const {
  std::lock_guard<std::mutex> lock(m_record->lock);
  if (m_record->state.load() != kReady) {
    LOG_WARNING("Request is not initialized properly");
    return false;
  }
  snapshot.url = m_record->url;
  if (m_record->method == kGet && !m_record->data.empty()) snapshot.url += "?" + m_record->data;
  snapshot.data = m_record->data;
  snapshot.method = m_record->method;
  snapshot.headers = m_record->headers;
  return true;
}

std::string UrlRequest::LoggedUrl() const {
  std::lock_guard<std::mutex> lock(m_record->lock);
  return RedactUrl(m_record->url);
}

}  // namespace WebUtils
