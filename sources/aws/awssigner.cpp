/*
 * Turns a request into canonical text, hashes it and signs the hash with a key derived from the
 * secret, day, region and service. Sign first completes the headers, then has CanonicalRequest
 * write them down, and adds the authorization header last. The encoding and hashing helpers keep
 * no state.
 */
#include "aws/awssigner.h"

#include <sodium.h>

#include <ctime>

namespace {

using Digest = std::string;

// Uses the multi-part calls because they take a key of any length. The digest is raw bytes, zeros
// included, so that it can serve as the next key.
Digest Hmac(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  Digest digest(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string LowerHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Unsigned, so that both indexes stay within 0 to 15: byte 0xAF gives "af".
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Leading and trailing blanks dropped, inner runs of blanks made one space.
std::string CanonicalValue(const std::string& value) {
  std::string text;
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      // A blank is only noted here and written before the next other character, so "  a  b "
      // becomes "a b".
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += c;
  }
  return text;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

}  // namespace

AwsSigner::AwsSigner(Keys keys, std::string region, std::string service)
    : m_keys(std::move(keys)), m_region(std::move(region)), m_service(std::move(service)) {}

// Works on bytes, so a UTF-8 character gives several escapes. "a b/c" becomes "a%20b%2Fc", or
// "a%20b/c" with the slash kept; the signature needs the upper-case digits.
std::string AwsSigner::UriEncode(std::string_view text, bool keepSlash) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (IsUnreserved(c) || (keepSlash && c == '/')) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kDigits[c >> 4];
      encoded += kDigits[c & 15];
    }
  }
  return encoded;
}

std::string AwsSigner::Sha256Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string AwsSigner::AmzDate(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::string AwsSigner::CanonicalRequest(const AwsRequest& request, const std::string& payloadHash,
                                        std::string& signedHeaders) const {
  std::string headers;
  signedHeaders.clear();
  // The map iterates in name order, which the signature requires of both header lists; names must
  // already be lower-case.
  for (const auto& [name, value] : request.headers) {
    headers += name + ":" + CanonicalValue(value) + "\n";
    if (!signedHeaders.empty()) signedHeaders += ';';
    signedHeaders += name;
  }
  // Each header line ends in a newline, so the extra one after them makes the required blank line.
  return request.method + "\n" + request.path + "\n" + request.CanonicalQuery() + "\n" + headers + "\n" +
         signedHeaders + "\n" + payloadHash;
}

void AwsSigner::Sign(AwsRequest& request, std::time_t when, const std::string& payloadHash) const {
  const std::string amzDate = AmzDate(when);
  const std::string day = amzDate.substr(0, 8);
  const std::string hash = payloadHash.empty() ? Sha256Hex(request.body) : payloadHash;
  // A request signed before would otherwise have its old signature covered by the new one.
  request.headers.erase("authorization");
  request.headers["host"] = request.host;
  request.headers["x-amz-date"] = amzDate;
  if (!m_keys.sessionToken.empty()) request.headers["x-amz-security-token"] = m_keys.sessionToken;
  if (m_service == "s3") request.headers["x-amz-content-sha256"] = hash;

  std::string signedHeaders;
  const std::string canonical = CanonicalRequest(request, hash, signedHeaders);
  const std::string scope = day + "/" + m_region + "/" + m_service + "/aws4_request";
  const std::string toSign = "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scope + "\n" + Sha256Hex(canonical);
  // Each digest keys the next step, innermost first: day, region, service, then the fixed ending.
  // The parts must equal those in `scope`, or the service derives another key.
  const Digest key = Hmac(Hmac(Hmac(Hmac("AWS4" + m_keys.secretKey, day), m_region), m_service), "aws4_request");
  request.headers["authorization"] = "AWS4-HMAC-SHA256 Credential=" + m_keys.keyId + "/" + scope +
                                     ", SignedHeaders=" + signedHeaders +
                                     ", Signature=" + LowerHex(Hmac(key, toSign));
}
