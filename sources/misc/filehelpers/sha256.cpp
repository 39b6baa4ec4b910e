/*
 * Computes SHA-256 digests incrementally and returns them as hexadecimal text. A context must see
 * init, then any number of update calls, then final; update gathers bytes in m_block and hands
 * full blocks to transform, which folds them into m_h. The buffer overload and the file overload
 * drive such a context piece by piece, so that their size_t lengths fit the 32-bit length update
 * takes, and the string overload forwards to the buffer one.
 */
#include "misc/filehelpers/sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Pieces fed to a context, a leftover of the update's 32-bit length.
constexpr size_t kPieceSize = 0xFFFF;

// n must lie in 1 to 31: with 0 the left shift would be by 32 bits, which is undefined.
uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint32_t LoadBigEndian(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void StoreBigEndian(uint64_t value, unsigned char* p, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

std::string Hex(const unsigned char* digest) {
  // Two digits per byte and one terminator; each snprintf writes its own terminator, which the
  // next pair overwrites.
  char text[2 * SHA256::DIGEST_SIZE + 1];
  for (unsigned int i = 0; i < SHA256::DIGEST_SIZE; ++i)
    snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

}  // namespace

void SHA256::init() {
  std::copy(std::begin(kInitialHash), std::end(kInitialHash), m_h);
  m_totalLength = 0;
  m_length = 0;
}

void SHA256::update(const unsigned char* message, unsigned int length) {
  // m_length stays below BLOCK_SIZE between calls, so the subtraction cannot wrap.
  const unsigned int fill = std::min(length, BLOCK_SIZE - m_length);
  if (fill > 0) memcpy(m_block + m_length, message, fill);
  if (m_length + length < BLOCK_SIZE) {
    m_length += length;
    return;
  }
  // With 60 bytes waiting and 10 arriving, fill is 4, rest 6 and blocks 0: m_block is compressed,
  // 6 bytes wait and m_totalLength grows by 64.
  const unsigned int rest = length - fill;
  const unsigned int blocks = rest / BLOCK_SIZE;
  transform(m_block, 1);
  transform(message + fill, blocks);
  const unsigned int left = rest % BLOCK_SIZE;
  if (left > 0) memcpy(m_block, message + fill + blocks * BLOCK_SIZE, left);
  m_length = left;
  m_totalLength += uint64_t{blocks + 1} * BLOCK_SIZE;
}

void SHA256::final(unsigned char* digest) {
  // 0x80, zeros, then the 64-bit bit length: a second block is needed when
  // fewer than nine bytes are left in the first.
  const unsigned int blocks = m_length + 9 > BLOCK_SIZE ? 2 : 1;
  // With 55 bytes waiting, 55 + 9 = 64 still fits one block; with 56 it takes two.
  const unsigned int paddedLength = blocks * BLOCK_SIZE;
  memset(m_block + m_length, 0, paddedLength - m_length);
  m_block[m_length] = 0x80;
  // m_totalLength leaves out the waiting bytes, so they are added before the count is turned into
  // bits.
  StoreBigEndian((m_totalLength + m_length) * 8, m_block + paddedLength - 8, 8);
  transform(m_block, blocks);
  for (int i = 0; i < 8; ++i) StoreBigEndian(m_h[i], digest + 4 * i, 4);
}

void SHA256::transform(const unsigned char* message, unsigned int blockCount) {
  for (unsigned int block = 0; block < blockCount; ++block) {
    const unsigned char* chunk = message + block * BLOCK_SIZE;
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(chunk + 4 * t);
    for (int t = 16; t < 64; ++t) {
      const uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t v[8];
    std::copy(m_h, m_h + 8, v);
    for (int t = 0; t < 64; ++t) {
      const uint32_t s1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
      const uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const uint32_t t1 = v[7] + s1 + choice + kRoundConstants[t] + w[t];
      const uint32_t s0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
      const uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // Moves each working word up one place, so that v[4] holds the old v[3] and v[0] is free;
      // t1, s0 and majority must be computed before it.
      std::copy_backward(v, v + 7, v + 8);
      v[4] += t1;
      v[0] = t1 + s0 + majority;
    }
    // Adding to the previous state, not replacing it, chains each block to all those before it.
    for (int i = 0; i < 8; ++i) m_h[i] += v[i];
  }
}

std::string sha256(std::string input) { return sha256(input.data(), input.size()); }

std::string sha256(const char* data, size_t length) {
  SHA256 context;
  context.init();
  // An empty input skips the loop, leaving final to hash padding alone.
  for (size_t done = 0; done < length; done += kPieceSize) {
    const size_t piece = std::min(kPieceSize, length - done);
    context.update(reinterpret_cast<const unsigned char*>(data + done),
                   static_cast<unsigned int>(piece));
  }
  unsigned char digest[SHA256::DIGEST_SIZE];
  context.final(digest);
  return Hex(digest);
}

std::string sha256(const NQ::FileHandle& file, size_t length) {
  const size_t position = file.Tell();
  file.Seek(0);
  SHA256 context;
  context.init();
  std::unique_ptr<unsigned char[]> piece(new unsigned char[kPieceSize]);
  // Advancing by count rather than by the requested size tolerates short reads, and a zero count
  // ends the loop instead of spinning.
  for (size_t done = 0; done < length;) {
    size_t count = 0;
    file.Read(reinterpret_cast<char*>(piece.get()), std::min(kPieceSize, length - done), &count);
    if (count == 0) break;
    context.update(piece.get(), static_cast<unsigned int>(count));
    done += count;
  }
  unsigned char digest[SHA256::DIGEST_SIZE];
  context.final(digest);
  file.Seek(position);
  return Hex(digest);
}
