#pragma once
// The transport rules every libcurl handle of the engine follows, whether
// the request service's connections or a client's own transfer handles:
// only https is spoken, plain http only to a loopback host; TLS peer and
// host verification are always on (with the settings' CA bundle when one
// is given); no proxy stands between the engine and a loopback host; no
// signals. Callers set the request-specific options themselves and never
// switch the transport's trace on for handles that carry credentials.
// Pure functions on the handle given; any thread.
#include <string>

#include "online/connectionsettings.h"

namespace WebUtils {

// Scheme, host and port of a URL as libcurl reads it.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// False when libcurl cannot read the URL.
bool ParseOrigin(const std::string& url, Origin& origin);
// "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool IsLoopbackHost(const std::string& host);
// Applies the rules above to `curl` (a CURL*) for a transfer to `url`.
void ApplyConnectionPolicy(void* curl, const std::string& url, const ConnectionSettings& settings);

}  // namespace WebUtils
