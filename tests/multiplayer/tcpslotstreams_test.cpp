/*
 * Checks that TCPSlotStreams joins messages separately for each connection number, though chunks
 * of several connections arrive mixed. Chunks are cut from whole messages and tagged with a
 * connection, and the records handed to the callback are collected in order of completion. The
 * buffered byte count shows what is still held after a message completes, a stream breaks, or
 * connections are forgotten.
 */
#include "multiplayer/tcpslotstreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A message of `size` bytes (size field included) filled with `fill`.
std::vector<uint8_t> SlotStreamMessage(uint64_t size, uint8_t fill) {
  std::vector<uint8_t> bytes(size, fill);
  std::memcpy(bytes.data(), &size, sizeof size);
  return bytes;
}

// Takes the half-open range [from, to) of `bytes`; `to` must be neither below `from` nor past the
// end, as the length is an unsigned difference.
Network::Packet SlotStreamChunk(uint32_t connection, const std::vector<uint8_t>& bytes, size_t from,
                                size_t to) {
  Network::Packet chunk(bytes.data() + from, to - from);
  chunk.SetConnection(connection);
  return chunk;
}

struct SlotStreamRecords {
  std::vector<std::vector<uint8_t>> records;
  TCPSlotStreams::OnMessage Taker() {
    return [this](const uint8_t* record, size_t size) { records.emplace_back(record, record + size); };
  }
};

TEST(TCPSlotStreamsTest, InterleavedConnectionsKeepTheirOwnMessages) {
  TCPSlotStreams streams;
  SlotStreamRecords taken;
  const std::vector<uint8_t> first = SlotStreamMessage(3000, 1);
  const std::vector<uint8_t> second = SlotStreamMessage(2000, 2);
  for (size_t at = 0; at < 3000; at += 700) {
    ASSERT_TRUE(streams.Add(SlotStreamChunk(5, first, at, std::min<size_t>(3000, at + 700)), taken.Taker()));
    if (at < 2000) {
      ASSERT_TRUE(streams.Add(SlotStreamChunk(9, second, at, std::min<size_t>(2000, at + 700)), taken.Taker()));
    }
  }
  // Records come in order of completion, not of first arrival: the 2000 bytes end with the third
  // chunk (1400 to 2000), the 3000 bytes only with the fifth (2800 to 3000).
  ASSERT_EQ(taken.records.size(), 2u);
  EXPECT_EQ(taken.records[0], std::vector<uint8_t>(second.begin() + 8, second.end()));
  EXPECT_EQ(taken.records[1], std::vector<uint8_t>(first.begin() + 8, first.end()));
  EXPECT_EQ(streams.BufferedBytes(), 0u);
}

TEST(TCPSlotStreamsTest, ALyingSizeCutsOffItsConnectionAlone) {
  TCPSlotStreams streams(1000);
  SlotStreamRecords taken;
  const std::vector<uint8_t> honest = SlotStreamMessage(600, 3);
  ASSERT_TRUE(streams.Add(SlotStreamChunk(1, honest, 0, 300), taken.Taker()));
  const std::vector<uint8_t> lie = SlotStreamMessage(1001, 4);
  EXPECT_FALSE(streams.Add(SlotStreamChunk(2, lie, 0, 20), taken.Taker()));
  // What follows the lie is not read as messages, however it looks.
  const std::vector<uint8_t> afterLie = SlotStreamMessage(12, 5);
  // Only the chunk that breaks the stream returns false; later ones for that connection return
  // true but yield no record and add nothing to the buffer, so the 300 bytes held are all
  // connection 1's.
  EXPECT_TRUE(streams.Add(SlotStreamChunk(2, afterLie, 0, 12), taken.Taker()));
  EXPECT_TRUE(taken.records.empty());
  EXPECT_EQ(streams.BufferedBytes(), 300u);
  ASSERT_TRUE(streams.Add(SlotStreamChunk(1, honest, 300, 600), taken.Taker()));
  ASSERT_EQ(taken.records.size(), 1u);
  EXPECT_EQ(taken.records[0].size(), 592u);
}

TEST(TCPSlotStreamsTest, OnlyTheStreamsOfEndedConnectionsAreLetGo) {
  TCPSlotStreams streams;
  SlotStreamRecords taken;
  const std::vector<uint8_t> message = SlotStreamMessage(500, 6);
  for (uint32_t connection : {1u, 2u, 3u, 4u}) {
    ASSERT_TRUE(streams.Add(SlotStreamChunk(connection, message, 0, 100), taken.Taker()));
  }
  // Held: 2. Ended: 1 and 3. Not yet listed when the list was read: 4.
  Network::TCPSocket::HeldConnections held;
  // A connection counts as ended when its number is below `next` and missing from `numbers`. So 1
  // and 3 go, 2 is listed, and 4 is kept because it is not below 4; dropping it would lose the
  // first 100 bytes of a message still arriving.
  held.numbers = {2};
  held.next = 4;
  EXPECT_EQ(streams.Forget(held), 2u);
  EXPECT_EQ(streams.BufferedBytes(), 200u);
  ASSERT_TRUE(streams.Add(SlotStreamChunk(4, message, 100, 500), taken.Taker()));
  EXPECT_EQ(taken.records.size(), 1u);
  EXPECT_EQ(streams.BufferedBytes(), 100u);
  streams.Reset();
  EXPECT_EQ(streams.BufferedBytes(), 0u);
}

}  // namespace
