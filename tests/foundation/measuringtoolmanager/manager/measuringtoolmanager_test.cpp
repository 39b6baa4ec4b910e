// Measurements on a live manager: what reaches the database and when, what
// is sent to the room, reopening, renumbering, the room's lists taken over,
// and the exchange files on the live manager and on one without a Core.
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/colorpalette.h"
#include "projectfileio/metadatafixture.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using MR = MeasurementRecords;

// Each test gets a manager wired to its own Core and database, so one call can be followed to
// three places: the manager's lists, the database keys and the state buffer that feeds the room.
// No server runs here. Tests write keys or buffer sections by hand where they need a state that
// the manager's own calls would not leave behind.
class MeasuringToolManagerTest : public testing::Test {
 protected:
  MeasuringToolManagerTest() {
    m_manager.InjectCore(&m_core);
    m_manager.InjectDB(m_db);
  }
  // Asks for the raw key, so the "default::" prefix is added here; the GetExperiment... and
  // PutExperiment... calls take the same names without it. Only the key's presence counts, the
  // bytes read are dropped.
  bool HasMeasuringKey(const std::string& name) const {
    std::string bytes;
    return m_db.Get("default::" + name, bytes);
  }
  // Reads the section back from this Core's own state buffer, which shows what was put there for
  // the room without a connection. A fresh vector is filled on each call, so nothing from an
  // earlier read can linger.
  std::vector<StateRecords::LengthMeasurement> SentDistances() const {
    std::vector<StateRecords::LengthMeasurement> sent;
    m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::LengthMeasurements, sent);
    return sent;
  }
  std::vector<StateRecords::AngleAnchor> SentAngles() const {
    std::vector<StateRecords::AngleAnchor> sent;
    m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::AngleMeasurements, sent);
    return sent;
  }
  // The line runs from the origin along x, so its end point lies at x = length and the lengths {0,
  // length} fit the points. Lines of different lengths share their start but not their end, which
  // lets a test pick one of them by its end point.
  void SaveLine(float length) { m_manager.SaveDistanceMeasurement({{0, 0, 0}, {length, 0, 0}}, {0.0f, length}); }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  // The manager holds this object's address. Members are destroyed in reverse order, so the Core
  // has to stay declared above m_manager to outlive it.
  Core m_core{glm::ivec2(96, 96), true, false};
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  MeasuringToolManager m_manager;
};

// Follows one distance and one angle through the save, the state buffer and a second manager that
// loads them from the same database.
TEST_F(MeasuringToolManagerTest, SavedMeasurementsAreStoredSentAndReloaded) {
  // The voxel size is set after the constructor has injected the database, and it differs along z.
  // The database holds points in voxels while the lists hold them scaled: the reference point (1,
  // 0, 2) is stored as (1, 0, 1) and read back as (1, 0, 2). The angle is atan(2/1) = 63.43
  // degrees on both sides; the voxel points alone would give 45.
  m_db.PutVec3("voxelSize", glm::vec3(1.0f, 1.0f, 2.0f));
  SaveLine(3.0f);
  m_manager.SaveAngleMeasurement({1, 0, 0}, {0, 0, 0}, {1, 0, 2});
  EXPECT_EQ(SentDistances().size(), 1u);
  ASSERT_EQ(SentAngles().size(), 1u);
  EXPECT_NEAR(MR::Angle(SentAngles()[0]), 63.4349f, 1e-3f);
  // Keys count from one: the first measurement's second point.
  EXPECT_TRUE(HasMeasuringKey("distanceMeasurements::1::2"));
  // This manager has no Core. Injecting the database is enough to load both lists.
  MeasuringToolManager reopened;
  reopened.InjectDB(m_db);
  ASSERT_EQ(reopened.GetDistanceMeasurements().size(), 1u);
  EXPECT_FLOAT_EQ(MR::TotalLength(reopened.GetDistanceMeasurements()[0][1]), 3.0f);
  ASSERT_EQ(reopened.GetAngleMeasurements().size(), 1u);
  EXPECT_NEAR(MR::Angle(reopened.GetAngleMeasurements()[0]), 63.4349f, 1e-3f);
}

// An angle needs two legs: with a reference point on the vertex there is
// none, so nothing is stored or sent (logged), and no label is placed.
TEST_F(MeasuringToolManagerTest, AnAngleWithAReferencePointOnItsVertexIsRefused) {
  const glm::vec3 vertex(1, 2, 3);
  const glm::vec3 other(0, 1, 0);
  // The pairs put the first reference point, the second and then both on the vertex, so a check of
  // one leg alone does not pass. The label is requested after each refused save, as a caller that
  // ignores the refusal would do.
  for (const auto& [ref1, ref2] : {std::pair(vertex, other), std::pair(other, vertex), std::pair(vertex, vertex)}) {
    m_manager.SaveAngleMeasurement(ref1, vertex, ref2);
    m_manager.PlaceAngleLabel(vertex);
  }
  EXPECT_TRUE(m_manager.GetAngleMeasurements().empty());
  EXPECT_TRUE(SentAngles().empty());
  EXPECT_FALSE(HasMeasuringKey("angleMeasurements::1"));
  EXPECT_EQ(m_manager.GetAngleLabels().Size(), 0u);
  EXPECT_TRUE(m_log.Contains("An angle measurement with a reference point on its vertex (1, 2, 3) is refused"))
      << m_log.Text();
}

// A measurement of one point would be dropped at the next opening, and
// lengths that are not one a point would store totals its points do not
// have: each is refused in one line and nothing is stored or sent.
TEST_F(MeasuringToolManagerTest, ADistanceWithoutTwoPointsOrWithLengthsNotOneAPointIsRefused) {
  // Every ordered comparison with NaN is false, so a plain "less than 0" check would let it
  // through. It needs a case of its own beside the negative length.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<glm::vec3> points;
    std::vector<float> lengths;
    const char* cause;
  } cases[] = {
      {{}, {}, "a distance needs two points"},
      {{{0, 0, 0}}, {0.0f}, "a distance needs two points"},
      {{{0, 1, 0}, {0, 2, 0}}, {1.0f}, "it needs one length a point"},
      {{{0, 1, 0}, {0, 2, 0}}, {0.0f, 1.0f, 1.0f}, "it needs one length a point"},
      {{{0, 1, 0}, {0, 2, 0}}, {1.0f, 1.0f}, "the first point's length must be 0"},
      {{{0, 1, 0}, {0, 2, 0}}, {0.0f, -1.0f}, "a length is not a finite number of at least 0"},
      {{{0, 1, 0}, {0, 2, 0}}, {0.0f, nan}, "a length is not a finite number of at least 0"},
  };
  // The refusal has to be reported twice: as a false return for the caller and as a log line with
  // both counts and the cause. With no points and no lengths the counts agree, and the missing
  // points are the cause named.
  for (const auto& refused : cases) {
    EXPECT_FALSE(m_manager.SaveDistanceMeasurement(refused.points, refused.lengths)) << refused.cause;
    EXPECT_TRUE(m_log.Contains("A distance measurement of " + std::to_string(refused.points.size()) + " points and " +
                               std::to_string(refused.lengths.size()) + " segment lengths is refused: " +
                               refused.cause))
        << m_log.Text();
  }
  EXPECT_TRUE(m_manager.GetDistanceMeasurements().empty());
  EXPECT_TRUE(SentDistances().empty());
  EXPECT_FALSE(HasMeasuringKey("distanceMeasurements::1::1"));
  // The same two points with proper lengths are accepted, so it was the lengths that got the cases
  // above refused, and a refusal does not block later saves.
  EXPECT_TRUE(m_manager.SaveDistanceMeasurement({{0, 1, 0}, {0, 2, 0}}, {0.0f, 1.0f}));
  EXPECT_EQ(m_manager.GetDistanceMeasurements().size(), 1u);
}

TEST_F(MeasuringToolManagerTest, InDemoModeTheListsAndTheRoomChangeButNoKey) {
  // Set before the first save, because each save writes its keys at once when demo mode is off.
  ConfigManager::SetBoolVariable("demoMode", true);
  SaveLine(2.0f);
  m_manager.SaveAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
  // The rewrite of both lists is a separate way into the database and has to respect demo mode as
  // well.
  m_manager.SaveAllMeasurements();
  EXPECT_EQ(m_manager.GetDistanceMeasurements().size(), 1u);
  EXPECT_EQ(SentDistances().size(), 1u);
  EXPECT_EQ(SentAngles().size(), 1u);
  EXPECT_FALSE(HasMeasuringKey("numberOfMeasurements"));
  EXPECT_FALSE(HasMeasuringKey("angleMeasurements::1"));
  // Deleting still has to publish the now empty list, or the room would keep showing the angle.
  m_manager.DeleteAllAngles();
  EXPECT_TRUE(SentAngles().empty());
}

TEST_F(MeasuringToolManagerTest, RemovingTheLastAndDeletingAllKeepTheStoreInStep) {
  SaveLine(1.0f);
  SaveLine(2.0f);
  m_manager.RemoveLastDistanceMeasurement();
  // The default of -1 tells a missing count from a stored one. The count and the removed
  // measurement's point keys have to change together, since the next opening loads by both.
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1);
  EXPECT_FALSE(HasMeasuringKey("distanceMeasurements::2::1"));
  EXPECT_EQ(SentDistances().size(), 1u);
  m_manager.DeleteAllDistances();
  // Removing from an empty list does nothing: the stored count stays 0 and does not drop to -1.
  m_manager.RemoveLastDistanceMeasurement();
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 0);
  EXPECT_TRUE(SentDistances().empty());
}

TEST_F(MeasuringToolManagerTest, ASkippedOneAnchorMeasurementRenumbersTheRestWithTheirLabels) {
  // The keys are written by hand because saving refuses a distance of one point. Measurement 1 has
  // a single anchor, measurement 2 has two anchors and a label position.
  m_db.PutExperimentInt("numberOfMeasurements", 2);
  m_db.PutExperimentRecord("distanceMeasurements::1::1", MR::MakeAnchor({1, 1, 1}, 0, 0));
  m_db.PutExperimentRecord("distanceMeasurements::2::1", MR::MakeAnchor({0, 0, 0}, 0, 0));
  m_db.PutExperimentRecord("distanceMeasurements::2::2", MR::MakeAnchor({0, 4, 0}, 4, 4));
  m_db.PutVec3("default::measurementsLabelPos::2", glm::vec3(7.0f));
  // Injecting again reloads the lists, and this load also repairs the store: measurement 1 is
  // dropped, 2 becomes 1, the count goes from 2 to 1 and the label position moves along from key 2
  // to key 1. Without that move the label would belong to a number that no longer exists.
  m_manager.InjectDB(m_db);
  ASSERT_EQ(m_manager.GetDistanceMeasurements().size(), 1u);
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1);
  EXPECT_EQ(m_db.GetExperimentVec3OrDefault("measurementsLabelPos::1", glm::vec3(0.0f)), glm::vec3(7.0f));
  EXPECT_FALSE(HasMeasuringKey("measurementsLabelPos::2"));
  EXPECT_FALSE(HasMeasuringKey("distanceMeasurements::2::2"));
}

TEST_F(MeasuringToolManagerTest, SaveAllRenumbersBothListsFromOne) {
  SaveLine(1.0f);
  SaveLine(2.0f);
  m_manager.SaveAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
  // Stray records outside the counted ranges, unknown to the manager's lists. The rewrite has to
  // clear the old keys and not only overwrite numbers 1 and 2, or these two would survive it.
  m_db.PutExperimentRecord("distanceMeasurements::9::1", MR::MakeAnchor({1, 1, 1}, 0, 0));
  m_db.PutExperimentRecord("angleMeasurements::5", MR::MakeAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0}));
  m_manager.SaveAllMeasurements();
  EXPECT_FALSE(HasMeasuringKey("distanceMeasurements::9::1"));
  EXPECT_FALSE(HasMeasuringKey("angleMeasurements::5"));
  EXPECT_TRUE(HasMeasuringKey("distanceMeasurements::2::2"));
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 2);
  EXPECT_EQ(m_db.GetExperimentInt("numberOfAngles", -1), 1);
}

TEST_F(MeasuringToolManagerTest, TheRoomsListsAreTakenOverWhileAccepted) {
  StateSync::WorldState& world = *m_core.GetWorldState();
  SaveLine(1.0f);
  // Writes two distances and an angle straight into the buffer, as if they had come from the room.
  // The manager's own list still holds the single saved line.
  world.GetStateBuffer().SetLengthMeasurements(
      StateBuffer::LengthMeasurements, {MR::MakeMeasurement({{0, 0, 0}, {0, 0, 5}}), MR::MakeMeasurement({{1, 1, 1}, {1, 1, 2}})});
  world.GetStateBuffer().SetAngleMeasurements(StateBuffer::AngleMeasurements,
                                              {MR::MakeAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0})});
  // Marks the buffer's content as coming from the room. It is set once for both syncs below: the
  // one that is not accepted must leave the lists waiting, so that the next accepted one can still
  // take them.
  world.SetIsRemoteState(true);
  m_manager.SetAcceptWorldState(false);
  m_manager.SyncWithWorldState();
  EXPECT_EQ(m_manager.GetDistanceMeasurements().size(), 1u);
  m_manager.SetAcceptWorldState(true);
  m_manager.SyncWithWorldState();
  EXPECT_EQ(m_manager.GetDistanceMeasurements().size(), 2u);
  EXPECT_EQ(m_manager.GetAngleMeasurements().size(), 1u);
  // Taking over the room's lists does not write them: the database still counts the one line saved
  // here, while the list in memory holds two.
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1);
}

TEST_F(MeasuringToolManagerTest, AHandSelectsTheNearestPointWithinReachAnchorsFirst) {
  // The project sits 1 unit along x in the room.
  const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0));
  m_manager.SaveDistanceMeasurement({{0, 0, 0}, {0.5f, 0, 0}}, {0, 0.5f});
  m_manager.SaveAngleMeasurement({0, 0.5f, 0}, {0, 0, 0.5f}, {0.5f, 0.5f, 0});
  struct ReachCase {
    glm::vec3 hand;
    int32_t kind, measurement, anchor, point;
  };
  // The reach lies between 0.009 and 0.012 in room units. The first anchor is at (1, 0, 0) in the
  // room, so a hand 0.012 above it selects nothing and one 0.009 above it selects it. Kind 0 is no
  // selection, 1 a distance's anchor, 2 a point of an angle. For an angle, point 1 is the vertex
  // and 3 the second reference point. Indices that do not apply are -1.
  const ReachCase cases[] = {
      {{1.0f, 0.012f, 0}, 0, -1, -1, 0},
      {{1.0f, 0.009f, 0}, 1, 0, 0, 0},
      {{1.5f, 0, 0.009f}, 1, 0, 1, 0},
      {{1.0f, 0, 0.491f}, 2, 0, -1, 1},
      {{1.5f, 0.5f, 0.005f}, 2, 0, -1, 3},
  };
  for (const ReachCase& c : cases) {
    const auto& s = m_manager.UpdateHandSelection(c.hand, model, 1);
    EXPECT_EQ(s.kind, c.kind) << c.hand.x << " " << c.hand.y << " " << c.hand.z;
    EXPECT_EQ(s.measurement, c.measurement);
    EXPECT_EQ(s.anchor, c.anchor);
    EXPECT_EQ(s.point, c.point);
  }
  EXPECT_TRUE(m_manager.GetHasSelection());
  // An anchor and an angle vertex equally far: the anchor wins.
  m_manager.SaveAngleMeasurement({1, 0, 0}, {0.5f, 0, 0.0078125f}, {0, 1, 0});
  // In the room the anchor lies at z = 0 and the new vertex at z = 0.0078125, with the hand
  // exactly halfway at 0.00390625. These are powers of two, so both distances come out equal with
  // no rounding that could decide the tie.
  EXPECT_EQ(m_manager.UpdateHandSelection({1.5f, 0, 0.00390625f}, model, 0).kind, 1);
}

TEST_F(MeasuringToolManagerTest, DeletingBySelectionRenumbersTheRestAndTheirLabels) {
  for (float length : {1.0f, 2.0f, 3.0f}) SaveLine(length);
  // Each label position carries its own number as its value, so a position found under another key
  // shows where it came from.
  for (int32_t i = 1; i <= 3; ++i) m_db.PutVec3("default::measurementsLabelPos::" + std::to_string(i), glm::vec3(i));
  // The hand goes to the third line's far end, because the start at the origin is shared by all
  // three. Deleting the last one shifts nothing: label 3 disappears and label 2 keeps its value.
  m_manager.UpdateHandSelection({3, 0, 0}, glm::mat4(1.0f), 0);
  m_manager.DeleteSelectedMeasurement(0);
  ASSERT_EQ(m_manager.GetDistanceMeasurements().size(), 2u);
  EXPECT_FALSE(HasMeasuringKey("measurementsLabelPos::3"));
  EXPECT_EQ(m_db.GetExperimentVec3OrDefault("measurementsLabelPos::2", glm::vec3(0)), glm::vec3(2));
  EXPECT_EQ(SentDistances().size(), 2u);

  for (float x : {1.0f, 2.0f, 3.0f}) m_manager.SaveAngleMeasurement({x, 6, 0}, {x, 5, 0}, {x + 1, 5, 0});
  for (int32_t i = 1; i <= 3; ++i) m_db.PutVec3("default::angleMeasurementsLabelPos::" + std::to_string(i), glm::vec3(i));
  // Selects the first angle by its vertex, this time with the other hand. Deleting the first entry
  // is the case where all later ones move: angles 2 and 3 become 1 and 2, their label positions
  // follow with the values 2 and 3, and key 3 must go.
  m_manager.UpdateHandSelection({1, 5, 0}, glm::mat4(1.0f), 1);
  m_manager.DeleteSelectedMeasurement(1);
  ASSERT_EQ(m_manager.GetAngleMeasurements().size(), 2u);
  EXPECT_EQ(MR::Vertex(m_manager.GetAngleMeasurements()[0]), glm::vec3(2, 5, 0));
  EXPECT_EQ(m_db.GetExperimentVec3OrDefault("angleMeasurementsLabelPos::1", glm::vec3(0)), glm::vec3(2));
  EXPECT_EQ(m_db.GetExperimentVec3OrDefault("angleMeasurementsLabelPos::2", glm::vec3(0)), glm::vec3(3));
  EXPECT_FALSE(HasMeasuringKey("angleMeasurementsLabelPos::3"));
  EXPECT_EQ(m_db.GetExperimentInt("numberOfAngles", -1), 2);
  EXPECT_EQ(MR::Vertex(m_manager.GetAngleMeasurements()[1]), glm::vec3(3, 5, 0));
}

TEST_F(MeasuringToolManagerTest, MeasurementsAreDrawnInTheirListColourWithDashesSizedToTheLabelOffset) {
  // Twice as large in the room: the 0.012 offset is 0.006 project units.
  const glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  EXPECT_EQ(MeasuringToolManager::DefaultLabelOffset(model), glm::vec3(0, 0, -0.006f));
  // A room's list may hold an empty measurement: it keeps its place in the
  // list's colours and draws nothing.
  StateSync::WorldState& world = *m_core.GetWorldState();
  world.GetStateBuffer().SetLengthMeasurements(
      StateBuffer::LengthMeasurements,
      {MR::MakeMeasurement({}), MR::MakeMeasurement({{0, 0, 0}, {0.03f, 0, 0}}),
       MR::MakeMeasurement({{0, 0, 0}, {0.01f, 0, 0}})});
  world.SetIsRemoteState(true);
  m_manager.SetAcceptWorldState(true);
  m_manager.SyncWithWorldState();
  GeometryRenderer renderer(0);
  // Without a label texture factory only the points and dashes are added to the renderer, so the
  // vertices can be counted exactly.
  m_manager.Update(renderer, model, "", nullptr);
  const std::vector<GeometryVertex>& vertices = renderer.GetVertices();
  // The empty measurement is skipped; the others: two points and dashes of
  // 0.012 (3 dashes for 0.03, 1 for 0.01).
  ASSERT_EQ(vertices.size(), 2u + 6u + 2u + 2u);
  // Colours go by the index in the list, counted from 0. The empty measurement occupies index 0,
  // so the first one drawn takes colour 1 and the next colour 2.
  const GeometryColor second = ToGeometryColor(GetiVec4Color(1));
  EXPECT_EQ(vertices[0].color, second);
  EXPECT_EQ(vertices[0].size, 0.004f);
  // Vertices 0 and 1 are the points of the first drawn measurement and 2 to 7 its three dashes, so
  // vertex 3 closes the first dash. The second measurement starts at vertex 8. The dash count
  // rounds up: 0.03 / 0.012 = 2.5 gives 3, and 0.01 / 0.012 gives 1.
  EXPECT_NEAR(vertices[3].position.x, 0.012f, 1e-6f);
  EXPECT_EQ(vertices[5].color, second);
  EXPECT_EQ(vertices[8].color, ToGeometryColor(GetiVec4Color(2)));
  // An empty unit reads as voxels.
  EXPECT_EQ(MeasuringToolManager::DistanceText(5.0f, ""), "5.00 voxels");
  EXPECT_EQ(MeasuringToolManager::DistanceText(5.0f, "mm"), "5.00 mm");
  m_manager.SetShowMeasurements(false);
  // A new renderer, since the first one still holds the vertices of the drawing above.
  GeometryRenderer hidden(0);
  m_manager.Update(hidden, model, "", nullptr);
  EXPECT_TRUE(hidden.GetVertices().empty());
}

// Has no Core and no ready manager: each test creates its own, so it decides when the stored
// measurements are loaded and can compare a manager's memory with what a fresh load finds.
class MeasurementExchangeFilesTest : public testing::Test {
 protected:
  std::string MeasuringFilePath(const std::string& name) const { return (m_folder.Path() / name).string(); }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_folder;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  // Voxel size 2 about the centre in physical units.
  ProjectIO::CoordinateFrame m_frame{glm::vec3(2.0f), glm::vec3(100.0f)};
};

TEST_F(MeasurementExchangeFilesTest, ACsvImportStoresVoxelPointsAndLengthsInFileUnits) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  const std::string path = MeasuringFilePath("in.csv");
  // The temporary stream is closed at the end of the statement, so the whole text is in the file
  // before the import opens it.
  std::ofstream(path) << "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n";
  MeasuringToolManager manager;
  manager.InjectDB(m_db);
  ASSERT_TRUE(manager.IngestCSV(path, m_frame));
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1);
  // Read from the database and not from the manager's list, because only the stored point is in
  // voxels: (4, 6, 3) / 2 = (2, 3, 1.5). The lengths stay in the file's units: from (1, 2, 3) to
  // (4, 6, 3) is 5, while the voxel points are only 2.5 apart.
  const auto second = m_db.GetExperimentValue("distanceMeasurements::1::2", StateRecords::Anchor{});
  EXPECT_EQ(MR::Position(second), glm::vec3(2.0f, 3.0f, 1.5f));
  EXPECT_FLOAT_EQ(MR::SegmentLength(second), 5.0f);
  EXPECT_FLOAT_EQ(MR::TotalLength(second), 5.0f);
  // The export of what was imported gives the file's points back.
  const std::string out = MeasuringFilePath("out.csv");
  // A new manager has nothing but the stored records, so the round trip really passes through the
  // database. The comparison is exact: header, six decimals and closing line break included.
  MeasuringToolManager exporter;
  exporter.InjectDB(m_db);
  ASSERT_TRUE(exporter.DumpCSV(out, m_frame));
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n");
}

// The imports replace every stored measurement: a file that yields none, or
// that holds a line that is no measurement, is refused, naming the file,
// and what was stored stays, in memory as well.
TEST_F(MeasurementExchangeFilesTest, AFileWithoutAMeasurementIsRefusedAndTheStoredOnesStay) {
  struct EmptyFileCase {
    const char* name;
    const char* text;
    const char* refusal;
  };
  // The two refusals stay apart: one for a file that reads well but yields nothing, one for a line
  // that is no measurement. The second text stops after the line number, so the detail that
  // follows is not checked.
  const char* none = "the file holds no measurements";
  const char* unread = "the file does not read as measurements: line 2: ";
  const EmptyFileCase cases[] = {
      {"empty.csv", "", none},
      {"header.csv", "x1,y1,z1,...,xn,yn,zn\n", none},
      {"counting.csv", "color,x,y,z\nRed,1,2,3\n", unread},
      {"words.csv", "x1,y1,z1,...,xn,yn,zn\nRed,1,2,3,4,5\n", unread},
      {"single.csv", "x1,y1,z1,...,xn,yn,zn\n1,2,3\n4,5,6\n", unread},
      {"nothing.json", "{\"measurements\": null, \"angles\": null}", none},
      {"other.json", "{\"traceList\": {}}", none},
  };
  MeasuringToolManager manager;
  manager.InjectDB(m_db);
  manager.SaveDistanceMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
  manager.SaveAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
  for (const EmptyFileCase& c : cases) {
    const std::string path = MeasuringFilePath(c.name);
    std::ofstream(path) << c.text;
    // The extension picks the importer, so every case needs a name with the right ending.
    const bool json = std::string(c.name).find(".json") != std::string::npos;
    EXPECT_FALSE(json ? manager.IngestJSON(path, m_frame) : manager.IngestCSV(path, m_frame)) << c.name;
    EXPECT_TRUE(m_log.Contains(path + ": " + c.refusal)) << c.name << m_log.Text();
    EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1) << c.name;
    EXPECT_EQ(manager.GetDistanceMeasurements().size(), 1u) << c.name;
  }
  // The loop checked the manager's memory and the stored count. Loading again shows that the
  // records themselves, the angle included, are still there.
  manager.InjectDB(m_db);
  EXPECT_EQ(manager.GetDistanceMeasurements().size(), 1u);
  EXPECT_EQ(manager.GetAngleMeasurements().size(), 1u);
}

// A JSON import is what the manager holds afterwards, as a CSV one is: it
// changed only the database, so the lists, their export and the next
// rewrite of both lists (SaveAll, after any drag) still held the old
// measurements, and the rewrite put them back over the imported ones.
TEST_F(MeasurementExchangeFilesTest, AJsonImportIsHeldInMemoryAndKeptByTheNextSaveAll) {
  // With 2 here and 2 in the frame the held points equal the file's: a 4 is stored as 4 / 2 = 2
  // voxels and held as 2 * 2 = 4.
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  MeasuringToolManager manager;
  manager.InjectDB(m_db);
  // The old measurement that the import must replace in memory too, or SaveAllMeasurements below
  // would write it back.
  manager.SaveDistanceMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
  const std::string path = MeasuringFilePath("in.json");
  std::ofstream(path) << R"({"measurements": [
      {"anchors": [{"x": 2, "y": 0, "z": 0}, {"x": 2, "y": 4, "z": 0}]},
      {"anchors": [{"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 6}]}],
    "angles": [{"position": {"x": 0, "y": 0, "z": 0}, "ref1": {"x": 2, "y": 0, "z": 0},
                "ref2": {"x": 0, "y": 2, "z": 0}}]})";
  ASSERT_TRUE(manager.IngestJSON(path, m_frame));
  // Flattens the lists in order: the anchors of each distance, then the first reference point of
  // each angle. Two distances and one angle give the five points expected below, so an extra, lost
  // or reordered measurement shows up.
  const auto held = [&manager] {
    std::vector<glm::vec3> points;
    for (const auto& measurement : manager.GetDistanceMeasurements())
      for (const auto& anchor : measurement) points.push_back(MR::Position(anchor));
    for (const auto& angle : manager.GetAngleMeasurements()) points.push_back(MR::Ref1(angle));
    return points;
  };
  const std::vector<glm::vec3> imported{{2, 0, 0}, {2, 4, 0}, {0, 0, 0}, {0, 0, 6}, {2, 0, 0}};
  EXPECT_EQ(held(), imported);
  manager.SaveAllMeasurements();
  // Reloads after the rewrite, so the second comparison looks at what was stored and no longer at
  // the lists the import left in memory.
  manager.InjectDB(m_db);
  EXPECT_EQ(held(), imported);
}

// The distances and angles of an import go in one atomic write: on a disk
// too full for them the import is refused, and the stored ones stay in the
// database and in memory.
TEST_F(MeasurementExchangeFilesTest, AnImportTheDiskCannotHoldIsRefusedAndTheStoredOnesStay) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  const std::string small = MeasuringFilePath("small.csv");
  std::ofstream(small) << "x1,y1,z1,...,xn,yn,zn\n1,2,3,4,6,3\n";
  MeasuringToolManager manager;
  manager.InjectDB(m_db);
  // Imported while there is still room, so that there is something to keep when the large import
  // fails.
  ASSERT_TRUE(manager.IngestCSV(small, m_frame));
  std::string json = "{\"measurements\": [";
  // Ten thousand anchors make the write too large for the disk as limited below. The single angle
  // at the end would betray a write done in parts, as numberOfAngles has to remain 0.
  for (int i = 0; i < 5000; ++i) {
    json += std::string(i > 0 ? "," : "") + "{\"anchors\": [{\"x\": 0, \"y\": 0, \"z\": " + std::to_string(i) +
            "}, {\"x\": 1, \"y\": 1, \"z\": 1}]}";
  }
  json += "], \"angles\": [{\"ref1\": {\"x\": 1, \"y\": 0, \"z\": 0}, \"position\": {\"x\": 0, \"y\": 0, \"z\": 0},"
          " \"ref2\": {\"x\": 0, \"y\": 1, \"z\": 0}}]}";
  const std::string big = MeasuringFilePath("big.json");
  std::ofstream(big) << json;
  {
    // The limit holds only inside this block. It has to end before the export further down, which
    // must succeed.
    const testing_support::FullDisk full(m_fixture.DatabaseFolder(), 4096);
    EXPECT_FALSE(manager.IngestJSON(big, m_frame));
  }
  EXPECT_TRUE(m_log.Contains(big + ": the measurements could not be written to the project's metadata; the stored "
                             "ones are kept"))
      << m_log.Text();
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 1);
  EXPECT_EQ(m_db.GetExperimentInt("numberOfAngles", 0), 0);
  const std::string out = MeasuringFilePath("out.csv");
  // The same manager exports without loading again, so the text shows that its memory still holds
  // the small file's measurement and nothing of the refused one.
  ASSERT_TRUE(manager.DumpCSV(out, m_frame));
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n");
}

TEST_F(MeasurementExchangeFilesTest, FailedImportsAndExportsChangeNothing) {
  MeasuringToolManager manager;
  manager.InjectDB(m_db);
  manager.SaveDistanceMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
  // Valid JSON with a value of the wrong type, so it is the reading of the point that fails and
  // not the parser.
  const std::string broken = MeasuringFilePath("broken.json");
  std::ofstream(broken) << "{\"measurements\": [{\"anchors\": [{\"x\": \"one\"}]}]}";
  EXPECT_FALSE(manager.IngestJSON(broken, m_frame));
  EXPECT_FALSE(manager.IngestJSON(MeasuringFilePath("missing.json"), m_frame));
  EXPECT_FALSE(manager.IngestCSV(MeasuringFilePath("missing.csv"), m_frame));
  // An export does not create missing folders; it returns false.
  EXPECT_FALSE(manager.DumpCSV(MeasuringFilePath("no/such/dir.csv"), m_frame));
  EXPECT_FALSE(manager.DumpJSON(MeasuringFilePath("no/such/dir.json"), m_frame));
  const std::string unread = broken + ": the file does not read as measurements: a point's \"x\" is not a number;";
  EXPECT_TRUE(m_log.Contains(unread)) << m_log.Text();
  // A missing file is said to be missing, not to hold broken text.
  for (const char* missing : {"missing.json", "missing.csv"}) {
    EXPECT_TRUE(m_log.Contains(MeasuringFilePath(missing) + ": the file does not exist")) << m_log.Text();
  }
  // First and last occurrence are the same, so the phrase was logged once, for the broken file.
  // The check above already made sure that it is there at all.
  EXPECT_EQ(m_log.Text().find("does not read as"), m_log.Text().rfind("does not read as"));
  // The stored end point still has x = 1, so none of the failed calls touched the database.
  EXPECT_TRUE(m_db.GetExperimentValue("distanceMeasurements::1::2", StateRecords::Anchor{}).values[0] == 1.0f);
  // The leading comment must not stop the parser. A null list counts as empty, and one angle is
  // enough for the file to be accepted, unlike a file in which both lists are null.
  const std::string good = MeasuringFilePath("good.json");
  std::ofstream(good) << "/* saved */ {\"measurements\": null, \"angles\": [{\"position\": {\"x\": 0, \"y\": 0, "
                         "\"z\": 0}, \"ref1\": {\"x\": 2, \"y\": 0, \"z\": 0}, \"ref2\": {\"x\": 0, \"y\": 2, \"z\": 0}}]}";
  ASSERT_TRUE(manager.IngestJSON(good, m_frame));
  // The import replaces both lists, so the earlier distance is gone and the count is a stored 0,
  // not the default of -1.
  EXPECT_EQ(m_db.GetExperimentInt("numberOfMeasurements", -1), 0);
  manager.InjectDB(m_db);
  EXPECT_TRUE(manager.GetDistanceMeasurements().empty());
  ASSERT_EQ(manager.GetAngleMeasurements().size(), 1u);
  // The frame turns the file's 2 into 2 / 2 = 1 voxel. This test stores no voxel size of its own,
  // and the point is held as 1, where the test with a stored size of 2 gets 2 back.
  EXPECT_EQ(MR::Ref1(manager.GetAngleMeasurements()[0]), glm::vec3(1, 0, 0));
}

}  // namespace
