// The stored form of counting points: exact keys and bytes, the voxel-size
// conversion both ways, the legacy conversion, key order, and damaged
// records skipped rather than thrown.
#include "foundation/countingpointmanager/countingpointstore.h"

#include <gtest/gtest.h>

#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using StateRecords::ColorPoint;

// The tests write through the store and look at the result through the same database, by raw bytes
// or by presence, so the stored form is checked apart from the store's own reading of it. The
// reverse also happens: records put straight into the database are loaded through the store.
class CountingPointStoreTest : public testing::Test {
 protected:
  // Whether the key was found is dropped here; a test that asks about presence uses Has.
  std::string Stored(const std::string& key) const {
    std::string bytes;
    m_db.Get(key, bytes);
    return bytes;
  }
  bool Has(const std::string& key) const {
    std::string bytes;
    return m_db.Get(key, bytes);
  }

  // The declaration order matters: the fixture creates the database, and the store is built from
  // that database.
  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  CountingPointStore m_store{m_db};
};

TEST_F(CountingPointStoreTest, PointsAreStoredInVoxelUnitsAndLoadedScaled) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f, 4.0f, 0.5f));
  // The position equals the voxel size on each axis, and the three sizes differ, so (2/2, 4/4,
  // 0.5/0.5) gives 1 everywhere only if each axis is divided by its own size.
  m_store.StorePoint({glm::vec3(2.0f, 4.0f, 0.5f), 3, 7});
  const std::string bytes = Stored("default::countingPoints::7");
  // Three 4-byte floats and two 4-byte integers, 12 + 8 bytes with no padding; the colour comes
  // before the id.
  ASSERT_EQ(bytes.size(), 20u);
  float stored[3];
  int32_t fields[2];
  std::memcpy(stored, bytes.data(), 12);
  std::memcpy(fields, bytes.data() + 12, 8);
  EXPECT_EQ(stored[0], 1.0f);
  EXPECT_EQ(stored[1], 1.0f);
  EXPECT_EQ(stored[2], 1.0f);
  EXPECT_EQ(fields[0], 3);
  EXPECT_EQ(fields[1], 7);
  const std::vector<ColorPoint> loaded = m_store.LoadPoints();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].position, glm::vec3(2.0f, 4.0f, 0.5f));
}

TEST_F(CountingPointStoreTest, TheCounterIsFourRawBytesAndMissingMeansMinusOne) {
  EXPECT_EQ(m_store.LoadUniqueId(), -1);
  m_store.StoreUniqueId(258);
  // 258 is 0x0102, so the low byte 02 comes first. The explicit length 4 keeps the zero bytes, at
  // the first of which a plain literal would end.
  EXPECT_EQ(Stored("default::countUniqueID"), std::string("\x02\x01\x00\x00", 4));
  EXPECT_EQ(m_store.LoadUniqueId(), 258);
}

TEST_F(CountingPointStoreTest, PointsLoadInByteOrderOfTheirKeys) {
  for (int32_t id = 0; id <= 10; ++id) m_store.StorePoint({glm::vec3(static_cast<float>(id)), 0, id});
  std::vector<int32_t> ids;
  for (const ColorPoint& point : m_store.LoadPoints()) ids.push_back(point.uniqueID);
  // The id stands in the key as unpadded decimal text, so "10" sorts after "1" and before "2".
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(CountingPointStoreTest, LegacyPointsAreConvertedOnceAndRemoved) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_db.PutExperimentRecord("points::a", ColorPoint{glm::vec3(4.0f, 6.0f, 8.0f), 1, 5});
  m_db.PutExperimentRecord("points::b", ColorPoint{glm::vec3(-2.0f), 2, 6});
  const std::vector<ColorPoint> first = m_store.LoadPoints();
  ASSERT_EQ(first.size(), 2u);
  // The caller gets the legacy position unchanged, while the new record checked below holds it
  // divided by the voxel size: (4, 6, 8) / 2 = (2, 3, 4).
  EXPECT_EQ(first[0].position, glm::vec3(4.0f, 6.0f, 8.0f));
  EXPECT_FALSE(Has("default::points::a"));
  EXPECT_FALSE(Has("default::points::b"));
  // The new key is made from the record's id, 5, and not from the old key's suffix.
  const ColorPoint stored = m_db.GetRecord("default::countingPoints::5", ColorPoint{});
  EXPECT_EQ(stored.position, glm::vec3(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(m_store.LoadPoints().size(), 2u);
}

// A damaged value of each kind is skipped with a warning; its neighbours
// and the other values still load.
TEST_F(CountingPointStoreTest, ShortRecordsAreSkippedWithAWarning) {
  m_store.StorePoint({glm::vec3(1.0f), 0, 1});
  // Twelve bytes are enough for a position but lack the colour and the id, 8 bytes short of a
  // record.
  m_db.Put("default::countingPoints::2", std::string(12, '\0'));
  m_store.StorePoint({glm::vec3(3.0f), 0, 3});
  // The leading count says five points, yet none of their 12-byte positions follow.
  m_db.Put("default::lastTempPoints", std::string("\x05\x00\x00\x00", 4));
  m_db.Put("default::proofSession", std::string(40, '\0'));
  std::vector<int32_t> ids;
  for (const ColorPoint& point : m_store.LoadPoints()) ids.push_back(point.uniqueID);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(m_store.LoadLastTempPoints().empty());
  EXPECT_EQ(m_store.LoadSession(), ProofSession{});
  EXPECT_TRUE(m_log.Contains("countingPoints::2"));
  EXPECT_TRUE(m_log.Contains("lastTempPoints"));
  EXPECT_TRUE(m_log.Contains("proofSession"));
}

TEST_F(CountingPointStoreTest, AnImportReplacesThePointsMovesTheCounterAndDropsTheSession) {
  m_store.StorePoint({glm::vec3(9.0f), 5, 40});
  m_store.StoreUniqueId(41);
  ProofSession session;
  session.proofreadTime = 2.0f;
  m_store.StoreSession(session);
  // The three points share the id 99. The import numbers them by their place in the list instead,
  // giving 0, 1 and 2, and so the next id is 3 whatever the old counter said.
  const std::vector<ColorPoint> imported{{glm::vec3(1.0f), 3, 99}, {glm::vec3(2.0f), 3, 99}, {glm::vec3(3.0f), 0, 99}};
  ASSERT_TRUE(m_store.ReplacePoints(imported));
  // Colours 0 to 6 are listed even when no point has them.
  EXPECT_EQ(CountingPointStore::CountColors(imported),
            (std::map<int32_t, int32_t>{{0, 1}, {1, 0}, {2, 0}, {3, 2}, {4, 0}, {5, 0}, {6, 0}}));
  std::vector<int32_t> ids;
  for (const ColorPoint& point : m_store.LoadPoints()) ids.push_back(point.uniqueID);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(m_store.LoadUniqueId(), 3);
  EXPECT_FALSE(Has("default::proofSession"));
}

TEST_F(CountingPointStoreTest, TheLastResultRoundTrips) {
  const std::vector<glm::vec3> points{glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(-4.0f)};
  m_store.StoreLastTempPoints(points);
  // A 4-byte count followed by 12 bytes for each position, 28 bytes here.
  EXPECT_EQ(Stored("default::lastTempPoints").size(), 4u + 2u * 12u);
  EXPECT_EQ(m_store.LoadLastTempPoints(), points);
  m_store.DeleteLastTempPoints();
  EXPECT_TRUE(m_store.LoadLastTempPoints().empty());
}

}  // namespace
