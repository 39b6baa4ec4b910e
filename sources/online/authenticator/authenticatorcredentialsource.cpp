/*
 * Passes credential reads and renewals on to the authenticator under one lock, which Detach also
 * takes to cut the link.
 */
#include "online/authenticator/authenticatorcredentialsource.h"

#include "online/authenticator/userauthenticator.h"

AuthenticatorCredentialSource::AuthenticatorCredentialSource(UserAuthenticator* authenticator)
    : m_authenticator(authenticator) {}

AwsCredentialSet AuthenticatorCredentialSource::Read(Set set) const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_authenticator == nullptr) return {};
  if (set == Set::kStorage) {
    return {m_authenticator->GetAwsTokenID_DYDB_S3(), m_authenticator->GetAwsTokenSecret_DYDB_S3(),
            m_authenticator->GetAwsSessionToken_DYDB_S3(), m_authenticator->GetAwsRoleID_DYDB_S3()};
  }
  return {m_authenticator->GetAwsTokenID(), m_authenticator->GetAwsTokenSecret(),
          m_authenticator->GetAwsSessionToken(), m_authenticator->GetAwsRoleID()};
}

bool AuthenticatorCredentialSource::Renew() {
  // Held through the whole network exchange, so Detach returns only after a running renewal has
  // ended, and reads wait too. RenewQuietly calls no sign-in listener, so none runs under this
  // lock.
  std::lock_guard<std::mutex> hold(m_lock);
  return m_authenticator != nullptr && m_authenticator->RenewQuietly() == UserAuthenticator::kSignedIn;
}

void AuthenticatorCredentialSource::Detach() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_authenticator = nullptr;
}
