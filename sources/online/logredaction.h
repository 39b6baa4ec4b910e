#pragma once
// What the request service may write to the log about a request. Sign-in
// URLs carry base64 of "e-mail:password" or a user token in their path, and
// several headers carry secrets, so log lines show URLs cut down to scheme,
// host and first path part, and secret header values replaced. Pure
// functions; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace WebUtils {

// "https://host:port/first/..." for a longer path; the query is dropped.
std::string RedactUrl(std::string_view url);
// True for the header names whose values are credentials (any case).
bool IsSecretHeader(std::string_view name);
// One header line, "Name: value", with the value of a secret header
// replaced by "[redacted]"; a request line ("POST /path HTTP/1.1") has its
// path cut like RedactUrl's.
std::string RedactHeaderLine(std::string_view line);
// True for a line of the transport's own commentary that may quote a
// request path or a header (HTTP/2 logs its pseudo-headers as text): such a
// line is not logged at all.
bool MayQuoteRequest(std::string_view line);
// The credentials among header lines ("Name: value") of secret headers:
// each value whole and, for a "Scheme credential" value, the credential
// alone, since a server may quote either.
std::vector<std::string> SecretsOfHeaders(const std::vector<std::string>& lines);
// `text` with every occurrence of each (non-empty) secret replaced by
// "[redacted]": for texts a server wrote, which may quote what it was sent.
std::string ScrubSecrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace WebUtils
