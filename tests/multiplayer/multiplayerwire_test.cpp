/*
 * Checks CutTCPMessage against a plain concatenation of head and body, over every pairing of the
 * listed sizes. The sizes include empty parts and values around 32768, so the join between the two
 * parts falls in different places.
 */
#include "multiplayer/multiplayerwire.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace W = MultiplayerWire;

std::vector<uint8_t> WireCutBytes(size_t size, uint8_t first) {
  std::vector<uint8_t> bytes(size);
  // The cast keeps the low eight bits, so first = 1 gives 1, 8, 15 and so on, wrapping past 255.
  // Neighbouring bytes differ, which makes a lost or doubled byte show.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i * 7);
  return bytes;
}

// However head and body fall across chunk borders, the chunks are the
// message in order, every one but the last full.
TEST(MultiplayerWireTest, AMessageIsCutIntoFullChunksOfHeadThenBody) {
  for (size_t headSize : {0u, 5u, 32768u, 40000u}) {
    for (size_t tailSize : {0u, 1u, 32763u, 32767u, 70000u}) {
      SCOPED_TRACE(testing::Message() << headSize << " + " << tailSize);
      const std::vector<uint8_t> head = WireCutBytes(headSize, 1);
      const std::vector<uint8_t> tail = WireCutBytes(tailSize, 100);
      const std::vector<Network::Packet> chunks = W::CutTCPMessage(head, tail.data(), tail.size());
      std::vector<uint8_t> joined;
      for (size_t i = 0; i < chunks.size(); ++i) {
        if (i + 1 < chunks.size()) {
          EXPECT_EQ(chunks[i].GetSize(), W::kTCPChunkBytes);
        }
        joined.insert(joined.end(), chunks[i].GetData(), chunks[i].GetData() + chunks[i].GetSize());
      }
      std::vector<uint8_t> message = head;
      message.insert(message.end(), tail.begin(), tail.end());
      // Division rounded up: an empty message needs 0 chunks, and one byte more than a full chunk
      // needs 2.
      EXPECT_EQ(chunks.size(), (message.size() + W::kTCPChunkBytes - 1) / W::kTCPChunkBytes);
      EXPECT_TRUE(joined == message);
    }
  }
}

}  // namespace
