/*
 * Checks that one list of fields per record type can drive writing, reading and measuring. The two
 * sample records get a TransferFields overload in NQSerialisation, and the tests pass them to
 * WriteFields, ReadFields and MeasuredBytes. The output is compared with bytes assembled by hand,
 * because a round trip alone would also pass if writer and reader were wrong in the same way.
 * Further tests cover the check of list counts, lists of single bytes and values with their own
 * writer and reader.
 */
#include "nqframework/nqrecords/recordarchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nqframework/recordtesting.h"

using namespace NQSerialisation;
using namespace record_testing;

namespace {

struct Item {
  // The initialiser matters: items that a list read creates are compared with default ones, and
  // those need a defined position.
  glm::vec3 position{0.0f};
  std::string label;
  bool operator==(const Item&) const = default;
};

// One value of every kind an archive transfers.
struct Sample {
  int8_t tiny = 0;
  bool flag = false;
  uint16_t half = 0;
  int64_t big = 0;
  double wide = 0.0;
  std::string text;
  glm::ivec2 cell{0};
  glm::mat4 matrix{0.0f};
  glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
  std::array<uint32_t, 2> fixed{};
  std::pair<uint16_t, float> tagged{};
  std::vector<Item> items;
  std::map<std::string, int32_t> named;
  bool operator==(const Sample&) const = default;
};

}  // namespace

namespace NQSerialisation {

// The type parameter can be const or not, which lets the same body serve writing from a constant
// item and reading into a mutable one.
template <class Archive, RecordOf<Item> I>
constexpr void TransferFields(Archive& archive, I& item) {
  archive(item.position, item.label);
}

// The order of the arguments is the stored order. FullSampleBytes repeats it by hand, so moving a
// field here without changing that function fails the byte comparison.
template <class Archive, RecordOf<Sample> S>
constexpr void TransferFields(Archive& archive, S& sample) {
  archive(sample.tiny, sample.flag, sample.half, sample.big, sample.wide, sample.text, sample.cell,
          sample.matrix, sample.turn, sample.fixed, sample.tagged, sample.items, sample.named);
}

}  // namespace NQSerialisation

namespace {

// The values differ from the defaults of Sample, so a field left out of the transfer would read
// back wrong. The second item has an empty label, and the map entries are given in descending key
// order.
Sample FullSample() {
  Sample sample;
  sample.tiny = -2;
  sample.flag = true;
  sample.half = 0x0102;
  sample.big = -3;
  sample.wide = 0.5;
  sample.text = "ab";
  sample.cell = {7, -8};
  // The index runs down a column before moving to the next: i = 6 sets column 1, row 2.
  for (int i = 0; i < 16; ++i) sample.matrix[i / 4][i % 4] = static_cast<float>(i);
  sample.turn = glm::quat(4.0f, 1.0f, 2.0f, 3.0f);  // w, x, y, z
  sample.fixed = {9, 10};
  sample.tagged = {11, 1.5f};
  sample.items = {{{1, 2, 3}, "x"}, {{4, 5, 6}, ""}};
  sample.named = {{"b", 2}, {"a", 1}};
  return sample;
}

// The expected record, 187 bytes in all: 128 up to and including the tagged pair, 37 for the items
// with their count, and 22 for the map with its count.
std::vector<uint8_t> FullSampleBytes() {
  std::vector<uint8_t> bytes;
  Append(bytes, int8_t{-2});
  Append(bytes, uint8_t{1});
  Append(bytes, uint16_t{0x0102});
  Append(bytes, int64_t{-3});
  Append(bytes, 0.5);
  AppendString(bytes, "ab");
  for (int32_t v : {7, -8}) Append(bytes, v);
  for (int i = 0; i < 16; ++i) Append(bytes, static_cast<float>(i));  // column by column
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f}) Append(bytes, v);       // x, y, z, w
  for (uint32_t v : {9u, 10u}) Append(bytes, v);                     // no count
  Append(bytes, uint16_t{11});
  Append(bytes, 1.5f);
  // Lists and maps carry a four-byte count, unlike the fixed array above, whose length is part of
  // its type.
  Append(bytes, int32_t{2});
  for (float v : {1.0f, 2.0f, 3.0f}) Append(bytes, v);
  AppendString(bytes, "x");
  for (float v : {4.0f, 5.0f, 6.0f}) Append(bytes, v);
  AppendString(bytes, "");
  Append(bytes, int32_t{2});  // keys in ascending order
  AppendString(bytes, "a");
  Append(bytes, int32_t{1});
  AppendString(bytes, "b");
  Append(bytes, int32_t{2});
  return bytes;
}

TEST(RecordArchiveTest, FieldsGoOutInOrderAndComeBackAndMeasureAsWritten) {
  const Sample sample = FullSample();
  const auto bytes = Written(sample, WriteFields<Sample>);
  EXPECT_EQ(bytes, FullSampleBytes());
  EXPECT_EQ(ReadBack<Sample>(bytes, ReadFields<Sample>), sample);
  EXPECT_EQ(MeasuredBytes(sample), bytes.size());
}

// Lists, maps and strings count with just their four-byte length here, whatever their elements
// need. Sample comes to 134 bytes. The pair takes 2 + 4 = 6, without the padding it has in memory.
TEST(RecordArchiveTest, MinimumBytesAreWhatADefaultValueTakes) {
  EXPECT_EQ(MinimumBytes<Item>(), 12u + 4u);
  EXPECT_EQ(MinimumBytes<std::vector<Item>>(), 4u);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_EQ((MinimumBytes<std::map<std::string, Item>>()), 4u);
  EXPECT_EQ(MinimumBytes<Sample>(), 1u + 1 + 2 + 8 + 8 + 4 + 8 + 64 + 16 + 8 + 6 + 4 + 4);
  static_assert(MeasuredBytes(std::array<int16_t, 3>{}) == 6, "measurable while compiling");
}

TEST(RecordArchiveTest, ListCountIsBoundedByItsSmallestItems) {
  std::vector<uint8_t> bytes;
  Append(bytes, int32_t{2});
  // Two items need at least 2 * 16 = 32 bytes, and 31 are supplied after the count.
  bytes.resize(bytes.size() + 2 * MinimumBytes<Item>() - 1);
  std::vector<Item> items{Item{{1, 1, 1}, "kept"}};
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  EXPECT_EQ(ThrownMessage([&] { ReadFields(s, items); }),
            "IO Error. Failed on Read in NQSerialisation.h line 159");
  EXPECT_EQ(items[0].label, "kept") << "nothing is resized before the check";
  // With the 32nd byte the count is just acceptable. The zeros then decode as two items at the
  // origin with empty labels.
  bytes.push_back(0);
  EXPECT_EQ(ReadBack<std::vector<Item>>(bytes, ReadFields<std::vector<Item>>),
            std::vector<Item>(2));
}

// A memory file that refuses every write.
class RefusingFile : public NQ::MemoryFileAppenable {
 public:
  // Declaring Write here would hide any inherited overloads of that name, hence the
  // using-declaration below.
  bool Write(const char*, size_t) override { return false; }
  using NQ::MemoryFileAppenable::Write;
};

// A list of each single-byte kind: its count and its bytes as stored, read
// back, bounded by what remains, and failing with its own primitive's
// message.
template <class Byte>
void CheckByteList(int writeLine, int readLine) {
  // Tags failures with the write number, which differs between the instantiations.
  SCOPED_TRACE(writeLine);
  using List = std::vector<Byte>;
  List list;
  // Steps of 7 wrap around through all 256 byte values within the first 256 entries, because 7 and
  // 256 share no factor. A length of 300 also needs more than one byte of the count.
  for (int i = 0; i < 300; ++i) list.push_back(static_cast<Byte>(i * 7 - 128));
  std::vector<uint8_t> expected;
  Append(expected, int32_t{300});
  for (Byte b : list) Append(expected, b);
  const auto bytes = Written(list, WriteFields<List>);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(ReadBack<List>(bytes, ReadFields<List>), list);
  EXPECT_EQ(MeasuredBytes(list), bytes.size());
  EXPECT_EQ(ReadBack<List>(Written(List{}, WriteFields<List>), ReadFields<List>), List{});

  // The count still says 300 while 299 bytes remain, so the list is refused as a whole.
  const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  List kept{Byte{1}};
  Serialiser short_ = Serialiser::ForReading(HandleOver(cut));
  EXPECT_EQ(ThrownMessage([&] { ReadFields(short_, kept); }),
            "IO Error. Failed on Read in NQSerialisation.h line 159");
  EXPECT_EQ(kept, List{Byte{1}}) << "nothing is resized before the check";

  // These two calls bypass the list count, so the failure comes from the byte transfer itself and
  // carries the message for this byte type.
  Serialiser refused = Serialiser::ForWriting(NQ::FileHandle(new RefusingFile()));
  std::vector<Byte> one{Byte{2}};
  EXPECT_EQ(ThrownMessage([&] { WriteBytes(refused, one.data(), one.size()); }),
            "IO Error. Failed on WriteByte in NQSerialisation.h line " + std::to_string(writeLine));
  Serialiser empty = Serialiser::ForReading(HandleOver({}));
  EXPECT_EQ(ThrownMessage([&] { ReadBytes(empty, one.data(), one.size()); }),
            "IO Error. Failed on ReadByte in NQSerialisation.h line " + std::to_string(readLine));
}

// char, int8_t and uint8_t are three distinct types in C++, and each has its own pair of numbers
// in the messages.
TEST(RecordArchiveTest, ByteListsKeepTheStoredFormOfOneByteAtATime) {
  CheckByteList<int8_t>(54, 175);
  CheckByteList<uint8_t>(62, 167);
  CheckByteList<char>(70, 183);
}

// A value stored doubled: what only its own writer and reader know.
void WriteDoubled(Serialiser& s, const int32_t& value) { WriteInt(s, 2 * value); }
// Undoes WriteDoubled. Stored values are even, so the division loses nothing.
void ReadHalved(Serialiser& s, int32_t& value) {
  ReadInt(s, value);
  value /= 2;
}

// Both archives receive the same Custom call and pick the function for their direction. The value
// 21 must be stored as a plain 42, which proves the writer ran, and come back as 21, which proves
// the reader did.
TEST(RecordArchiveTest, CustomValuesGoThroughTheirOwnWriterAndReader) {
  const int32_t value = 21;
  const auto bytes = Written(value, [](Serialiser& s, const int32_t& v) {
    WriteArchive archive(s);
    archive.Custom(v, WriteDoubled, ReadHalved);
  });
  EXPECT_EQ(bytes, Written(int32_t{42}, WriteInt));
  const auto read = ReadBack<int32_t>(bytes, [](Serialiser& s, int32_t& v) {
    ReadArchive archive(s);
    archive.Custom(v, WriteDoubled, ReadHalved);
  });
  EXPECT_EQ(read, 21);
}

}  // namespace
