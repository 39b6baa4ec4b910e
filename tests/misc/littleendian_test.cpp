/*
 * Stores numbers of several widths into a byte vector, compares the raw bytes, and loads them back
 * from the same unaligned places.
 */
#include "misc/littleendian.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

TEST(LittleEndianTest, NumbersAreStoredLeastSignificantByteFirstAtAnyOffset) {
  // One guard byte, then room for the four values; 0xEE must survive in front of them.
  std::vector<uint8_t> bytes(1 + 2 + 4 + 8 + 4, 0xEE);
  uint8_t* at = bytes.data() + 1;  // unaligned for every width
  LittleEndian::Store(at, uint16_t{0x0102});
  LittleEndian::Store(at + 2, int32_t{-2});
  LittleEndian::Store(at + 6, uint64_t{0x1122334455667788});
  LittleEndian::Store(at + 14, 1.0f);
  EXPECT_THAT(bytes, ElementsAre(0xEE, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x88, 0x77, 0x66, 0x55,
                                 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x80, 0x3F));
  EXPECT_EQ(LittleEndian::Load<uint16_t>(at), 0x0102);
  EXPECT_EQ(LittleEndian::Load<int32_t>(at + 2), -2);
  EXPECT_EQ(LittleEndian::Load<uint64_t>(at + 6), 0x1122334455667788u);
  EXPECT_EQ(LittleEndian::Load<float>(at + 14), 1.0f);
  // The four bytes from there are FF FF FF 88, crossing from the int32 into the uint64, and the
  // last is the most significant.
  EXPECT_EQ(LittleEndian::Load<uint32_t>(at + 3), 0x88FFFFFFu) << "any four bytes are a uint32";
}

TEST(LittleEndianTest, AppendAddsTheValuesBytesAtTheEnd) {
  std::vector<uint8_t> bytes{7};
  LittleEndian::Append(bytes, int16_t{-1});
  // The literal is a double, so eight bytes follow the two of the int16 and start at offset 3.
  LittleEndian::Append(bytes, -2.5);
  EXPECT_EQ(bytes.size(), 1u + 2 + 8);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(LittleEndian::Load<int16_t>(bytes.data() + 1), -1);
  EXPECT_EQ(LittleEndian::Load<double>(bytes.data() + 3), -2.5);
}

}  // namespace
