// The stored form of decorations: the exact bytes of both records, the
// voxel-size conversion both ways, key order, the legacy conversion and
// damaged values left out rather than thrown.
#include "foundation/decorations/decorationstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/decorations/decorationgeometry.h"
#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using StateRecords::Arrow;
using StateRecords::Box;

// Little-endian bytes of 32-bit values, as a record lays them out.
class DecorationBytes {
 public:
  // Each value is copied as its four bytes in memory, and the builder is returned, so chained
  // calls must follow the field order of the record being spelled out.
  DecorationBytes& Floats(std::initializer_list<float> values) {
    for (float value : values) Append(&value);
    return *this;
  }
  DecorationBytes& Ints(std::initializer_list<int32_t> values) {
    for (int32_t value : values) Append(&value);
    return *this;
  }
  const std::string& Get() const { return m_bytes; }

 private:
  // The fixed length of 4 fits float and int32_t; a wider type would be cut short without an
  // error.
  void Append(const void* value) { m_bytes.append(static_cast<const char*>(value), 4); }
  std::string m_bytes;
};

class DecorationStoreTest : public testing::Test {
 protected:
  // Whether the key was found is not reported, so use Has where absence is the point of the check.
  std::string Stored(const std::string& key) const {
    std::string bytes;
    m_db.Get(key, bytes);
    return bytes;
  }
  bool Has(const std::string& key) const {
    std::string bytes;
    return m_db.Get(key, bytes);
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  // Members are built in the order they are declared: the fixture creates this accessor and the
  // store is then built from it, so the three lines cannot be swapped.
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  DecorationStore m_store{m_db};
};

TEST_F(DecorationStoreTest, AnArrowIsStoredAsTheGoldenRecordInVoxelsAndLoadedBack) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_store.StoreArrow(DecorationGeometry::MakeArrow({10, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, {1, 2, 3, 4}, 7));
  // With a voxel size of 2 the end at x = 10 is stored as 5 and the length 10 as 5.0, while the
  // radius 0.5 is not divided.
  const std::string golden = DecorationBytes()
                                 .Floats({5, 0, 0, 1, 0, 0, 0, 1, 0, 1})
                                 .Ints({1, 2, 3, 4, 255, 255, 255, 255})
                                 .Floats({5.0f, 0.001f, 0.5f})
                                 .Ints({7})
                                 .Get();
  // 10 floats, 8 ints, 3 floats and the id make 22 values of 4 bytes, 88 in all. This checks the
  // expected bytes themselves before they are compared.
  ASSERT_EQ(golden.size(), 88u);
  EXPECT_EQ(Stored("default::arrowDecorations::7"), golden);
  const std::vector<Arrow> loaded = m_store.LoadArrows();
  ASSERT_EQ(loaded.size(), 1u);
  // Loading multiplies by the voxel size again: 5 * 2 = 10.
  EXPECT_EQ(loaded[0].a, glm::vec4(10, 0, 0, 1));
  EXPECT_FLOAT_EQ(loaded[0].length, 10.0f);
  EXPECT_FALSE(loaded[0].isSelected);
}

TEST_F(DecorationStoreTest, ABoxIsStoredAsTheGoldenRecordWithOrderedCorners) {
  m_store.StoreBox(DecorationGeometry::MakeBox({3, 1, 5, 1}, {1, 4, 2, 1}, 0.25f, {9, 8, 7, 6}, 2));
  // The corners (3, 1, 5) and (1, 4, 2) are sorted per axis into min (1, 1, 2) and max (3, 4, 5).
  // No voxel size was put here, and the values stay as given.
  const std::string golden = DecorationBytes()
                                 .Floats({1, 1, 2, 1, 3, 4, 5, 1})
                                 .Ints({9, 8, 7, 6, 255, 255, 255, 255})
                                 .Floats({0.25f})
                                 .Ints({2})
                                 .Get();
  // 18 values of 4 bytes.
  ASSERT_EQ(golden.size(), 72u);
  EXPECT_EQ(Stored("default::boxDecorations::2"), golden);
}

TEST_F(DecorationStoreTest, RecordsLoadInTheByteOrderOfTheirKeys) {
  // Keys end in the id as decimal text, so "10" sorts before "2" and the load order is not
  // numeric.
  for (int32_t id : {2, 10, 1}) m_store.StoreBox(DecorationGeometry::MakeBox({0, 0, 0, 1}, {1, 1, 1, 1}, 1, {}, id));
  const std::vector<Box> boxes = m_store.LoadBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].id, 1);
  EXPECT_EQ(boxes[1].id, 10);
  EXPECT_EQ(boxes[2].id, 2);
}

TEST_F(DecorationStoreTest, LegacyRecordsBecomeCurrentOnesUnderTheirIdsDividedByTheVoxelSize) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  Arrow legacy = DecorationGeometry::MakeArrow({4, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, {}, 12);
  // This length deliberately disagrees with the points: a recomputed one would be 2 and a divided
  // one 49.5, so only a plain copy passes.
  legacy.length = 99.0f;
  // The key's suffix has nothing to do with the id. The new key must come from the id inside the
  // record, here 12.
  m_db.PutExperimentRecord("arrows::anything", legacy);
  m_db.PutExperimentRecord("boxes::x", DecorationGeometry::MakeBox({0, 0, 0, 1}, {4, 4, 4, 1}, 1, {}, 3));
  m_store.MigrateLegacyArrows();
  m_store.MigrateLegacyBoxes();
  EXPECT_FALSE(Has("default::arrows::anything"));
  EXPECT_FALSE(Has("default::boxes::x"));
  const Arrow migrated = m_db.GetRecord("default::arrowDecorations::12", Arrow{});
  EXPECT_EQ(migrated.a, glm::vec4(2, 0, 0, 1));
  EXPECT_FLOAT_EQ(migrated.length, 99.0f);  // as stored
  EXPECT_EQ(m_db.GetRecord("default::boxDecorations::3", Box{}).max, glm::vec4(2, 2, 2, 1));
}

TEST_F(DecorationStoreTest, WithoutLegacyRecordsTheMigrationWritesNothing) {
  m_store.MigrateLegacyArrows();
  m_store.MigrateLegacyBoxes();
  ProjectIO::DBIterator it(m_db, "default::");
  EXPECT_FALSE(it.IsValid());
}

TEST_F(DecorationStoreTest, ADamagedRecordIsLeftOutWithAWarningAndAShortCounterReadsZero) {
  m_store.StoreArrow(DecorationGeometry::MakeArrow({1, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, {}, 0));
  // 40 bytes cannot be an 88-byte record, and the 2 bytes below cannot be a 4-byte counter.
  m_db.Put("default::arrowDecorations::1", std::string(40, '\x01'));
  m_db.Put("default::m_next_arrow_id", std::string(2, '\x01'));
  // An intact counter next to the damaged one shows that each is read on its own.
  m_db.PutExperimentInt("m_arrow_count", 4);
  EXPECT_EQ(m_store.LoadArrows().size(), 1u);
  const DecorationStore::Counters counters = m_store.LoadCounters();
  EXPECT_EQ(counters.arrowCount, 4);
  EXPECT_EQ(counters.nextArrowId, 0);
  EXPECT_TRUE(m_log.Contains("arrowDecorations::1"));
}

}  // namespace
