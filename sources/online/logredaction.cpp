/*
 * Shortens URLs, header lines and free text before they are logged. RedactUrl and RedactHeaderLine
 * cut paths through RedactPath, while kSecretHeaders decides which header values are hidden. For
 * text of no fixed form, SecretsOfHeaders first collects the values from a request's own headers
 * and ScrubSecrets then replaces them wherever they occur.
 */
#include "online/logredaction.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace WebUtils {

namespace {

// Names must be written in lower case: MayQuoteRequest searches for them as they stand in a
// lowered copy of the line.
constexpr std::array<std::string_view, 7> kSecretHeaders = {
    "authorization", "token-authorization", "vqr-client-secret", "cookie", "set-cookie",
    "proxy-authorization", "x-amz-security-token"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts are needed because tolower is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The path with only its first part kept: "/a/b?q" gives "/a/...".
std::string RedactPath(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  // Text that does not start with a slash, such as the "*" of an OPTIONS request, is hidden whole;
  // an empty path stays empty.
  if (path.empty() || path[0] != '/') return path.empty() ? std::string() : std::string("/...");
  const size_t second = path.find('/', 1);
  // A path of one part is kept as it is: "/a" and "/a/" have nothing after the first part to hide.
  if (second == std::string_view::npos || second + 1 == path.size()) return std::string(path);
  return std::string(path.substr(0, second + 1)) + "...";
}

bool IsRequestLine(std::string_view line) {
  static constexpr std::array<std::string_view, 7> kMethods = {"GET ",  "POST ",    "PUT ",
                                                               "HEAD ", "DELETE ",  "PATCH ",
                                                               "OPTIONS "};
  return std::any_of(kMethods.begin(), kMethods.end(),
                     [&](std::string_view m) { return line.substr(0, m.size()) == m; });
}

}  // namespace

std::string RedactUrl(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  // Without a scheme the whole text is treated as a path, so "host/a" becomes "/...".
  if (schemeEnd == std::string_view::npos) return RedactPath(url);
  const size_t hostEnd = url.find_first_of("/?#", schemeEnd + 3);
  std::string_view authority = url.substr(0, hostEnd);
  // user:password@host never reaches a log either.
  const size_t at = authority.find('@', schemeEnd + 3);
  std::string redacted(authority.substr(0, schemeEnd + 3));
  redacted += authority.substr(at == std::string_view::npos ? schemeEnd + 3 : at + 1);
  if (hostEnd != std::string_view::npos) redacted += RedactPath(url.substr(hostEnd));
  return redacted;
}

bool IsSecretHeader(std::string_view name) {
  return std::any_of(kSecretHeaders.begin(), kSecretHeaders.end(),
                     [&](std::string_view secret) { return EqualsIgnoringCase(name, secret); });
}

std::string RedactHeaderLine(std::string_view line) {
  if (IsRequestLine(line)) {
    const size_t pathStart = line.find(' ') + 1;
    // "GET /a/b?q HTTP/1.1" has its path from 4 to 10 and becomes "GET /a/... HTTP/1.1". Without a
    // second space the length below is oversized, and substr cuts it at the end of the line.
    const size_t pathEnd = line.find(' ', pathStart);
    std::string redacted(line.substr(0, pathStart));
    redacted += RedactPath(line.substr(pathStart, pathEnd - pathStart));
    if (pathEnd != std::string_view::npos) redacted += line.substr(pathEnd);
    return redacted;
  }
  const size_t colon = line.find(':');
  // Lines without a colon, such as a status line, carry no header and pass unchanged.
  if (colon == std::string_view::npos) return std::string(line);
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!IsSecretHeader(name)) return std::string(line);
  return std::string(line.substr(0, colon + 1)) + " [redacted]";
}

// Looser than IsSecretHeader on purpose of coverage: a name counts anywhere in the line, not just
// before a colon. ":path" is the pseudo-header in which HTTP/2 carries the request's path.
bool MayQuoteRequest(std::string_view line) {
  std::string lower(line);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find(":path") != std::string::npos) return true;
  return std::any_of(kSecretHeaders.begin(), kSecretHeaders.end(),
                     [&](std::string_view secret) { return lower.find(secret) != std::string::npos; });
}

std::vector<std::string> SecretsOfHeaders(const std::vector<std::string>& lines) {
  std::vector<std::string> secrets;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view name = std::string_view(line).substr(0, colon);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!IsSecretHeader(name)) continue;
    const size_t valueStart = line.find_first_not_of(' ', colon + 1);
    if (valueStart == std::string::npos) continue;
    const std::string value = line.substr(valueStart);
    secrets.push_back(value);
    const size_t space = value.rfind(' ');
    // The last word is kept as well: "Bearer abc" yields "Bearer abc" and "abc", so the token is
    // also found where it is quoted without its scheme.
    if (space != std::string::npos && space + 1 < value.size()) secrets.push_back(value.substr(space + 1));
  }
  return secrets;
}

std::string ScrubSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::string> longestFirst = secrets;
  // Longer secrets go first: replacing "abc" before "Bearer abc" would break up the longer one,
  // which would then no longer match.
  std::sort(longestFirst.begin(), longestFirst.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string scrubbed(text);
  for (const std::string& secret : longestFirst) {
    // An empty string is found at every position, and the loop below would never end.
    if (secret.empty()) continue;
    for (size_t at = scrubbed.find(secret); at != std::string::npos; at = scrubbed.find(secret, at)) {
      scrubbed.replace(at, secret.size(), "[redacted]");
      // Continues behind the marker, whose size is taken without its NUL; a secret that occurs
      // inside "[redacted]" would otherwise be replaced again and again.
      at += sizeof "[redacted]" - 1;
    }
  }
  return scrubbed;
}

}  // namespace WebUtils
