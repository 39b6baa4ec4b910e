// The framing check of a metadata log's end, on logs laid out by hand and
// on one LevelDB wrote.
#include "projectfileio/metadatalogtail.h"

#include <gtest/gtest.h>

#include <string>

#include "projectfileio/metadatafixture.h"

namespace {

using ProjectIO::MetadataLogTail;

// One record: a checksum the check does not read, its length and type, and
// `length` bytes (of which only `written` are there when given).
std::string Record(int type, size_t length, size_t written = std::string::npos) {
  // The length is stored low byte first: 300 becomes 0x2C, 0x01. With four checksum bytes and the
  // type, the header takes 7 bytes.
  std::string record = {'c', 'r', 'c', '!', static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
                        static_cast<char>(type)};
  // The default npos makes min pick the full length; a smaller `written` leaves a record whose
  // header promises more than is there.
  return record + std::string(std::min(length, written), 'v');
}

TEST(MetadataLogTailTest, OnlyALogEndingInAWholeRecordEndsWhole) {
  constexpr int kFull = 1, kFirst = 2, kMiddle = 3, kLast = 4;
  // A first fragment fills its block to the end: 32768 - 7 after the header.
  const std::string firstFillingABlock = Record(kFirst, 32768 - 7);
  // In the zero trailer case, a 7-byte header and 32758 data bytes leave 3 bytes of the 32768-byte
  // block. No header fits there, so they are zeros and the next record starts a new block.
  const struct {
    const char* name;
    std::string log;
    bool whole;
  } cases[] = {
      {"empty", "", true},
      {"whole records", Record(kFull, 10) + Record(kFull, 0) + Record(kFull, 300), true},
      {"a record over two blocks", firstFillingABlock + Record(kLast, 20), true},
      {"over three blocks", firstFillingABlock + Record(kMiddle, 32768 - 7) + Record(kLast, 1), true},
      {"a block's zero trailer",
       Record(kFull, 32768 - 7 - 3) + std::string(3, '\0') + Record(kFull, 5), true},
      {"a torn header", Record(kFull, 10) + Record(kFull, 10).substr(0, 5), false},
      {"torn data", Record(kFull, 10) + Record(kFull, 100, 40), false},
      {"a first fragment torn", Record(kFull, 10) + Record(kFirst, 32768 - 24, 1000), false},
      {"a record's last fragment missing", firstFillingABlock, false},
      {"records added behind a torn one", Record(kFirst, 32768 - 7, 1000) + Record(kFull, 31767 - 7) +
                                              Record(kFull, 10), false},
      {"a fragment with no first", Record(kLast, 10), false},
      {"a length past its block", Record(kFull, 32768), false},
      {"an unknown type", Record(9, 10), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MetadataLogTail::EndsWhole(c.log), c.whole) << c.name;
  }
}

TEST(MetadataLogTailTest, ALogLevelDBWroteEndsWholeAndCutItDoesNot) {
  testing_support::MetadataFixture fixture;
  {
    ProjectIO::DBAccessor db = fixture.Create();
    // 70000 bytes exceed two blocks of 32768, so LevelDB has to split this record into first,
    // middle and last fragments.
    ASSERT_TRUE(db.Put("long", std::string(70000, 'x')));
    ASSERT_TRUE(db.Put("short", "y"));
  }
  EXPECT_TRUE(MetadataLogTail::NewestLogEndsWhole(fixture.DatabaseFolder()));
  // A folder that does not exist has no torn log, and counts as whole.
  EXPECT_TRUE(MetadataLogTail::NewestLogEndsWhole(fixture.Beside("no such folder")));
  for (const auto& entry : boost::filesystem::directory_iterator(fixture.DatabaseFolder())) {
    // The size floor picks the log that holds the 70000-byte value.
    if (entry.path().extension() != ".log" || boost::filesystem::file_size(entry.path()) < 50000) continue;
    const std::string log = fixture.Read(entry.path());
    EXPECT_TRUE(MetadataLogTail::EndsWhole(log));
    // A cut at 40000 falls in the second block, inside the long value; the cut below takes one
    // byte off the last record's data.
    EXPECT_FALSE(MetadataLogTail::EndsWhole(log.substr(0, 40000)));
    EXPECT_FALSE(MetadataLogTail::EndsWhole(log.substr(0, log.size() - 1)));
  }
}

}  // namespace
