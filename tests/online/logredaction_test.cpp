/*
 * Pins what the log may show of a web exchange, by tables of input and expected text. URLs and
 * header lines are cut one at a time, and transport commentary is judged line by line. Server
 * texts take two steps: SecretsOfHeaders gathers the credentials from the request's headers, then
 * ScrubSecrets replaces them in the text.
 */
#include "online/logredaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LogRedaction, UrlsKeepSchemeHostAndFirstPathPart) {
  // Only a second path part leaves the "/..." mark. A query, or a user and password, goes without
  // a trace.
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.example:8443/login/ZW1haWw6cHc=/", "https://api.example:8443/login/..."},
      {"https://h/serverApp/latestVersion/?license=x", "https://h/serverApp/..."},
      {"https://h/echo?token=abc", "https://h/echo"},
      {"https://user:pw@h/a", "https://h/a"},
      {"https://h", "https://h"},
  };
  for (const auto& [url, logged] : cases) EXPECT_EQ(WebUtils::RedactUrl(url), logged) << url;
}

TEST(LogRedaction, SecretHeaderValuesAndRequestPathsAreCut) {
  // The header name stays as spelled and only the value goes. A status line has neither path nor
  // secret and passes whole.
  const std::pair<const char*, const char*> cases[] = {
      {"Authorization: Bearer abc", "Authorization: [redacted]"},
      {"token-authorization: tok", "token-authorization: [redacted]"},
      {"VQR-Client-Secret: 586", "VQR-Client-Secret: [redacted]"},
      {"Set-Cookie: s=1", "Set-Cookie: [redacted]"},
      {"cookie: s=1", "cookie: [redacted]"},
      {"x-amz-security-token: session-7", "x-amz-security-token: [redacted]"},
      {"Content-Type: application/json", "Content-Type: application/json"},
      {"POST /login/ZW1haWw6cHc=/ HTTP/1.1", "POST /login/... HTTP/1.1"},
      {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"},
  };
  for (const auto& [line, logged] : cases) EXPECT_EQ(WebUtils::RedactHeaderLine(line), logged) << line;
}

TEST(LogRedaction, TransportCommentaryQuotingRequestsIsDropped) {
  EXPECT_TRUE(WebUtils::MayQuoteRequest("h2h3 [:path: /login/ZW1haWw6cHc=/]"));
  EXPECT_TRUE(WebUtils::MayQuoteRequest("h2h3 [token-authorization: abc]"));
  EXPECT_FALSE(WebUtils::MayQuoteRequest("Connected to 127.0.0.1 (127.0.0.1) port 443"));
}

// What a server wrote may quote what it was sent: the whole header value
// or only its credential.
TEST(LogRedaction, ServerTextsLoseEveryCredentialTheRequestCarried) {
  // Authorization gives two secrets, the whole value and the part after the scheme; the empty
  // Cookie adds none. Replacing the shorter one first would leave the word Token standing in the
  // first case below.
  const std::vector<std::string> secrets = WebUtils::SecretsOfHeaders(
      {"Authorization: Token tok-7f3a", "Accept: application/blosc", "token-authorization: abc123",
       "Cookie:"});
  EXPECT_EQ(secrets, (std::vector<std::string>{"Token tok-7f3a", "tok-7f3a", "abc123"}));
  const std::pair<const char*, const char*> cases[] = {
      {"bad header Authorization: Token tok-7f3a", "bad header Authorization: [redacted]"},
      {"token tok-7f3a expired; tok-7f3a again", "token [redacted] expired; [redacted] again"},
      {"abc123abc123", "[redacted][redacted]"},
      {"nothing secret here", "nothing secret here"},
  };
  for (const auto& [text, logged] : cases) EXPECT_EQ(WebUtils::ScrubSecrets(text, secrets), logged) << text;
  EXPECT_EQ(WebUtils::ScrubSecrets("keep", {""}), "keep") << "an empty secret matches nothing";
}

}  // namespace
