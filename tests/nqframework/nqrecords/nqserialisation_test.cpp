/*
 * Pins down the stored form of the basic values and what happens when a transfer cannot finish.
 * Tests write through a Serialiser over a handle or build the bytes by hand, then read them back
 * and compare bytes, values and the position left behind. A handle and the serialiser made from it
 * work on one shared position, so writing and then reading the same handle needs a seek back to
 * the start in between. Failure tests compare the complete exception text, including the
 * operation's name and the number at its end, so both are part of the tested behaviour.
 */
#include "nqframework/nqrecords/nqserialisation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/recordtesting.h"
#include "support/tempfolder.h"

using namespace NQSerialisation;
using namespace record_testing;
using testing::ElementsAre;

namespace {

// Runs one read over a fresh reader positioned at the first byte and hands back the text of what
// it throws. The reader is built outside the guarded call, so the message can come from the read
// alone.
std::string ReadFailure(const std::vector<uint8_t>& bytes, std::function<void(Serialiser&)> read) {
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  return ThrownMessage([&] { read(s); });
}

// The operation doubles as the generated test's name, so it must be unique in the suite and hold
// just characters that GoogleTest allows in names.
struct ShortReadCase {
  const char* operation;
  std::function<void(Serialiser&)> read;
  std::string message;
};

class ShortReadTest : public testing::TestWithParam<ShortReadCase> {};

TEST_P(ShortReadTest, ThrowsTheOperationsMessageWithItsLine) {
  // One byte is never enough for any of these.
  EXPECT_EQ(ReadFailure({0x01}, GetParam().read), GetParam().message);
}

// Builds the expected text from its two variable parts. The ReadInt case below spells the whole
// sentence out instead, so a slip in this helper would not go unnoticed.
std::string Message(const char* operation, int line) {
  return std::string("IO Error. Failed on ") + operation + " in NQSerialisation.h line " +
         std::to_string(line);
}

// Each row pairs a read with the message of the primitive that runs out of bytes. Reads of four or
// eight bytes fail on the single byte as it stands; the narrower ones first move the position past
// it.
INSTANTIATE_TEST_SUITE_P(
    Primitives, ShortReadTest,
    testing::Values(ShortReadCase{"ReadInt",
                                  [](Serialiser& s) {
                                    int32_t v;
                                    ReadInt(s, v);
                                  },
                                  "IO Error. Failed on ReadInt in NQSerialisation.h line 191"},
                    ShortReadCase{"ReadUInt",
                                  [](Serialiser& s) {
                                    uint32_t v;
                                    ReadUInt(s, v);
                                  },
                                  Message("ReadUInt", 199)},
                    ShortReadCase{"ReadUInt16",
                                  [](Serialiser& s) {
                                    uint16_t v;
                                    // Skips the one byte, leaving nothing for the two that are
                                    // needed.
                                    s.handle.Seek(1);
                                    ReadUInt16(s, v);
                                  },
                                  Message("ReadUInt16", 215)},
                    ShortReadCase{"ReadInt64",
                                  [](Serialiser& s) {
                                    int64_t v;
                                    ReadInt64(s, v);
                                  },
                                  Message("ReadInt64", 223)},
                    ShortReadCase{"ReadUInt64",
                                  [](Serialiser& s) {
                                    uint64_t v;
                                    ReadUInt64(s, v);
                                  },
                                  Message("ReadUInt64", 231)},
                    ShortReadCase{"ReadFloat",
                                  [](Serialiser& s) {
                                    float v;
                                    ReadFloat(s, v);
                                  },
                                  Message("ReadFloat", 239)},
                    ShortReadCase{"ReadDouble",
                                  [](Serialiser& s) {
                                    double v;
                                    ReadDouble(s, v);
                                  },
                                  Message("ReadDouble", 247)},
                    ShortReadCase{"ReadBool",
                                  [](Serialiser& s) {
                                    bool v;
                                    // A bool would fit into the single byte, so without this seek
                                    // the read would succeed and no message would be thrown.
                                    s.handle.Seek(1);
                                    ReadBool(s, v);
                                  },
                                  Message("ReadBool", 255)},
                    ShortReadCase{"ReadByte",
                                  [](Serialiser& s) {
                                    uint8_t v;
                                    // Same reason as for the bool: the byte has to be used up
                                    // before a one-byte read can fail.
                                    s.handle.Seek(1);
                                    ReadByte(s, v);
                                  },
                                  Message("ReadByte", 167)},
                    ShortReadCase{"ReadStringLength",
                                  [](Serialiser& s) {
                                    std::string v;
                                    // A string starts with a four-byte length, and that is what
                                    // fails here. The message therefore names ReadInt, with a
                                    // number different from that of a direct ReadInt call.
                                    ReadString(s, v);
                                  },
                                  Message("ReadInt", 152)}),
    [](const testing::TestParamInfo<ShortReadCase>& info) { return info.param.operation; });

// The seven values take 1 + 2 + 2 + 4 + 8 + 1 + 4 = 22 bytes with no padding between them. The
// multi-byte integers have a different value in each byte, so a swapped order shows: 0x0102 must
// come out as 02 01. The float 1.0 is 0x3F800000 and ends in 80 3F.
TEST(SerialisationTest, PrimitivesAreLittleEndianAndPacked) {
  NQ::FileHandle handle = NewMemoryHandle();
  Serialiser s = Serialiser::ForWriting(handle);
  WriteByte(s, int8_t{-1});
  WriteInt16(s, int16_t{0x0102});
  WriteUInt16(s, uint16_t{0x0304});
  WriteInt(s, 0x05060708);
  WriteUInt64(s, 0x1122334455667788ull);
  WriteBool(s, true);
  WriteFloat(s, 1.0f);
  EXPECT_THAT(BytesOf(handle),
              ElementsAre(0xFF, 0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x88, 0x77, 0x66,
                          0x55, 0x44, 0x33, 0x22, 0x11, 0x01, 0x00, 0x00, 0x80, 0x3F));
}

TEST(SerialisationTest, ValuesRoundTrip) {
  NQ::FileHandle handle = NewMemoryHandle();
  Serialiser w = Serialiser::ForWriting(handle);
  WriteUInt(w, 0xDEADBEEF);
  WriteInt64(w, -5);
  WriteDouble(w, 2.5);
  WriteByte(w, 'z');
  // Writing left the position after 4 + 8 + 8 + 1 = 21 bytes; reading has to begin at 0 again.
  handle.Seek(0);
  Serialiser r = Serialiser::ForReading(handle);
  uint32_t u = 0;
  int64_t i = 0;
  double d = 0;
  char c = 0;
  ReadUInt(r, u);
  ReadInt64(r, i);
  ReadDouble(r, d);
  ReadByte(r, c);
  EXPECT_EQ(u, 0xDEADBEEF);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(c, 'z');
  // Nothing left over shows that the readers consumed exactly as many bytes as the writers
  // produced.
  EXPECT_EQ(RemainingBytes(r), 0u);
}

// An empty string is just its zero length. Reading it must still replace the old content, and the
// caller's handle must end up past the four length bytes so that a following field would be read
// from the right place.
TEST(SerialisationTest, EmptyStringIsFourZeroBytes) {
  const auto bytes = RecordBytes(std::string(), [](auto h, auto& v) { Serialise(h, v); });
  EXPECT_THAT(bytes, ElementsAre(0, 0, 0, 0));
  std::string read = "old";
  NQ::FileHandle handle = HandleOver(bytes);
  Deserialise(handle, read);
  EXPECT_EQ(read, "");
  EXPECT_EQ(handle.Tell(), 4u);
}

// The length claims ten characters while four remain. The length is compared with the remaining
// bytes before the target is touched, which is why it still holds its old text after the
// exception.
TEST(SerialisationTest, StringLongerThanTheBytesLeftThrowsReadBeforeResizing) {
  std::vector<uint8_t> bytes;
  Append(bytes, int32_t{10});
  bytes.insert(bytes.end(), {'a', 'b', 'c', 'd'});
  std::string target = "keep";
  EXPECT_EQ(ThrownMessage([&] { Deserialise(HandleOver(bytes), target); }),
            "IO Error. Failed on Read in NQSerialisation.h line 159");
  EXPECT_EQ(target, "keep");
}

// A length of -3 fails the same check as one that is too large; it is not treated as an empty
// string.
TEST(SerialisationTest, NegativeStringLengthThrowsRead) {
  std::vector<uint8_t> bytes;
  Append(bytes, int32_t{-3});
  std::string target;
  EXPECT_EQ(ThrownMessage([&] { Deserialise(HandleOver(bytes), target); }), Message("Read", 159));
}

// The count claims 2,147,483,647 strings, but the four bytes behind it could hold just one empty
// string. The count has to be refused before the list is sized from it, or a short record could
// demand a huge allocation.
TEST(SerialisationTest, ImpossibleListCountThrowsWithoutAllocating) {
  std::vector<uint8_t> bytes;
  Append(bytes, int32_t{0x7FFFFFFF});
  Append(bytes, int32_t{0});
  std::vector<std::string> list;
  EXPECT_EQ(ReadFailure(bytes, [&](Serialiser& s) { ReadStringList(s, list); }),
            Message("Read", 159));
  EXPECT_TRUE(list.empty());
}

TEST(SerialisationTest, Mat4IsStoredColumnByColumn) {
  glm::mat4 m;
  // glm indexes the column first, so element m[c][r] gets the value c * 4 + r. The float at stored
  // position i must then equal i: m[1][2] is 6 and sits at byte 24. Storing row by row would put 9
  // there.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(c * 4 + r);
  const auto bytes = RecordBytes(m, [](auto h, auto& v) { Serialise(h, v); });
  ASSERT_EQ(bytes.size(), 64u);
  for (int i = 0; i < 16; ++i) {
    float stored;
    // Copied out bytewise because the vector's bytes are not float objects and cannot be read as
    // such through a pointer cast.
    std::memcpy(&stored, bytes.data() + 4 * i, 4);
    EXPECT_EQ(stored, static_cast<float>(i));
  }
  glm::mat4 read(0.0f);
  Deserialise(HandleOver(bytes), read);
  EXPECT_EQ(read, m);
}

// The negative component shows that the sign survives the trip through the stored integers.
TEST(SerialisationTest, BoxAndIVec2RoundTrip) {
  const Box box{{1, 2, 3}, {4, 5, 6}};
  Box readBox;
  Deserialise(HandleOver(RecordBytes(box, [](auto h, auto& v) { Serialise(h, v); })), readBox);
  EXPECT_EQ(readBox, box);
  const glm::ivec2 v(-7, 9);
  glm::ivec2 readV;
  Deserialise(HandleOver(RecordBytes(v, [](auto h, auto& x) { Serialise(h, x); })), readV);
  EXPECT_EQ(readV, v);
}

// The map is filled out of order, but std::map iterates by key, which makes the record independent
// of insertion order. The record is the count and then key and value in turn, 4 + 3 * (8 + 4) = 40
// bytes.
TEST(SerialisationTest, MapIsWrittenInAscendingKeyOrder) {
  const std::map<double, int32_t> map{{2.0, 3}, {0.5, 1}, {1.0, 2}};
  NQ::FileHandle handle = NewMemoryHandle();
  Serialiser s = Serialiser::ForWriting(handle);
  WriteMap(
      s, map, [](Serialiser& o, double k) { WriteDouble(o, k); },
      [](Serialiser& o, int32_t v) { WriteInt(o, v); });
  std::vector<uint8_t> expected;
  Append(expected, int32_t{3});
  // The first pair fixes the element type of the list, which lets the other two be plain braces.
  for (auto [key, value] : {std::pair{0.5, 1}, {1.0, 2}, {2.0, 3}}) {
    Append(expected, key);
    Append(expected, int32_t{value});
  }
  EXPECT_EQ(BytesOf(handle), expected);
}

// A nested file is stored as an eight-byte length followed by its bytes. Zero length is a special
// case when reading: the target is neither emptied nor moved, so its three bytes and its position
// of 1 both stay.
TEST(SerialisationTest, NestedFileOfNothingIsEightZerosAndLeavesTheTargetAlone) {
  const auto bytes = RecordBytes(NewMemoryHandle(), [](NQ::FileHandle h, const NQ::FileHandle& f) {
    Serialiser s = Serialiser::ForWriting(h);
    WriteNestedFile(s, f);
  });
  EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0));
  NQ::FileHandle target = NewMemoryHandle();
  target.Write("xyz", 3);
  target.Seek(1);
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  ReadNestedFile(s, target);
  EXPECT_EQ(target.GetSize(), 3u);
  EXPECT_EQ(target.Tell(), 1u);
}

// The source stands at its end after the write, yet its whole content must go into the record. The
// target starts longer than what is read, so overwriting its first three bytes would leave
// "abc3456789"; reading has to drop the old tail as well.
TEST(SerialisationTest, NestedFileLeavesTheTargetExactlyThatLong) {
  NQ::FileHandle source = NewMemoryHandle();
  source.Write("abc", 3);
  const auto bytes = RecordBytes(source, [](NQ::FileHandle h, const NQ::FileHandle& f) {
    Serialiser s = Serialiser::ForWriting(h);
    WriteNestedFile(s, f);
  });
  NQ::FileHandle target = NewMemoryHandle();
  target.Write("0123456789", 10);
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  ReadNestedFile(s, target);
  EXPECT_THAT(BytesOf(target), ElementsAre('a', 'b', 'c'));
  EXPECT_EQ(RemainingBytes(s), 0u);
}

// The length claims 2^40 bytes and none follow. It is checked against what remains in the record,
// with the same message as for strings and lists.
TEST(SerialisationTest, NestedFileCountBeyondTheRecordThrows) {
  std::vector<uint8_t> bytes;
  Append(bytes, uint64_t{1} << 40);
  NQ::FileHandle target = NewMemoryHandle();
  EXPECT_EQ(ReadFailure(bytes, [&](Serialiser& s) { ReadNestedFile(s, target); }),
            Message("Read", 159));
}

// Every transfer of a nested file is checked: a file that cannot be read or
// written fails the record instead of leaving it short or the target stale.
TEST(SerialisationTest, NestedFileTransfersThatFailThrow) {
  testing_support::TempFolder folder;
  // Creates the file with its content first and then opens it in the given mode, so a mode that
  // forbids reading or writing still meets an existing, filled file.
  const auto onDisk = [&folder](const std::string& name, const std::string& bytes, NQ::IFile::MODE mode) {
    const auto path = folder.WriteFile(name, bytes);
    return NQ::FileHandle(new NQ::DiskFile(path, mode), path);
  };
  NQ::FileHandle inMemory = NewMemoryHandle();
  inMemory.Write("abc", 3);
  std::vector<uint8_t> record;
  Append(record, uint64_t{3});
  record.insert(record.end(), {'a', 'b', 'c'});
  // The same record as text, because the folder helper takes a string. The memory and disk cases
  // thus read identical bytes.
  const std::string recordBytes(record.begin(), record.end());
  char countOnly[8];
  // The eight bytes hold exactly the nested file's length. That write succeeds and the first
  // content byte is refused, so the error comes from copying the content and not from the length.
  // The sinks share one buffer, which must outlive them.
  const auto sinkWithRoomForTheCount = [&countOnly] {
    return Serialiser::ForWriting(NQ::FileHandle(new NQ::MemoryFileNoCopy(countOnly, sizeof countOnly)));
  };
  struct Case {
    const char* name;
    // The transfer is kept as a callable so that it runs, and throws, inside ThrownMessage and not
    // while the table is built.
    std::function<void()> transfer;
    std::string message;
  };
  const Case cases[] = {
      {"record refuses the bytes of a memory file",
       [&] {
         Serialiser s = sinkWithRoomForTheCount();
         WriteNestedFile(s, inMemory);
       },
       Message("WriteByte", 70)},
      {"record refuses the bytes of a disk file",
       [&] {
         Serialiser s = sinkWithRoomForTheCount();
         WriteNestedFile(s, onDisk("source.bin", "abc", NQ::IFile::FILE_READ));
       },
       Message("WriteByte", 70)},
      {"nested file cannot be read",
       [&] {
         Serialiser s = Serialiser::ForWriting(NewMemoryHandle());
         // A file opened for appending refuses to be read, so here the source fails while the
         // record could take everything.
         WriteNestedFile(s, onDisk("appending.bin", "abc", NQ::IFile::FILE_APPEND));
       },
       Message("Read", 159)},
      {"target refuses the bytes of a memory record",
       [&] {
         Serialiser s = Serialiser::ForReading(HandleOver(record));
         // Opened for reading, the target refuses the write although the record itself is
         // complete.
         NQ::FileHandle target = onDisk("target.bin", "xy", NQ::IFile::FILE_READ);
         ReadNestedFile(s, target);
       },
       Message("WriteByte", 70)},
      {"target refuses the bytes of a disk record",
       [&] {
         // Memory and disk sources must end in the same message, so a record from disk gets its
         // own row beside the one from memory.
         Serialiser s = Serialiser::ForReading(onDisk("record.bin", recordBytes, NQ::IFile::FILE_READ));
         NQ::FileHandle target = onDisk("target.bin", "xy", NQ::IFile::FILE_READ);
         ReadNestedFile(s, target);
       },
       Message("WriteByte", 70)},
  };
  for (const Case& c : cases) EXPECT_EQ(ThrownMessage(c.transfer), c.message) << c.name;
}

// One byte of room is too little for two bytes and for four. The second write shows that an
// earlier refusal does not change the message: it still names its own writer.
TEST(SerialisationTest, RefusedWriteThrowsTheWritersMessage) {
  char buffer[1];
  NQ::FileHandle full(new NQ::MemoryFileNoCopy(buffer, sizeof buffer));
  Serialiser s = Serialiser::ForWriting(full);
  EXPECT_EQ(ThrownMessage([&] { WriteUInt16(s, 1); }), Message("WriteUInt16", 102));
  EXPECT_EQ(ThrownMessage([&] { WriteFloat(s, 1); }), Message("WriteFloat", 126));
}

}  // namespace
