#pragma once
// SHA-256 (FIPS 180-4) digests for file verification, project data
// signatures, block hashes and hashes of state data. A context is used by
// one thread at a time; the free functions are stateless.
#include <cstddef>
#include <cstdint>
#include <string>

namespace NQ {
class FileHandle;
}

class SHA256 {
 public:
  static const unsigned int DIGEST_SIZE = 32;

  void init();
  // Appends bytes; whole 64-byte blocks are compressed at once, the rest
  // waits for more.
  void update(const unsigned char* message, unsigned int length);
  // Pads, compresses the last block or two and writes the 32-byte digest.
  // The message length is counted in 64 bits, so every length hashes to the
  // standard digest.
  void final(unsigned char* digest);

 protected:
  static const unsigned int BLOCK_SIZE = 64;

  // Compresses `blockCount` whole blocks of `message`.
  void transform(const unsigned char* message, unsigned int blockCount);

  uint64_t m_totalLength = 0;  // bytes compressed in whole blocks
  unsigned int m_length = 0;   // bytes waiting in m_block
  // Two blocks, so that the final padding may spill into a second one.
  unsigned char m_block[2 * BLOCK_SIZE] = {};
  uint32_t m_h[8] = {};
};

// The digest as 64 lower-case hexadecimal characters: of a string's bytes,
// of a buffer, and of the first `length` bytes of a file. The file's
// position is put back afterwards; a file shorter than `length` hashes the
// bytes it has.
std::string sha256(std::string input);
std::string sha256(const char* data, size_t length);
std::string sha256(const NQ::FileHandle& file, size_t length);
