// The stored form of onion series: the record bytes, voxel units, the
// legacy keys converted once, and keys or values that do not decode
// skipped instead of closing the project.
#include "foundation/oniontracking/onionseriesstore.h"

#include <gtest/gtest.h>

#include <cstring>

#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

// Writes series through the store or straight into the metadata database, then reads them back
// from the other side, so that the stored bytes and the loaded values are checked apart. The
// fixture, the accessor and the store share one database per test. Positions go in and come out
// scaled by the project's voxel size, while the record holds them divided by it.
class OnionSeriesStoreTest : public testing::Test {
 protected:
  static StateRecords::OnionPointSeries Series(const glm::ivec3& colour, std::map<int32_t, glm::vec3> points) {
    StateRecords::OnionPointSeries series;
    series.m_color = colour;
    series.framePositions = std::move(points);
    return series;
  }
  bool HasOnionKey(const std::string& name) const {
    std::string bytes;
    return m_db.Get("default::" + name, bytes);
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  // Members initialise in the order they are declared: the fixture has to exist before it creates
  // the accessor, and the accessor before the store takes it.
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  OnionSeriesStore m_store{m_db};
};

TEST_F(OnionSeriesStoreTest, SeriesAreColourCountFramesInVoxelsAndLoadScaled) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_store.StoreSeries(4, Series(glm::ivec3(1, 2, 3), {{-5, glm::vec3(2.0f, 4.0f, 6.0f)}}));
  std::string bytes;
  ASSERT_TRUE(m_db.Get("default::multiTracking::4", bytes));
  // Three int32 colour channels, an int32 frame count, then an int32 frame and three floats for
  // the one point.
  ASSERT_EQ(bytes.size(), 12u + 4u + 16u);
  int32_t fields[5];
  float position[3];
  std::memcpy(fields, bytes.data(), sizeof fields);
  // Offset 20 skips the five int32 fields: colour, count and the frame of the first point.
  std::memcpy(position, bytes.data() + 20, sizeof position);
  EXPECT_EQ(fields[0], 1);
  EXPECT_EQ(fields[2], 3);
  EXPECT_EQ(fields[3], 1);
  EXPECT_EQ(fields[4], -5);
  EXPECT_EQ(glm::vec3(position[0], position[1], position[2]), glm::vec3(1.0f, 2.0f, 3.0f));
  const OnionSeriesStore::SeriesMap loaded = m_store.LoadSeries();
  EXPECT_EQ(loaded.at(4).framePositions.at(-5), glm::vec3(2.0f, 4.0f, 6.0f));
}

TEST_F(OnionSeriesStoreTest, LegacySeriesAreDividedOnceAndTheirKeysRemoved) {
  m_db.PutVec3("voxelSize", glm::vec3(4.0f));
  m_db.PutExperimentRecord("onion_series::7", Series(glm::ivec3(0, 0, 255), {{1, glm::vec3(8.0f)}}));
  // The old record holds 8 undivided. Loading returns 8 but stores 8 / 4 = 2 under the new key,
  // and removing the old key keeps a later load from dividing again.
  EXPECT_EQ(m_store.LoadSeries().at(7).framePositions.at(1), glm::vec3(8.0f));
  EXPECT_FALSE(HasOnionKey("onion_series::7"));
  EXPECT_EQ(m_db.GetExperimentValue("multiTracking::7", StateRecords::OnionPointSeries{}).framePositions.at(1),
            glm::vec3(2.0f));
}

TEST_F(OnionSeriesStoreTest, AKeyWithoutANumberAndADamagedValueAreSkippedWithAWarning) {
  m_store.StoreSeries(1, Series(glm::ivec3(0), {{0, glm::vec3(1.0f)}}));
  m_db.PutExperimentRecord("multiTracking::abc", Series(glm::ivec3(0), {}));
  m_db.PutExperimentRecord("multiTracking::2x", Series(glm::ivec3(0), {}));
  // Six bytes end inside the twelve of the colour, so this value cannot decode although its key is
  // well formed.
  m_db.Put("default::multiTracking::3", std::string(6, '\x01'));
  const OnionSeriesStore::SeriesMap loaded = m_store.LoadSeries();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.count(1), 1u);
  EXPECT_TRUE(m_log.Contains("multiTracking::abc"));
  EXPECT_TRUE(m_log.Contains("multiTracking::3"));
}

TEST_F(OnionSeriesStoreTest, ReplacingDropsTheOldSeries) {
  m_store.StoreSeries(1, Series(glm::ivec3(0), {{0, glm::vec3(1.0f)}}));
  m_store.ReplaceSeries({{9, Series(glm::ivec3(0), {})}});
  EXPECT_FALSE(HasOnionKey("multiTracking::1"));
  EXPECT_TRUE(HasOnionKey("multiTracking::9"));
  // Replacing with an empty map clears the store.
  m_store.ReplaceSeries({});
  EXPECT_TRUE(m_store.LoadSeries().empty());
}

}  // namespace
