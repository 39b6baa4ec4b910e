// The stored form of point traces: voxel units in the database, the legacy
// keys converted once, and damaged records skipped.
#include "foundation/pointtracemanager/pointtracestore.h"

#include <gtest/gtest.h>

#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

// The members are built in the order they are declared: m_fixture creates the database behind
// m_db, and m_store is then built on m_db. Moving m_store above m_db would hand it an accessor not
// yet constructed.
class PointTraceStoreTest : public testing::Test {
 protected:
  // Only the result of Get counts here, so a damaged value still has a key. The name is given
  // without the "default::" prefix, as in the experiment calls.
  bool HasTraceKey(const std::string& name) const {
    std::string bytes;
    return m_db.Get("default::" + name, bytes);
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  PointTraceStore m_store{m_db};
};

TEST_F(PointTraceStoreTest, TracesAreStoredInVoxelsAndLoadScaled) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f, 1.0f, 4.0f));
  m_store.StoreTrace({"Green", {{3, glm::vec3(2.0f, 2.0f, 8.0f)}}});
  const PointTrace stored = m_db.GetExperimentValue("tracking::Green", PointTrace{});
  // The stored point is divided axis by axis: (2, 2, 8) / (2, 1, 4) = (1, 2, 2). Three different
  // voxel sizes would expose swapped axes.
  EXPECT_EQ(stored.pointMap.at(3), glm::vec3(1.0f, 2.0f, 2.0f));
  const std::vector<PointTrace> loaded = m_store.LoadTraces();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].pointMap.at(3), glm::vec3(2.0f, 2.0f, 8.0f));
}

TEST_F(PointTraceStoreTest, LegacyTracesAreDividedOnceStoredUnderTheirNamesAndRemoved) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_db.PutExperimentRecord("traces::old key", PointTrace{"Blue", {{1, glm::vec3(4.0f, 6.0f, 8.0f)}}});
  // The conversion happens inside this load: (4, 6, 8) is stored as (2, 3, 4) and scaled back by
  // 2. A second division would leave (1, 1.5, 2) in the database.
  EXPECT_EQ(m_store.LoadTraces().at(0).pointMap.at(1), glm::vec3(4.0f, 6.0f, 8.0f));
  EXPECT_FALSE(HasTraceKey("traces::old key"));
  EXPECT_EQ(m_db.GetExperimentValue("tracking::Blue", PointTrace{}).pointMap.at(1), glm::vec3(2.0f, 3.0f, 4.0f));
  // A second open finds nothing left to convert.
  EXPECT_EQ(m_store.LoadTraces().at(0).pointMap.at(1), glm::vec3(4.0f, 6.0f, 8.0f));
}

TEST_F(PointTraceStoreTest, ADamagedTraceIsSkippedWithAWarning) {
  // The explicit length keeps the two zero bytes, where a plain C string would end after the first
  // byte.
  m_db.Put("default::tracking::Red", std::string("\x03\x00\x00", 3));
  m_store.StoreTrace({"Cyan", {{1, glm::vec3(1.0f)}}});
  const std::vector<PointTrace> loaded = m_store.LoadTraces();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].name, "Cyan");
  EXPECT_TRUE(m_log.Contains("tracking::Red"));
}

TEST_F(PointTraceStoreTest, ReplacingDropsEveryStoredTraceAndRefusesAKeyTooLong) {
  m_store.StoreTrace({"Red", {{1, glm::vec3(1.0f)}}});
  const std::string longName(1100, 'n');
  m_store.ReplaceTraces({{"Orange", {}}, {longName, {{2, glm::vec3(2.0f)}}}});
  EXPECT_FALSE(HasTraceKey("tracking::Red"));
  EXPECT_TRUE(HasTraceKey("tracking::Orange"));
  // Orange counts although it has no points, so the one trace loaded shows that the 1100-character
  // name was not stored.
  EXPECT_EQ(m_store.LoadTraces().size(), 1u);
}

}  // namespace
