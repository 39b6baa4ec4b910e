// Tracking boxes on a stand-in project: ids, the stored form (clamped,
// in voxels), loading past bad keys and damaged values, which boxes'
// handles are pickable at a time point, drags stored by the next update,
// positions that are not finite refused, the handles' geometry and the
// run's progress lines.
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/voxels/autoannotation/autotracker/trackedproject.h"
#include "foundation/voxels/autoannotation/autotracker/trackingboxhandle.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/objectscene.h"
#include "projectfileio/metadatafixture.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"

namespace {

// Gives the tracker its bounds and time point from public fields, which a test may change between
// two calls. It has no series and an empty source project, so a run on it fails for each box, as
// the last test expects.
class StandInTrackedProject : public TrackedProject {
 public:
  BoundingBox GetTrackingBounds() const override { return bounds; }
  int GetTrackingFrame() const override { return frame; }
  // The cleared flag is how the run's test sees that playback was stopped.
  void StopPlaybackForTracking() override { playing = false; }
  OnionTrackingManager* GetTrackingSeries() const override { return nullptr; }
  ProjectIO::Project GetTrackingSource() const override { return {}; }

  BoundingBox bounds{glm::vec3(-2.0f), glm::vec3(2.0f)};
  int frame = 0;
  bool playing = true;
};

// The 28 stored bytes of a box as floats and the frame.
struct StoredTrackingBox {
  bool found = false;
  // Kept whatever the length is, so a test can tell a value of the wrong size from a box of zeros:
  // the fields below are filled only from exactly 28 bytes.
  size_t bytes = 0;
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  int32_t frame = 0;
};

// Members are built in the order they are declared and destroyed in reverse, so the settings and
// the log capture are in place before the tracker exists, and the project whose address it takes
// outlives it.
class AutoTrackerTest : public testing::Test {
 protected:
  // Hands the tracker its database, so that boxes added later are stored there.
  AutoTrackerTest() { m_tracker.LoadBoxesFromDB(m_db); }

  StoredTrackingBox Stored(const std::string& id) const {
    StoredTrackingBox stored;
    std::string value;
    // The plain read takes the whole key with its "default::" prefix; PutBox passes its key
    // without one.
    stored.found = m_db->Get("default::autoTracking::boxes::" + id, value);
    stored.bytes = value.size();
    // The copies below read up to byte 28 (12 + 12 + 4), so a shorter value would be read past its
    // end.
    if (value.size() == 28) {
      std::memcpy(&stored.min, value.data(), 12);
      std::memcpy(&stored.max, value.data() + 12, 12);
      std::memcpy(&stored.frame, value.data() + 24, 4);
    }
    return stored;
  }
  // Writes a record without going through AddBox, so its corners are in voxels and nothing orders
  // or clamps them first.
  void PutBox(const std::string& id, const TrackingBoxRecord& record) {
    m_db->PutExperimentRecord("autoTracking::boxes::" + id, record);
  }
  // Both at() calls throw for an unknown box or corner, so a wrong number fails the test instead
  // of reaching a handle that is not there.
  TrackingBoxHandle& Corner(int32_t id, int corner) { return *m_tracker.GetBoxes().at(id).corners.at(static_cast<size_t>(corner)); }
  TrackingBoxHandle& Edge(int32_t id, int edge) { return *m_tracker.GetBoxes().at(id).edges.at(static_cast<size_t>(edge)); }
  // Whether a handle of some box is pickable at `point`.
  bool PickableAt(const glm::vec3& point) const { return m_tracker.GetObjectScene()->GetClosestObject(point, 0.01f) != nullptr; }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  std::shared_ptr<ProjectIO::DBAccessor> m_db = std::make_shared<ProjectIO::DBAccessor>(m_fixture.Create());
  StandInTrackedProject m_project;
  AutoTracker m_tracker{nullptr, &m_project};
  GeometryRenderer m_renderer{0};
};

TEST_F(AutoTrackerTest, ANewBoxTakesTheSmallestFreeId) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f)), i);
  // Leaves ids 0 and 2. The next box must fill the gap with 1 rather than go on with 3, and box 2
  // must keep its id and its stored form.
  m_tracker.DeleteBox(1);
  EXPECT_FALSE(Stored("1").found);
  EXPECT_TRUE(Stored("2").found);
  EXPECT_EQ(m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(0.5f)), 1);
  EXPECT_TRUE(Stored("1").found);
}

TEST_F(AutoTrackerTest, BoxesAreStoredOrderedClampedAndInVoxels) {
  // Corners are ordered per axis, clamped to the bounds and then divided by the voxel size.
  // Outside the bounds: x from -5 and 1 gives -2 to 1, y from 0 and 9 gives 0 to 4, z from 3 and
  // -9 gives -2 to 3. Anisotropic: z from 4 and -2 over a voxel size of 4 gives -0.5 to 1.
  const struct {
    const char* name;
    glm::vec3 voxelSize;
    glm::vec3 p, q;
    glm::vec3 storedMin, storedMax;
  } cases[] = {
      {"inside", glm::vec3(1.0f), glm::vec3(0.0f), glm::vec3(1.0f), glm::vec3(0.0f), glm::vec3(1.0f)},
      {"corners swapped", glm::vec3(1.0f), glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f),
       glm::vec3(1.0f)},
      {"outside the bounds", glm::vec3(1.0f), glm::vec3(-5.0f, 0.0f, 3.0f), glm::vec3(1.0f, 9.0f, -9.0f),
       glm::vec3(-2.0f, 0.0f, -2.0f), glm::vec3(1.0f, 4.0f, 3.0f)},
      {"anisotropic voxels", glm::vec3(2.0f, 2.0f, 4.0f), glm::vec3(2.0f, 2.0f, 4.0f), glm::vec3(-2.0f),
       glm::vec3(-1.0f, -1.0f, -0.5f), glm::vec3(1.0f)},
  };
  m_project.bounds = {glm::vec3(-2.0f), glm::vec3(4.0f)};
  m_project.frame = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set after the tracker has loaded its boxes, so the expected values need the size that is
    // current when a box is stored.
    m_db->PutVec3("voxelSize", c.voxelSize);
    const int32_t id = m_tracker.AddBox(c.p, c.q);
    const StoredTrackingBox stored = Stored(std::to_string(id));
    ASSERT_EQ(stored.bytes, 28u);
    testing_support::ExpectNear(stored.min, c.storedMin);
    testing_support::ExpectNear(stored.max, c.storedMax);
    EXPECT_EQ(stored.frame, 3);
    m_tracker.DeleteBox(id);
  }
}

TEST_F(AutoTrackerTest, LoadingSkipsBadKeysAndDamagedValuesAndScalesByTheVoxelSize) {
  m_db->PutVec3("voxelSize", glm::vec3(2.0f, 2.0f, 4.0f));
  PutBox("0", {glm::vec3(1.0f), glm::vec3(2.0f), 0});
  PutBox("x", {glm::vec3(0.0f), glm::vec3(1.0f), 0});
  // Must be refused as a whole: read up to its first letter, it would pass for id 2 and clash with
  // the good box below.
  PutBox("2x", {glm::vec3(0.0f), glm::vec3(1.0f), 0});
  PutBox("-1", {glm::vec3(0.0f), glm::vec3(1.0f), 0});
  PutBox("2", {glm::vec3(-1.0f), glm::vec3(0.0f), 4});
  // The key is a good id and only the value is wrong, at 20 bytes instead of 28.
  m_db->Put("default::autoTracking::boxes::5", std::string(20, '\0'));
  // A second tracker, because the fixture's had loaded before these records were put.
  AutoTracker loaded(nullptr, &m_project);
  loaded.LoadBoxesFromDB(m_db);
  ASSERT_EQ(loaded.GetBoxes().size(), 2u);
  // Stored voxels times the voxel size: 1 * (2, 2, 4) here, and -1 * (2, 2, 4) for box 2.
  testing_support::ExpectNear(loaded.GetBoxes().at(0).min, glm::vec3(2.0f, 2.0f, 4.0f));
  testing_support::ExpectNear(loaded.GetBoxes().at(2).min, glm::vec3(-2.0f, -2.0f, -4.0f));
  EXPECT_EQ(loaded.GetBoxes().at(2).frame, 4);
  EXPECT_EQ(loaded.GetBoxes().at(2).corners.size(), 8u);
  EXPECT_EQ(loaded.GetBoxes().at(2).edges.size(), 12u);
  EXPECT_TRUE(m_log.Contains("autoTracking::boxes::x"));
  EXPECT_TRUE(m_log.Contains("autoTracking::boxes::5"));
  EXPECT_TRUE(m_log.Contains("autoTracking::boxes::-1"));
}

TEST_F(AutoTrackerTest, OnlyTheBoxesOfTheShownTimePointArePickable) {
  // A box belongs to the time point shown when it is added, so the frame is set before each
  // AddBox.
  m_project.frame = 3;
  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  m_project.frame = 4;
  m_tracker.AddBox(glm::vec3(-1.0f), glm::vec3(-0.5f));
  const struct {
    int frame;
    bool third, fourth;
  } steps[] = {{3, true, false}, {4, false, true}, {3, true, false}, {5, false, false}};
  for (const auto& step : steps) {
    m_project.frame = step.frame;
    // The handles follow the time point only at an update, so it must come before the probes.
    // These sit on the first box's upper corner and the second's lower one, where the other box
    // has no handle.
    m_tracker.Update(m_renderer);
    EXPECT_EQ(PickableAt(glm::vec3(1.0f)), step.third) << step.frame;
    EXPECT_EQ(PickableAt(glm::vec3(-1.0f)), step.fourth) << step.frame;
  }
}

TEST_F(AutoTrackerTest, HandlesSitAtTheCornersAndEdgeMidpoints) {
  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  testing_support::ExpectNear(Corner(0, 0).GetPosition(), glm::vec3(0.0f));
  // The bits of a corner's number pick the upper side per axis, the lowest bit for x: 5 is binary
  // 101, upper x and z; 6 is 110, upper y and z.
  testing_support::ExpectNear(Corner(0, 5).GetPosition(), glm::vec3(1.0f, 0.0f, 1.0f));
  testing_support::ExpectNear(Corner(0, 6).GetPosition(), glm::vec3(0.0f, 1.0f, 1.0f));
  testing_support::ExpectNear(Edge(0, 10).GetPosition(), glm::vec3(1.0f, 0.0f, 0.5f));
  testing_support::ExpectNear(Edge(0, 3).GetPosition(), glm::vec3(0.5f, 1.0f, 1.0f));
  // Edges are numbered 0 to 11, so 12 is the first number past the end.
  EXPECT_THROW(AutoTracker::EdgeCorners(12), std::out_of_range);
}

TEST_F(AutoTrackerTest, ACornerDraggedPastTheOppositeFaceKeepsTheBoxInOrder) {
  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  Corner(0, 7).GrabWith(true);
  EXPECT_EQ(m_tracker.GetGrabbedCorner(true), AutoTracker::Grab(0, 7));
  // Corner 7 starts at (1, 1, 1) and the corner opposite stays at the origin. In x the drag passes
  // it, so the box spans -0.5 to 0; in y and z it only shrinks to 0.5.
  glm::vec3 position(-0.5f, 0.5f, 0.5f);
  m_tracker.DragCorner(position, true);
  const AutoTracker::BoundingBox& box = m_tracker.GetBoxes().at(0);
  testing_support::ExpectNear(box.min, glm::vec3(-0.5f, 0.0f, 0.0f));
  testing_support::ExpectNear(box.max, glm::vec3(0.0f, 0.5f, 0.5f));
  // The held point is now on the lower x side, so the grab passes from corner 7 to 6, the same
  // number with its x bit cleared.
  EXPECT_EQ(m_tracker.GetGrabbedCorner(true), AutoTracker::Grab(0, 6));
  EXPECT_TRUE(Corner(0, 6).IsHeldBy(true));
  EXPECT_FALSE(Corner(0, 7).IsHeldBy(true));
  testing_support::ExpectNear(Corner(0, 6).GetPosition(), position);
  // The other hand holds nothing.
  EXPECT_EQ(m_tracker.GetGrabbedCorner(false).first, -1);
}

TEST_F(AutoTrackerTest, DragsStayInsideTheBounds) {
  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  Corner(0, 7).GrabWith(true);
  glm::vec3 corner(5.0f, 0.5f, -0.5f);
  m_tracker.DragCorner(corner, true);
  // The position is passed by reference and comes back clamped: only x was outside, 5 against an
  // upper bound of 2.
  testing_support::ExpectNear(corner, glm::vec3(2.0f, 0.5f, -0.5f));
  Corner(0, 7).ReleaseFrom(true);

  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  Edge(1, 0).GrabWith(false);
  EXPECT_EQ(m_tracker.GetGrabbedEdge(false), AutoTracker::Grab(1, 0));
  // An edge drag moves the whole box and keeps its size, where a corner drag resizes it. Edge 0
  // runs along x at the lower y and z, so z starts at 0.25 and ends at 1.25.
  glm::vec3 edge(10.0f, -10.0f, 0.25f);
  m_tracker.DragEdge(edge, false);
  const AutoTracker::BoundingBox& box = m_tracker.GetBoxes().at(1);
  // Flush with the upper x and lower y bounds, moved freely in z.
  testing_support::ExpectNear(box.min, glm::vec3(1.0f, -2.0f, 0.25f));
  testing_support::ExpectNear(box.max, glm::vec3(2.0f, -1.0f, 1.25f));
  testing_support::ExpectNear(edge, Edge(1, 0).GetPosition());
}

// A controller that lost tracking reports NaN or infinite positions: they
// make no box and change none, so the box keeps handles a hand can reach
// and its stored form.
TEST_F(AutoTrackerTest, PositionsThatAreNotFiniteMakeAndChangeNoBox) {
  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // One bad component is enough to refuse a position, whichever axis it is on.
  const glm::vec3 positions[] = {{nan, 0.5f, 0.5f}, {0.5f, infinity, 0.5f}, {0.5f, 0.5f, -infinity}, glm::vec3(nan)};
  for (const glm::vec3& position : positions) {
    EXPECT_EQ(m_tracker.AddBox(position, glm::vec3(1.0f)), -1);
    EXPECT_EQ(m_tracker.AddBox(glm::vec3(0.0f), position), -1);
    Corner(0, 7).GrabWith(true);
    glm::vec3 corner = position;
    m_tracker.DragCorner(corner, true);
    Corner(0, 7).ReleaseFrom(true);
    Edge(0, 0).GrabWith(false);
    glm::vec3 edge = position;
    m_tracker.DragEdge(edge, false);
    Edge(0, 0).ReleaseFrom(false);
    // An update stores what a drag changed, so a damaged box would reach the database here and
    // show in the stored values checked below.
    m_tracker.Update(m_renderer);
  }
  ASSERT_EQ(m_tracker.GetBoxes().size(), 1u);
  testing_support::ExpectNear(m_tracker.GetBoxes().at(0).min, glm::vec3(0.0f));
  testing_support::ExpectNear(m_tracker.GetBoxes().at(0).max, glm::vec3(1.0f));
  testing_support::ExpectNear(Stored("0").min, glm::vec3(0.0f));
  testing_support::ExpectNear(Stored("0").max, glm::vec3(1.0f));
  // 1 is the next free id, so an added box would have been stored under it.
  EXPECT_FALSE(Stored("1").found);
  EXPECT_TRUE(PickableAt(glm::vec3(1.0f)));
  EXPECT_TRUE(m_log.Contains("A tracking box corner at (nan, 0.5, 0.5) is refused")) << m_log.Text();
}

TEST_F(AutoTrackerTest, ADragIsStoredByTheNextUpdate) {
  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  Edge(0, 0).GrabWith(true);
  glm::vec3 edge(0.5f, 0.5f, 0.0f);
  m_tracker.DragEdge(edge, true);
  // The drag has changed the box in memory only; the stored form is still the old one.
  testing_support::ExpectNear(Stored("0").min, glm::vec3(0.0f));
  m_tracker.Update(m_renderer);
  // Edge 0 went from (0.5, 0, 0) to (0.5, 0.5, 0), which shifts the box by 0.5 in y.
  testing_support::ExpectNear(Stored("0").min, glm::vec3(0.0f, 0.5f, 0.0f));
  testing_support::ExpectNear(Stored("0").max, glm::vec3(1.0f, 1.5f, 1.0f));
}

TEST_F(AutoTrackerTest, AGrabLeftFromADeletedBoxChangesAndStoresNothing) {
  m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  m_tracker.AddBox(glm::vec3(-1.0f), glm::vec3(0.0f));
  Corner(1, 0).GrabWith(true);
  Edge(1, 2).GrabWith(false);
  // Box 1 goes while both hands hold it. The drags, the save and the update that follow must
  // neither fail, bring its key back nor move box 0.
  m_tracker.DeleteBox(1);
  glm::vec3 corner(0.5f);
  glm::vec3 edge(0.5f);
  m_tracker.DragCorner(corner, true);
  m_tracker.DragEdge(edge, false);
  m_tracker.SaveBox(1);
  m_tracker.Update(m_renderer);
  EXPECT_EQ(m_tracker.GetBoxes().size(), 1u);
  EXPECT_FALSE(Stored("1").found);
  testing_support::ExpectNear(m_tracker.GetBoxes().at(0).max, glm::vec3(1.0f));
}

TEST_F(AutoTrackerTest, ARunNumbersItsBoxesAndGoesOnPastFailures) {
  for (int i = 0; i < 3; ++i) m_tracker.AddBox(glm::vec3(0.0f), glm::vec3(1.0f));
  m_tracker.DeleteBox(1);
  m_tracker.SetFinishedFlags(0);
  EXPECT_EQ(m_tracker.GetFinishedFlags(), std::make_pair(false, false));
  // A bit of the upper byte sets only the second flag of the pair.
  m_tracker.SetFinishedFlags(0x0100);
  EXPECT_EQ(m_tracker.GetFinishedFlags(), std::make_pair(false, true));
  m_tracker.RunTracking();
  const std::string text = m_log.Text();
  // Progress counts the boxes of the run, 1/2 and 2/2, while the failure lines name their ids, 0
  // and 2.
  const size_t first = text.find("\nStarting tracking of box 1/2");
  const size_t second = text.find("\nStarting tracking of box 2/2");
  ASSERT_NE(first, std::string::npos);
  // Checked before the comparison, since npos is the largest size_t and a missing second line
  // would pass as coming later.
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_TRUE(m_log.Contains("Tracking of box 0 failed"));
  EXPECT_TRUE(m_log.Contains("Tracking of box 2 failed"));
  EXPECT_FALSE(m_project.playing);
  // Both flags are set although both boxes failed: they tell that the run is over, not that it
  // succeeded.
  EXPECT_EQ(m_tracker.GetFinishedFlags(), std::make_pair(true, true));
  // The handles of the shown time point are pickable again.
  EXPECT_TRUE(PickableAt(glm::vec3(1.0f)));
}

}  // namespace
