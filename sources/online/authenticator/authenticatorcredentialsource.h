#pragma once
// AuthenticatorCredentialSource: the AWS clients' credentials taken from
// the signed-in account: the instance set for the cloud machines, the
// storage set for the user's storage, and renewal through the stored user
// token. Holds the authenticator without owning it.
#include "aws/awscredentialsource.h"

class UserAuthenticator;

class AuthenticatorCredentialSource : public AwsCredentialSource {
 public:
  explicit AuthenticatorCredentialSource(UserAuthenticator* authenticator);

  AwsCredentialSet Read(Set set) const override;
  bool Renew() override;

 private:
  UserAuthenticator* const m_authenticator;
};
