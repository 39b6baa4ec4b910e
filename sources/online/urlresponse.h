#pragma once
// WebUtils::UrlResponse: the reply to one request, held through
// UrlResponsePtr. The service creates it queued; the worker that runs the
// transfer fills it and hands it to the request's completion callback.
//
// Threads: the worker writes, then runs the completion; readers on other
// threads poll the atomic state and read the rest only once it is
// completed (3) or failed (0).
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace Json {
class Value;
}

namespace WebUtils {

class UrlResponse {
 public:
  enum State : int { kFailed = 0, kQueued = 1, kRunning = 2, kCompleted = 3 };

  // `payload`: the file the body goes into (a memory file when the caller
  // gave none).
  explicit UrlResponse(const NQ::FileHandle& payload);

  // The body as JSON when the reply declares "application/json" or
  // "application/vnd.api+json" under "Content-type", "Content-Type" or
  // "content-type"; a null value otherwise. The parser's verdict is not
  // looked at: a broken document gives what the reader made of it, and one
  // the reader gives up on (nested beyond its depth limit) a null value,
  // with a warning: a reply fails only the request that asked for it.
  Json::Value GetJson() const;
  // The body in the payload file's own buffer (null and 0 for a file
  // without one).
  void GetData(const char** data, size_t* size) const;
  void GetString(std::string& out) const;
  // The header of exactly that name, or null.
  const char* GetHeader(const char* name) const;
  void SetHeader(const std::string& name, const std::string& value);
  // The credentials the request carried (see SecretsOfHeaders), set by the
  // connection before the completion runs.
  void SetSentSecrets(std::vector<std::string> secrets) { m_sentSecrets = std::move(secrets); }
  // `text` (the reply's or a part of it) with every credential the request
  // carried replaced: what a reply text may be logged as.
  std::string Scrub(std::string_view text) const;
  void ClearHeaders();
  const std::map<std::string, std::string>& GetHeaders() const { return m_headers; }

  long GetStatusCode() const { return m_statusCode; }
  void SetStatusCode(long status) { m_statusCode = status; }
  bool IsSucceeded() const { return m_state.load() == kCompleted; }
  // Failed (or cancelled): the state is 0.
  bool IsIdle() const { return m_state.load() == kFailed; }
  int GetState() const { return m_state.load(); }
  void SetState(int state) { m_state = state; }

  // Why the request failed, in words fit for a message that names the
  // source: the transport's cause ("no byte for 20 s", "Couldn't connect
  // to server"), "the server answered 404", or that it was cancelled. ""
  // unless it failed. Never holds the URL or a credential.
  const std::string& GetFailure() const { return m_failure; }
  void SetFailure(std::string failure) { m_failure = std::move(failure); }
  // Why this is no reply to read, "" when it is one: the failure ("the
  // request failed" when it named none), else a status outside 200-299
  // ("the server answered 302").
  std::string WhyNoReply() const;

  NQ::FileHandle& GetPayload() { return m_payload; }

 private:
  NQ::FileHandle m_payload;
  long m_statusCode = 0;
  std::string m_failure;
  std::map<std::string, std::string> m_headers;
  std::vector<std::string> m_sentSecrets;
  std::atomic<int> m_state{kQueued};
};

using UrlResponsePtr = std::shared_ptr<UrlResponse>;

}  // namespace WebUtils
