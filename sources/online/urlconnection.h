#pragma once
// WebUtils::UrlConnection: one libcurl easy handle that performs one
// transfer at a time, reused for every request its worker takes (so
// consecutive requests may reuse the TLS connection).
//
// TLS peer and host verification are always on. Only https is spoken, and
// plain http only to a loopback host. Redirects are followed here rather
// than by libcurl so that credential headers ("Authorization",
// "token-authorization", "vqr-client-secret", "Cookie") are dropped when a
// redirect leaves the origin.
//
// Threads: the worker calls AttachRequest and RunRequest; CancelRequest and
// the getters may come from any thread. The lock guards state and
// attachment and is not held while the transfer runs; the transfer's
// counters are atomics.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "online/connectionsettings.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"

namespace WebUtils {

class UrlConnection {
 public:
  enum State : int { ERROR = 0, IDLE = 1, RUNNING = 2 };
  enum ErrorType : int {
    SUCCESS = 0,
    UNSUPPORTED_PROTOCOL = 1,
    URL_MALFORMAT = 2,
    TOO_MANY_REDIRECTS = 3,
    COULDNT_RESOLVE_HOST = 4,
    COULDNT_CONNECT = 5,
    TIMEOUT = 6,
    SSL_CONNECT_ERROR = 7,
    CONNECTION_CANCELLED = 8,
  };

  explicit UrlConnection(const ConnectionSettings& settings = ConnectionSettings());
  ~UrlConnection();
  UrlConnection(const UrlConnection&) = delete;
  UrlConnection& operator=(const UrlConnection&) = delete;

  // Binds the request and its response and sets the handle up. False (the
  // request and response failed) while another transfer runs or when the
  // request is not ready.
  bool AttachRequest(UrlRequest request, const UrlResponsePtr& response);
  // Performs the attached transfer on this thread, fills the response and
  // detaches. Statuses of 400 and above end failed with body and headers
  // still readable.
  void RunRequest();
  // Asks the running transfer to stop at the transport's next callback
  // (within about a second). True when one was running.
  bool CancelRequest();

  State GetState() const { return static_cast<State>(m_state.load()); }
  // What the connection was set up with; clients with transfer handles of
  // their own follow the same rules.
  const ConnectionSettings& GetSettings() const { return m_settings; }
  ErrorType GetLastError() const { return static_cast<ErrorType>(m_lastError.load()); }
  UrlResponsePtr GetResponse() const;
  // Of the running transfer; 0 when none is attached. Advisory.
  int GetProgress() const;
  uint64_t GetReceivedDataSize() const;
  bool HasUrlRequestAttached(const UrlRequest& request) const;

  struct Transfer;

 private:
  // REQUIRES: m_lock held.
  void Detach();
  void FailAttached();
  void ApplyOptions(const UrlRequest::Snapshot& snapshot);
  // Returns the libcurl result of the whole exchange, redirects included.
  int PerformWithRedirects(UrlRequest::Snapshot& snapshot);
  void FinishTransfer(int code);
  void ReportTransportError(int code);
  void StoreReceivedHeaders();

  mutable std::mutex m_lock;
  // Guarded by m_lock:
  UrlRequest m_request;
  UrlResponsePtr m_response;
  std::shared_ptr<Transfer> m_transfer;
  UrlRequest::Snapshot m_snapshot;

  std::atomic<int> m_state{ERROR};
  std::atomic<int> m_lastError{SUCCESS};
  // Owned; touched only by the worker that runs transfers (and at
  // construction and destruction).
  void* m_curl = nullptr;
  const ConnectionSettings m_settings;
};

using UrlConnectionPtr = std::shared_ptr<UrlConnection>;

}  // namespace WebUtils
