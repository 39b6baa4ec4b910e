#pragma once
// AuthenticatorCredentialSource: the AWS clients' credentials taken from
// the signed-in account: the instance set for the cloud machines, the
// storage set for the user's storage, and renewal through the stored user
// token. Holds the authenticator without owning it, until Detach: the
// clients' transfer threads may read and renew while the Core releases the
// authenticator (long before the clients), and a detached source answers
// empty credentials and no renewal. Thread-safe.
#include <mutex>

#include "aws/awscredentialsource.h"

class UserAuthenticator;

class AuthenticatorCredentialSource : public AwsCredentialSource {
 public:
  explicit AuthenticatorCredentialSource(UserAuthenticator* authenticator);

  AwsCredentialSet Read(Set set) const override;
  bool Renew() override;
  // After it returns, the authenticator is never touched again.
  void Detach();

 private:
  mutable std::mutex m_lock;
  UserAuthenticator* m_authenticator;
};
