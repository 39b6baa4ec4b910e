/*
 * Sets up a curl handle with the rules that depend on the target URL and those that hold for each
 * transfer. ApplyConnectionPolicy asks ParseOrigin and IsLoopbackHost whether plain http may be
 * spoken, then sets the proxy exceptions, certificate checks and connection timeout.
 */
#include "online/connectionpolicy.h"

#include <curl/curl.h>

#include <cstdlib>
#include <utility>

#include "nqframework/nqbase/nqassert.h"

namespace WebUtils {

namespace {

// Plain http only to this machine: nothing else may see the traffic.
const char* AllowedProtocols(const std::string& url) {
  Origin origin;
  if (ParseOrigin(url, origin) && origin.scheme == "http" && IsLoopbackHost(origin.host))
    return "http,https";
  // Also the answer for a URL that cannot be parsed.
  return "https";
}

// The environment's proxy exceptions plus this machine.
std::string NoProxyList() {
  const char* fromEnvironment = std::getenv("no_proxy");
  if (fromEnvironment == nullptr) fromEnvironment = std::getenv("NO_PROXY");
  std::string list = fromEnvironment == nullptr ? "" : fromEnvironment;
  if (!list.empty()) list += ',';
  return list + "localhost,127.0.0.0/8,::1";
}

}  // namespace

bool ParseOrigin(const std::string& url, Origin& origin) {
  CURLU* parsed = curl_url();
  bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &origin.scheme},
                           std::pair{CURLUPART_HOST, &origin.host},
                           std::pair{CURLUPART_PORT, &origin.port}}) {
    char* value = nullptr;
    if (ok && curl_url_get(parsed, part, &value, CURLU_DEFAULT_PORT) == CURLUE_OK) *out = value;
    curl_free(value);
  }
  curl_url_cleanup(parsed);
  return ok;
}

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]" || host == "::1";
}

void ApplyConnectionPolicy(void* handle, const std::string& url, const ConnectionSettings& settings) {
  CURL* curl = static_cast<CURL*>(handle);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, AllowedProtocols(url));
  // libcurl copies string options, so the temporary list may go right after the call.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, NoProxyList().c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode verifyPeer = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  VQASSERT(verifyPeer == CURLE_OK, "Curl peer verification failed.");
  // The value 2 makes libcurl match the certificate's name against the host.
  const CURLcode verifyHost = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  VQASSERT(verifyHost == CURLE_OK, "Curl host verification failed.");
  if (!settings.m_caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.m_caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.m_connectTimeout));
}

}  // namespace WebUtils
