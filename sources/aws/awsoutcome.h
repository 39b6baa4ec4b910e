#pragma once
// AwsOutcome: what an AWS service answered to one request: success, the
// status, the body and headers, and for a failure the service's error code
// (its exception name) and message, read from an XML error document (S3,
// EC2), a JSON one (the JSON 1.1 services) or made up for a request that
// got no reply at all. A plain value; any thread.
#include <map>
#include <string>

struct AwsOutcome {
  bool ok = false;
  long status = 0;
  std::string body;
  // By lower-case name.
  std::map<std::string, std::string> headers;
  std::string errorCode;
  std::string errorMessage;

  // A reply with `status` (0: none came; `transportError` says why).
  static AwsOutcome FromReply(long status, std::string body, std::map<std::string, std::string> headers,
                              const std::string& transportError = {});
  // A failure of this side, before anything was sent.
  static AwsOutcome Failure(std::string code, std::string message);

  // Whether the same request sent again may meet another answer: no reply
  // came ("NetworkError"), the reply could not be used ("InvalidReply"),
  // the service failed (5xx) or asked for time (408, 429, "RequestTimeout",
  // "SlowDown"). A refusal (a wrong key, a missing bucket or object) or a
  // failure of this side meets the same answer again.
  bool IsWorthRetrying() const;
};
