#pragma once
// A user signed in against the loopback HTTPS fixture ("login" route):
// token "tok-SECRET-123", e-mail "ad@example.org". Its sealed cache lives
// in a folder of its own, gone with the object. Needs the request service
// running with the fixture's CA.
#include <memory>
#include <string>

#include "online/authenticator/userauthenticator.h"
#include "support/tempfolder.h"

namespace testing_support {

class SignedInAccount {
 public:
  explicit SignedInAccount(const std::string& backendBase);
  UserAuthenticator& Get() { return *m_account; }
  bool SignedIn() const { return m_account->IsLoggedIn(); }

  static constexpr const char* kEmail = "ad@example.org";
  static constexpr const char* kToken = "tok-SECRET-123";

 private:
  TempFolder m_folder;
  std::unique_ptr<UserAuthenticator> m_account;
};

}  // namespace testing_support
