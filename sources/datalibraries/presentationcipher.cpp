/*
 * Turns a whole presentation buffer into its encrypted form and back, copying the header bytes
 * before bodyStart unchanged. Seal builds one output buffer: header, magic, salt, nonce,
 * ciphertext and tag. Open asks IsSealed which form the body has and either decrypts it or undoes
 * the older keystream. Both sealed paths start libsodium first and then derive the file key from
 * the salt stored in the prefix, so the same text key leads back to the same file key.
 */
#include "datalibraries/presentationcipher.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "nqframework/nqfilesystem/keystreamscrambler.h"

namespace {

constexpr size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// 8 + 16 + 24 = 48 bytes stand between the header and the ciphertext.
constexpr size_t kPrefixBytes = sizeof PresentationCipher::kMagic + kSaltBytes + kNonceBytes;

// The widths are part of the stored format, so a library with other sizes must fail the build
// instead of writing files laid out differently.
static_assert(kSaltBytes == 16 && kNonceBytes == 24 && kTagBytes == 16, "the sealed layout's field widths");

void NeedSodium() {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure and
  // repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library could not start");
}

// The file key from the text key (up to its first zero byte) and the salt.
// Wiped by its owner.
struct DerivedKey {
  unsigned char bytes[kKeyBytes];
  DerivedKey(const std::string& key, const unsigned char* salt) {
    const char* text = key.c_str();
    if (crypto_pwhash(bytes, sizeof bytes, text, std::strlen(text), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
      throw std::runtime_error("the presentation key could not be derived (out of memory)");
    }
  }
  ~DerivedKey() { sodium_memzero(bytes, sizeof bytes); }
  // Not copyable, so that no second copy of the key bytes outlives the wipe.
  DerivedKey(const DerivedKey&) = delete;
  DerivedKey& operator=(const DerivedKey&) = delete;
};

const unsigned char* Bytes(const std::vector<char>& buffer, size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(buffer.data()) + at;
}

}  // namespace

bool PresentationCipher::IsSealed(const std::vector<char>& whole, size_t bodyStart) {
  // The bounds check comes first because the sizes are unsigned: with bodyStart past the end, the
  // subtraction would wrap to a huge number.
  return bodyStart <= whole.size() && whole.size() - bodyStart >= sizeof kMagic &&
         std::memcmp(whole.data() + bodyStart, kMagic, sizeof kMagic) == 0;
}

std::vector<char> PresentationCipher::Seal(const std::vector<char>& whole, size_t bodyStart, const std::string& key) {
  if (key.empty() || key[0] == '\0') throw std::runtime_error("no presentation key is available");
  if (bodyStart > whole.size()) throw std::runtime_error("the presentation ends inside its header");
  NeedSodium();
  const size_t plainBytes = whole.size() - bodyStart;
  // A 1100-byte input with bodyStart 100 gives 100 + 48 + 1000 + 16 = 1164 bytes.
  std::vector<char> sealed(bodyStart + kPrefixBytes + plainBytes + kTagBytes);
  std::memcpy(sealed.data(), whole.data(), bodyStart);
  auto* prefix = reinterpret_cast<unsigned char*>(sealed.data()) + bodyStart;
  std::memcpy(prefix, kMagic, sizeof kMagic);
  unsigned char* salt = prefix + sizeof kMagic;
  unsigned char* nonce = salt + kSaltBytes;
  randombytes_buf(salt, kSaltBytes);
  randombytes_buf(nonce, kNonceBytes);
  const DerivedKey fileKey(key, salt);
  unsigned long long written = 0;
  // The associated data is read from the output buffer, so header, magic, salt and nonce must all
  // be in place before this call.
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &written, Bytes(whole, bodyStart), plainBytes,
                                             Bytes(sealed), bodyStart + kPrefixBytes, nullptr, nonce, fileKey.bytes);
  return sealed;
}

std::vector<char> PresentationCipher::Open(const std::vector<char>& whole, size_t bodyStart, const std::string& key) {
  if (key.empty() || key[0] == '\0') throw std::runtime_error("no presentation key is available");
  if (bodyStart > whole.size()) throw std::runtime_error("the presentation ends inside its header");
  if (!IsSealed(whole, bodyStart)) {
    std::vector<char> plain = whole;
    NQ::ScrambleBuffer(plain.data() + bodyStart, plain.size() - bodyStart, key.c_str());
    return plain;
  }
  // An empty body still takes 48 + 16 = 64 bytes; anything shorter would make the sizes below
  // wrap.
  if (whole.size() - bodyStart < kPrefixBytes + kTagBytes) {
    throw std::runtime_error("the encrypted presentation is cut short");
  }
  NeedSodium();
  const unsigned char* salt = Bytes(whole, bodyStart + sizeof kMagic);
  const unsigned char* nonce = salt + kSaltBytes;
  // Counts the tag as well, which the decryption expects at the end of the ciphertext.
  const size_t sealedBytes = whole.size() - bodyStart - kPrefixBytes;
  std::vector<char> plain(whole.size() - kPrefixBytes - kTagBytes);
  std::memcpy(plain.data(), whole.data(), bodyStart);
  const DerivedKey fileKey(key, salt);
  unsigned long long read = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()) + bodyStart, &read,
                                                 nullptr, nonce + kNonceBytes, sealedBytes, Bytes(whole),
                                                 bodyStart + kPrefixBytes, nonce, fileKey.bytes) != 0) {
    sodium_memzero(plain.data(), plain.size());
    throw std::runtime_error("the key is wrong or the encrypted presentation was changed");
  }
  return plain;
}
