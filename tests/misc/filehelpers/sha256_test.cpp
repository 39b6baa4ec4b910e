/*
 * Compares SHA-256 digests with fixed values for strings, raw buffers, piecewise updates and file
 * handles. Pattern supplies reproducible input, and once the fixed digests have vouched for the
 * one-shot function, the piecewise and file tests use it as their reference. A subclass reaches
 * into the hash state to check the length field for sizes too slow to hash.
 */
#include "misc/filehelpers/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"

namespace {

std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  // The pattern repeats only after 251 bytes, which does not line up with 64-byte blocks, so
  // neighbouring blocks differ and a skipped or swapped one changes the digest.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7) % 251);
  return bytes;
}

TEST(Sha256Test, StandardDigests) {
  EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around the padding's block boundaries and the 65,535-byte pieces.
TEST(Sha256Test, BoundaryLengths) {
  // Padding adds one marker byte and an eight-byte length: 55 + 9 = 64 just fills a block, while
  // 56 spills into a second. 119 and 120 repeat this one block later.
  const std::pair<size_t, const char*> cases[] = {
      {55, "8af594de0e003fdee5c8bb088216c824349b4137070f559574f4a4bddd27b714"},
      {56, "db81bc2bfd43620591df192139062da77d4c376f1888ea3d2190bd07c8d901f9"},
      {63, "bd535b38bf0d0d1a09d370b7e34b2696cea3767801a45d5611a4aaa6954e8527"},
      {64, "292be91abe8c0909fe3d26575af5755eee74d23816dc68c3ba41765136967654"},
      {65, "ba65aedf7884642499a59ae124894611d986cf429e69f569488048af3a99e25a"},
      {119, "d367ab298e74477421127b0b448667c37c006c636f5738f081c39388756e5fad"},
      {120, "be7beb9c82089eb08da8fe6eb30c13b9d56869014e228a8c3eb0fdfe832efab2"},
      {65535, "bfa9a4d5c830001f8637a37410be42a4394bf6af961a3bc00228ed74bf133e80"},
      {65536, "de3f3404598736bd6abece44ed40b347febf99becf1a476f0d18fdc9a32a6166"},
      {200000, "ff41b7e9cc397e9de1484b9ba8bd73b47c1bdfbc363d738bde401789cca5ef56"},
  };
  for (const auto& [length, digest] : cases) {
    const std::string bytes = Pattern(length);
    EXPECT_EQ(sha256(bytes.data(), bytes.size()), digest) << length;
  }
}

TEST(Sha256Test, UpdatesInUnevenPiecesGiveTheOneShotDigest) {
  const std::string bytes = Pattern(1000);
  SHA256 context;
  context.init();
  size_t done = 0;
  // Piece sizes run 1, 4, 13, 40, 24, 73 and so on, between 1 and 97. The fifth piece takes the
  // total from 58 to 82, across a block boundary. The + 1 keeps a piece from being empty, which
  // would stall the loop.
  for (unsigned int piece = 1; done < bytes.size(); piece = piece * 3 % 97 + 1) {
    const size_t n = std::min<size_t>(piece, bytes.size() - done);
    context.update(reinterpret_cast<const unsigned char*>(bytes.data() + done),
                   static_cast<unsigned int>(n));
    done += n;
  }
  unsigned char digest[SHA256::DIGEST_SIZE];
  context.final(digest);
  char hex[65];
  // Each write's terminator is overwritten by the next pair of digits; the last one lands in
  // hex[64].
  for (int i = 0; i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  EXPECT_EQ(hex, sha256(bytes));
}

// Hashing 512 MiB takes too long for a unit test, so this looks at the
// padding itself: the bit count must not wrap at 32 bits.
class LengthProbe : public SHA256 {
 public:
  uint64_t PaddedBitCount(uint64_t compressedBytes) {
    init();
    // Pretends that many bytes were already compressed. With no bytes pending, the padding fits
    // one block, whose last eight bytes hold the bit count, highest byte first.
    m_totalLength = compressedBytes;
    unsigned char digest[DIGEST_SIZE];
    final(digest);
    uint64_t bits = 0;
    for (int i = 56; i < 64; ++i) bits = bits << 8 | m_block[i];
    return bits;
  }
};

TEST(Sha256Test, LengthFieldCountsPast512MiB) {
  LengthProbe probe;
  // 2^29 bytes are 2^32 bits, whose low 32 bits are all zero: a count cut to 32 bits would read 0.
  EXPECT_EQ(probe.PaddedBitCount(uint64_t{1} << 29), uint64_t{1} << 32);
  EXPECT_EQ(probe.PaddedBitCount(uint64_t{5} << 30), uint64_t{5} << 33);
}

TEST(Sha256Test, FileDigestCoversTheLengthAndKeepsThePosition) {
  const std::string bytes = Pattern(200000);
  NQ::FileHandle file(new NQ::MemoryFile(bytes.data(), bytes.size()));
  // An offset away from the start shows that hashing begins at byte 0 whatever the position, and
  // that the position is put back afterwards.
  file.Seek(123);
  EXPECT_EQ(sha256(file, bytes.size()), sha256(bytes));
  EXPECT_EQ(sha256(file, 65535), sha256(bytes.substr(0, 65535)));
  EXPECT_EQ(file.Tell(), 123u);
  // Asking for more than there is hashes what there is.
  EXPECT_EQ(sha256(file, 300000), sha256(bytes));
}

}  // namespace
