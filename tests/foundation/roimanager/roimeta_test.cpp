// The stored form of an ROI: its 28 bytes, short values, and the records
// walked from a project database, damaged ones included.
#include "foundation/roimanager/roimeta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/roimanager/roirecordstore.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "projectfileio/dbaccessor.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

// The record goes through the real writer into memory, and its bytes are copied out with their
// size, since most of them may be zero.
std::string RoiMetaBytes(const RoiRecords::RoiMeta& meta) {
  NQ::FileHandle handle(new NQ::MemoryFileAppenable());
  RoiRecords::WriteRoiMeta(handle, meta);
  return std::string(handle.GetPointerConst(), handle.GetSize());
}

// The bytes are taken by shifting, lowest first, so the result does not depend on the byte order
// of the machine. For example 1.0f has the bits 0x3F800000 and gives 00 00 80 3F.
std::string LittleEndianFloats(std::initializer_list<float> values) {
  std::string bytes;
  for (float value : values) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
  return bytes;
}

TEST(RoiMetaTest, IsTheIdThenSixLittleEndianFloatsAndReadsBack) {
  const RoiRecords::RoiMeta meta{7, {glm::vec3(1, 2, 3), glm::vec3(4, 5, 6)}};
  const std::string bytes = RoiMetaBytes(meta);
  // Four bytes of id and six floats of four bytes make the 28. The literal needs its length
  // because it contains zero bytes.
  EXPECT_EQ(bytes, std::string("\x07\x00\x00\x00", 4) + LittleEndianFloats({1, 2, 3, 4, 5, 6}));
  RoiRecords::RoiMeta read;
  RoiRecords::ReadRoiMeta(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size())), read);
  EXPECT_EQ(read.id, 7);
  testing_support::ExpectNear(read.bb.minimum, meta.bb.minimum);
  testing_support::ExpectNear(read.bb.maximum, meta.bb.maximum);
}

TEST(RoiMetaTest, AShortValueThrowsOnTheFirstMissingValue) {
  const std::string bytes = RoiMetaBytes({3, {glm::vec3(1), glm::vec3(2)}});
  // With 27 bytes the id and five floats are whole and the sixth float lacks a byte. With 4 only
  // the id is there, so the first float fails, and with 3 the id itself is cut.
  const struct {
    size_t length;
    const char* message;
  } cases[] = {
      {27, "IO Error. Failed on ReadFloat in NQSerialisation.h line 239"},
      {4, "IO Error. Failed on ReadFloat in NQSerialisation.h line 239"},
      {3, "IO Error. Failed on ReadInt in NQSerialisation.h line 191"},
  };
  for (const auto& c : cases) {
    RoiRecords::RoiMeta read;
    try {
      RoiRecords::ReadRoiMeta(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), c.length)), read);
      // Reached only when the read does not throw, so a short value accepted in silence fails the
      // test.
      ADD_FAILURE() << c.length << " bytes read as a whole record";
    } catch (const std::runtime_error& error) {
      // The whole text is compared, file name and line number included, so a change to any part of
      // the message fails here.
      EXPECT_EQ(std::string(error.what()), c.message) << c.length << " bytes";
    }
  }
}

// The folder is declared first because the database is created inside it. Destruction runs in
// reverse, so the accessor goes before the folder does.
class RoiRecordStoreTest : public testing::Test {
 protected:
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor database_ = ProjectIO::DBAccessor::Create(folder_ / "p.vqg");
};

// The database's own record forms carry the record; a store loads it back
// into bounding-box space.
TEST_F(RoiRecordStoreTest, SavedRecordsAreVoxelUnitsAndLoadBackInBoxSpace) {
  database_.PutVec3("voxelSize", glm::vec3(2, 2, 4));
  RoiRecordStore store(database_);
  // The box is given in box space and divided by the voxel size when stored: (2, 4, 8) / (2, 2, 4)
  // = (1, 2, 2) and (6, 8, 16) / (2, 2, 4) = (3, 4, 4).
  store.SaveMeta({5, {glm::vec3(2, 4, 8), glm::vec3(6, 8, 16)}});
  store.SaveCorners(5, glm::vec3(2, 4, 8), glm::vec3(6, 8, 16));

  std::vector<std::pair<std::string, RoiRecords::RoiMeta>> raw;
  database_.GetRecordsWithPrefix("default::roiMeta::", raw);
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].first, "default::roiMeta::5");
  testing_support::ExpectNear(raw[0].second.bb.minimum, glm::vec3(1, 2, 2));
  testing_support::ExpectNear(raw[0].second.bb.maximum, glm::vec3(3, 4, 4));
  // Unlike the record, the corner values are stored as given, without division by the voxel size.
  testing_support::ExpectNear(database_.GetVec3OrDefault("default::roiMax::5", glm::vec3(0)), glm::vec3(6, 8, 16));

  const RoiRecordStore::Loaded loaded = store.Load();
  ASSERT_EQ(loaded.entries.size(), 1u);
  testing_support::ExpectNear(loaded.entries[0].bb.minimum, glm::vec3(2, 4, 8));
  testing_support::ExpectNear(loaded.entries[0].bb.maximum, glm::vec3(6, 8, 16));

  // The order matters: the call that keeps the record comes first, so that the second call still
  // has something to remove.
  store.Erase(5, true);
  EXPECT_EQ(store.Load().entries.size(), 1u) << "the record is kept when asked";
  store.Erase(5, false);
  EXPECT_TRUE(store.Load().entries.empty());
  std::string bytes;
  EXPECT_FALSE(database_.Get("default::roiMax::5", bytes)) << "the corners go with the record";
}

// An empty value is passed over; a damaged one is logged with its key and
// left out, but its id stays taken.
TEST_F(RoiRecordStoreTest, EmptyAndDamagedValuesAreSkippedWithoutStoppingTheWalk) {
  database_.PutRecord("default::roiMeta::1", RoiRecords::RoiMeta{1, {glm::vec3(0), glm::vec3(1)}});
  database_.Put("default::roiMeta::2", "");
  // One byte short of a record: the id can be read, but the last float cannot.
  database_.Put("default::roiMeta::3", RoiMetaBytes({3, {glm::vec3(0), glm::vec3(1)}}).substr(0, 27));
  database_.PutRecord("default::roiMeta::4", RoiRecords::RoiMeta{4, {glm::vec3(0), glm::vec3(2)}});
  // This record is whole but lies outside the "default::" prefix, so neither its entry nor its id
  // 9 may turn up in the result.
  database_.PutRecord("other::roiMeta::9", RoiRecords::RoiMeta{9, {glm::vec3(0), glm::vec3(2)}});

  // The capture is set up before Load so that the warning logged during the walk is caught.
  testing_support::LogCapture log;
  const RoiRecordStore::Loaded loaded = RoiRecordStore(database_).Load();
  ASSERT_EQ(loaded.entries.size(), 2u);
  EXPECT_EQ(loaded.entries[0].id, 1);
  EXPECT_EQ(loaded.entries[1].id, 4);
  // Id 2 has an empty value, so its number can only come from the key. Keeping 2 and 3 in the list
  // marks them as taken although they have no entry.
  EXPECT_EQ(loaded.ids, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(log.Contains("default::roiMeta::3")) << log.Text();
  // The log names the read that failed as well as the key, which shows that the cause of the error
  // is passed on.
  EXPECT_TRUE(log.Contains("ReadFloat")) << log.Text();
}

}  // namespace
