// The measurements' label handles and the project's scale bar on a live
// manager: which handle labels which measurement after loading, deleting
// and placing, what a release stores, how the handles follow the project,
// and the scale bar's text, snapped size and re-pose.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/measuringtoolmanager/manager/measuredproject.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivecuboiddualtransformation.h"
#include "interactiveobject/interactivepointdualtransformation.h"
#include "interactiveobject/objectscene.h"
#include "misc/colorpalette.h"
#include "projectfileio/metadatafixture.h"
#include "support/freshsettings.h"
#include "statesync/worldstate.h"
#include "support/logcapture.h"

namespace {

using HandleRecords = MeasurementRecords;

// The project as the handles and the bar read it; set by each test.
class StandInMeasuredProject : public MeasuredProject {
 public:
  glm::mat4 GetMeasuredModelMatrix() const override { return model; }
  float GetMeasuredScale() const override { return scale; }
  BoundingBox GetMeasuredBounds() const override { return bounds; }
  std::string GetProjectUnit() const override { return unit; }
  bool GetIsMeasuredCurrent() const override { return current; }

  // Takes project units to room units: scaled by 2, a label at (1, 0.5, -0.006) in the project
  // stands at (2, 1, -0.012) in the room.
  glm::mat4 model{1.0f};
  // Room units per project unit, read apart from the matrix: a bar of 1.2 at a scale of 0.01
  // measures 120 units of the project. A test that resizes the project for the bar sets both.
  float scale = 1.0f;
  BoundingBox bounds;
  std::string unit;
  bool current = true;
};

// Joins a real manager to a Core, the project above and a metadata store. Saving adds a
// measurement and placing a label makes its handle; the tests then check that the manager's list
// of handles, the named object scene and the stored label positions agree.
class MeasurementHandlesTest : public testing::Test {
 protected:
  MeasurementHandlesTest() {
    // The core goes in before the database: loading measurements makes their handles, and a
    // manager without a core makes none.
    m_manager.InjectCore(&m_core);
    m_manager.InjectProject(&m_project);
    m_manager.InjectDB(m_db);
  }
  // Gives (-1, -1, -1) when nothing is stored under the name, which is how the tests recognise a
  // label that was removed or never written.
  glm::vec3 StoredLabel(const std::string& name) const {
    return m_db.GetExperimentVec3OrDefault(name, glm::vec3(-1.0f));
  }
  // Saves a line from (x, 0, 0) to (x, 1, 0) and labels its middle. The label goes to the newest
  // measurement, so it has to be placed right after the save.
  void SaveLabelledLine(float x) {
    m_manager.SaveDistanceMeasurement({{x, 0, 0}, {x, 1, 0}}, {0.0f, 1.0f});
    m_manager.PlaceDistanceLabel({x, 0.5f, 0});
  }
  size_t SceneCount(const std::string& scene) const { return m_core.GetObjectScene()->GetObjectCount(scene); }

  // Members are built from top to bottom and destroyed in reverse: the manager goes first, while
  // the core, project and database it was given still exist. m_fixture has to stand before m_db,
  // whose initialiser calls it.
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  Core m_core{glm::ivec2(96, 96), true, false};
  StandInMeasuredProject m_project;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  MeasuringToolManager m_manager;
};

TEST_F(MeasurementHandlesTest, LoadedMeasurementsGetHandlesAtTheirOwnLabelsAfterASkippedOne) {
  // Stored positions are in voxels, so with this size a stored 5 becomes 10 in project units.
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_db.PutExperimentInt("numberOfMeasurements", 3);
  // Measurement 1 gets a single anchor, which makes no line, so loading drops it and measurements
  // 2 and 3 become 1 and 2.
  m_db.PutExperimentRecord("distanceMeasurements::1::1", HandleRecords::MakeAnchor({1, 1, 1}, 0, 0));
  for (int32_t i : {2, 3}) {
    const std::string prefix = "distanceMeasurements::" + std::to_string(i);
    m_db.PutExperimentRecord(prefix + "::1", HandleRecords::MakeAnchor({0, 0, 0}, 0, 0));
    m_db.PutExperimentRecord(prefix + "::2", HandleRecords::MakeAnchor({0, float(i), 0}, 0, 0));
  }
  // This label belongs to the dropped measurement and must not pass to the one that takes its
  // number. Measurement 2 deliberately has no label of its own.
  m_db.PutVec3("default::measurementsLabelPos::1", glm::vec3(9.0f));
  m_db.PutVec3("default::measurementsLabelPos::3", glm::vec3(5.0f));
  m_db.PutExperimentInt("numberOfAngles", 1);
  m_db.PutExperimentRecord("angleMeasurements::1", HandleRecords::MakeAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0}));
  // The constructor injected the database while it was still empty; injecting it again loads the
  // records written above.
  m_manager.InjectDB(m_db);

  const MeasurementLabelHandles& labels = m_manager.GetDistanceLabels();
  ASSERT_EQ(m_manager.GetDistanceMeasurements().size(), 2u);
  ASSERT_EQ(labels.Size(), 2u);
  EXPECT_EQ(SceneCount("DistanceMeasurementLabels"), 2u);
  // Handle 1 labels the former measurement 2 (no label: beside its last
  // anchor), handle 2 the former 3 at its own label, in project units.
  EXPECT_EQ(labels.At(0)->m_index, 1);
  EXPECT_EQ(labels.At(0)->GetSecondPosition(), glm::vec3(0, 4, -0.012f));
  EXPECT_EQ(labels.At(1)->m_index, 2);
  EXPECT_EQ(labels.At(1)->GetSecondPosition(), glm::vec3(10.0f));
  // The stored label moves from number 3 to number 2 along with its measurement, still in voxels.
  EXPECT_EQ(StoredLabel("measurementsLabelPos::2"), glm::vec3(5.0f));
  ASSERT_EQ(m_manager.GetAngleLabels().Size(), 1u);
  EXPECT_EQ(SceneCount("AngleMeasurementLabels"), 1u);
  // An angle without a stored label gets its handle at its middle point, with the same small
  // offset in z.
  EXPECT_EQ(m_manager.GetAngleLabels().At(0)->GetSecondPosition(), glm::vec3(0, 0, -0.012f));
}

TEST_F(MeasurementHandlesTest, ALabelIsPlacedOnceForTheNewestMeasurementUnderTheStoreRule) {
  // Twice as large in the room: the offset is 0.006 project units.
  m_project.model = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  // There is no measurement yet, so there is nothing to label and no handle is made.
  m_manager.PlaceDistanceLabel({0, 0, 0});
  EXPECT_EQ(m_manager.GetDistanceLabels().Size(), 0u);
  SaveLabelledLine(1.0f);
  // The newest measurement already has its label, so a second placement must not add a handle.
  m_manager.PlaceDistanceLabel({1, 0.5f, 0});
  ASSERT_EQ(m_manager.GetDistanceLabels().Size(), 1u);
  const auto& handle = m_manager.GetDistanceLabels().At(0);
  EXPECT_EQ(handle->GetSecondPosition(), glm::vec3(1, 0.5f, -0.006f));
  // The room position is the project position times 2, which brings the offset back to 0.012 in
  // the room.
  EXPECT_EQ(handle->GetPosition(), glm::vec3(2, 1, -0.012f));
  EXPECT_EQ(StoredLabel("measurementsLabelPos::1"), glm::vec3(1, 0.5f, -0.006f));

  // From here on a placed label still gets its handle, but its position is not written to the
  // store.
  ConfigManager::SetBoolVariable("demoMode", true);
  m_manager.SaveAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
  m_manager.PlaceAngleLabel({0, 0, 0});
  EXPECT_EQ(m_manager.GetAngleLabels().Size(), 1u);
  EXPECT_EQ(SceneCount("AngleMeasurementLabels"), 1u);
  EXPECT_EQ(StoredLabel("angleMeasurementsLabelPos::1"), glm::vec3(-1.0f));
}

TEST_F(MeasurementHandlesTest, AMovedLabelFollowsTheHandAndItsReleaseStoresVoxelsInDemoModeToo) {
  // Voxels twice as deep as they are wide, so a conversion that was left out or mixed up its axes
  // would show in z.
  m_db.PutVec3("voxelSize", glm::vec3(1.0f, 1.0f, 2.0f));
  m_project.model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 1));
  SaveLabelledLine(0.0f);
  // Switched on only after the label was placed, since placing stores nothing in demo mode; the
  // release below has to store all the same.
  ConfigManager::SetBoolVariable("demoMode", true);
  const auto& handle = m_manager.GetDistanceLabels().At(0);
  handle->SetWorldTransform(glm::translate(glm::mat4(1.0f), glm::vec3(3, 4, 5)));
  EXPECT_EQ(handle->GetSecondPosition(), glm::vec3(3, 4, 4));
  handle->Release();
  // Room z 5 less the project's shift of 1 is 4 in project units, and 4 / 2 is voxel 2.
  EXPECT_EQ(StoredLabel("measurementsLabelPos::1"), glm::vec3(3, 4, 2));
}

TEST_F(MeasurementHandlesTest, DeletingByHandRemovesThatHandleAndRenumbersTheLabelsAfterIt) {
  for (float x : {0.0f, 2.0f, 4.0f}) SaveLabelledLine(x);
  // Puts hand 0 on the end point of the third line, which selects it for the deletion.
  m_manager.UpdateHandSelection({4, 1, 0}, glm::mat4(1.0f), 0);
  m_manager.DeleteSelectedMeasurement(0);
  ASSERT_EQ(m_manager.GetDistanceLabels().Size(), 2u);
  // At counts from 0 and m_index from 1.
  EXPECT_EQ(m_manager.GetDistanceLabels().At(1)->m_index, 2);
  EXPECT_EQ(SceneCount("DistanceMeasurementLabels"), 2u);
  EXPECT_EQ(StoredLabel("measurementsLabelPos::2"), glm::vec3(2, 0.5f, -0.012f));
  EXPECT_EQ(StoredLabel("measurementsLabelPos::3"), glm::vec3(-1.0f));

  for (float x : {0.0f, 2.0f, 4.0f}) {
    m_manager.SaveAngleMeasurement({x, 6, 0}, {x, 5, 0}, {x + 1, 5, 0});
    m_manager.PlaceAngleLabel({x, 5, 0});
  }
  // Remembers the object itself: after the first angle is deleted, this same handle must be
  // renumbered from 3 to 2, not replaced by a new one.
  const InteractivePointDualTransformation* third = m_manager.GetAngleLabels().At(2).get();
  // Hand 1 at the first angle's middle point. Deleting the first one makes every later label move
  // down.
  m_manager.UpdateHandSelection({0, 5, 0}, glm::mat4(1.0f), 1);
  m_manager.DeleteSelectedMeasurement(1);
  ASSERT_EQ(m_manager.GetAngleLabels().Size(), 2u);
  EXPECT_EQ(m_manager.GetAngleLabels().At(1).get(), third);
  EXPECT_EQ(third->m_index, 2);
  // The labels at x = 2 and x = 4 take numbers 1 and 2, and nothing may remain under number 3.
  EXPECT_EQ(StoredLabel("angleMeasurementsLabelPos::1"), glm::vec3(2, 5, -0.012f));
  EXPECT_EQ(StoredLabel("angleMeasurementsLabelPos::2"), glm::vec3(4, 5, -0.012f));
  EXPECT_EQ(StoredLabel("angleMeasurementsLabelPos::3"), glm::vec3(-1.0f));
}

TEST_F(MeasurementHandlesTest, RemovedHandlesLeaveTheSceneAndNoLongerStoreWhenReleased) {
  SaveLabelledLine(0.0f);
  SaveLabelledLine(1.0f);
  // A copy, not a reference into the list, so the handle outlives its removal from the manager, as
  // one still held in a hand would.
  const MeasurementLabelHandles::Handle kept = m_manager.GetDistanceLabels().At(1);
  m_manager.RemoveLastDistanceMeasurement();
  EXPECT_EQ(SceneCount("DistanceMeasurementLabels"), 1u);
  kept->SetWorldTransform(glm::translate(glm::mat4(1.0f), glm::vec3(7.0f)));
  kept->Release();
  // The late release must not write a label for a measurement that is gone.
  EXPECT_EQ(StoredLabel("measurementsLabelPos::2"), glm::vec3(-1.0f));
  EXPECT_FALSE(kept->m_enabled);
  m_manager.DeleteAllDistances();
  EXPECT_EQ(SceneCount("DistanceMeasurementLabels"), 0u);
  EXPECT_EQ(m_manager.GetDistanceLabels().Size(), 0u);
}

TEST_F(MeasurementHandlesTest, TheBillboardHangsOnTheHandleWithALeaderAndTheHandlesFollowTheProject) {
  SaveLabelledLine(0.0f);
  const auto& handle = m_manager.GetDistanceLabels().At(0);
  // Nearer to the last anchor than one dash (0.024).
  handle->SetWorldTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0.01f)));
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 1));
  // Only Update is given the moved matrix. The project's own stays the identity, so the handle was
  // set at (0, 1, 0.01) in project units.
  GeometryRenderer renderer(0);
  m_manager.Update(renderer, moved, "", nullptr);
  EXPECT_EQ(handle->GetPosition(), glm::vec3(moved * glm::vec4(0, 1, 0.01f, 1)));
  // Two points, one dash of the line, one leader dash from the last anchor
  // to the handle in (12, 12, 12, 127): half of its grey.
  const std::vector<GeometryVertex>& vertices = renderer.GetVertices();
  // The line is 1 long and a dash 0.024: 1 / 0.024 is about 41.7, so 42 dashes of two vertices
  // each. The total is 2 + 84 + 2 = 88.
  ASSERT_EQ(vertices.size(), 2u + 2u * 42u + 2u);
  const GeometryVertex& leaderEnd = vertices[3 + 84];
  // The vertices stay in project units, without the shift of 1 in z that the handle's room
  // position has.
  EXPECT_EQ(leaderEnd.position, glm::vec3(0, 1, 0.01f));
  EXPECT_EQ(leaderEnd.color, ToGeometryColor(glm::ivec4(12, 12, 12, 127)));
}

TEST_F(MeasurementHandlesTest, TheRoomsMeasurementsHaveNoHandles) {
  // Gives the manager a handle of its own first, so that the sync has something to remove.
  SaveLabelledLine(0.0f);
  StateSync::WorldState& world = *m_core.GetWorldState();
  world.GetStateBuffer().SetLengthMeasurements(StateBuffer::LengthMeasurements,
                                               {HandleRecords::MakeMeasurement({{0, 0, 0}, {0, 0, 5}})});
  // The state has to be marked as remote before the sync for the room's measurement to take the
  // place of the local one.
  world.SetIsRemoteState(true);
  m_manager.SyncWithWorldState();
  EXPECT_EQ(m_manager.GetDistanceLabels().Size(), 0u);
  EXPECT_EQ(SceneCount("DistanceMeasurementLabels"), 0u);
}

TEST_F(MeasurementHandlesTest, AManagerWithoutACoreMakesNoHandles) {
  m_db.PutExperimentInt("numberOfAngles", 1);
  m_db.PutExperimentRecord("angleMeasurements::1", HandleRecords::MakeAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0}));
  // Has a database but neither core nor project: measurements are still loaded and saved, just
  // without handles.
  MeasuringToolManager exchange;
  exchange.InjectDB(m_db);
  exchange.SaveDistanceMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
  exchange.PlaceDistanceLabel({0, 0, 0});
  EXPECT_EQ(exchange.GetAngleMeasurements().size(), 1u);
  EXPECT_EQ(exchange.GetAngleLabels().Size(), 0u);
  EXPECT_EQ(exchange.GetDistanceLabels().Size(), 0u);
}

// The scale bar's size is the handle's scale, in room units.
class MeasurementScaleBarTest : public MeasurementHandlesTest {
 protected:
  // Setting the transform is what makes the manager work out the text and snap the size. The pure
  // scaling also puts the bar at the origin.
  void SetBarSize(float size) {
    m_manager.GetScaleBar()->SetWorldTransform(glm::scale(glm::mat4(1.0f), glm::vec3(size)));
  }
};

TEST_F(MeasurementScaleBarTest, TheTextIsARoundLengthAndTheBarSnapsToIt) {
  struct ScaleBarCase {
    std::string unit;
    float scale, size;
    std::string text;
    float snapped;
  };
  // The size divided by the scale is the length in the project, which is rounded and turned back
  // into a size. For example, 0.047 μm is 47 nm, rounded to 45 nm, so the bar becomes 0.045;
  // 0.0467 / 0.01 = 4.67 voxels, rounded to 5, gives 0.05. With a scale of 2, 0.02 is 0.01 mm, or
  // 10 μm.
  const ScaleBarCase cases[] = {
      {"μm", 1.0f, 0.1f, "100 nm", 0.1f},
      {"μm", 1.0f, 0.047f, "45 nm", 0.045f},
      {"cm", 1.0f, 150.0f, "2 m", 200.0f},
      {"", 0.01f, 1.2f, "120 voxels", 1.2f},
      {"", 0.01f, 0.0467f, "5 voxels", 0.05f},
      {"mm", 2.0f, 0.02f, "10 μm", 0.02f},
      // Tiny and huge in the project: a fraction of a nanometre, and more
      // voxels than an int counts.
      {"nm", 1.0f, 0.3f, "0.3 nm", 0.3f},
      {"", 1e-10f, 0.5f, "5000000000 voxels", 0.5f},
  };
  m_manager.InitScaleBar();
  for (const ScaleBarCase& c : cases) {
    m_project.unit = c.unit;
    m_project.scale = c.scale;
    SetBarSize(c.size);
    EXPECT_EQ(m_manager.GetScaleBarText(), c.text) << c.unit << " " << c.size;
    // The tolerance is relative, because the sizes run from 0.02 to 200 and the lengths up to
    // 5000000000.
    EXPECT_NEAR(m_manager.GetScaleBar()->GetScale(), c.snapped, c.snapped * 1e-5f) << c.text;
    EXPECT_NEAR(m_manager.GetScaleBar()->GetSecondLength(), c.snapped / c.scale, c.snapped / c.scale * 1e-5f);
  }
  // A project without a scale leaves the bar as it was.
  m_project.scale = 0.0f;
  SetBarSize(0.3f);
  // No length can be had by dividing by a scale of 0, so the size stays unsnapped and the text is
  // still the last case's.
  EXPECT_EQ(m_manager.GetScaleBar()->GetScale(), 0.3f);
  EXPECT_EQ(m_manager.GetScaleBarText(), "5000000000 voxels");
}

TEST_F(MeasurementScaleBarTest, TheBarStartsAtTheProjectsCornerAndKeepsItsPlaceWhenTheProjectMoves) {
  m_project.unit = "μm";
  m_project.bounds = BoundingBox{glm::vec3(-0.5f), glm::vec3(0.5f)};
  m_project.model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 2, 0));
  m_manager.InitScaleBar();
  const auto& bar = m_manager.GetScaleBar();
  // The lower corner, -0.5 on each axis, raised by the project's shift of 2 in y.
  EXPECT_EQ(bar->GetPosition(), glm::vec3(-0.5f, 1.5f, -0.5f));
  EXPECT_EQ(m_manager.GetScaleBarText(), "100 nm");
  // The same place in project units, which is what the bar keeps when the project moves.
  EXPECT_EQ(bar->GetModelMatrix()[3], glm::vec4(-0.5f, -0.5f, -0.5f, 1.0f));

  // The first frame sees a change from the identity: no re-pose yet.
  GeometryRenderer renderer(0);
  m_manager.Update(renderer, m_project.model, "μm", nullptr);
  EXPECT_EQ(bar->GetPosition(), glm::vec3(-0.5f, 1.5f, -0.5f));
  m_project.model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 3, 0)) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  m_project.scale = 2.0f;
  m_manager.Update(renderer, m_project.model, "μm", nullptr);
  // The kept corner under the new matrix: -0.5 * 2 = -1 on each axis, and y is then raised by 3 to
  // 2.
  EXPECT_EQ(bar->GetPosition(), glm::vec3(-1.0f, 2.0f, -1.0f));
  EXPECT_EQ(m_manager.GetScaleBarText(), "100 nm");
  // The bar grows with the project from 0.1 to 0.2, and 0.2 / 2 is still 0.1 μm, so the text stays
  // at 100 nm.
  EXPECT_NEAR(bar->GetScale(), 0.2f, 1e-6f);
  // Not the current project: the bar stays where it is.
  m_project.current = false;
  // Any matrix other than the last one would do: a change would re-pose the bar if the project
  // were current.
  m_manager.Update(renderer, glm::mat4(2.0f), "μm", nullptr);
  EXPECT_EQ(bar->GetPosition(), glm::vec3(-1.0f, 2.0f, -1.0f));
}

}  // namespace
