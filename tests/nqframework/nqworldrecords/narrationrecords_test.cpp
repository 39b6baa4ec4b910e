/*
 * Checks how a narration's time index, drawing nodes and seek thumbnails are stored, by writing
 * them to bytes and reading them back. The index and the thumbnails are maps keyed by time, stored
 * as a count followed by the entries. Broken input is made by shortening good bytes or by padding
 * a count with zeros, and the reader must then throw.
 */
#include "nqframework/nqworldrecords/narrationrecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nqframework/nqrecords/rasterrecord.h"
#include "nqframework/recordtesting.h"
#include "nqframework/nqrecords/staterecords.h"
#include "support/logcapture.h"

using namespace NQSerialisation;
using namespace record_testing;
using R = StateSync::GlobalStateRecord;
using testing_support::LogCapture;

namespace {

// The skybox number also sets the file offset, 1002 for skybox 2, so a mixed-up entry shows in
// both. The two node lists, one node and none, cover an empty inner list.
NarrationIndexEntry Entry(int32_t skybox) {
  NarrationIndexEntry entry;
  entry.state.ResetToDefaults();
  entry.state.SetField(R::SkyboxID, skybox);
  entry.fileOffset = 1000 + skybox;
  entry.drawingNodes = {{StateRecords::DrawingNode{}}, {}};
  return entry;
}

TEST(NarrationRecordsTest, EmptyIndexIsAZeroCount) {
  EXPECT_EQ(Written(NarrationIndex{}, WriteNarrationIndex), std::vector<uint8_t>(4, 0));
}

// Entries go in with the later time first, and the map's key order decides how they are written.
TEST(NarrationRecordsTest, IndexComesBackInTimeOrder) {
  NarrationIndex index;
  index.emplace(2.5, Entry(2));
  index.emplace(1.0, Entry(1));
  const auto bytes = Written(index, WriteNarrationIndex);
  double firstTime;
  // The first time follows the 4-byte count. Copying it out avoids reading a double at an
  // unaligned address.
  std::memcpy(&firstTime, bytes.data() + 4, 8);
  EXPECT_EQ(firstTime, 1.0);
  const auto read = ReadBack<NarrationIndex>(bytes, ReadNarrationIndex);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.begin()->first, 1.0);
  EXPECT_EQ(read.at(2.5).state.GetField<int32_t>(R::SkyboxID), 2);
  EXPECT_EQ(read.at(2.5).fileOffset, 1002u);
  ASSERT_EQ(read.at(1.0).drawingNodes.size(), 2u);
  EXPECT_EQ(read.at(1.0).drawingNodes[0].size(), 1u);
}

// An entry joins the index only once it has been read whole, so a failure part way leaves the
// earlier ones in place.
TEST(NarrationRecordsTest, CutIndexKeepsTheEntriesReadBefore) {
  NarrationIndex index;
  index.emplace(1.0, Entry(1));
  index.emplace(2.0, Entry(2));
  auto bytes = Written(index, WriteNarrationIndex);
  // The ten bytes come off the end of the second entry; the first is untouched.
  bytes.resize(bytes.size() - 10);
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  NarrationIndex read;
  EXPECT_NE(ThrownMessage([&] { ReadNarrationIndex(s, read); }), "");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.begin()->first, 1.0);
}

TEST(NarrationRecordsTest, EntryCountsAreBoundedByTheSmallestEntry) {
  // Time, a version-1 global record, a one-section state buffer of nothing,
  // the file offset and an empty list of drawing-node lists.
  const size_t smallest = 8 + 6556 + 24 + 8 + 4;
  struct Case {
    size_t bytesAfterTheCount;
    std::string message;
  };
  // The smallest entry is 6600 bytes. With 6599 left a count of 1 cannot be true, and with 6600
  // the count is accepted and reading goes on.
  const Case cases[] = {
      {smallest - 1, "IO Error. Failed on Read in NQSerialisation.h line 159"},
      // Enough bytes for one entry: the zeros are read, and refused as a
      // state buffer without sections.
      {smallest, "Cannot read this WorldState, which is from a newer version of Velquor"}};
  for (const Case& c : cases) {
    LogCapture log;
    std::vector<uint8_t> bytes;
    Append(bytes, int32_t{1});
    // The bytes added by resize are zeros.
    bytes.resize(bytes.size() + c.bytesAfterTheCount);
    Serialiser s = Serialiser::ForReading(HandleOver(bytes));
    NarrationIndex read;
    EXPECT_EQ(ThrownMessage([&] { ReadNarrationIndex(s, read); }), c.message)
        << c.bytesAfterTheCount;
  }
}

// The count takes 4 bytes, the ten values 40, and the stroke ID, action and extra the last 10.
TEST(NarrationRecordsTest, DrawingNodeListOfOneNodeIsFiftyFourBytes) {
  StateRecords::DrawingNode node;
  node.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  node.strokeID = 0x0102;
  node.action = 3;
  node.extra = -1;
  const auto bytes = Written(std::vector{node}, WriteDrawingNodeList);
  EXPECT_EQ(bytes.size(), 54u);
  // Byte 44 is the first after the values and holds the low byte of 0x0102.
  EXPECT_EQ(bytes[4 + 40], 0x02);
  const auto read = ReadBack<std::vector<StateRecords::DrawingNode>>(bytes, ReadDrawingNodeList);
  EXPECT_EQ(read[0].values, node.values);
  EXPECT_EQ(read[0].strokeID, 0x0102);
  EXPECT_EQ(read[0].extra, -1);
}

TEST(NarrationRecordsTest, SeekThumbnailOfTwoByTwoBytes) {
  SeekThumbnails thumbnails;
  Raster raster = Raster::ConstructEmpty(Raster::R8, {2, 2, 1});
  // Byte 4 lies beyond width times height, so copying only 2 x 2 bytes would lose it.
  raster.GetData()[4] = 9;
  thumbnails[0.25] = raster;
  const auto bytes = Written(thumbnails, WriteSeekThumbnails);
  // Count, time, 16 bytes ahead of the pixels and 8 of pixel data make 36.
  EXPECT_EQ(bytes.size(), 4u + 8 + 16 + 8);
  const auto read = ReadBack<SeekThumbnails>(bytes, ReadSeekThumbnails);
  EXPECT_EQ(read.at(0.25).GetSize(), glm::ivec3(2, 2, 1));
  EXPECT_EQ(read.at(0.25).GetData()[4], 9);
}

}  // namespace
