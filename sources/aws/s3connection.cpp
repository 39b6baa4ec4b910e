/*
 * Runs one HTTP exchange at a time on a reusable libcurl handle. Perform sets the handle up with a
 * State on its own stack, and the callbacks move bytes, collect headers and decide whether to
 * stop. Since libcurl reports only a general code for a stopped transfer, the callbacks leave
 * flags in the State, which Perform reads afterwards to choose the failure.
 */
#include "aws/s3connection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "online/connectionpolicy.h"
#include "online/logredaction.h"
#include "online/transferdeadline.h"

// What the transport's callbacks share for one exchange.
struct S3Connection::State {
  CURL* curl = nullptr;
  const Exchange* exchange = nullptr;
  // A view of the caller's memory, which must stay valid until Perform returns.
  std::string_view upload;
  size_t uploaded = 0;
  // Both the file offset of the next chunk and the total checked against the declared length.
  uint64_t written = 0;
  bool writeFailed = false;
  // Also takes error replies to a download, so the service's explanation reaches the outcome and
  // not the file.
  std::string body;
  std::map<std::string, std::string> headers;
  // The pace the exchange must keep; set once it falls behind.
  WebUtils::TransferDeadline pace{0, 1, 0};
  // Tells a slow transfer from a cancelled one, as libcurl gives the same code for both.
  bool tooSlow = false;
};

namespace {

using ConnectionState = S3Connection::State;

bool ReplySucceeds(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status < 300;
}

// Called once per chunk: chunks of 16384 and 1000 bytes go to offsets 0 and 16384, leaving
// `written` at 17384.
size_t OnS3Body(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<ConnectionState*>(user);
  const size_t length = size * count;
  if (state->exchange->download != nullptr && ReplySucceeds(state->curl)) {
    if (!state->exchange->download->WriteAt(state->written, data, length)) {
      state->writeFailed = true;
      // Any count other than `length` makes libcurl stop the transfer.
      return 0;
    }
    state->written += length;
  } else {
    state->body.append(data, length);
  }
  return length;
}

size_t OnS3Header(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<ConnectionState*>(user);
  const std::string line(data, size * count);
  // A status line starts a new reply; headers of an earlier one, such as an interim 100, must not
  // mix with it.
  if (line.rfind("HTTP/", 0) == 0) state->headers.clear();
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return size * count;
  std::string name = line.substr(0, colon);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t begin = line.find_first_not_of(" \t", colon + 1);
  const size_t end = line.find_last_not_of(" \t\r\n");
  // Trims blanks and the line ending: "ETag: x\r\n" is stored as "etag" with "x". For "X:\r\n"
  // `end` is the colon, before `begin`, which gives an empty value. A repeated name keeps its last
  // value.
  state->headers[name] = begin == std::string::npos || end < begin ? "" : line.substr(begin, end - begin + 1);
  return size * count;
}

size_t OnS3Read(char* buffer, size_t size, size_t count, void* user) {
  auto* state = static_cast<ConnectionState*>(user);
  // With 10 bytes to send and room for 4, the calls give 4, 4, 2 and then 0, which tells libcurl
  // that the body has ended.
  const size_t length = std::min(size * count, state->upload.size() - state->uploaded);
  std::memcpy(buffer, state->upload.data() + state->uploaded, length);
  state->uploaded += length;
  return length;
}

int OnS3Progress(void* user, curl_off_t toReceive, curl_off_t received, curl_off_t toSend, curl_off_t sent) {
  auto* state = static_cast<ConnectionState*>(user);
  const S3Connection::Exchange& exchange = *state->exchange;
  // A nonzero return aborts the transfer. Cancelling is checked first, so a transfer both
  // cancelled and slow counts as cancelled.
  if (exchange.cancel != nullptr && exchange.cancel->load()) return 1;
  // Both directions count towards the pace, so a reply after an upload adds to the same total.
  if (state->pace.IsPassedNow(static_cast<uint64_t>(received) + static_cast<uint64_t>(sent))) {
    state->tooSlow = true;
    return 1;
  }
  if (!exchange.progress) return 0;
  if (exchange.download != nullptr)
    exchange.progress(static_cast<uint64_t>(received), static_cast<uint64_t>(toReceive));
  else
    exchange.progress(static_cast<uint64_t>(sent), static_cast<uint64_t>(toSend));
  return 0;
}

// Why the object a reply wrote into the download is not known to be whole
// ("" when it is): a reply that does not say its size ends where the
// connection does, so one cut off looks complete.
std::string Unwhole(const ConnectionState& state) {
  // Negative means unknown, so it is ruled out before the cast to unsigned below.
  curl_off_t declared = -1;
  curl_easy_getinfo(state.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  if (declared < 0) return "the reply did not say how many bytes it holds";
  if (static_cast<uint64_t>(declared) == state.written) return "";
  return std::to_string(state.written) + " of the " + std::to_string(declared) + " bytes the reply declared arrived";
}

void SetMethod(CURL* curl, const AwsRequest& request, ConnectionState& state) {
  if (request.method == "PUT") {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnS3Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    // Gives libcurl the length in advance, so that it can declare it.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(state.upload.size()));
  } else if (request.method == "POST") {
    const std::string_view body = request.body.empty() ? state.upload : std::string_view(request.body);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // libcurl keeps this pointer without copying, so the body must outlive the transfer; the size
    // set above lets it hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

}  // namespace

S3Connection::S3Connection(const WebUtils::ConnectionSettings& settings)
    : m_curl(curl_easy_init()), m_settings(settings) {}

S3Connection::~S3Connection() {
  if (m_curl != nullptr) curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

AwsOutcome S3Connection::Perform(const AwsRequest& request, const Exchange& exchange) {
  CURL* curl = static_cast<CURL*>(m_curl);
  if (curl == nullptr) return AwsOutcome::Failure("NetworkError", "the transport could not be set up");
  ConnectionState state;
  state.curl = curl;
  state.exchange = &exchange;
  state.upload = exchange.upload;
  state.pace = WebUtils::TransferDeadline(m_settings);
  // Drops the last exchange's options, with their pointers to its State, but keeps open
  // connections for reuse. Everything below must therefore be set anew each time.
  curl_easy_reset(curl);
  const std::string url = request.Url();
  WebUtils::ApplyConnectionPolicy(curl, url, m_settings);
  SetMethod(curl, request, state);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnS3Body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnS3Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  // Without this libcurl never calls the progress callback, and neither cancelling nor the pace
  // would work.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnS3Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  // A transfer that stalls for the idle limit stops, one that drips once it
  // falls behind the pace; a steady one may run as long as its size needs.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_settings.m_timeout));

  std::vector<std::string> lines;
  for (const auto& [name, value] : request.headers) lines.push_back(name + ": " + value);
  // An empty "Expect:" stops libcurl from announcing larger bodies and waiting for a go-ahead
  // before sending them.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const std::string& line : lines) headers = curl_slist_append(headers, line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  // The handle outlives the list, so it must let go of it before the list is freed.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);

  // Must come before the abort check, which would report a slow transfer as cancelled.
  if (state.tooSlow)
    return AwsOutcome::Failure("NetworkError", "the transfer was slower than " + state.pace.Describe());
  if (code == CURLE_ABORTED_BY_CALLBACK) return AwsOutcome::Failure("Cancelled", "the transfer was cancelled");
  if (state.writeFailed) return AwsOutcome::Failure("WriteFailed", "the downloaded data could not be written");
  long status = 0;
  // After a transport error the status stays 0, so the length check is skipped and libcurl's own
  // error text is reported.
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const std::string incomplete = exchange.download != nullptr && status >= 200 && status < 300 ? Unwhole(state) : "";
  if (!incomplete.empty()) return AwsOutcome::Failure("NetworkError", incomplete);
  AwsOutcome outcome = AwsOutcome::FromReply(status, std::move(state.body), std::move(state.headers),
                                             code == CURLE_OK ? "" : curl_easy_strerror(code));
  // The service's text may quote what it was sent; the message reaches the log.
  outcome.errorMessage = WebUtils::ScrubSecrets(outcome.errorMessage, WebUtils::SecretsOfHeaders(lines));
  return outcome;
}
