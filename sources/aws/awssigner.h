#pragma once
// AwsSigner: Signature Version 4 for one set of credentials, one region and
// one service. Sign adds the host, date, session-token and (for S3) payload
// hash headers and the Authorization header; the signature covers every
// header the request holds at that moment, so callers add theirs first.
// Hashes and HMACs come from libsodium. Pure apart from its arguments; any
// thread.
#include <ctime>
#include <string>
#include <string_view>

#include "aws/awsrequest.h"

class AwsSigner {
 public:
  struct Keys {
    std::string keyId;
    std::string secretKey;
    std::string sessionToken;
  };

  // What S3 accepts in place of a body's hash when the body is not signed.
  static constexpr const char* kUnsignedPayload = "UNSIGNED-PAYLOAD";

  AwsSigner(Keys keys, std::string region, std::string service);

  // Signs `request` as made at `when` (seconds since 1970, UTC). An empty
  // `payloadHash` stands for the SHA-256 of the request's body.
  void Sign(AwsRequest& request, std::time_t when, const std::string& payloadHash = {}) const;

  // Every byte but A-Z a-z 0-9 "-_.~" (and "/" when kept) as "%XX".
  static std::string UriEncode(std::string_view text, bool keepSlash);
  static std::string Sha256Hex(std::string_view bytes);
  // "YYYYMMDDThhmmssZ".
  static std::string AmzDate(std::time_t when);

 private:
  std::string CanonicalRequest(const AwsRequest& request, const std::string& payloadHash,
                               std::string& signedHeaders) const;

  Keys m_keys;
  std::string m_region;
  std::string m_service;
};
