// Counting points on a project of their own: what reaches the database and
// when, what is sent to the room, reopening, temporary points, the room's
// points taken over, drawing, proofreading through the manager and the
// exchange files on the live manager and on one without a Core.
#include "foundation/countingpointmanager/manager/countingpointmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingtestproject.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/finiteposition.h"
#include "projectfileio/metadatafixture.h"
#include "projects/roimanager.h"
#include "scene/roommanager.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using ColorPoint = CountingPointManager::ColorPoint;

using testing_support::CountingTestProject;

// The manager under test is wired to a real Core, a test project and a fresh database, and the
// tests watch it from three sides: the keys in the database, the counting-point section of the
// local world state, and the vertices one Update hands to a renderer. Reopen makes it read the
// database again, which separates what was stored from what was merely held in memory.
class CountingPointManagerTest : public testing::Test {
 protected:
  CountingPointManagerTest() {
    // Pinned because the drawn size of a point follows this setting, and a test below compares
    // that size with 0.005.
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
    m_manager.InjectCore(&m_core);
    m_manager.InjectProject(&m_project);
    Reopen();
  }

  // As opening the project file does.
  void Reopen() {
    // The manager and the proofreader each take the database for themselves. A test that changes
    // stored points or a stored session behind their backs has to call this before they see it.
    m_manager.InjectDB(m_db);
    m_project.GetCountProofreader()->InjectDB(m_db);
  }
  bool Has(const std::string& key) const {
    std::string bytes;
    return m_db.Get(key, bytes);
  }
  // The points the room would receive: the local world state's section.
  std::vector<ColorPoint> SentPoints() const {
    std::vector<ColorPoint> points;
    m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::CountingPoints, points);
    return points;
  }
  // Overwrites what was last sent with a known value. After marking an empty list, a list that is
  // still empty shows that the next call sent nothing, and a filled one that it did.
  void MarkSentPoints(const std::vector<ColorPoint>& points) {
    m_core.GetWorldState()->GetStateBuffer().SetCountingPoints(StateBuffer::CountingPoints, points);
  }
  // Runs one whole frame with a new renderer and room, so vertices of earlier frames are not
  // counted. Since Update also takes over the room's state, some tests call this for that effect
  // and ignore the result.
  std::vector<GeometryVertex> DrawnVertices() {
    GeometryRenderer renderer(0);
    RoomManager room;
    m_manager.Update(0.016f, renderer, &room);
    return renderer.GetVertices();
  }

  // Members are built from top to bottom and destroyed in reverse, so the settings and the log
  // capture are in place before the Core and outlive it, and the database exists before the
  // constructor's body injects it.
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  Core m_core{glm::ivec2(96, 96), true, false};
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  CountingTestProject m_project;
  CountingPointManager m_manager;
};

TEST_F(CountingPointManagerTest, TheFirstPointOfANewProjectGetsIdZero) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  Reopen();
  EXPECT_EQ(m_manager.GetTotalCount(), 0);
  EXPECT_EQ(m_manager.GetCountMap(), (std::map<int, int>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
  m_manager.InsertPoint(glm::vec3(2.0f, 4.0f, -6.0f), 3);
  const ColorPoint stored = m_db.GetRecord("default::countingPoints::0", ColorPoint{});
  // Stored in voxel units: (2, 4, -6) / 2 = (1, 2, -3).
  EXPECT_EQ(stored.position, glm::vec3(1.0f, 2.0f, -3.0f));
  EXPECT_EQ(stored.color, 3);
  std::string counter;
  ASSERT_TRUE(m_db.Get("default::countUniqueID", counter));
  // The stored counter is the next free id, 1, and not the id just used, 0.
  EXPECT_EQ(counter, std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(SentPoints().size(), 1u);
  EXPECT_EQ(m_manager.GetCountMap()[3], 1);
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(true, true));
}

TEST_F(CountingPointManagerTest, AReopenListsPointsInKeyOrderAndTheCounterContinues) {
  // The remainder runs through the seven counted colours, 0 to 6.
  for (int i = 0; i <= 10; ++i) m_manager.InsertPoint(glm::vec3(static_cast<float>(i)), i % 7);
  Reopen();
  const std::vector<ColorPoint> points = m_manager.GetCountPointList();
  ASSERT_EQ(points.size(), 11u);
  // Ids are compared as text in the keys, so the reloaded list begins 0, 1, 10, 2.
  EXPECT_EQ(points[2].uniqueID, 10);
  EXPECT_EQ(points[3].uniqueID, 2);
  EXPECT_EQ(m_manager.GetTotalCount(), 11);
  m_manager.InsertPoint(glm::vec3(0.0f), 0);
  // The last listed point after the reopen has id 9. The new id comes from the stored counter, so
  // it is 11 and does not overwrite the record of point 10.
  EXPECT_EQ(m_manager.GetCountPointList().back().uniqueID, 11);
}

TEST_F(CountingPointManagerTest, WithoutAStoredCounterTheNextIdFollowsTheLargest) {
  // The record is written past the manager, which leaves the database with a point but no counter.
  // Starting again at 0 would in time reach 41 and overwrite it; the next id is therefore 41 + 1.
  m_db.PutExperimentRecord("countingPoints::41", ColorPoint{glm::vec3(1.0f), 2, 41});
  Reopen();
  EXPECT_EQ(m_manager.GetCountUniqueID(), 42);
}

TEST_F(CountingPointManagerTest, InDemoModeAPointIsDrawnAndSentButNotStored) {
  ConfigManager::SetBoolVariable("demoMode", true);
  m_manager.InsertPoint(glm::vec3(1.0f), 0);
  EXPECT_EQ(SentPoints().size(), 1u);
  EXPECT_EQ(DrawnVertices().size(), 1u);
  EXPECT_FALSE(Has("default::countingPoints::0"));
  // The reopen replaces the held list by what the database has, which is nothing.
  Reopen();
  EXPECT_EQ(m_manager.GetTotalCount(), 0);
}

TEST_F(CountingPointManagerTest, AcceptingALargeResultIsNotSent) {
  // 2998 stored points and the two accepted below make 3000, a size at which the list is no longer
  // sent.
  for (int i = 0; i < 2998; ++i) m_db.PutExperimentRecord("countingPoints::" + std::to_string(i), ColorPoint{glm::vec3(0.0f), 0, i});
  Reopen();
  // The second point lies outside the given box and is pulled to its corner, which is why the last
  // accepted point is later found at 10 on each axis instead of 50.
  m_manager.InsertTempPoints({glm::vec3(1.0f), glm::vec3(50.0f)}, {glm::vec3(-10.0f), glm::vec3(10.0f)});
  // Emptied just before the call under test, so that points in the section afterwards could only
  // have come from it.
  MarkSentPoints({});
  m_manager.ClearTempPoints(true);
  EXPECT_EQ(m_manager.GetTotalCount(), 3000);
  EXPECT_TRUE(SentPoints().empty());
  EXPECT_EQ(m_manager.GetCountPointList().back().position, glm::vec3(10.0f));
  EXPECT_EQ(m_manager.GetTempPointCount(), 0);
  EXPECT_FALSE(m_manager.GetDrawTempPoints());
  Reopen();
  EXPECT_EQ(m_manager.GetTotalCount(), 3000);
  m_manager.InsertPoint(glm::vec3(0.0f), 1);
  // The stored points have the ids 0 to 2997 and the accepted ones take 2998 and 2999. Although
  // nothing was sent, the counter was stored, so the next id after the reopen is 3000.
  EXPECT_EQ(m_manager.GetCountPointList().back().uniqueID, 3000);
}

TEST_F(CountingPointManagerTest, NearestSearchesOnNoPointsGiveTheirMarkers) {
  const ColorPoint none = m_manager.GetNearestPoint(glm::vec3(1.0f));
  // Colour 9 and id -1 mark "no point"; the proofreading search uses -2 in the id's place.
  EXPECT_EQ(none.color, 9);
  EXPECT_EQ(none.uniqueID, -1);
  EXPECT_EQ(m_manager.GetNearestProofPoint(glm::vec3(1.0f)).first, -2);
  m_manager.InsertPoint(glm::vec3(5.0f), 1);
  m_manager.InsertPoint(glm::vec3(1.0f), 2);
  m_manager.AddTempPoint(glm::vec3(2.0f));
  EXPECT_EQ(m_manager.GetNearestPoint(glm::vec3(0.0f)).uniqueID, 1);
  // Point 1 is at 1 and the temporary point at 2 on each axis. From 1.4 the distances are 0.4 and
  // 0.6 per axis, so the counted point wins; from 1.6 they are swapped.
  EXPECT_EQ(m_manager.GetNearestProofPoint(glm::vec3(1.4f)).first, 1);
  // A temporary point has no id, so it is reported as -2 too, and the caller must go by the
  // position that comes with it.
  EXPECT_EQ(m_manager.GetNearestProofPoint(glm::vec3(1.6f)), std::make_pair(-2, glm::vec3(2.0f)));
}

TEST_F(CountingPointManagerTest, ErasingAnUnknownIdStillSendsAndClearsTheSession) {
  m_manager.InsertPoint(glm::vec3(1.0f), 4);
  ProofSession session;
  session.proofreadTime = 3.0f;
  // The session is written through a second store on the same database, and the reopen lets the
  // proofreader load it, so both the stored and the held session are there to be cleared.
  CountingPointStore(m_db).StoreSession(session);
  Reopen();
  MarkSentPoints({});
  // Cleared first, as the insertion has already set both flags.
  m_manager.SetAreMenusDirty({false, false});
  // The list has no id 77, so the point stays; one point is then sent, the session goes from the
  // database and the proofreader, and both menus are marked for a rebuild.
  m_manager.ErasePoint(ColorPoint{glm::vec3(0.0f), 4, 77});
  EXPECT_EQ(SentPoints().size(), 1u);
  EXPECT_FALSE(Has("default::proofSession"));
  EXPECT_EQ(m_project.GetCountProofreader()->GetSession(), ProofSession{});
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(true, true));
  // Colours above 8 are ignored altogether.
  m_manager.ErasePoint(ColorPoint{glm::vec3(0.0f), -1, 0});
  // Id 0 does exist here, so it is the colour -1 alone that keeps the point from being erased.
  EXPECT_EQ(m_manager.GetTotalCount(), 1);
  m_manager.ErasePoint(ColorPoint{glm::vec3(0.0f), 4, 0});
  EXPECT_EQ(m_manager.GetTotalCount(), 0);
  EXPECT_FALSE(Has("default::countingPoints::0"));
}

TEST_F(CountingPointManagerTest, ARejectedResultCanBeBroughtBack) {
  ConfigManager::SetBoolVariable("showLastCountResult", true);
  m_manager.InsertTempPoints({glm::vec3(1.0f), glm::vec3(2.0f)}, {glm::vec3(-10.0f), glm::vec3(10.0f)});
  // False rejects the temporary points. They leave the temporary list but are stored as the last
  // result, which is why the reopen still finds both.
  m_manager.ClearTempPoints(false);
  EXPECT_EQ(m_manager.GetTempPointCount(), 0);
  Reopen();
  EXPECT_EQ(m_manager.GetLastTempPoints().size(), 2u);
  m_manager.SetDrawLastTempPoints(true);
  EXPECT_TRUE(m_manager.GetDrawLastTempPoints());
  // False takes the last result back as the temporary points. It is moved, not copied: its stored
  // key is removed and its drawing is switched off.
  m_manager.ChooseTempPointsList(false);
  EXPECT_EQ(m_manager.GetTempPoints(), (std::vector<glm::vec3>{glm::vec3(1.0f), glm::vec3(2.0f)}));
  EXPECT_FALSE(m_manager.GetDrawLastTempPoints());
  EXPECT_FALSE(Has("default::lastTempPoints"));
  // The last result is now empty, and choosing it again replaces the temporary points with that
  // empty list.
  m_manager.ChooseTempPointsList(false);
  EXPECT_EQ(m_manager.GetTempPointCount(), 0);
}

// A host's temporary point that is no position became a counting point
// when the proofreading stopped: stored, drawn nowhere, and exported as
// text no import reads.
TEST_F(CountingPointManagerTest, TemporaryPointsThatAreNotFiniteAreRefused) {
  testing_support::LogCapture log;
  const std::pair<glm::vec3, glm::vec3> box{glm::vec3(-10.0f), glm::vec3(10.0f)};
  m_manager.InsertTempPoints({glm::vec3(1.0f)}, box);
  // One bad position refuses the whole batch, so the finite point at 2 is not added either.
  m_manager.InsertTempPoints({glm::vec3(2.0f), glm::vec3(NAN, 0.0f, 0.0f)}, box);
  // A move to a position that is not finite is refused as well, and the point stays at 1.
  m_manager.MoveProofPoint(glm::vec3(1.0f), glm::vec3(0.0f, INFINITY, 0.0f));
  EXPECT_EQ(m_manager.GetTempPoints(), std::vector<glm::vec3>{glm::vec3(1.0f)});
  EXPECT_TRUE(log.Contains("must be finite")) << log.Text();
  m_manager.ClearTempPoints(true);
  // Looks at the points after acceptance, when they have become counting points.
  for (const ColorPoint& point : m_manager.GetCountPointList()) EXPECT_TRUE(AreCoordinatesFinite(point.position));
}

TEST_F(CountingPointManagerTest, TheRoomsPointsAreTakenOverAndTheCounterRuleHoldsBothWays) {
  StateSync::WorldState& world = *m_core.GetWorldState();
  m_manager.InsertPoint(glm::vec3(1.0f), 0);
  const std::vector<ColorPoint> shared{{glm::vec3(3.0f), 2, 5}, {glm::vec3(4.0f), 2, 6}};
  world.GetStateBuffer().SetCountingPoints(StateBuffer::CountingPoints, shared);
  // The room's colour map is a datagram behind its points: the counts
  // follow the points.
  world.GetStateBuffer().SetCountingPointColorMap(StateBuffer::CountingPointColorMap, {{0, 1}, {2, 1}});
  world.SetField<int32_t>(StateSync::GlobalStateRecord::CountingPointUniqueID, 9);
  // Set after the points, the colour map and the counter are in place, so the next Update finds
  // the room's state complete.
  world.SetIsRemoteState(true);
  DrawnVertices();
  EXPECT_EQ(m_manager.GetTotalCount(), 2);
  // The local point of colour 0 is gone and both shared points have colour 2, so the counts are 0
  // and 2 where the room's map says 1 and 1.
  EXPECT_EQ(m_manager.GetCountMap()[0], 0);
  EXPECT_EQ(m_manager.GetCountMap()[2], 2);
  // The room's 9 is larger than this client's 1 and is adopted.
  EXPECT_EQ(m_manager.GetCountUniqueID(), 9);
  // A smaller shared counter is answered with this client's own.
  world.SetField<int32_t>(StateSync::GlobalStateRecord::CountingPointUniqueID, 3);
  DrawnVertices();
  EXPECT_EQ(m_manager.GetCountUniqueID(), 9);
  EXPECT_EQ(world.GetField<int32_t>(StateSync::GlobalStateRecord::CountingPointUniqueID), 9);
  // A count of more points than the whole state holds keeps the points.
  world.GetStateBuffer().SetString(StateBuffer::CountingPoints, std::string(1000, 'x'));
  DrawnVertices();
  EXPECT_EQ(m_manager.GetTotalCount(), 2);
  EXPECT_TRUE(m_log.Contains("the room's could not be read"));
}

// Which points become vertices, and in what colour and alpha.
TEST_F(CountingPointManagerTest, OnlyCountedColoursInsideTheShownRoiAreDrawn) {
  m_manager.InsertPoint(glm::vec3(0.0f), 3);
  m_manager.InsertPoint(glm::vec3(1.0f), 7);
  m_manager.InsertPoint(glm::vec3(2.0f), 12);
  m_manager.InsertPoint(glm::vec3(8.0f), 0);
  std::vector<GeometryVertex> vertices = DrawnVertices();
  // Colour 7 is the eraser's and 12 is outside the table; neither gives a vertex, which leaves the
  // points of colours 3 and 0.
  ASSERT_EQ(vertices.size(), 2u);
  EXPECT_EQ(vertices[0].color, (GeometryColor{0, 240, 15, 255}));
  EXPECT_FLOAT_EQ(vertices[0].size, 0.005f);
  // The box reaches from -5 to 5, which drops the point at 8 and keeps the one at the origin.
  m_project.GetROIManager()->SetRoiBB(glm::vec3(-5.0f), glm::vec3(5.0f), true);
  EXPECT_EQ(DrawnVertices().size(), 1u);
  m_manager.SetShowOutsideROI(true);
  EXPECT_EQ(DrawnVertices().size(), 2u);
  // Hiding the counting points wins over showing those outside the ROI.
  m_manager.SetShowCount(false);
  EXPECT_TRUE(DrawnVertices().empty());
}

TEST_F(CountingPointManagerTest, DuringProofreadingPointsOutsideTheRegionShowOnlyWhenAsked) {
  // A hundred points in the first eighth of the box and one in the last:
  // eight regions, the first holding the hundred.
  for (int i = 0; i < 100; ++i)
    m_manager.InsertPoint(glm::vec3(-9.5f + static_cast<float>(i % 10), -9.5f + static_cast<float>(i / 10), -5.0f), 0);
  // The hundred points have x and y from -9.5 to -0.5 and z at -5, negative on each axis, while
  // this one is positive on each. It is also inserted last, so it is the last vertex below.
  m_manager.InsertPoint(glm::vec3(9.0f), 0);
  m_manager.SetupProofreading();
  m_project.GetCountProofreader()->SetSamplingInterval(1);
  m_manager.StartProofreading();
  ASSERT_EQ(m_manager.GetState(), 1);
  ASSERT_EQ(m_project.GetCountProofreader()->GetRegionCount(), 8);
  ASSERT_EQ(m_project.GetCountProofreader()->GetCurrentRegion(), 0);
  EXPECT_EQ(DrawnVertices().size(), 100u);
  ConfigManager::SetBoolVariable("showAllProofPoints", true);
  const std::vector<GeometryVertex> all = DrawnVertices();
  ASSERT_EQ(all.size(), 101u);
  // Outside the current region a point keeps about a tenth of its alpha: 255 / 10 is 25.5, cut to
  // 25.
  EXPECT_EQ(all.back().color[3], 25);
  EXPECT_EQ(all.front().color[3], 255);
}

TEST_F(CountingPointManagerTest, ProofreadingWithoutRegionsIsRefused) {
  // SetupProofreading has not run, so there are no regions to start in, and the state stays 0.
  m_manager.StartProofreading();
  EXPECT_EQ(m_manager.GetState(), 0);
  m_manager.ResumeProofreading();
  EXPECT_EQ(m_manager.GetState(), 0);
  // A stored session whose current region is not one of its regions, or
  // whose timed region has no count, is damaged: nothing to resume in.
  ProofSession outside;
  // One region, so 0 is its only valid index and the current region 1 is one past the end.
  outside.regions = {glm::vec3(0.0f)};
  outside.currentRegion = 1;
  // Here the index is valid, but region 0 has a time and no count to go with it.
  ProofSession uncounted = outside;
  uncounted.currentRegion = 0;
  uncounted.regionTimes = {{0, 1.0f}};
  for (const ProofSession& damaged : {outside, uncounted}) {
    CountingPointStore(m_db).StoreSession(damaged);
    // Each damaged session is loaded as on opening a project; it is the resume that refuses it.
    Reopen();
    m_manager.ResumeProofreading();
    EXPECT_EQ(m_manager.GetState(), 0);
  }
  EXPECT_TRUE(m_log.Contains("Could not start proofreading"));
  EXPECT_TRUE(m_log.Contains("Could not resume proofreading"));
}

TEST_F(CountingPointManagerTest, AStoppedSessionIsStoredShownForThirtySecondsAndResumable) {
  // The points lie on the box's diagonal from -9.5 to 9.5 + 0.37 = 9.87, on both sides of the
  // centre, so that there is a further region to go to.
  for (int i = 0; i < 150; ++i) m_manager.InsertPoint(glm::vec3(-9.5f + 0.13f * static_cast<float>(i)), 1);
  m_manager.SetupProofreading();
  CountProofreader& proofreader = *m_project.GetCountProofreader();
  proofreader.SetSamplingInterval(1);
  m_manager.StartProofreading();
  m_manager.AddTempPoint(glm::vec3(0.5f));
  // The id names the counted point to erase; the position, far from it at 100, plays no part in
  // finding it.
  m_manager.EraseProofPoint(glm::vec3(100.0f), m_manager.GetCountPointList().front().uniqueID);
  GeometryRenderer renderer(0);
  RoomManager room;
  proofreader.Update(2.0f, renderer, &room, nullptr);
  EXPECT_NE(room.GetTVText().find("Current Subregion Time: 2.000000 seconds"), std::string::npos);
  ASSERT_TRUE(proofreader.GoToNextRegion());
  const int region = proofreader.GetCurrentRegion();
  m_manager.StopProofreading();
  EXPECT_EQ(m_manager.GetState(), 0);
  // 150 points, one added and one erased during the session, are 150 again once the stop has
  // applied both changes.
  EXPECT_EQ(m_manager.GetTotalCount(), 150);
  ASSERT_TRUE(Has("default::proofSession"));

  RoomManager results;
  // 29 seconds after the stop the results are still shown; the 2 seconds added next make 31 and
  // pass the limit of thirty.
  m_manager.Update(29.0f, renderer, &results);
  EXPECT_NE(results.GetTVText().find("Proofread Session Results:"), std::string::npos);
  RoomManager later;
  m_manager.Update(2.0f, renderer, &later);
  m_manager.Update(0.1f, renderer, &later);
  EXPECT_EQ(later.GetTVText().find("Proofread Session Results:"), std::string::npos);

  // A second manager and project, without a Core, know the session only from the database. The
  // project is injected first, and the manager and the proofreader both need the database before
  // the resume.
  CountingPointManager reopened;
  CountingTestProject project;
  reopened.InjectProject(&project);
  reopened.InjectDB(m_db);
  project.GetCountProofreader()->InjectDB(m_db);
  reopened.ResumeProofreading();
  EXPECT_EQ(reopened.GetState(), 1);
  EXPECT_EQ(project.GetCountProofreader()->GetCurrentRegion(), region);
  EXPECT_EQ(project.GetCountProofreader()->GetAdditions(), 1);
  EXPECT_EQ(project.GetCountProofreader()->GetDeletions(), 1);
}

// Adds a temporary folder and a coordinate frame to the manager's fixture, for tests that export
// to a file, import one and compare files byte by byte.
class CountingExchangeFilesTest : public CountingPointManagerTest {
 protected:
  static std::string FileText(const boost::filesystem::path& path) {
    // Opened as binary so that line endings reach the comparison as they were written.
    std::ifstream file(path.string(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  testing_support::TempFolder m_files;
  const ProjectIO::CoordinateFrame m_frame{glm::vec3(1.0f), glm::vec3(20.0f)};
};

TEST_F(CountingExchangeFilesTest, ExportsAreStableAndImportsReplaceTheStoredPoints) {
  m_manager.InsertPoint(glm::vec3(1.0f, 2.0f, 3.0f), 3);
  m_manager.InsertPoint(glm::vec3(-1.0f), 5);
  const std::string csv = (m_files / "a.csv").string();
  ASSERT_TRUE(m_manager.DumpCSV(csv, m_frame));
  const std::string first = FileText(csv);
  // The same file is written a second time; equal text shows that the export replaces what was
  // there and does not append.
  ASSERT_TRUE(m_manager.DumpCSV(csv, m_frame));
  EXPECT_EQ(FileText(csv), first);
  const std::string json = (m_files / "a.json").string();
  ASSERT_TRUE(m_manager.DumpJSON(json, m_frame));

  // The metadata export's way: a manager without a Core on the same database.
  CountingPointManager offline;
  offline.InjectDB(m_db);
  ASSERT_TRUE(offline.IngestJSON(json, m_frame));
  EXPECT_EQ(offline.GetTotalCount(), 2);
  // Injecting the database again reloads the list, so the checks that follow see what the import
  // stored and not what it left in memory.
  offline.InjectDB(m_db);
  EXPECT_EQ(offline.GetCountPointList()[1].position, glm::vec3(-1.0f));
  EXPECT_EQ(offline.GetCountUniqueID(), 2);
  const std::string again = (m_files / "b.csv").string();
  ASSERT_TRUE(offline.DumpCSV(again, m_frame));
  // The points went out as JSON, into the database and out as CSV, and the bytes equal the first
  // CSV, so positions, colours and order survived the whole way.
  EXPECT_EQ(FileText(again), first);
  // A folder that does not exist makes the export fail; it is not created.
  EXPECT_FALSE(offline.DumpCSV((m_files / "missing" / "c.csv").string(), m_frame));
  EXPECT_FALSE(offline.IngestCSV((m_files / "none.csv").string(), m_frame));
}

// An import is what the manager then holds, lists and counts alike: the
// counts were the file's while the list, what is drawn, exported and
// erased by id, was still the old points, so erasing one of those removed
// the imported point that took its id.
TEST_F(CountingExchangeFilesTest, AnImportIsTheListTheManagerHoldsAndExports) {
  // These two take the ids 0 and 1, so the imported point, numbered from 0, gets an id that an old
  // point had.
  m_manager.InsertPoint(glm::vec3(1.0f, 2.0f, 3.0f), 3);
  m_manager.InsertPoint(glm::vec3(-1.0f), 5);
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  const std::string text = "color,x,y,z\nBlue,4.000000,6.000000,8.000000\n";
  const std::string path = m_files.WriteFile("one.csv", text).string();
  const ProjectIO::CoordinateFrame physical(glm::vec3(2.0f), glm::vec3(20.0f));
  ASSERT_TRUE(m_manager.IngestCSV(path, physical));
  const std::vector<ColorPoint> held = m_manager.GetCountPointList();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].position, glm::vec3(4.0f, 6.0f, 8.0f));
  EXPECT_EQ(held[0].color, 5);
  EXPECT_EQ(held[0].uniqueID, 0);
  EXPECT_EQ(m_manager.GetTotalCount(), 1);
  const std::string out = (m_files / "out.csv").string();
  ASSERT_TRUE(m_manager.DumpCSV(out, physical));
  // The file comes back byte for byte, with its header, the colour's name and six decimals.
  EXPECT_EQ(FileText(out), text);
  m_manager.ErasePoint(held[0]);
  // Erasing by the held point removes the imported record, so the list and the database agree on
  // the id.
  EXPECT_FALSE(Has("default::countingPoints::0"));
  EXPECT_EQ(m_manager.GetTotalCount(), 0);
}

TEST_F(CountingExchangeFilesTest, AFailedImportLeavesEverythingAsItWas) {
  m_manager.InsertPoint(glm::vec3(1.0f), 3);
  ProofSession session;
  session.proofreadTime = 1.0f;
  CountingPointStore(m_db).StoreSession(session);
  // The first line reads and the second does not. The file is refused as a whole, so the good line
  // is not imported either.
  const auto bad = m_files.WriteFile("bad.csv", "Red,1,2,3\nRed,x,2,3\n");
  EXPECT_FALSE(m_manager.IngestCSV(bad.string(), m_frame));
  // The parser names the line, and the manager the file, as a host may
  // import many.
  EXPECT_TRUE(m_log.Contains(bad.string() + ": the file does not read as counting points")) << m_log.Text();
  // A file that reads but holds no point would replace every stored one
  // with none.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"empty.csv", ""}, {"header.csv", "color,x,y,z\n"}, {"skipped.csv", "# a comment\n\n"},
           {"empty.json", "{}"}, {"none.json", "{\"countingPoints\": []}"}, {"empty.marker", "#x,y,z\n"}}) {
    // The suffix of each name selects the importer below, so each of the three formats is tried
    // with at least one file that has no points.
    const std::string path = m_files.WriteFile(name, text).string();
    const bool json = name.find(".json") != std::string::npos;
    const bool vaa3d = name.find(".marker") != std::string::npos;
    EXPECT_FALSE(json    ? m_manager.IngestJSON(path, m_frame)
                 : vaa3d ? m_manager.IngestCSVFromVaa3D(path, glm::vec3(10.0f))
                         : m_manager.IngestCSV(path, m_frame))
        << name;
    EXPECT_TRUE(m_log.Contains(path + ": the file holds no counting points")) << name;
  }
  // After the seven refused files the old point and the stored session are still there.
  EXPECT_TRUE(Has("default::countingPoints::0"));
  EXPECT_TRUE(Has("default::proofSession"));
  EXPECT_EQ(m_manager.GetTotalCount(), 1);
}

// The count map is what the points count: erasing them all, or importing
// a file without them, left the counts of the eraser and of ids outside
// the table as they were, and the JSON export listed points that were gone.
TEST_F(CountingExchangeFilesTest, TheCountsOfEveryColourFollowTheErasedAndImportedPoints) {
  // A colour missing from the map and one listed with zero both give 0, so the test does not
  // depend on whether colours such as 7 and 12 keep an entry.
  const auto counted = [this](int32_t color) {
    const std::map<int, int> counts = m_manager.GetCountMap();
    const auto found = counts.find(color);
    return found == counts.end() ? 0 : found->second;
  };
  // The eraser's colour, one outside the table and a counted one.
  for (const int32_t color : {7, 12, 2}) m_manager.InsertPoint(glm::vec3(1.0f), color);
  m_manager.EraseAllPoints();
  for (const int32_t color : {7, 12, 2}) EXPECT_EQ(counted(color), 0) << color;
  // Put back for the second half, where an import instead of an erase has to bring their counts to
  // zero.
  for (const int32_t color : {7, 12}) m_manager.InsertPoint(glm::vec3(1.0f), color);
  ASSERT_TRUE(m_manager.IngestCSV(m_files.WriteFile("red.csv", "color,x,y,z\nRed,1,2,3\n").string(), m_frame));
  EXPECT_EQ(counted(0), 1);
  for (const int32_t color : {7, 12}) EXPECT_EQ(counted(color), 0) << color;
  const std::string json = m_files.Path().string() + "/counts.json";
  ASSERT_TRUE(m_manager.DumpJSON(json, m_frame));
  EXPECT_EQ(FileText(json).find("Eraser"), std::string::npos) << FileText(json);
}

TEST_F(CountingExchangeFilesTest, Vaa3DMarkersBecomeRedPointsZeroToTwo) {
  m_manager.InsertPoint(glm::vec3(1.0f), 3);
  // Five fields to a line, of which the position is the first three; the line starting with # is
  // not a marker.
  const auto markers = m_files.WriteFile("markers.marker", "#x,y,z,radius,shape\n5,5,5,0,1\n6,6,6,0,1\n7,7,7,0,1\n");
  ASSERT_TRUE(m_manager.IngestCSVFromVaa3D(markers.string(), glm::vec3(10.0f)));
  EXPECT_EQ(m_manager.GetTotalCount(), 3);
  Reopen();
  const std::vector<ColorPoint> points = m_manager.GetCountPointList();
  ASSERT_EQ(points.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(points[static_cast<size_t>(i)].uniqueID, i);
    EXPECT_EQ(points[static_cast<size_t>(i)].color, 0);
  }
  // The marker is at 5 on each axis, the middle of the extent of 10 given to the import, and lands
  // at the origin.
  EXPECT_EQ(points[0].position, glm::vec3(0.0f));
  m_manager.InsertPoint(glm::vec3(0.0f), 1);
  // The import moved the counter to 3. Had it stayed at 1, the new point would have overwritten an
  // imported one.
  EXPECT_EQ(m_manager.GetCountPointList().back().uniqueID, 3);
}

}  // namespace
