/*
 * Builds an authenticator over a cache file and key file in its own temporary folder, then logs in
 * at once with the fixture's e-mail address.
 */
#include "online/signedinaccount.h"

#include "online/accountcache.h"

namespace testing_support {

SignedInAccount::SignedInAccount(const std::string& backendBase) {
  auto cache = std::make_unique<WebUtils::AccountCache>(m_folder / "UserAuth_1_8_0.bin",
                                                        WebUtils::MakeKeyFileStore(m_folder / "UserAuth.key"));
  m_account = std::make_unique<UserAuthenticator>(backendBase, std::move(cache));
  m_account->LogIn({kEmail, "r>>?ight", false});
}

}  // namespace testing_support
