/*
 * Seals a sign-in record into one file and opens it again, with a key that is fetched on first
 * need and then kept in memory. Read checks the frame before it decrypts, and a file that fails
 * either step goes through SetAside, so that a later Read does not meet it again. Write builds the
 * whole sealed image in one string before it replaces the file.
 */
#include "online/accountcache.h"

#include <sodium.h>

#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/owneronlyfile.h"

namespace WebUtils {

namespace {
constexpr char kMagic[4] = {'V', 'Q', 'A', 'C'};
constexpr char kVersion = 1;
constexpr size_t kHeaderBytes = sizeof(kMagic) + 1 + crypto_secretbox_NONCEBYTES;
}  // namespace

AccountCache::AccountCache(boost::filesystem::path file, std::unique_ptr<AccountKeyStore> keys)
    : m_file(std::move(file)), m_keys(std::move(keys)) {}

std::string AccountCache::Key() {
  // A failed load leaves m_key empty, so the next call tries again.
  if (m_key.empty() && sodium_init() >= 0) m_key = m_keys->LoadOrCreateKey();
  return m_key;
}

bool AccountCache::Exists() const { return NQ::Storage::Current().IsFile(m_file); }

AccountCache::ReadResult AccountCache::Read(std::string& record) {
  record.clear();
  std::string sealed;
  if (!Exists()) return ReadResult::kMissing;
  const std::string key = Key();
  const bool readable = NQ::Storage::Current().ReadWholeFile(m_file, sealed);
  // The smallest valid file has 4 + 1 + 24 + 16 = 45 bytes. Without this check the subtraction
  // that sizes the record below could wrap around.
  const bool framed = readable && sealed.size() >= kHeaderBytes + crypto_secretbox_MACBYTES &&
                      sealed.compare(0, sizeof(kMagic), kMagic, sizeof(kMagic)) == 0 &&
                      sealed[sizeof(kMagic)] == kVersion;
  if (framed && key.size() == crypto_secretbox_KEYBYTES) {
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data()) + sizeof(kMagic) + 1;
    const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const size_t cipherBytes = sealed.size() - kHeaderBytes;
    record.resize(cipherBytes - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(record.data()), cipher, cipherBytes,
                                   nonce, reinterpret_cast<const unsigned char*>(key.data())) == 0)
      return ReadResult::kRead;
    // The buffer was sized before the tag was checked; emptying it means the caller gets no bytes
    // along with kCorrupt.
    record.clear();
  }
  SetAside();
  return ReadResult::kCorrupt;
}

void AccountCache::SetAside() {
  LOG_WARNING("The saved sign-in %s could not be read and was set aside; sign in again",
              m_file.filename().string().c_str());
  NQ::Storage& storage = NQ::Storage::Current();
  const boost::filesystem::path aside = m_file.string() + ".corrupt";
  // Removal is the fallback when the file cannot be renamed, since left in place it would fail
  // again at the next Read.
  if (!storage.Rename(m_file, aside)) storage.Remove(m_file);
}

bool AccountCache::Write(const std::string& record) {
  const std::string key = Key();
  if (key.size() != crypto_secretbox_KEYBYTES) {
    LOG_WARNING("No key for the saved sign-in; it is not kept");
    return false;
  }
  std::string sealed(kHeaderBytes + crypto_secretbox_MACBYTES + record.size(), '\0');
  sealed.replace(0, sizeof(kMagic), kMagic, sizeof(kMagic));
  sealed[sizeof(kMagic)] = kVersion;
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data()) + sizeof(kMagic) + 1;
  // The key stays the same from one write to the next, and secretbox needs a nonce not used before
  // under that key, so each write draws a new one.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(record.data()), record.size(), nonce,
                        reinterpret_cast<const unsigned char*>(key.data()));

  return ReplaceOwnerOnlyFile(m_file, sealed, "sign-in");
}

void AccountCache::Delete() {
  if (Exists()) NQ::Storage::Current().Remove(m_file);
}

}  // namespace WebUtils
