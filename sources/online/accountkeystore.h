#pragma once
// Where the key that seals the account cache lives. On a desktop session
// the Secret Service holds it (libsecret, over the session bus); without a
// session bus, or when the service refuses, a key file readable only by the
// user ("UserAuth.key", mode 0600, beside the cache). Either way the key
// is 32 random bytes made on first use.
//
// Threads: any; the stores keep no state of their own between calls.
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

namespace WebUtils {

class AccountKeyStore {
 public:
  virtual ~AccountKeyStore() = default;
  // The key (32 bytes), made and stored when there is none; empty when it
  // can be neither found nor stored.
  virtual std::string LoadOrCreateKey() = 0;
};

// The key file `file`, created 0600 in a folder made 0700.
std::unique_ptr<AccountKeyStore> MakeKeyFileStore(const boost::filesystem::path& file);
// The Secret Service when DBUS_SESSION_BUS_ADDRESS names a session bus,
// falling back to the key file `file`; the key file alone otherwise.
std::unique_ptr<AccountKeyStore> MakeDefaultAccountKeyStore(const boost::filesystem::path& file);

}  // namespace WebUtils
