#include "nqframework/nqfilesystem/keystreamscrambler.h"

#include <gtest/gtest.h>

#include <string>

#include "nqframework/nqfilesystem/ziptestsupport.h"

namespace {

using NQ::KeystreamState;

// xorshift128+ from its definition, to check the engine's against.
uint64_t ReferenceNext(uint64_t& s0, uint64_t& s1) {
  uint64_t x = s0;
  const uint64_t y = s1;
  s0 = y;
  x ^= x << 23;
  s1 = x ^ y ^ (x >> 17) ^ (y >> 26);
  return s1 + y;
}

TEST(KeystreamScramblerTest, ElevenBytesUseTwoWordsLowBytesFirst) {
  const std::string plain = "hello world";
  std::string scrambled = plain;
  NQ::ScrambleBufferWithSeed(scrambled.data(), scrambled.size(), 1, 2);
  uint64_t s0 = 1, s1 = 2;
  const uint64_t first = ReferenceNext(s0, s1);
  const uint64_t second = ReferenceNext(s0, s1);
  for (size_t i = 0; i < plain.size(); ++i) {
    const uint64_t word = i < 8 ? first : second;
    const int shift = 8 * static_cast<int>(i % 8);
    EXPECT_EQ(static_cast<unsigned char>(scrambled[i]),
              static_cast<unsigned char>(plain[i] ^ static_cast<char>(word >> shift)))
        << "byte " << i;
  }
  NQ::ScrambleBufferWithSeed(scrambled.data(), scrambled.size(), 1, 2);
  EXPECT_EQ(scrambled, plain);
}

TEST(KeystreamScramblerTest, KeyScramblingIsItsOwnInverseAndDependsOnTheKey) {
  const std::string plain = ziptest::SampleData(1000);
  std::string once = plain;
  NQ::ScrambleBuffer(once.data(), once.size(), "first key");
  EXPECT_NE(once, plain);
  std::string other = plain;
  NQ::ScrambleBuffer(other.data(), other.size(), "second key");
  EXPECT_NE(other, once);
  NQ::ScrambleBuffer(once.data(), once.size(), "first key");
  EXPECT_EQ(once, plain);
}

TEST(KeystreamScramblerTest, PiecesOfWholeWordsContinueOneKeystream) {
  const std::string plain = ziptest::SampleData(100);
  std::string whole = plain;
  NQ::ScrambleBuffer(whole.data(), whole.size(), "key");
  std::string pieces = plain;
  KeystreamState state = NQ::SeedFromKey("key");
  NQ::XorKeystream(pieces.data(), 16, state);
  NQ::XorKeystream(pieces.data() + 16, 40, state);
  NQ::XorKeystream(pieces.data() + 56, 44, state);
  EXPECT_EQ(pieces, whole);
}

TEST(KeystreamScramblerTest, KeySeedsDifferFromTheEmptyKeyAndAreStable) {
  const KeystreamState a = NQ::SeedFromKey("abc");
  const KeystreamState b = NQ::SeedFromKey("abc");
  const KeystreamState empty = NQ::SeedFromKey("");
  EXPECT_EQ(a.s0, b.s0);
  EXPECT_EQ(a.s1, b.s1);
  EXPECT_NE(a.s0, a.s1);
  EXPECT_NE(a.s0, empty.s0);
}

}  // namespace
