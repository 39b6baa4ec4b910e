// The scatterplot model: placing and colouring points, axis choice, labels,
// hover and selection, and what it shares with the room.
#include "foundation/multivariatedata/scatterplot/visualization.h"

#include <gtest/gtest.h>

#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "foundation/multivariatedata/floatcolumn.h"
#include "foundation/multivariatedata/intcolumn.h"
#include "foundation/multivariatedata/scatterplot/multiplayerplotsync.h"
#include "foundation/multivariatedata/scatterplot/plotdrawlist.h"
#include "foundation/multivariatedata/stringcolumn.h"
#include "foundation/multivariatedata/plotsyncrecorder.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/metadatafixture.h"
#include "statesync/worldstate.h"

namespace {

using namespace MVD;

// Columns of the given types, filled row by row from `rows`.
DataSet MakeSet(const std::vector<ColumnType>& types, const std::vector<std::vector<std::string>>& rows,
                const std::vector<std::string>& names = {}) {
  std::vector<ColumnPtr> columns;
  for (size_t i = 0; i < types.size(); ++i) {
    columns.push_back(MakeColumn(static_cast<int32_t>(types[i])));
    // Names may be shorter than types; a column without a given name is called c and its index,
    // which the label tests compare against.
    columns.back()->SetName(i < names.size() ? names[i] : "c" + std::to_string(i));
  }
  DataSet set("t", columns);
  // The key is the row number as text, so the point at index i has the key i in the tests below.
  for (size_t r = 0; r < rows.size(); ++r) set.AddRow(std::to_string(r), rows[r]);
  // AddRow marks the set as changed, and the next Update would then rebuild the plot. With the
  // mark cleared, points appear only after an explicit Rebuild or a new axis choice from the room.
  set.SetChanged(false);  // as a set read from the project
  return set;
}

const auto F = ColumnType::Float;
const auto I = ColumnType::Int;
const auto S = ColumnType::String;

// Numeric columns are scaled from their minimum to their maximum: x values 0, 10 and 5 land at 0,
// 1 and 0.5. Categories are numbered in sorted order, not in order of appearance, so 'a' is 0
// although 'b' comes first. The colour values 0, 5 and 10 give red, blue and green.
TEST(VisualizationTest, PointsArePlacedAndColouredByTheirColumns) {
  Visualization plot(MakeSet({F, S, I, F}, {{"0", "b", "5", "0"},
                                            {"10", "a", "5", "5"},
                                            {"5", "b", "5", "10"}}),
                     nullptr);
  EXPECT_EQ(glm::ivec4(0, 1, 2, 3), plot.GetAxisIndex());
  plot.Rebuild();
  const std::vector<VisualizationPoint>& points = plot.GetPoints();
  ASSERT_EQ(3u, points.size());
  EXPECT_EQ(glm::vec3(0, 1, 0), points[0].position) << "'b' is category 1; equal ints sit at 0";
  EXPECT_EQ(glm::vec3(1, 0, 0), points[1].position);
  EXPECT_EQ(glm::vec3(0.5f, 1, 0), points[2].position);
  EXPECT_EQ(glm::ivec4(255, 0, 0, 255), points[0].color);
  EXPECT_EQ(glm::ivec4(0, 0, 255, 255), points[1].color);
  EXPECT_EQ(glm::ivec4(0, 255, 0, 255), points[2].color);
  EXPECT_EQ("1", points[1].key);
  EXPECT_TRUE(plot.IsRampColored());
}

// Two different reds are told apart here. Without a colour column each point gets the fixed (255,
// 30, 10); a colour column whose values are all equal gives the low end of the ramp, (255, 0, 0).
TEST(VisualizationTest, FewColumnsLeaveAxesEmptyAndEqualColoursAreRed) {
  Visualization two(MakeSet({F, F}, {{"1", "2"}, {"3", "4"}}), nullptr);
  EXPECT_EQ(glm::ivec4(0, 1, -1, -1), two.GetAxisIndex());
  two.Rebuild();
  EXPECT_EQ(0.0f, two.GetPoints()[1].position.z);
  EXPECT_EQ(glm::ivec4(255, 30, 10, 255), two.GetPoints()[1].color);

  Visualization flat(MakeSet({F, F, F, S}, {{"1", "2", "3", "x"}, {"1", "5", "3", "x"}}), nullptr);
  flat.Rebuild();
  EXPECT_EQ(glm::ivec4(255, 0, 0, 255), flat.GetPoints()[1].color);
}

TEST(VisualizationTest, CustomColoursReplaceTheRamp) {
  Visualization plot(MakeSet({F, F, F, F}, {{"1", "2", "3", "4"}, {"1", "5", "3", "7"}}), nullptr);
  std::string seen;
  // The callback gets the name of the colour column and the points by reference, so it writes the
  // colours in place. Returning true tells the plot that the ramp is not in use.
  plot.SetCustomizeColorsCallback([&](const std::string& name, std::vector<VisualizationPoint>& points) {
    seen = name;
    for (VisualizationPoint& point : points) point.color = glm::ivec4(1, 2, 3, 4);
    return true;
  });
  plot.Rebuild();
  EXPECT_EQ("c3", seen);
  EXPECT_EQ(glm::ivec4(1, 2, 3, 4), plot.GetPoints()[0].color);
  EXPECT_FALSE(plot.IsRampColored());
}

TEST(VisualizationTest, AxisChoiceIsCheckedAndSharedWithTheRoom) {
  // The plot keeps a pointer to the sync, so the sync is declared first and destroyed last.
  testing_support::PlotSyncRecorder sync;
  Visualization plot(MakeSet({F, F, F}, {{"1", "2", "3"}}), &sync);
  // The first number is the column, the second the axis slot, 0 to 3 for x, y, z and colour. With
  // three columns, 3 is already one past the end. -1 is a valid column that empties the slot, but
  // -2 is not.
  for (const glm::ivec2& refused : {glm::ivec2(5, 0), glm::ivec2(3, 0), glm::ivec2(0, 4),
                                    glm::ivec2(0, -1), glm::ivec2(-2, 1)})
    plot.SetAxisIndex(refused.x, refused.y);
  EXPECT_EQ(glm::ivec4(0, 1, 2, -1), plot.GetAxisIndex());
  EXPECT_TRUE(sync.axisIndices.empty());
  plot.SetAxisIndex(-1, 2);
  plot.SetAxisIndex(2, 3);
  EXPECT_EQ(glm::ivec4(0, 1, -1, 2), plot.GetAxisIndex());
  // Each accepted change sends the whole choice of four, not just the slot that changed; refused
  // ones send nothing.
  EXPECT_EQ((std::vector<glm::ivec4>{{0, 1, -1, -1}, {0, 1, -1, 2}}), sync.axisIndices);
}

TEST(VisualizationTest, StoredAxisChoiceFallsBackPerAxis) {
  testing_support::MetadataFixture fixture;
  ProjectIO::DBAccessor db = fixture.Create();
  Visualization plot(MakeSet({F, F, F, F, F}, {{"1", "2", "3", "4", "5"}}), nullptr);
  // Column 4 on x differs from the default choice, so the checks below can tell a kept choice from
  // a reset one.
  plot.SetAxisIndex(4, 0);
  plot.LoadAxisIndex(db);
  EXPECT_EQ(glm::ivec4(4, 1, 2, 3), plot.GetAxisIndex()) << "a missing record changes nothing";
  db.PutExperimentValue(kAxisIndexKey, glm::ivec4(0));
  plot.LoadAxisIndex(db);
  EXPECT_EQ(glm::ivec4(4, 1, 2, 3), plot.GetAxisIndex()) << "(0, 0, 0, 0) is ignored";
  db.PutExperimentValue(kAxisIndexKey, glm::ivec4(7, 1, 2, 3));
  plot.LoadAxisIndex(db);
  // With five columns, 7 is out of range. The slot falls back to its default, column 0, and not to
  // the 4 it held before; the valid slots are taken as stored.
  EXPECT_EQ(glm::ivec4(0, 1, 2, 3), plot.GetAxisIndex());

  Visualization narrow(MakeSet({F, F}, {{"1", "2"}}), nullptr);
  // Each slot is judged alone against two columns: 9 and -5 fall back to the defaults 0 and 1, and
  // 1 is kept although y shows the same column. The default for slot 3 would be column 3, which
  // this set lacks, so 8 becomes -1.
  db.PutExperimentValue(kAxisIndexKey, glm::ivec4(9, -5, 1, 8));
  narrow.LoadAxisIndex(db);
  EXPECT_EQ(glm::ivec4(0, 1, 1, -1), narrow.GetAxisIndex());
}

TEST(VisualizationTest, LabelsListEveryColumnAndMarkTheShownOnes) {
  Visualization plot(MakeSet({F, I, S, F, F}, {{"1.5", "7", "x", "2", "3"}}, {"a", "b", "c", "d", "e"}),
                     nullptr);
  // Emptying y gives the choice (0, -1, 2, 3), so a, c and d are marked and b and e are not. The
  // colour column counts as shown too.
  plot.SetAxisIndex(-1, 1);
  plot.Rebuild();
  EXPECT_EQ(
      "<c#FFFF00FF>*a: </c>1.5\nb: 7\n<c#FFFF00FF>*c: </c>x\n<c#FFFF00FF>*d: </c>2\ne: 3\n",
      plot.GetPointLabel(plot.GetPoints()[0]));
  // A key that no row has still gives a line for each column, with the value left blank.
  VisualizationPoint unknown = VisualizationPoint::ForRow("99");
  EXPECT_EQ("<c#FFFF00FF>*a: </c>\nb: \n<c#FFFF00FF>*c: </c>\n<c#FFFF00FF>*d: </c>\ne: \n",
            plot.GetPointLabel(unknown));
}

// What a controller does to the object under it: mark it as hovered by
// that hand and start the hover.
void Hover(InteractiveObject& object, bool hand) {
  (hand ? object.m_hoveredBySecondHand : object.m_hoveredByFirstHand) = true;
  object.HoverStart(hand);
}

TEST(VisualizationTest, HoverAndSelectionFollowTheControllers) {
  Visualization plot(MakeSet({F, F, F}, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}), nullptr);
  plot.Rebuild();
  std::vector<std::string> hovered;
  std::vector<std::string> selected;
  plot.SetPointHoveredCallback([&](const VisualizationPoint& p) { hovered.push_back(p.key); });
  plot.SetPointSelectedCallback([&](const VisualizationPoint& p) { selected.push_back(p.key); });
  // Looks the point up at each call, because a Rebuild replaces the pick points and a stored
  // reference could outlive its object.
  const auto pick = [&](size_t index) -> InteractivePoint& { return *plot.GetPoints()[index].pickPoint; };

  Hover(pick(1), true);
  EXPECT_EQ("1", plot.GetHoveredPoint(true).key);
  EXPECT_EQ("<c#FFFF00FF>*c0: </c>4\n<c#FFFF00FF>*c1: </c>5\n<c#FFFF00FF>*c2: </c>6\n",
            plot.GetHoveredPoint(true).label);
  // Release turns the hover into a selection. The hover is cleared without a call to the hovered
  // callback, so the list compared at the end holds no empty key between "1" and "2".
  pick(1).Release();
  EXPECT_EQ("1", plot.GetSelectedPoint().key);
  EXPECT_FALSE(plot.GetHoveredPoint(true).valid);
  Hover(pick(2), false);
  EXPECT_FALSE(plot.GetHoveredPoint(false).valid) << "hovering is ignored while selected";
  pick(0).Release();
  EXPECT_FALSE(plot.GetSelectedPoint().valid) << "releasing another point deselects";
  pick(1).Release();
  EXPECT_EQ("1", plot.GetSelectedPoint().key) << "releasing the previous point selects it again";
  pick(1).Deselect();
  EXPECT_FALSE(plot.GetSelectedPoint().valid);
  Hover(pick(2), false);
  // The hover ends on the frame, not on the point, and still has to clear the hovered point and
  // the flag of that hand.
  plot.GetFrameObject()->HoverEnd(false);
  EXPECT_FALSE(plot.GetHoveredPoint(false).valid);
  EXPECT_FALSE(pick(2).m_hoveredByFirstHand) << "leaving the frame leaves its points";
  // An empty key reports that nothing is hovered or selected any more. The hover tried during the
  // selection is missing from the list.
  EXPECT_EQ((std::vector<std::string>{"1", "2", ""}), hovered);
  EXPECT_EQ((std::vector<std::string>{"1", "", "1", ""}), selected);
  plot.OnPointRelease(17);  // unknown points change nothing
  EXPECT_EQ(4u, selected.size());
}

TEST(VisualizationTest, PickingThroughTheSceneReachesThePointUnderTheController) {
  // The plot takes its pick points out of the scene when it is destroyed, so the scene has to
  // outlive it and is declared first.
  ObjectScene scene;
  Visualization plot(MakeSet({F, F, F}, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}), nullptr, &scene);
  plot.GetFrameObject()->SetWorldTransform(glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)));
  scene.AddObject(plot.GetFrameObject(), "Default");
  plot.Rebuild();
  ASSERT_EQ(3u, scene.GetObjectCount(kPickSceneName));
  plot.Update();  // the pick points follow the plot into the room

  std::vector<std::string> selected;
  plot.SetPointSelectedCallback([&](const VisualizationPoint& p) { selected.push_back(p.key); });
  // The three rows lie on the diagonal of the cube at 0, 0.5 and 1. Point 1 is therefore in the
  // middle of the frame, where the frame itself could be picked as well.
  for (size_t index : {1u, 2u, 0u}) {
    const glm::vec3 at = plot.ToWorld(plot.GetPoints()[index].position);
    const ObjectScene::ObjectPtr picked = scene.GetClosestObject(at, 0.001f);
    ASSERT_EQ(plot.GetPoints()[index].pickPoint, picked) << "point " << index << ", not the frame around it";
    Hover(*picked, true);
    picked->Release();
    EXPECT_EQ(std::to_string(index), plot.GetSelectedPoint().key);
    // Without this the next round's hover would be ignored and its release would only deselect.
    picked->Deselect();
  }
  EXPECT_EQ((std::vector<std::string>{"1", "", "2", "", "0", ""}), selected);
  const InteractivePoint& first = *plot.GetPoints()[0].pickPoint;
  // The pick radius is the one a highlighted point is drawn with, not the normal one.
  EXPECT_FLOAT_EQ(PointRadii(3).y, first.GetRadius());
  EXPECT_EQ(1, first.m_priority);
  EXPECT_TRUE(first.m_vibrateOnHover) << "a small plot pulses on hover";

  // This is the place of point 1 and also inside the frame, so a null result shows that neither
  // can be picked.
  const glm::vec3 middle = plot.ToWorld(glm::vec3(0.5f));
  plot.SetEnabled(false);
  EXPECT_EQ(nullptr, scene.GetClosestObject(middle, 0.001f)) << "a hidden plot cannot be picked";
}

TEST(VisualizationTest, ThePlotKeepsItsPickPointsInTheSceneAndTakesThemAlong) {
  ObjectScene scene;
  auto plot = std::make_unique<Visualization>(MakeSet({F, F}, {{"1", "2"}, {"3", "4"}}), nullptr, &scene);
  plot->Rebuild();
  plot->Rebuild();
  EXPECT_EQ(2u, scene.GetObjectCount(kPickSceneName)) << "a rebuild replaces the points";
  plot->Clear();
  EXPECT_EQ(0u, scene.GetObjectCount(kPickSceneName));
  plot->Rebuild();

  // An object of another owner in the same pick scene. The plot must remove its points one by one;
  // emptying the scene would take this one too.
  auto stranger = std::make_shared<InteractivePoint>();
  scene.AddObject(stranger, kPickSceneName);
  int hovered = 0;
  plot->SetPointHoveredCallback([&](const VisualizationPoint&) { ++hovered; });
  // A tool may still hold what it touched when the project drops the plot.
  const std::shared_ptr<InteractivePoint> held = plot->GetPoints()[0].pickPoint;
  const std::shared_ptr<InteractiveBox> frame = plot->GetFrameObject();
  // The shared pointers above keep the point and the frame alive past the plot. Their handlers
  // must no longer reach it, or the calls below would run on a destroyed object.
  plot.reset();
  EXPECT_EQ(1u, scene.GetObjectCount(kPickSceneName)) << "only the plot's own points leave";
  Hover(*held, true);
  held->Release();
  held->Deselect();
  held->HoverEnd(true);
  frame->HoverEnd(true);
  EXPECT_EQ(0, hovered) << "a dead plot hears nothing";
}

TEST(VisualizationTest, UpdateSharesTheFrameAndFollowsTheRoom) {
  testing_support::PlotSyncRecorder sync;
  Visualization plot(MakeSet({F, F, F, F}, {{"1", "2", "3", "4"}}), &sync);
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  InteractiveBox& frame = *plot.GetFrameObject();
  frame.SetWorldTransform(moved);
  // Two updates while grabbed send twice. The third, after letting go, sends the final place
  // because m_moved is still set, and clears it; the fourth has nothing to send.
  frame.m_grabbed = true;
  frame.m_moved = true;
  plot.Update();
  plot.Update();
  frame.m_grabbed = false;
  plot.Update();
  plot.Update();
  EXPECT_EQ(3u, sync.transforms.size()) << "every held frame and once after letting go";
  EXPECT_EQ(moved, sync.transforms.back());
  EXPECT_FALSE(frame.m_moved);
  EXPECT_TRUE(plot.GetPoints().empty()) << "the set was not marked changed";

  const glm::mat4 shared = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  sync.sharedTransform = shared;
  // With four columns 9 is out of range. A room choice turns it into -1, an empty axis, whereas a
  // stored choice would fall back to the default of the slot.
  sync.sharedAxisIndex = glm::ivec4(3, 9, -1, 0);
  plot.Update();
  EXPECT_EQ(shared, plot.GetFrameTransform());
  EXPECT_FLOAT_EQ(2.0f, plot.GetFrameScale());
  EXPECT_EQ(glm::ivec4(3, -1, -1, 0), plot.GetAxisIndex());
  EXPECT_EQ(1u, plot.GetPoints().size()) << "a new room choice rebuilds";

  plot.SetEnabled(false);
  // A transform other than the one in use, so that following the room would show.
  sync.sharedTransform = glm::mat4(1.0f);
  plot.Update();
  EXPECT_EQ(shared, plot.GetFrameTransform()) << "a disabled plot does nothing";
}

TEST(VisualizationTest, ChangedSetRebuildsOnTheNextUpdate) {
  Visualization plot(MakeSet({F, F, F}, {}), nullptr);
  // The rows are added after MakeSet cleared the mark, so this call alone makes the next Update
  // rebuild.
  plot.GetDataSet().AddRow("0", {"1", "2", "3"});
  plot.Update();
  EXPECT_EQ(1u, plot.GetPoints().size());
  EXPECT_FALSE(plot.GetDataSet().IsChanged());
  // ClearData drops the points and the cells but keeps the columns, so column 0 can still be asked
  // below.
  plot.ClearData();
  EXPECT_TRUE(plot.GetPoints().empty());
  EXPECT_TRUE(plot.GetDataSet().GetColumns()[0]->IsEmpty());
}

TEST(VisualizationTest, MultiplayerClientCarriesThePlotThroughTheWorldState) {
  StateSync::WorldState world;
  world.ResetToDefaults();
  MultiplayerClient client(&world);
  MultiplayerPlotSync sync(client, world);
  Visualization plot(MakeSet({F, F, F}, {{"1", "2", "3"}}), &sync);
  plot.SetAxisIndex(-1, 1);
  // The value is read back through the sync, so it has made the whole way through the client into
  // the world state.
  EXPECT_EQ(glm::ivec4(0, -1, 2, -1), sync.SharedAxisIndex());
  const glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0, 0));
  plot.GetFrameObject()->SetWorldTransform(placed);
  // The frame is not grabbed here: m_moved alone is enough for Update to send the transform.
  plot.GetFrameObject()->m_moved = true;
  plot.Update();
  EXPECT_EQ(placed, sync.SharedTransform());
}

}  // namespace
