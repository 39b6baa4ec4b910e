#pragma once
// AwsSession: what the AWS handlers share: which credential set they use,
// the client made from it for one service, the user id, and the rule for
// an expired sign-in (a request answered "ExpiredToken" renews the sign-in,
// takes the renewed credentials and is sent once more).
//
// The client is made by SetCredentials and dropped by ClearCredentials, so
// that nothing goes out as a signed-out user: without a client, Send
// answers a failure without contacting AWS.
//
// Threads: the lock guards the client and the user id, so requests on
// other threads (transfers) may read them while the host changes them.
// Send blocks its caller; no lock is held while it waits.
#include <memory>
#include <mutex>
#include <string>

#include "aws/awsclient.h"
#include "aws/awscredentialsource.h"

class AwsSession {
 public:
  // `endpointSetting`: the setting holding the service's address.
  AwsSession(AwsCredentialSource* source, AwsCredentialSource::Set set, std::string service,
             std::string region, std::string endpointSetting);

  // Reads the set, the user id and the endpoint anew and replaces the
  // client.
  void SetCredentials();
  // Empties the user id and drops the client.
  void ClearCredentials();

  std::string GetUserID() const;
  // Null before SetCredentials and after ClearCredentials.
  std::shared_ptr<const AwsClient> GetClient() const;
  // Sends `request` (made by the current client) with the renewal rule.
  AwsOutcome Send(const AwsRequest& request, const std::string& payloadHash = {});
  // The renewal rule's half for requests sent elsewhere: after a request
  // made with `expired` was answered "ExpiredToken", renews the sign-in and
  // takes the renewed credentials. True when a client of other credentials
  // is in place, made here or by a renewal another request asked for while
  // this one waited (one renewal runs at a time).
  bool Renew(const AwsClient& expired);

  // "ExpiredToken" as the XML services name it, or the JSON services'
  // "ExpiredTokenException".
  static bool IsExpiredToken(const std::string& errorCode);

 private:
  AwsCredentialSource* const m_source;
  const AwsCredentialSource::Set m_set;
  const std::string m_service;
  const std::string m_region;
  const std::string m_endpointSetting;

  // Held by a renewal, so that requests answered at once renew once.
  std::mutex m_renewalLock;
  mutable std::mutex m_lock;
  // Guarded by m_lock:
  std::shared_ptr<const AwsClient> m_client;
  std::string m_userId;
};
