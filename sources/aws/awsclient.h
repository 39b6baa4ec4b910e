#pragma once
// AwsClient: one service endpoint with one set of credentials: it makes
// requests addressed to the endpoint, signs them with the time of sending
// and sends bodiless and small-bodied ones through the request service
// (WebUtils::Service::SendAndWait), blocking the caller. Transfers with
// large bodies sign here and travel on handles of their own.
//
// A client is immutable once made, so copies may be shared by threads; a
// handler replaces its client rather than changing it.
#include <string>

#include "aws/awsoutcome.h"
#include "aws/awsrequest.h"
#include "aws/awssigner.h"

class AwsClient {
 public:
  // `endpoint`: "https://host[:port]" (a trailing "/" and a default port
  // are dropped).
  AwsClient(AwsSigner::Keys keys, const std::string& endpoint, std::string region, std::string service);

  // A request to `path` (URI-encoded) on the endpoint's host.
  AwsRequest NewRequest(const std::string& method, const std::string& path = "/") const;
  void Sign(AwsRequest& request, const std::string& payloadHash = {}) const;
  // Signs and sends; a failed outcome when the request service is not
  // running. Error messages have the request's credentials scrubbed.
  AwsOutcome Send(AwsRequest request, const std::string& payloadHash = {}) const;

  const std::string& Scheme() const { return m_scheme; }
  const std::string& Host() const { return m_host; }
  // True when the endpoint is on this machine (tests, local peers).
  bool IsLoopback() const;

 private:
  AwsSigner m_signer;
  std::string m_scheme;
  std::string m_host;
};
