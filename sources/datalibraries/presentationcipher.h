#pragma once
// The sealed body of an encrypted presentation (".vqp" whose header has
// bit 15 set). The header stays in the clear, so that a library lists
// title, author, date and description without the key; everything after
// it is sealed with XChaCha20-Poly1305 (libsodium) under a key that
// Argon2id derives from the text key and a salt drawn for each file, with
// a nonce drawn for each file. No two files share a keystream, a changed
// byte of the body or the header is refused, and so is a wrong key.
//
// Sealed body, from the end of the header:
//   8 bytes  kMagic ("VQSEAL" 1 0)
//   16 bytes salt
//   24 bytes nonce
//   the plain body's bytes encrypted, then the 16-byte tag
// The associated data is the header's bytes and the magic, salt and nonce.
// The text key counts up to its first zero byte.
//
// Files of the earlier form (the body XORed with a keystream seeded from
// the key alone: one known file revealed every other under the same key,
// and nothing noticed a change) are still read; only the sealed form is
// written.
//
// Stateless; any thread. Deriving a key takes about 64 MiB and a fraction
// of a second.
#include <cstddef>
#include <string>
#include <vector>

class PresentationCipher {
 public:
  static constexpr char kMagic[8] = {'V', 'Q', 'S', 'E', 'A', 'L', 1, 0};

  // `whole` is a plain presentation whose header (bytes [0, bodyStart))
  // already carries the encrypted bit: the same header, then the sealed
  // body. An empty key or a failure of the library throws
  // std::runtime_error.
  static std::vector<char> Seal(const std::vector<char>& whole, size_t bodyStart, const std::string& key);

  // `whole` is an encrypted file (sealed, or of the earlier form): its
  // header, then the plain body. A wrong key, a changed or cut file throw
  // std::runtime_error saying so.
  static std::vector<char> Open(const std::vector<char>& whole, size_t bodyStart, const std::string& key);

  static bool IsSealed(const std::vector<char>& whole, size_t bodyStart);
};
