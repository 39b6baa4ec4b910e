// Onion series on a live manager: ids, the store rule (demo mode), the
// last point taking its series along, what is published and its hash as
// python3 computes it, the room's series taken over only when no hand
// drags, the drawing at a frame between two points, and the exchange
// file on a manager without a Core.
#include "foundation/oniontracking/manager/oniontrackingmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "misc/filehelpers/sha256.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/staterecords.h"
#include "projectfileio/metadatafixture.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// The pure blue that the exchange file spells "Blue", as the export test below shows for a series
// of the same colour.
const glm::ivec3 kOnionTestBlue(0, 0, 255);

// Reads the announced hash straight from the bytes of the global record. A SHA-256 in hex is 64
// characters, so the bound takes the whole digest and stops there even if no terminator follows;
// an unset field gives an empty text.
std::string SharedHashText(const StateSync::WorldState& world) {
  const char* field = static_cast<const char*>(world.GlobalBytes()) + StateSync::GlobalStateRecord::MultiTrackingHash;
  return std::string(field, strnlen(field, 64));
}

// A manager wired to a Core and to a metadata database of its own. Members are destroyed in
// reverse order, so the manager goes before the database accessor and the Core that were injected
// into it, and the settings outlive them all.
class OnionTrackingManagerTest : public testing::Test {
 protected:
  OnionTrackingManagerTest() {
    m_manager.InjectCore(&m_core);
    m_manager.InjectDB(m_db);
  }
  // Looks the raw key up, so what is stored can be checked without going through the manager's
  // map. The raw key carries the "default::" prefix, which the calls to GetExperimentValue in
  // these tests leave out.
  bool HasOnionKey(int id) const {
    std::string bytes;
    return m_db.Get("default::multiTracking::" + std::to_string(id), bytes);
  }
  // Selecting the id first makes the new series take it, provided it is free. The position repeats
  // the id: CreateAt(5, 1) gives series 5 one point at frame 1, at (5, 5, 5), so a test can tell
  // from a position which series it came from.
  void CreateAt(int id, int frame) {
    m_manager.SetCurrentSeriesID(id);
    m_manager.CreatePointSeries(frame, glm::vec3(static_cast<float>(id)), kOnionTestBlue);
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  Core m_core{glm::ivec2(96, 96), true, false};
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  OnionTrackingManager m_manager;
};

// With 1, 2 and 4 taken the smallest free id is 3. Selecting 2, which is taken, must not overwrite
// series 2: the new series goes to 3, and 3 becomes the current id.
TEST_F(OnionTrackingManagerTest, NewSeriesTakeTheCurrentIdWhenFreeElseTheSmallestFree) {
  EXPECT_EQ(m_manager.GetNextID(), 1);
  for (int id : {1, 2, 4}) CreateAt(id, 0);
  EXPECT_EQ(m_manager.GetNextID(), 3);
  m_manager.SetCurrentSeriesID(2);
  m_manager.CreatePointSeries(0, glm::vec3(0.0f), kOnionTestBlue);
  EXPECT_EQ(m_manager.GetCurrentSeriesID(), 3);
  EXPECT_TRUE(HasOnionKey(3));
  EXPECT_EQ(m_manager.GetSeriesMap().size(), 4u);
  // One object in the scene for each of the four series: the grab handle belongs to the series,
  // not to a point.
  EXPECT_EQ(m_manager.GetObjectScene()->GetObjectCount("Default"), 4u);
  EXPECT_EQ(m_manager.GetSeriesID(m_manager.GetCurrentGrabHandle()), 3);
  // A handle that belongs to no series is answered with -1, which is no series id here, as ids
  // start at 1.
  EXPECT_EQ(m_manager.GetSeriesID(std::make_shared<InteractivePoint>()), -1);
}

// The series has points at frames 3 and -1. Removing at frame 7 finds no point and reports false;
// removing -1 leaves one point and so the series; removing 3 takes the last point, and with it the
// map entry and the stored key.
TEST_F(OnionTrackingManagerTest, RemovingTheLastPointDeletesTheSeriesAndDisablesItsHandle) {
  CreateAt(1, 3);
  m_manager.PlacePoint(glm::vec3(9.0f));  // at the last frame drawn: -1
  // Held here because the series and its map entry are gone by the end, while the shared pointer
  // still lets the test see that the handle was switched off.
  const auto handle = m_manager.GetCurrentGrabHandle();
  EXPECT_FALSE(m_manager.RemovePointFromSeries(7, handle));
  EXPECT_TRUE(m_manager.RemovePointFromSeries(-1, handle));
  EXPECT_TRUE(m_manager.DoesMapContainID(1));
  EXPECT_TRUE(m_manager.RemovePointFromSeries(3, handle));
  EXPECT_FALSE(m_manager.DoesMapContainID(1));
  EXPECT_FALSE(HasOnionKey(1));
  EXPECT_FALSE(handle->m_enabled);
}

// Series 1 is stored before demo mode starts and series 2 after, so just the first has a key.
// Deleting empties the map but leaves that key, and the load restores series 1 from it, with 2 as
// the current id because it is the first one free.
TEST_F(OnionTrackingManagerTest, InDemoModeEditsStoreNothingAndTheNextLoadBringsTheSeriesBack) {
  CreateAt(1, 0);
  ConfigManager::SetBoolVariable("demoMode", true);
  CreateAt(2, 0);
  EXPECT_FALSE(HasOnionKey(2));
  m_manager.DeleteAllTracks();
  EXPECT_TRUE(m_manager.GetSeriesMap().empty());
  EXPECT_TRUE(HasOnionKey(1));
  m_manager.LoadFromDB();
  ASSERT_EQ(m_manager.GetSeriesMap().size(), 1u);
  EXPECT_EQ(m_manager.GetCurrentSeriesID(), 2);
}

// Positions are stored in voxels and held in world units. With a voxel size of 2 the point (5, 5,
// 5) is written as 2.5 in each axis, and the load multiplies it back to 5.
TEST_F(OnionTrackingManagerTest, ColourChangesAreStoredInVoxelsAndReloadWithFreshHandles) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  CreateAt(5, 1);
  const auto handle = m_manager.GetCurrentGrabHandle();
  m_manager.ChangeSeriesColor(glm::ivec3(1, 2, 3), handle);
  // A colour change writes the whole series, position included. If frame 1 were missing from the
  // record, at(1) below would throw and fail the test.
  const auto stored = m_db.GetExperimentValue("multiTracking::5", StateRecords::OnionPointSeries{});
  EXPECT_EQ(stored.m_color, glm::ivec3(1, 2, 3));
  EXPECT_EQ(stored.framePositions.at(1), glm::vec3(2.5f));
  m_manager.LoadFromDB();
  EXPECT_EQ(m_manager.GetSeriesMap().at(5).framePositions.at(1), glm::vec3(5.0f));
  // Loading builds new handles, so one kept from before a load no longer belongs to the series.
  // The object count of 1 shows that the old handle has left the scene.
  EXPECT_NE(m_manager.GetSeriesMap().at(5).m_grabHandle, handle);
  EXPECT_EQ(m_manager.GetObjectScene()->GetObjectCount("Default"), 1u);
}

// Checks the manager's hash against an independent implementation. The bytes hashed are those of
// the published section, not of the manager's own map, so the test also fails if what is published
// differs from what was hashed.
TEST_F(OnionTrackingManagerTest, TheSharedHashIsPythonsSha256OfTheWrittenSeries) {
  CreateAt(1, 2);
  CreateAt(2, 8);
  std::map<int32_t, StateRecords::OnionPointSeries> shared;
  m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::MultiTrackingSeries, shared);
  ASSERT_EQ(shared.size(), 2u);
  NQ::FileHandle bytes(new NQ::MemoryFileAppenable());
  NQSerialisation::SerialiseMultiTrackingSeries(bytes, shared);
  testing_support::TempFolder folder;
  // The serialised series are binary and may hold zero bytes, so the string is built with an
  // explicit length.
  const auto path =
      folder.WriteFile("series.bin", std::string(bytes.GetPointerConst(), bytes.GetSize()));
  const std::string digest = testing_support::Python3Output(
      "import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],\"rb\").read()).hexdigest())", path.string());
  // Python's print ends the digest with a newline, which the manager's text lacks.
  EXPECT_EQ(m_manager.GetMultiTrackingHash() + "\n", digest);
  EXPECT_EQ(SharedHashText(*m_core.GetWorldState()), m_manager.GetMultiTrackingHash());
}

// An import is what the manager holds and publishes: it changed only the
// database, so the export and the room kept the old series and the next
// edit of one stored its old points over the imported ones.
TEST_F(OnionTrackingManagerTest, AnImportIsWhatTheManagerExportsPublishesAndKeepsAtTheNextEdit) {
  // Series 1 also appears in the file below with another point, and series 2 is absent from it, so
  // the test can tell a replacement from a merge.
  CreateAt(1, 3);
  CreateAt(2, 3);
  testing_support::TempFolder folder;
  // Written exactly as the exporter writes, with a header, ascending ids and six decimals, so that
  // the export can be compared with it character for character.
  const std::string text =
      "SERIES,COLOR,FRAME,X,Y,Z\n1,Red,5,1.000000,2.000000,3.000000\n6,Blue,1,2.000000,2.000000,2.000000\n";
  const std::string path = folder.WriteFile("in.csv", text).string();
  const ProjectIO::CoordinateFrame frame{glm::vec3(1.0f), glm::vec3(10.0f)};
  ASSERT_TRUE(m_manager.IngestCSV(path, frame));
  ASSERT_TRUE(m_manager.DumpCSV((folder.Path() / "out.csv").string(), frame));
  EXPECT_EQ(folder.ReadFile("out.csv"), text);
  std::map<int32_t, StateRecords::OnionPointSeries> shared;
  m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::MultiTrackingSeries, shared);
  EXPECT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared.count(6), 1u);
  EXPECT_EQ(SharedHashText(*m_core.GetWorldState()), m_manager.GetMultiTrackingHash());
  m_manager.SetCurrentSeriesID(1);
  // The edit stores series 1 anew from the manager's map. Two points are expected: the imported
  // one at frame 5 and this one at frame -1. The point at frame 3 from before the import must not
  // come back.
  m_manager.PlacePoint(glm::vec3(9.0f));  // at the last frame drawn: -1
  const auto stored = m_db.GetExperimentValue("multiTracking::1", StateRecords::OnionPointSeries{});
  EXPECT_EQ(stored.framePositions.size(), 2u);
  EXPECT_EQ(stored.framePositions.count(5), 1u);
  EXPECT_EQ(stored.framePositions.count(3), 0u);
  EXPECT_FALSE(HasOnionKey(2));
}

// The room's state as a snapshot brings it: `series` in their section and
// `announced` (a hash, as the owner's hex text) in the global record.
class OnionRoomStateTest : public OnionTrackingManagerTest {
 protected:
  using SeriesMap = std::map<int32_t, StateRecords::OnionPointSeries>;
  // Hashes a map the way the manager's hash is formed, with the same serialiser followed by
  // SHA-256, so a test can announce the hash of series that the manager does not hold.
  static std::string HashOf(const SeriesMap& series) {
    NQ::FileHandle bytes(new NQ::MemoryFileAppenable());
    NQSerialisation::SerialiseMultiTrackingSeries(bytes, series);
    return sha256(bytes.GetPointerConst(), bytes.GetSize());
  }
  // Section and hash are passed separately so that a test can pair series with a hash that is not
  // theirs. The copy takes the terminator too, so nothing of a longer text written earlier can
  // trail the new one. The remote flag is set once both are in place.
  void Arrive(const SeriesMap& series, const std::string& announced) {
    StateSync::WorldState& world = *m_core.GetWorldState();
    world.GetStateBuffer().SetMultiTrackingSeries(StateBuffer::MultiTrackingSeries, series);
    std::memcpy(static_cast<char*>(world.MutableGlobalBytes()) + StateSync::GlobalStateRecord::MultiTrackingHash,
                announced.c_str(), announced.size() + 1);
    world.SetIsRemoteState(true);
  }
  // Id 7 is used by no local series in these tests, so its presence in the map proves that the
  // room's state was taken. The positions equal their frames, 2 and 8, which shows which point a
  // handle stands on.
  SeriesMap Remote() const {
    StateRecords::OnionPointSeries remote;
    remote.m_color = glm::ivec3(0, 240, 15);
    remote.framePositions = {{2, glm::vec3(2.0f)}, {8, glm::vec3(8.0f)}};
    return {{7, remote}};
  }
};

// The state arrives once and two updates meet it. The first, during a drag, must leave it pending
// rather than count it as handled, or the second update would see no change and series 7 would not
// appear.
TEST_F(OnionRoomStateTest, TheRoomsSeriesAreTakenWhenTheHashChangesAndNoHandIsDragging) {
  CreateAt(1, 0);
  const std::string remoteHash = HashOf(Remote());
  Arrive(Remote(), remoteHash);
  GeometryRenderer renderer(0);
  m_manager.SetIsDragging(true, false);
  m_manager.UpdateAtFrame(renderer, nullptr, 5, glm::vec3(0.0f));
  EXPECT_TRUE(m_manager.DoesMapContainID(1));
  m_manager.SetIsDragging(false, false);
  m_manager.UpdateAtFrame(renderer, nullptr, 5, glm::vec3(0.0f));
  ASSERT_FALSE(m_manager.DoesMapContainID(1));
  ASSERT_TRUE(m_manager.DoesMapContainID(7));
  EXPECT_EQ(m_manager.GetMultiTrackingHash(), remoteHash);
  const auto handle = m_manager.GetSeriesMap().at(7).m_grabHandle;
  // The remote record brings no handle, so the manager has to make one. At frame 5 it stands on
  // the last point at or before that frame, the one of frame 2.
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetPosition(), glm::vec3(2.0f));
  EXPECT_EQ(m_manager.GetObjectScene()->GetObjectCount("Default"), 1u);
}

// The hash and the series reach the server in packets of their own: a
// snapshot may announce a new hash while its series section still holds
// the older series. Taking that state kept the older series under the new
// hash for good (the series' owner lost its own new series).
TEST_F(OnionRoomStateTest, AHashWhoseSeriesHaveNotArrivedIsPassedOverUntilTheyDo) {
  CreateAt(1, 0);
  const std::string ownHash = m_manager.GetMultiTrackingHash();
  GeometryRenderer renderer(0);
  // An empty section under the hash of series 7: the section's own hash differs from the announced
  // one, so nothing may be taken.
  Arrive({}, HashOf(Remote()));
  m_manager.UpdateAtFrame(renderer, nullptr, 5, glm::vec3(0.0f));
  EXPECT_TRUE(m_manager.DoesMapContainID(1));
  // The manager's own hash must stay as it was. Had it adopted the announced one here, the same
  // hash arriving below with its series would look unchanged and be ignored.
  EXPECT_EQ(m_manager.GetMultiTrackingHash(), ownHash);
  Arrive(Remote(), HashOf(Remote()));
  m_manager.UpdateAtFrame(renderer, nullptr, 5, glm::vec3(0.0f));
  EXPECT_FALSE(m_manager.DoesMapContainID(1));
  EXPECT_TRUE(m_manager.DoesMapContainID(7));
  EXPECT_EQ(m_manager.GetMultiTrackingHash(), HashOf(Remote()));
}

// The server keeps whichever hash and whichever series reached it last:
// two users' packets crossing there leave one user's hash over the other's
// series, which no one took, and each user kept their own series for good.
// The hash's owner takes series it never had; its own older series under
// its newer hash are still passed over.
TEST_F(OnionRoomStateTest, UnderThisUsersOwnHashSeriesItNeverHadAreTakenItsOlderOnesNot) {
  GeometryRenderer renderer(0);
  CreateAt(1, 0);
  // Copied before the second series is created, so it holds series 1 alone, a state this manager
  // has published itself. The hash read below covers series 1 and 2.
  const SeriesMap older = {{1, m_manager.GetSeriesMap().at(1)}};
  CreateAt(2, 0);
  const std::string ownHash = m_manager.GetMultiTrackingHash();
  // Neither pairing in this test has a section that matches its hash. What decides is whether this
  // manager has published the section before: {1} it has, so it is passed over; series 7 it has
  // not, so it is taken.
  Arrive(older, ownHash);
  m_manager.UpdateAtFrame(renderer, nullptr, 5, glm::vec3(0.0f));
  EXPECT_TRUE(m_manager.DoesMapContainID(2)) << "this user's older series taken";
  EXPECT_EQ(m_manager.GetMultiTrackingHash(), ownHash);
  Arrive(Remote(), ownHash);
  m_manager.UpdateAtFrame(renderer, nullptr, 5, glm::vec3(0.0f));
  EXPECT_TRUE(m_manager.DoesMapContainID(7)) << "another user's series passed over";
  // After the takeover the hash is that of the series now held, not the one that was announced
  // with them.
  EXPECT_EQ(m_manager.GetMultiTrackingHash(), HashOf(Remote()));
}

// One series with points at frame 2, at (2, 2, 2), and at frame 8, at (8, 8, 8), so that frames
// before, between and on the points can be drawn. Each test adds its own frame to an emptied
// renderer.
class OnionDrawingTest : public OnionTrackingManagerTest {
 protected:
  OnionDrawingTest() {
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
    ConfigManager::SetBoolVariable("showOnionTrails", true);
    m_manager.SetCurrentSeriesID(1);
    // The colour is chosen for the dimming to a fifth: 100, 52 and 255 become 20, 10.4 and 51, and
    // the 10.4 is drawn as 10. Alpha is not dimmed with them.
    m_manager.CreatePointSeries(2, glm::vec3(2.0f), glm::ivec3(100, 52, 255));
    m_manager.SetCurrentSeriesID(1);
    // PlacePoint puts its point at the last frame drawn, so this update is what makes the next
    // line land on frame 8.
    m_manager.UpdateAtFrame(m_renderer, nullptr, 8, glm::vec3(0.0f));
    m_manager.PlacePoint(glm::vec3(8.0f));
    // Drops the vertices of the update above; otherwise the counts and indices in the tests would
    // be shifted.
    m_renderer.Clear(false);
  }
  GeometryRenderer m_renderer{0};
};

// Nothing is interpolated between points. Halfway from frame 2 to frame 8 would be (5, 5, 5), yet
// the four vertices and the handle stay at (2, 2, 2), the last point reached.
TEST_F(OnionDrawingTest, BetweenTwoPointsTheSegmentRunsToTheLastPointWhichIsDimmedWithATrail) {
  m_manager.UpdateAtFrame(m_renderer, nullptr, 5, glm::vec3(0.0f));
  const std::vector<GeometryVertex>& vertices = m_renderer.GetVertices();
  // An ASSERT, because the lines below index the vector and would read past its end if there were
  // fewer vertices.
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_EQ(vertices[0].position, glm::vec3(2.0f));
  EXPECT_EQ(vertices[0].color[3], 0);
  EXPECT_EQ(vertices[1].position, glm::vec3(2.0f));
  EXPECT_EQ(vertices[1].color[3], 40);
  EXPECT_EQ(vertices[2].position, glm::vec3(2.0f));
  // The third vertex is the point itself, in a fifth of the series' colour and fully opaque,
  // because frame 5 has no point of its own.
  EXPECT_EQ(vertices[2].color, (GeometryColor{20, 10, 51, 255}));
  EXPECT_FLOAT_EQ(vertices[2].size, 0.003f);
  EXPECT_EQ(vertices[3].position, glm::vec3(2.0f));
  EXPECT_EQ(vertices[3].color, (GeometryColor{100, 52, 255, 100}));
  EXPECT_EQ(m_manager.GetCurrentGrabHandle()->GetPosition(), glm::vec3(2.0f));
}

// Frame 0 lies before the first point, so there is no earlier point to show. The first one to
// come, at frame 2, is drawn instead, dimmed, and it is the sole vertex.
TEST_F(OnionDrawingTest, BeforeThePointsThereIsNoSegmentNoTrailAndTheFirstPointIsDimmed) {
  m_manager.UpdateAtFrame(m_renderer, nullptr, 0, glm::vec3(0.0f));
  const std::vector<GeometryVertex>& vertices = m_renderer.GetVertices();
  ASSERT_EQ(vertices.size(), 1u);
  EXPECT_EQ(vertices[0].position, glm::vec3(2.0f));
  EXPECT_EQ(vertices[0].color, (GeometryColor{20, 10, 51, 255}));
}

// The highlight adds one vertex, five instead of four, at index 2, which moves the point to index
// 3. The ring is 1.15 times the point's size, 0.00345 against 0.003, so it shows around it.
TEST_F(OnionDrawingTest, OnAStoredFrameThePointHasItsColourAndTheHighlightRingShows) {
  m_manager.SetHighlightedPoint(m_manager.GetCurrentGrabHandle());
  m_manager.UpdateAtFrame(m_renderer, nullptr, 8, glm::vec3(0.0f));
  const std::vector<GeometryVertex>& vertices = m_renderer.GetVertices();
  ASSERT_EQ(vertices.size(), 5u);
  EXPECT_EQ(vertices[2].color, (GeometryColor{255, 60, 0, 255}));
  EXPECT_FLOAT_EQ(vertices[2].size, 0.003f * 1.15f);
  EXPECT_EQ(vertices[3].color, (GeometryColor{100, 52, 255, 255}));
  EXPECT_EQ(vertices[3].position, glm::vec3(8.0f));
}

// The handle is switched off during the update, not by SetShowPoints alone being checked here, so
// that a hidden series offers nothing to grab.
TEST_F(OnionDrawingTest, HiddenSeriesDrawNothingAndDisableTheirHandles) {
  m_manager.SetShowPoints(false);
  m_manager.UpdateAtFrame(m_renderer, nullptr, 5, glm::vec3(0.0f));
  EXPECT_TRUE(m_renderer.GetVertices().empty());
  EXPECT_FALSE(m_manager.GetCurrentGrabHandle()->m_enabled);
}

// AddOnionSeries writes to the database alone, hence the load before the frame. The series then
// exists with an empty point map, and the update must not look for a first or last point in it.
TEST_F(OnionTrackingManagerTest, ASeriesWithoutPointsIsSkippedByTheFrame) {
  m_manager.AddOnionSeries({}, ProjectIO::CoordinateFrame{glm::vec3(1.0f), glm::vec3(10.0f)});
  m_manager.LoadFromDB();
  ASSERT_TRUE(m_manager.DoesMapContainID(1));
  GeometryRenderer renderer(0);
  m_manager.UpdateAtFrame(renderer, nullptr, 3, glm::vec3(0.0f));
  EXPECT_TRUE(renderer.GetVertices().empty());
}

// The exchange file and the database without a Core: each test builds its own manager and injects
// the database alone, so neither a scene nor a room is needed here.
class OnionExchangeFilesTest : public testing::Test {
 protected:
  std::string OnionFilePath(const std::string& name) const { return (m_folder.Path() / name).string(); }
  bool HasOnionKey(int id) const {
    std::string bytes;
    return m_db.Get("default::multiTracking::" + std::to_string(id), bytes);
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_folder;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  // The first vector is the voxel size: a point given at 2 is stored as 1.
  ProjectIO::CoordinateFrame m_frame{glm::vec3(2.0f), glm::vec3(10.0f)};
};

TEST_F(OnionExchangeFilesTest, AddedSeriesExportAndImportWithoutACore) {
  // The load converts voxels back with the size stored here, while AddOnionSeries divides by the
  // one in m_frame. Both must be 2 for (2, 4, 6) to be stored as (1, 2, 3) and come back
  // unchanged.
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  OnionTrackingManager manager;
  manager.InjectDB(m_db);
  ASSERT_TRUE(manager.AddOnionSeries({{-3, glm::vec3(2.0f, 4.0f, 6.0f)}, {4, glm::vec3(0.0f)}}, m_frame));
  // Adding does not touch the map; the series appears in it after LoadFromDB.
  EXPECT_TRUE(manager.GetSeriesMap().empty());
  manager.LoadFromDB();
  ASSERT_TRUE(manager.DoesMapContainID(1));
  EXPECT_EQ(manager.GetSeriesMap().at(1).m_color, glm::ivec3(0, 0, 255));
  const std::string path = OnionFilePath("series.csv");
  ASSERT_TRUE(manager.DumpCSV(path, m_frame));
  EXPECT_EQ(m_folder.ReadFile("series.csv"),
            "SERIES,COLOR,FRAME,X,Y,Z\n1,Blue,-3,2.000000,4.000000,6.000000\n1,Blue,4,0.000000,0.000000,0.000000\n");
  // Plain integers are accepted as coordinates, although the export writes six decimals.
  m_folder.WriteFile("two.csv", "SERIES,COLOR,FRAME,X,Y,Z\n6,Red,1,2,2,2\n");
  ASSERT_TRUE(manager.IngestCSV(OnionFilePath("two.csv"), m_frame));
  // An import replaces the series and updates the map at once, with no LoadFromDB in between,
  // unlike AddOnionSeries.
  EXPECT_FALSE(manager.DoesMapContainID(1));
  EXPECT_EQ(manager.GetSeriesMap().at(6).framePositions.at(1), glm::vec3(2.0f));
  EXPECT_EQ(m_db.GetExperimentValue("multiTracking::6", StateRecords::OnionPointSeries{}).framePositions.at(1),
            glm::vec3(1.0f));
}

// A host's series with a point that is no position (or none once in
// voxels) was stored and said to be added, then drawn nowhere and exported
// as text no import reads.
TEST_F(OnionExchangeFilesTest, AnAddedSeriesWithAPointThatIsNotFiniteIsRefused) {
  OnionTrackingManager manager;
  manager.InjectDB(m_db);
  testing_support::LogCapture log;
  // One bad point refuses the whole series; the finite point at frame 0 is not stored by itself.
  EXPECT_FALSE(manager.AddOnionSeries({{0, glm::vec3(1.0f)}, {1, glm::vec3(NAN)}}, m_frame));
  const ProjectIO::CoordinateFrame fine{glm::vec3(0.5f), glm::vec3(10.0f)};
  // The value is finite as given, but 3e38 / 0.5 is 6e38, above the float maximum of about 3.4e38.
  // The check therefore has to cover the position in voxels as well.
  EXPECT_FALSE(manager.AddOnionSeries({{0, glm::vec3(3e38f, 0.0f, 0.0f)}}, fine));
  EXPECT_TRUE(log.Contains("must be finite")) << log.Text();
  EXPECT_FALSE(HasOnionKey(1));
}

// Series added one after another before the project loads them (a script
// adding several) each keep their points under an id of their own.
TEST_F(OnionExchangeFilesTest, SeriesAddedBeforeALoadKeepIdsOfTheirOwn) {
  OnionTrackingManager manager;
  manager.InjectDB(m_db);
  ASSERT_TRUE(manager.AddOnionSeries({{0, glm::vec3(2.0f)}}, m_frame));
  // The map is still empty at this point, so the next free id has to come from the stored keys.
  // Taken from the map it would be 1 again, and this series would overwrite the first.
  ASSERT_TRUE(manager.AddOnionSeries({{1, glm::vec3(4.0f)}}, m_frame));
  manager.LoadFromDB();
  ASSERT_TRUE(manager.DoesMapContainID(1));
  ASSERT_TRUE(manager.DoesMapContainID(2));
  EXPECT_EQ(manager.GetSeriesMap().at(1).framePositions.count(0), 1u);
  EXPECT_EQ(manager.GetSeriesMap().at(2).framePositions.count(1), 1u);
  ASSERT_TRUE(manager.AddOnionSeries({{2, glm::vec3(6.0f)}}, m_frame));
  EXPECT_TRUE(HasOnionKey(3));
}

TEST_F(OnionExchangeFilesTest, AFailedOrEmptyImportLeavesTheStoredSeries) {
  OnionTrackingManager manager;
  manager.InjectDB(m_db);
  manager.AddOnionSeries({{0, glm::vec3(0.0f)}}, m_frame);
  // In order: an empty coordinate, a trailing comma that makes a seventh field, an empty file, a
  // header without rows, and a number too large for a float. The file must be read to its end
  // before stored series are removed, or one of these would cost the user series 1.
  for (const char* text : {"3,Blue,7,1,,3\n", "3,Blue,7,1,2,3,\n", "", "SERIES,COLOR,FRAME,X,Y,Z\n",
                           "3,Blue,7,1,2,1e300\n"}) {
    m_folder.WriteFile("bad.csv", text);
    // A fresh capture for each text, so that the message of an earlier one cannot satisfy the
    // check.
    testing_support::LogCapture log;
    EXPECT_FALSE(manager.IngestCSV(OnionFilePath("bad.csv"), m_frame)) << text;
    EXPECT_TRUE(HasOnionKey(1)) << text;
    EXPECT_TRUE(log.Contains(OnionFilePath("bad.csv") + ": the onion series file is refused")) << log.Text();
  }
  EXPECT_FALSE(manager.IngestCSV(OnionFilePath("missing.csv"), m_frame));
  EXPECT_FALSE(manager.DumpCSV(OnionFilePath("no/such/dir.csv"), m_frame));
  EXPECT_TRUE(HasOnionKey(1));
}

// InjectDB already reads the stored series, so a key whose tail is not a number is met there. It
// is skipped and named in the log, and no exception may leave the call.
TEST_F(OnionExchangeFilesTest, AKeyEndingInNoNumberDoesNotStopTheProjectOpening) {
  m_db.PutExperimentRecord("multiTracking::tail", StateRecords::OnionPointSeries{});
  OnionTrackingManager manager;
  EXPECT_NO_THROW(manager.InjectDB(m_db));
  EXPECT_TRUE(manager.GetSeriesMap().empty());
  EXPECT_TRUE(m_log.Contains("multiTracking::tail"));
}

}  // namespace
