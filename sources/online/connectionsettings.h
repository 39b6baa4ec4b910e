#pragma once
// WebUtils::ConnectionSettings: what every connection of the request service
// is set up with. A plain value, copied into each connection at Init.
#include <cstdint>
#include <string>

namespace WebUtils {

struct ConnectionSettings {
  // The arguments come in the order the bindings have always used; each
  // trailing one may be left out.
  explicit ConnectionSettings(uint32_t connectTimeout = 5, uint32_t timeout = 20,
                              bool dumpRequest = true, bool enableCompression = true,
                              int maxConnections = 1, bool redirect = true,
                              const std::string& userAgent = "Velquor")
      : m_timeout(timeout),
        m_doRedirect(redirect),
        m_connectTimeout(connectTimeout),
        m_maxConnections(maxConnections),
        m_userAgent(userAgent),
        m_enableCompression(enableCompression),
        m_dumpRequest(dumpRequest) {}

  // Seconds without any received byte after which a transfer is stopped,
  // for requests that set no limit of their own.
  uint32_t m_timeout;
  bool m_doRedirect;
  // For requests that set no deadline of their own, the pace a transfer
  // must keep (TransferDeadline): it may take, redirects included, these
  // seconds plus the time its bytes need at m_minimumBytesPerSecond, so a
  // reply that trickles in below the idle limit still ends while a steady
  // download of any size does not. 0: no such limit.
  uint32_t m_deadline = 300;
  uint64_t m_minimumBytesPerSecond = 16 * 1024;
  // Seconds allowed for name resolution and the connection (TLS included).
  uint32_t m_connectTimeout;
  // Carried for the bindings; the service runs one transfer per worker.
  int m_maxConnections;
  std::string m_userAgent;
  bool m_enableCompression;
  // Carried for the bindings; tracing is m_debugTrace's.
  bool m_dumpRequest;

  // The transport's trace in the log, with credentials redacted. Off by
  // default: even redacted traces are for debugging sessions only.
  bool m_debugTrace = false;
  // A PEM bundle of trusted CAs; empty: the system store. Verification
  // itself is never switched off.
  std::string m_caFile;
  // Replies kept in memory stop (failed) beyond this many bytes; replies
  // written into the caller's file are not capped. 0: no cap.
  uint64_t m_maxReplyBytes = 256ull * 1024 * 1024;
};

}  // namespace WebUtils
