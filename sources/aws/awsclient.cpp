/*
 * Takes an endpoint apart once, in the constructor, and then builds, signs and sends requests to
 * it. Send signs its own copy of the request, moves the result onto a transport request, waits for
 * the reply and lets AwsOutcome::FromReply judge it. An endpoint that does not parse leaves scheme
 * and host empty, and Send then fails before signing anything.
 */
#include "aws/awsclient.h"

#include <ctime>

#include "online/connectionpolicy.h"
#include "online/logredaction.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/webservice.h"

namespace {

// Headers the transport would otherwise write itself, differently from
// what was signed.
void CopyHeaders(const AwsRequest& from, WebUtils::UrlRequest& to) {
  for (const auto& [name, value] : from.headers) to.SetHeader(name, value);
  to.SetHeader("Expect", "");
}

int MethodOf(const std::string& method) {
  if (method == "POST") return WebUtils::UrlRequest::kPost;
  if (method == "DELETE") return WebUtils::UrlRequest::kDelete;
  return WebUtils::UrlRequest::kGet;
}

}  // namespace

AwsClient::AwsClient(AwsSigner::Keys keys, const std::string& endpoint, std::string region, std::string service)
    : m_signer(std::move(keys), std::move(region), std::move(service)) {
  WebUtils::Origin origin;
  std::string cleaned = endpoint;
  while (!cleaned.empty() && cleaned.back() == '/') cleaned.pop_back();
  if (!WebUtils::ParseOrigin(cleaned, origin)) return;
  m_scheme = origin.scheme;
  const bool defaultPort = (origin.scheme == "https" && origin.port == "443") ||
                           (origin.scheme == "http" && origin.port == "80");
  m_host = defaultPort || origin.port.empty() ? origin.host : origin.host + ":" + origin.port;
}

AwsRequest AwsClient::NewRequest(const std::string& method, const std::string& path) const {
  AwsRequest request;
  request.method = method;
  request.scheme = m_scheme;
  request.host = m_host;
  request.path = path;
  return request;
}

void AwsClient::Sign(AwsRequest& request, const std::string& payloadHash) const {
  m_signer.Sign(request, std::time(nullptr), payloadHash);
}

bool AwsClient::IsLoopback() const {
  WebUtils::Origin origin;
  // m_host may carry a port, so the address is put together and parsed again to get the bare host.
  return WebUtils::ParseOrigin(m_scheme + "://" + m_host, origin) && WebUtils::IsLoopbackHost(origin.host);
}

AwsOutcome AwsClient::Send(AwsRequest request, const std::string& payloadHash) const {
  if (m_host.empty()) return AwsOutcome::Failure("InvalidEndpoint", "the service address cannot be read");
  // Must come before the copying below, because headers added to the request later would not be
  // sent.
  Sign(request, payloadHash);
  WebUtils::UrlRequest sent;
  sent.SetMethod(MethodOf(request.method));
  sent.SetUrl(request.Url());
  CopyHeaders(request, sent);
  if (!request.body.empty()) sent.SetData(request.body);
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(sent);
  // This code counts as worth retrying in IsWorthRetrying; "InvalidEndpoint" above does not.
  if (!response) return AwsOutcome::Failure("NetworkError", "the request service is not running");
  std::string body;
  response->GetString(body);
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : response->GetHeaders()) {
    std::string lower = name;
    // tolower is undefined for negative char values, hence the cast to unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[lower] = value;
  }
  AwsOutcome outcome = AwsOutcome::FromReply(response->GetStatusCode(), std::move(body), std::move(headers));
  // Scrubbed only now, since FromReply has just taken the message out of the body.
  outcome.errorMessage = response->Scrub(outcome.errorMessage);
  return outcome;
}
