#pragma once
// AccountCache: the file that keeps a remembered sign-in across runs. It
// holds user and AWS tokens, so it is sealed (libsodium secretbox,
// XSalsa20-Poly1305) under a key from an AccountKeyStore, lives in the
// user's own data folder (made 0700) with mode 0600, and is only ever
// replaced whole (temporary file, rename).
//
// Layout: "VQAC", one version byte (1), the 24-byte nonce, then the sealed
// bytes (16-byte tag and the record). A file that does not open under the
// key is set aside as "<name>.corrupt" and reads as missing: the user is
// signed out, never stopped.
//
// Threads: one caller at a time (the authenticator serialises its
// exchanges).
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "online/accountkeystore.h"

namespace WebUtils {

class AccountCache {
 public:
  AccountCache(boost::filesystem::path file, std::unique_ptr<AccountKeyStore> keys);

  enum class ReadResult { kMissing, kRead, kCorrupt };
  // The record's bytes; kCorrupt (logged, file set aside) when the file is
  // there but does not open.
  ReadResult Read(std::string& record);
  // Seals and replaces the file; false (logged) when it cannot be written,
  // the old file then stays.
  bool Write(const std::string& record);
  // Sets a file that turned out unusable aside, logged.
  void SetAside();
  void Delete();
  bool Exists() const;
  const boost::filesystem::path& GetPath() const { return m_file; }

 private:
  std::string Key();

  boost::filesystem::path m_file;
  std::unique_ptr<AccountKeyStore> m_keys;
  std::string m_key;  // loaded on first use
};

}  // namespace WebUtils
