// The stored form of measurements: exact keys and bytes, the voxel-size
// conversion both ways, the legacy conversion, gaps in the stored anchors
// and angles, renumbering with the labels carried along, and damaged
// records read as missing.
#include "foundation/measuringtoolmanager/measurementstore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using MR = MeasurementRecords;

// Each test writes records straight into a fresh database or through the store, then checks what
// the store loads back or which raw keys remain. The raw helpers bypass the store, so a test can
// see the stored voxel units apart from the scaled points that loading returns.
class MeasurementStoreTest : public testing::Test {
 protected:
  // The raw Get needs the "default::" prefix, while the experiment calls such as
  // PutExperimentRecord are given the name without it. Both spellings reach the same record.
  bool HasMeasurementKey(const std::string& name) const {
    std::string bytes;
    return m_db.Get("default::" + name, bytes);
  }
  // Reads the bytes as packed floats. Bytes past a multiple of 4 are dropped, so the comparisons
  // with whole vectors also check the record's length.
  std::vector<float> StoredFloats(const std::string& name) const {
    std::string bytes;
    m_db.Get("default::" + name, bytes);
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
  }
  // The lengths 9 and 9 fit none of the points used here, so a test can tell a stored length from
  // one measured again on loading.
  void PutAnchor(const std::string& name, const glm::vec3& position) {
    m_db.PutExperimentRecord(name, MR::MakeAnchor(position, 9.0f, 9.0f));
  }

  // The order of these members matters: the database is made from the fixture and the store from
  // the database, and members are initialized in the order they are declared.
  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  MeasurementStore m_store{m_db};
};

// A default-constructed store has no database given to it and must also load as empty.
TEST_F(MeasurementStoreTest, AnEmptyDatabaseLoadsNothing) {
  EXPECT_TRUE(m_store.LoadDistances().empty());
  EXPECT_TRUE(m_store.LoadAngles().empty());
  EXPECT_TRUE(MeasurementStore().LoadDistances().empty());
}

// Only the position is divided: z 4 at voxel size 2 is stored as 2, while both lengths stay 5, the
// root of 9 + 16. Loading multiplies z back to 4.
TEST_F(MeasurementStoreTest, DistancesAreStoredInVoxelsWithLengthsAsGivenAndLoadScaled) {
  m_db.PutVec3("voxelSize", glm::vec3(1.0f, 1.0f, 2.0f));
  m_store.StoreDistance(1, MR::MakeMeasurement({{0, 0, 0}, {3, 0, 4}}));
  EXPECT_EQ(StoredFloats("distanceMeasurements::1::2"), (std::vector<float>{3, 0, 2, 5, 5}));
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1);
  const auto loaded = m_store.LoadDistances();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].storedIndex, 1);
  EXPECT_EQ(MR::Position(loaded[0].anchors[1]), glm::vec3(3, 0, 4));
  EXPECT_FLOAT_EQ(MR::TotalLength(loaded[0].anchors[1]), 5.0f);
}

// The point (2, 4, 6) becomes (1, 2, 3) under the new key, with its lengths 9 carried over.
// Measurement 7 lies beyond the count of 1, yet its old key goes too.
TEST_F(MeasurementStoreTest, LegacyAnchorsAreDividedRenamedAndRemoved) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_db.PutExperimentInt("numberOfMeasurements", 1);
  PutAnchor("measurements::1::1", {2, 4, 6});
  PutAnchor("measurements::1::2", {4, 4, 6});
  PutAnchor("measurements::7::1", {1, 1, 1});
  const auto loaded = m_store.LoadDistances();
  EXPECT_EQ(StoredFloats("distanceMeasurements::1::1"), (std::vector<float>{1, 2, 3, 9, 9}));
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(MR::Position(loaded[0].anchors[0]), glm::vec3(2, 4, 6));
  EXPECT_FALSE(HasMeasurementKey("measurements::1::1"));
  EXPECT_FALSE(HasMeasurementKey("measurements::7::1"));
}

// Two records exist, so two anchors load, numbered 1 and 2; the one stored as 3 is not reached.
// The zero anchor lies 5 from (3, 4, 0).
TEST_F(MeasurementStoreTest, AGapInTheAnchorsLoadsAsAZeroAnchorMeasuredFromTheFirst) {
  m_db.PutExperimentInt("numberOfMeasurements", 1);
  PutAnchor("distanceMeasurements::1::1", {3, 4, 0});
  PutAnchor("distanceMeasurements::1::3", {7, 7, 7});
  const auto loaded = m_store.LoadDistances();
  ASSERT_EQ(loaded.size(), 1u);
  ASSERT_EQ(loaded[0].anchors.size(), 2u);
  EXPECT_EQ(MR::Position(loaded[0].anchors[1]), glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(MR::SegmentLength(loaded[0].anchors[1]), 5.0f);
  EXPECT_FLOAT_EQ(MR::TotalLength(loaded[0].anchors[1]), 5.0f);
}

TEST_F(MeasurementStoreTest, OneAnchorMeasurementsAreLeftOutAndRenumberingCarriesLabels) {
  m_db.PutExperimentInt("numberOfMeasurements", 3);
  PutAnchor("distanceMeasurements::1::1", {1, 0, 0});
  m_store.StoreDistanceLabel(1, {5, 5, 5});
  PutAnchor("distanceMeasurements::2::1", {0, 0, 0});
  PutAnchor("distanceMeasurements::2::2", {0, 0, 1});
  m_store.StoreDistanceLabel(2, {6, 6, 6});
  PutAnchor("distanceMeasurements::3::1", {0, 0, 0});
  PutAnchor("distanceMeasurements::3::2", {0, 2, 0});
  const auto loaded = m_store.LoadDistances();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].storedIndex, 2);
  EXPECT_EQ(loaded[1].storedIndex, 3);
  // The stored indexes 2 and 3 become 1 and 2, and label 2 moves to 1. Old measurement 3 had no
  // label, so key 2 must vanish or it would take over (6, 6, 6).
  m_store.RenumberDistances(loaded);
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 2);
  EXPECT_EQ(m_store.LoadDistanceLabel(1), glm::vec3(6, 6, 6));
  EXPECT_FALSE(HasMeasurementKey("measurementsLabelPos::2"));
  EXPECT_FALSE(HasMeasurementKey("distanceMeasurements::3::1"));
  const auto reloaded = m_store.LoadDistances();
  ASSERT_EQ(reloaded.size(), 2u);
  EXPECT_EQ(MR::Position(reloaded[1].anchors[1]), glm::vec3(0, 2, 0));
}

// Halving z turns ref2 into (1, 0, 1), which gives the stored 45 degrees. The points as given have
// the tangent 2, hence 63.4349 after loading.
TEST_F(MeasurementStoreTest, AnglesAreStoredFromTheDividedPointsAndRecomputedOnLoad) {
  m_db.PutVec3("voxelSize", glm::vec3(1.0f, 1.0f, 2.0f));
  const StateRecords::AngleAnchor angle = MR::MakeAngle({1, 0, 0}, {0, 0, 0}, {1, 0, 2});
  m_store.StoreAngle(1, angle);
  const std::vector<float> stored = StoredFloats("angleMeasurements::1");
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_NEAR(stored[9], 45.0f, 1e-3f);
  EXPECT_NEAR(MR::Angle(angle), 63.4349f, 1e-3f);
  const auto loaded = m_store.LoadAngles();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_NEAR(MR::Angle(loaded[0]), 63.4349f, 1e-3f);
  EXPECT_EQ(MR::Ref2(loaded[0]), glm::vec3(1, 0, 2));
}

// Angle 2 has no record but keeps its place, so angle 3 still loads third.
TEST_F(MeasurementStoreTest, AMissingAngleLoadsAsZeroWithNaNAndLegacyAnglesAreConverted) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_db.PutExperimentInt("numberOfAngles", 3);
  m_db.PutExperimentRecord("angles::1", MR::MakeAngle({2, 0, 0}, {0, 0, 0}, {0, 2, 0}));
  m_db.PutExperimentRecord("angleMeasurements::3", MR::MakeAngle({1, 0, 0}, {0, 0, 0}, {-1, 0, 0}));
  const auto loaded = m_store.LoadAngles();
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(MR::Ref1(loaded[0]), glm::vec3(2, 0, 0));
  EXPECT_EQ(StoredFloats("angleMeasurements::1")[3], 1.0f);
  EXPECT_FALSE(HasMeasurementKey("angles::1"));
  EXPECT_EQ(MR::Vertex(loaded[1]), glm::vec3(0.0f));
  EXPECT_TRUE(std::isnan(MR::Angle(loaded[1])));
  EXPECT_NEAR(MR::Angle(loaded[2]), 180.0f, 1e-3f);
}

TEST_F(MeasurementStoreTest, RemovingTheLastDeletesItsAnchorsAndLabelOnly) {
  m_store.StoreDistance(1, MR::MakeMeasurement({{0, 0, 0}, {1, 0, 0}}));
  m_store.StoreDistance(2, MR::MakeMeasurement({{0, 0, 0}, {2, 0, 0}}));
  m_store.StoreDistanceLabel(1, {1, 1, 1});
  m_store.StoreDistanceLabel(2, {2, 2, 2});
  m_store.RemoveDistance(2);
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1);
  EXPECT_FALSE(HasMeasurementKey("distanceMeasurements::2::1"));
  EXPECT_FALSE(HasMeasurementKey("measurementsLabelPos::2"));
  EXPECT_TRUE(HasMeasurementKey("measurementsLabelPos::1"));
  // Index 0 leaves the count at 0, not below it; the default of -1 would show a count that was
  // never stored.
  m_store.RemoveDistance(0);
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 0);
}

// The two-byte anchor counts as a gap, so two anchors load from three keys. The one-byte label
// reads as zero.
TEST_F(MeasurementStoreTest, DamagedRecordsReadAsMissingWithAWarning) {
  m_db.PutExperimentInt("numberOfMeasurements", 1);
  PutAnchor("distanceMeasurements::1::1", {1, 0, 0});
  m_db.Put("default::distanceMeasurements::1::2", std::string("\x01\x02", 2));
  PutAnchor("distanceMeasurements::1::3", {3, 0, 0});
  m_db.Put("default::measurementsLabelPos::1", std::string("\x01", 1));
  const auto loaded = m_store.LoadDistances();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].anchors.size(), 2u);
  EXPECT_EQ(m_store.LoadDistanceLabel(1), glm::vec3(0.0f));
  EXPECT_TRUE(m_log.Contains("distanceMeasurements::1::2"));
}

}  // namespace
