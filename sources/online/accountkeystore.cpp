/*
 * Finds or makes the key that seals the account cache, in one of two stores behind the same
 * interface. The environment decides which store is made, and the Secret Service store wraps a key
 * file store that it turns to when libsecret reports an error. Both accept a stored key only at
 * its exact length and otherwise make a new one.
 */
#include "online/accountkeystore.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <cstdlib>

#include "misc/base64.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/owneronlyfile.h"

namespace WebUtils {

namespace {

constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;

std::string NewKey() {
  if (sodium_init() < 0) return {};
  std::string key(kKeyBytes, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

class KeyFileStore : public AccountKeyStore {
 public:
  explicit KeyFileStore(boost::filesystem::path file) : m_file(std::move(file)) {}

  std::string LoadOrCreateKey() override {
    NQ::Storage& storage = NQ::Storage::Current();
    std::string key;
    if (storage.ReadWholeFile(m_file, key) && key.size() == kKeyBytes) return key;
    // A missing file is the normal first run and is not logged; the warning is for a file that is
    // there but unreadable or of the wrong length.
    if (storage.IsFile(m_file)) {
      LOG_WARNING("The account key file is damaged; a new key is made and the saved sign-in is lost");
    }
    key = NewKey();
    // A key that could not be saved is not returned: a cache sealed with it could not be opened in
    // the next run.
    if (key.empty() || !ReplaceOwnerOnlyFile(m_file, key, "account key")) return {};
    return key;
  }

 private:
  boost::filesystem::path m_file;
};

const SecretSchema* AccountKeySchema() {
  // Static, because the returned pointer is used after this function ends. The null name closes
  // the attribute list.
  static const SecretSchema schema = {
      "org.velquor.AccountCacheKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The key is kept as base64 text: the Secret Service stores passwords.
class SecretServiceStore : public AccountKeyStore {
 public:
  explicit SecretServiceStore(std::unique_ptr<AccountKeyStore> fallback)
      : m_fallback(std::move(fallback)) {}

  std::string LoadOrCreateKey() override {
    GError* error = nullptr;
    gchar* stored = secret_password_lookup_sync(AccountKeySchema(), nullptr, &error, "purpose",
                                                "account-cache", nullptr);
    if (error != nullptr) return Fallback(error);
    // No error and no password means that nothing is stored yet. A text that does not decode to 32
    // bytes falls through as well, and storing under the same attributes then replaces it.
    if (stored != nullptr) {
      const std::string key = Base64Decode(stored);
      secret_password_free(stored);
      if (key.size() == kKeyBytes) return key;
    }
    const std::string key = NewKey();
    const std::string text =
        Base64Encode(reinterpret_cast<const unsigned char*>(key.data()), static_cast<unsigned>(key.size()));
    secret_password_store_sync(AccountKeySchema(), SECRET_COLLECTION_DEFAULT, "Velquor account cache key",
                               text.c_str(), nullptr, &error, "purpose", "account-cache", nullptr);
    // The key just made is dropped here; the fallback store returns the one from its own file.
    if (error != nullptr) return Fallback(error);
    return key;
  }

 private:
  // Takes over the error and frees it, after the log line has used its message.
  std::string Fallback(GError* error) {
    Log(1, "The Secret Service is not available (%s); the account key is kept in a file",
        error->message);
    g_error_free(error);
    return m_fallback->LoadOrCreateKey();
  }

  std::unique_ptr<AccountKeyStore> m_fallback;
};

}  // namespace

std::unique_ptr<AccountKeyStore> MakeKeyFileStore(const boost::filesystem::path& file) {
  return std::make_unique<KeyFileStore>(file);
}

std::unique_ptr<AccountKeyStore> MakeDefaultAccountKeyStore(const boost::filesystem::path& file) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return MakeKeyFileStore(file);
  return std::make_unique<SecretServiceStore>(MakeKeyFileStore(file));
}

}  // namespace WebUtils
