#include "online/urlconnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/connectionpolicy.h"
#include "online/logredaction.h"
#include "online/transferdeadline.h"

namespace WebUtils {

namespace {

// libcurl's own default would follow for ever.
constexpr int kMaxRedirects = 10;
// Limit of a transfer record before the request's own is applied.
constexpr int64_t kInitialLimitMs = 600000;

bool IsBlank(char c) { return static_cast<signed char>(c) < '!'; }

std::string Trim(std::string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  return std::string(line.substr(begin, end - begin));
}

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::vector<std::string> WithoutSecretHeaders(const std::vector<std::string>& headers) {
  std::vector<std::string> kept;
  for (const std::string& line : headers) {
    if (!IsSecretHeader(Trim(std::string_view(line).substr(0, line.find(':'))))) kept.push_back(line);
  }
  return kept;
}

// The tighter of the caller's cap and the connection's; the connection's
// applies to replies kept in memory only.
uint64_t ReplyCap(uint64_t requested, bool inMemory, uint64_t connectionCap) {
  const uint64_t memoryCap = inMemory ? connectionCap : 0;
  if (requested == 0) return memoryCap;
  return memoryCap == 0 ? requested : std::min(requested, memoryCap);
}

}  // namespace

// What the transport's callbacks share with the connection for one
// transfer.
struct UrlConnection::Transfer {
  explicit Transfer(const UrlRequest& owner) : request(owner) { Reset(); }

  void Reset() {
    headerLines.clear();
    cancelled = false;
    output = NQ::FileHandle();
    received = 0;
    percent = 0;
    limitMs = kInitialLimitMs;
    overrun = kInTime;
    redirectedTo.clear();
    Touch();
  }
  void Touch() { lastActivityMs = GetTimeMilliseconds(); }

  std::vector<std::string> headerLines;  // worker only
  std::atomic<bool> cancelled{false};
  std::atomic<int64_t> lastActivityMs{0};
  int64_t limitMs = kInitialLimitMs;
  NQ::FileHandle output;
  std::atomic<uint64_t> received{0};
  std::atomic<int> percent{0};
  UrlRequest request;
  // Replies beyond this stop the transfer; 0: no cap.
  uint64_t maxBytes = 0;
  // When the whole transfer must be over (GetTimeMilliseconds) by the
  // request's own deadline; 0: none.
  int64_t deadlineMs = 0;
  // The pace the transfer must keep when the request sets no deadline.
  TransferDeadline pace{0, 1, 0};
  // Which limit stopped the transfer, for the error and the log.
  enum Overrun { kInTime, kIdle, kTooSlow };
  Overrun overrun = kInTime;
  // What the request carried that no log line may show.
  std::vector<std::string> secrets;
  bool overCap = false;
  // The body of a redirect that is followed is not the reply.
  bool discardBody = false;
  bool followRedirects = false;
  // Scheme and host of the redirect the transfer went to last, "" before
  // any: a scheme refused there is the redirect's fault, not the caller's.
  std::string redirectedTo;
};

namespace {

using Transfer = UrlConnection::Transfer;

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer == nullptr) return 0;
  transfer->Touch();
  const size_t bytes = size * count;
  if (transfer->cancelled) return 0;
  if (transfer->discardBody) return bytes;
  if (transfer->maxBytes != 0 && transfer->received + bytes > transfer->maxBytes) {
    transfer->overCap = true;
    return 0;
  }
  if (!transfer->output.Valid() || !transfer->output.Write(data, bytes)) return 0;
  transfer->received += bytes;
  return bytes;
}

// "HTTP/1.1 302 Found" gives 302; 0 when the line holds no status.
long StatusOfLine(const std::string& line) {
  const size_t space = line.find(' ');
  return space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer == nullptr) return 0;
  transfer->Touch();
  if (transfer->cancelled) return 0;
  const size_t bytes = size * count;
  std::string line = Trim(std::string_view(data, bytes));
  if (line.rfind("HTTP", 0) == 0) {
    transfer->headerLines.clear();
    transfer->discardBody = transfer->followRedirects && IsRedirectStatus(StatusOfLine(line));
  }
  transfer->headerLines.push_back(std::move(line));
  return bytes;
}

// The size of an error page is not the size of what was asked for.
bool IsErrorReply(const Transfer& transfer) {
  return !transfer.headerLines.empty() && StatusOfLine(transfer.headerLines.front()) >= 400;
}

int StopFor(Transfer& transfer, Transfer::Overrun overrun) {
  transfer.overrun = overrun;
  return 1;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer == nullptr || transfer->cancelled) return 1;
  const int percent = total == 0 ? 0 : static_cast<int>(std::lround(now * 100.0 / total));
  transfer->percent = percent;
  transfer->request.ReportProgress(percent);
  if (total != 0 && !transfer->discardBody && transfer->request.HasSizeCallback() && !IsErrorReply(*transfer)) {
    transfer->request.ReportSize(static_cast<double>(total));
    return 1;
  }
  if (transfer->limitMs != 0 && GetTimeMilliseconds() - transfer->lastActivityMs > transfer->limitMs)
    return StopFor(*transfer, Transfer::kIdle);
  if (transfer->pace.IsPassedNow(transfer->received + static_cast<uint64_t>(sent)))
    return StopFor(*transfer, Transfer::kTooSlow);
  return 0;
}

// The transport's trace, line by line, with credentials cut out. Bodies and
// TLS records never reach the log.
int OnTrace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  const auto* transfer = static_cast<const Transfer*>(user);
  if (transfer == nullptr) return 0;
  if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
  const char* direction = type == CURLINFO_HEADER_OUT ? "> " : type == CURLINFO_HEADER_IN ? "< " : "* ";
  std::string_view text(data, size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string line = Trim(text.substr(0, end));
    if (type != CURLINFO_TEXT) {
      if (!line.empty()) {
        Log(0, "curl %s%s", direction, ScrubSecrets(RedactHeaderLine(line), transfer->secrets).c_str());
      }
    } else if (!line.empty() && !MayQuoteRequest(line)) {
      Log(0, "curl %s%s", direction, ScrubSecrets(line, transfer->secrets).c_str());
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}

// What is left of the transfer's deadline, as libcurl's whole-transfer
// limit (0: none): each redirect's exchange gets only the rest of it.
long TimeLeftMs(const Transfer& transfer) {
  if (transfer.deadlineMs == 0) return 0;
  return static_cast<long>(std::max<int64_t>(transfer.deadlineMs - GetTimeMilliseconds(), 1));
}

UrlConnection::ErrorType MapError(CURLcode code, UrlConnection::ErrorType unchanged) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return UrlConnection::UNSUPPORTED_PROTOCOL;
    case CURLE_URL_MALFORMAT: return UrlConnection::URL_MALFORMAT;
    case CURLE_COULDNT_RESOLVE_HOST: return UrlConnection::COULDNT_RESOLVE_HOST;
    case CURLE_COULDNT_CONNECT: return UrlConnection::COULDNT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return UrlConnection::TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR: return UrlConnection::SSL_CONNECT_ERROR;
    case CURLE_ABORTED_BY_CALLBACK: return UrlConnection::CONNECTION_CANCELLED;
    case CURLE_TOO_MANY_REDIRECTS: return UrlConnection::TOO_MANY_REDIRECTS;
    default: return unchanged;
  }
}

// What stopped the transfer, in words: the limit it overran, the redirect
// that was refused, or the transport's own text.
std::string TransportFailure(const Transfer& transfer, CURLcode code) {
  if (transfer.cancelled) return "cancelled";
  if (transfer.overCap) return "the reply exceeds " + std::to_string(transfer.maxBytes) + " bytes";
  if (transfer.overrun == Transfer::kIdle) return "no byte for " + std::to_string(transfer.limitMs / 1000) + " s";
  if (transfer.overrun == Transfer::kTooSlow) return "slower than " + transfer.pace.Describe();
  if (code == CURLE_OPERATION_TIMEDOUT && transfer.deadlineMs != 0 && !transfer.headerLines.empty())
    return "not done within its deadline of " + std::to_string(transfer.request.GetDeadline()) + " s";
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    const std::string rule = "only https is spoken, and plain http to this machine";
    if (transfer.redirectedTo.empty()) return rule;
    return "the redirect to " + transfer.redirectedTo + " was not followed: " + rule;
  }
  return curl_easy_strerror(code);
}

}  // namespace

UrlConnection::UrlConnection(const ConnectionSettings& settings)
    : m_curl(curl_easy_init()), m_settings(settings) {
  if (m_curl != nullptr && m_settings.m_debugTrace) {
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, OnTrace);
  }
}

UrlConnection::~UrlConnection() {
  if (m_curl != nullptr) curl_easy_cleanup(m_curl);
}

void UrlConnection::Detach() {
  m_request = UrlRequest();
  m_response.reset();
  m_transfer.reset();
}

void UrlConnection::FailAttached() {
  m_state = ERROR;
  m_request.SetState(UrlRequest::kFailed);
  if (m_response) m_response->SetState(UrlResponse::kFailed);
}

bool UrlConnection::AttachRequest(UrlRequest request, const UrlResponsePtr& response) {
  std::lock_guard<std::mutex> lock(m_lock);
  Detach();
  if (m_state == RUNNING) {
    LOG_WARNING("Cannot run request, as connection still running");
    response->SetFailure("the connection is busy with another request");
    m_state = ERROR;
    request.SetState(UrlRequest::kFailed);
    response->SetState(UrlResponse::kFailed);
    return false;
  }
  m_request = request;
  m_response = response;
  m_transfer = std::make_shared<Transfer>(request);
  m_request.SetHeader("User-Agent", m_settings.m_userAgent);
  if (m_curl == nullptr || !m_request.Prepare(m_snapshot)) {
    LOG_WARNING("failed to run request");
    response->SetFailure("the request could not be set up");
    FailAttached();
    Detach();
    return false;
  }
  m_transfer->Reset();
  m_transfer->output = response->GetPayload();
  const int timeout = request.GetTimeout();
  m_transfer->limitMs = 1000ll * (timeout == -1 ? static_cast<int64_t>(m_settings.m_timeout) : timeout);
  m_transfer->maxBytes = ReplyCap(request.GetMaxReplyBytes(), response->GetPayload().GetPath().empty(),
                                  m_settings.m_maxReplyBytes);
  const int deadline = request.GetDeadline();
  m_transfer->deadlineMs = deadline > 0 ? GetTimeMilliseconds() + 1000ll * deadline : 0;
  if (deadline == -1) m_transfer->pace = TransferDeadline(m_settings);
  m_transfer->secrets = SecretsOfHeaders(m_snapshot.headers);
  response->SetSentSecrets(m_transfer->secrets);
  m_transfer->followRedirects = m_settings.m_doRedirect;
  ApplyOptions(m_snapshot);
  m_request.SetState(UrlRequest::kRunning);
  m_response->SetState(UrlResponse::kRunning);
  m_state = RUNNING;
  return true;
}

// The handle keeps options between transfers: every option a request may
// change is set here each time.
void UrlConnection::ApplyOptions(const UrlRequest::Snapshot& snapshot) {
  CURL* curl = m_curl;
  Transfer* transfer = m_transfer.get();
  ApplyConnectionPolicy(curl, snapshot.url, m_settings);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, TimeLeftMs(*transfer));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, m_settings.m_enableCompression ? "" : nullptr);

  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
  switch (snapshot.method) {
    case UrlRequest::kPost:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(snapshot.data.size()));
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, snapshot.data.c_str());
      break;
    case UrlRequest::kDelete:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    case UrlRequest::kPatch:
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PATCH");
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(snapshot.data.size()));
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, snapshot.data.c_str());
      break;
    default:  // GET, and a plain GET for a request without a method
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
  }
}

int UrlConnection::PerformWithRedirects(UrlRequest::Snapshot& snapshot) {
  for (int redirects = 0;; ++redirects) {
    curl_slist* headers = nullptr;
    for (const std::string& line : snapshot.headers) headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (code != CURLE_OK || !m_transfer->discardBody) return code;

    char* location = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) return CURLE_OK;
    if (redirects + 1 > kMaxRedirects) return CURLE_TOO_MANY_REDIRECTS;
    Origin from;
    Origin to;
    const std::string next(location);
    if (!ParseOrigin(snapshot.url, from) || !ParseOrigin(next, to) || !(from == to))
      snapshot.headers = WithoutSecretHeaders(snapshot.headers);
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    // As browsers do: a 303, or a 301/302 after a POST, continues as a GET.
    if (status == 303 || ((status == 301 || status == 302) && snapshot.method == UrlRequest::kPost)) {
      snapshot.method = UrlRequest::kGet;
      snapshot.data.clear();
    }
    snapshot.url = next;
    m_transfer->redirectedTo = to.scheme + "://" + to.host;
    m_transfer->discardBody = false;
    ApplyOptions(snapshot);
  }
}

void UrlConnection::RunRequest() {
  std::shared_ptr<Transfer> transfer;
  UrlRequest::Snapshot snapshot;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_transfer) return;
    transfer = m_transfer;
    snapshot = m_snapshot;
  }
  // A transfer cancelled between attaching and running never starts.
  const int code = transfer->cancelled ? CURLE_ABORTED_BY_CALLBACK : PerformWithRedirects(snapshot);
  std::lock_guard<std::mutex> lock(m_lock);
  FinishTransfer(transfer->cancelled && code != CURLE_OK ? CURLE_ABORTED_BY_CALLBACK : code);
  Detach();
}

// REQUIRES: m_lock held.
void UrlConnection::ReportTransportError(int code) {
  const auto curlCode = static_cast<CURLcode>(code);
  FailAttached();
  // One line per failed request, whatever the server keeps sending.
  const std::string failure = TransportFailure(*m_transfer, curlCode);
  m_response->SetFailure(failure);
  if (m_transfer->overCap) {
    LOG_WARNING("Reply to [%s] exceeds %llu bytes and was dropped", m_request.LoggedUrl().c_str(),
                static_cast<unsigned long long>(m_transfer->maxBytes));
  } else {
    LOG_WARNING("Request to [%s] ended with error: %s", m_request.LoggedUrl().c_str(), failure.c_str());
  }
  m_lastError = m_transfer->overrun != Transfer::kInTime ? TIMEOUT : MapError(curlCode, GetLastError());
}

// REQUIRES: m_lock held.
void UrlConnection::StoreReceivedHeaders() {
  m_response->ClearHeaders();
  for (const std::string& line : m_transfer->headerLines) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t nameEnd = colon;
    while (nameEnd > 0 && (IsBlank(line[nameEnd - 1]) || line[nameEnd - 1] == ':')) --nameEnd;
    size_t valueStart = colon + 1;
    while (valueStart < line.size() && (IsBlank(line[valueStart]) || line[valueStart] == ':')) ++valueStart;
    if (nameEnd == 0 || valueStart >= line.size()) continue;
    m_response->SetHeader(line.substr(0, nameEnd), line.substr(valueStart));
  }
}

// REQUIRES: m_lock held.
void UrlConnection::FinishTransfer(int code) {
  if (!m_response) return;
  if (code != CURLE_OK) {
    ReportTransportError(code);
    return;
  }
  long status = 0;
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
  m_response->SetStatusCode(status);
  StoreReceivedHeaders();
  m_state = IDLE;
  // A redirect to follow that names no place ends with the redirect's body
  // dropped: nothing a caller may take as the reply.
  const bool unfollowed = m_transfer->discardBody;
  if (status < 400 && !unfollowed) {
    m_request.SetState(UrlRequest::kCompleted);
    m_response->SetState(UrlResponse::kCompleted);
    return;
  }
  m_request.SetState(UrlRequest::kFailed);
  m_response->SetState(UrlResponse::kFailed);
  const std::string answer = "the server answered " + std::to_string(status);
  m_response->SetFailure(unfollowed ? answer + " without saying where to" : answer);
  LOG_WARNING("Server returned error: [%ld]", status);
  // Reply headers may carry cookies or tokens: only a debugging session
  // sees them, and redacted.
  if (!m_settings.m_debugTrace) return;
  for (const std::string& line : m_transfer->headerLines) {
    Log(0, "%s", m_response->Scrub(RedactHeaderLine(line)).c_str());
  }
}

bool UrlConnection::CancelRequest() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_state != RUNNING || !m_transfer) return false;
  m_transfer->cancelled = true;
  m_request.SetState(UrlRequest::kFailed);
  m_state = ERROR;
  return true;
}

UrlResponsePtr UrlConnection::GetResponse() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_response;
}

int UrlConnection::GetProgress() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_transfer ? m_transfer->percent.load() : 0;
}

uint64_t UrlConnection::GetReceivedDataSize() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_transfer ? m_transfer->received.load() : 0;
}

bool UrlConnection::HasUrlRequestAttached(const UrlRequest& request) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_transfer != nullptr && m_request.SameAs(request);
}

}  // namespace WebUtils
