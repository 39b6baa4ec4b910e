/*
 * Feeds size-prefixed messages through TCPMessageAssembler in chunks of many lengths and checks
 * that the same records come out wherever the cuts fall, and that an impossible size ends the
 * stream with nothing buffered.
 */
#include "multiplayer/tcpmessageassembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// `size` counts its own eight bytes, so it must be at least 8 for the copy to fit; 20 leaves 12
// bytes of payload.
std::vector<uint8_t> Message(uint64_t size, uint8_t fill) {
  std::vector<uint8_t> bytes(size, fill);
  std::memcpy(bytes.data(), &size, sizeof size);
  return bytes;
}

struct Collected {
  std::vector<std::vector<uint8_t>> records;
  bool Add(TCPMessageAssembler& assembler, const std::vector<uint8_t>& chunk) {
    return assembler.Add(chunk.data(), chunk.size(), [this](const uint8_t* r, size_t n) {
      records.emplace_back(r, r + n);
    });
  }
};

TEST(TCPMessageAssemblerTest, MessagesAreJoinedHoweverTheStreamIsCut) {
  std::vector<uint8_t> stream;
  for (const auto& m : {Message(20, 1), Message(8, 0), Message(40000, 2), Message(12, 3)}) {
    stream.insert(stream.end(), m.begin(), m.end());
  }
  // A keep-alive announces 0, not 8.
  std::vector<uint8_t> keepAlive(8, 0);
  stream.insert(stream.begin() + 20, keepAlive.begin(), keepAlive.end());
  for (size_t cut : {1u, 3u, 7u, 1400u, 32768u, 100000u}) {
    SCOPED_TRACE(cut);
    TCPMessageAssembler assembler;
    Collected collected;
    for (size_t at = 0; at < stream.size(); at += cut) {
      const size_t end = std::min(stream.size(), at + cut);
      ASSERT_TRUE(collected.Add(assembler, std::vector<uint8_t>(stream.begin() + at, stream.begin() + end)));
    }
    // Five size fields give four records: the keep-alive's 0 yields none, while the message of
    // size 8 yields an empty one.
    ASSERT_EQ(collected.records.size(), 4u);
    EXPECT_EQ(collected.records[0].size(), 12u);
    EXPECT_EQ(collected.records[1].size(), 0u);
    EXPECT_EQ(collected.records[2].size(), 39992u);
    EXPECT_EQ(collected.records[2].back(), 2);
    EXPECT_EQ(collected.records[3].size(), 4u);
    EXPECT_EQ(assembler.BufferedBytes(), 0u);
  }
}

TEST(TCPMessageAssemblerTest, SizesThatCannotBeAMessageBreakTheStream) {
  // With the limit at 1000, 1 and 7 are less than the size field itself and 1001 is one too many.
  // The eight size bytes alone are enough for the refusal, before any payload arrives.
  for (uint64_t size : {1ull, 7ull, 1ull << 40, 1ull << 63, ~0ull, 1001ull}) {
    SCOPED_TRACE(size);
    TCPMessageAssembler assembler(1000);
    Collected collected;
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &size, 8);
    EXPECT_FALSE(collected.Add(assembler, bytes));
    EXPECT_EQ(assembler.BufferedBytes(), 0u);
    EXPECT_TRUE(collected.records.empty());
  }
}

}  // namespace
