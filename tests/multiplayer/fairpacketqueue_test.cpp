#include "network/fairpacketqueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "network/senderset.h"

namespace {

Network::Packet Byte(uint8_t value) { return Network::Packet(&value, 1); }

// A queue of 5 with a share of 2: what each push of (sender, byte) does,
// then the order the kept packets come out in.
TEST(FairPacketQueueTest, ASenderFillsOnlyItsShareAndTheOthersStillFindRoom) {
  Network::FairPacketQueue queue(5, 2);
  struct Push {
    uint64_t sender;
    uint8_t byte;
    bool kept;
  };
  const std::vector<Push> pushes = {
      {7, 1, true}, {7, 2, true}, {7, 3, false},  // the flooder's share is full
      {8, 4, true}, {9, 5, true}, {9, 6, true},   // the others still get in
      {10, 7, false},                             // the queue's own bound
  };
  for (const Push& push : pushes) {
    EXPECT_EQ(queue.Admits(push.sender), push.kept) << int(push.byte);
    EXPECT_EQ(queue.Push(push.sender, Byte(push.byte)), push.kept) << int(push.byte);
  }
  EXPECT_EQ(queue.Size(), 5u);
  EXPECT_EQ(queue.Pop().GetData()[0], 1);
  // A packet out frees a place of its sender's share.
  EXPECT_TRUE(queue.Push(7, Byte(8)));
  std::vector<uint8_t> order;
  for (Network::Packet packet = queue.Pop(); packet.GetData(); packet = queue.Pop()) order.push_back(packet.GetData()[0]);
  EXPECT_EQ(order, (std::vector<uint8_t>{2, 4, 5, 6, 8}));
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_TRUE(queue.Admits(10));
}

TEST(SenderSetTest, HoldsAFullRoomRefusesMoreAndForgetsWhatIsRemoved) {
  Network::SenderSet set;
  const uint64_t first = Network::SenderSet::Key(0x7F000001, 5000);
  for (uint16_t port = 0; port < Network::SenderSet::kCapacity; ++port) {
    EXPECT_TRUE(set.Add(Network::SenderSet::Key(0x7F000001, static_cast<uint16_t>(5000 + port))));
  }
  EXPECT_TRUE(set.Add(first)) << "adding a held key again is no change";
  EXPECT_FALSE(set.Add(Network::SenderSet::Key(0x7F000002, 5000))) << "beyond the capacity";
  EXPECT_FALSE(set.Contains(Network::SenderSet::Key(0x7F000002, 5000)));
  EXPECT_FALSE(set.Contains(Network::SenderSet::Key(0x7F000001, 4999)));
  set.Remove(first);
  EXPECT_FALSE(set.Contains(first));
  EXPECT_TRUE(set.Add(Network::SenderSet::Key(0x7F000002, 5000)));
  EXPECT_TRUE(set.Contains(Network::SenderSet::Key(0x7F000002, 5000)));
  set.Clear();
  EXPECT_FALSE(set.Contains(Network::SenderSet::Key(0x7F000002, 5000)));
  EXPECT_FALSE(set.Add(0)) << "0 marks a free place";
}

}  // namespace
