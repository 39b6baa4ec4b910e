/*
 * Tests the markers of a mesh review against a fake project and a fixture database. Markers come
 * in through AddPoint or a load and are checked through the point queries, the written JSON, the
 * stored bytes and the drawn vertices. Update does two jobs: it draws the markers of the mesh
 * under review, and in review mode it stores a dirty review and clears the flag, so tests of the
 * stored text draw first. Ids count up from 0 in the order markers are added, which is how the
 * tests tell markers apart.
 */
#include "foundation/meshreview/meshreviewpointmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

#include "configsettings/configmanager.h"
#include "foundation/meshreview/meshreviewproject.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projectfileio/metadatafixture.h"
#include "support/freshsettings.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

using ReviewPoint = MeshReviewPointManager::ReviewPoint;
using MeshPtr = MeshReviewPointManager::MeshPtr;

// A mesh set in review mode with the meshes the test adds.
class ReviewedMeshSet : public MeshReviewProject {
 public:
  bool GetMeshReviewMode() const override { return reviewMode; }
  MeshPtr GetReviewMesh() const override { return reviewMesh; }
  glm::mat4 GetMeshSetModelMatrix() const override { return model; }
  // The map is copied but its pointers lead to the same entries, so a grade or time set by a load
  // shows in the mesh the test holds.
  std::map<std::string, MeshPtr> GetMeshEntries() const override { return meshes; }

  // Adding a name again replaces the entry in the map; a pointer returned earlier then keeps the
  // old entry alive, outside the project.
  MeshPtr Add(const std::string& name, int grade = 0, float reviewTime = 0.0f) {
    auto mesh = std::make_shared<MeshEntry>(MeshEntry{name, grade, reviewTime});
    meshes[name] = mesh;
    return mesh;
  }

  bool reviewMode = true;
  MeshPtr reviewMesh;
  glm::mat4 model{1.0f};
  std::map<std::string, MeshPtr> meshes;
};

std::vector<int> ReviewIds(const std::vector<ReviewPoint>& points) {
  std::vector<int> ids;
  for (const ReviewPoint& point : points) ids.push_back(point.id);
  return ids;
}

Json::Value ParsedReview(const std::string& text) {
  Json::Value document;
  Json::Reader().parse(text, document);
  return document;
}

class MeshReviewPointManagerTest : public testing::Test {
 protected:
  // Runs after the members are built, so the multiplier goes into the fresh settings. At 2 instead
  // of 1, a marker size that left it out would show.
  MeshReviewPointManagerTest() {
    ConfigManager::SetFloatVariable("radiusMultiplier", 2.0f);
    m_manager.InjectProject(&m_meshSet);
    m_manager.InjectDB(m_db);
  }

  // The stored value: the int32 byte count must match the text after it.
  std::string StoredReviewText() const {
    std::string bytes;
    // A missing key and a value too short for the count both give "", which the tests read as
    // nothing stored. An empty review is 20 characters of text, so its value is 24 bytes with a
    // count of 20.
    if (!m_db.Get("default::meshReview", bytes) || bytes.size() < 4) return "";
    int32_t count = 0;
    // Copied out rather than read through a cast pointer, since the string's bytes need not be
    // aligned for an int32.
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(static_cast<size_t>(count), bytes.size() - 4);
    return bytes.substr(4);
  }
  std::vector<GeometryVertex> DrawnReviewMarkers() {
    // A new renderer for each call, so the vertices returned come from this one Update and do not
    // pile up over calls.
    GeometryRenderer renderer(0);
    m_manager.Update(renderer);
    return renderer.GetVertices();
  }

  // Members are destroyed in reverse order: the manager goes before the mesh set whose address it
  // was given, and the database accessor before the fixture that created it.
  testing_support::FreshSettings m_settings;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  ReviewedMeshSet m_meshSet;
  MeshReviewPointManager m_manager;
};

TEST_F(MeshReviewPointManagerTest, AnEmptyReviewIsStoredAsANullListThatPythonReadsAndThatLoadsBack) {
  // No marker was added, so the flag is set by hand to have the empty review stored.
  m_manager.SetDirty(true);
  DrawnReviewMarkers();
  const std::string text = StoredReviewText();
  EXPECT_EQ(text, "{\"meshReview\":null}\n");
  EXPECT_FALSE(m_manager.GetIsDirty());

  testing_support::TempFolder folder;
  const std::string path = folder.WriteFile("review.json", text).string();
  EXPECT_EQ(testing_support::Python3Output("import json, sys; print(json.load(open(sys.argv[1])))", path),
            "{'meshReview': None}\n");

  // A stored null list counts as a review and loads with true, unlike a missing value or a missing
  // member, which give false in the next test.
  EXPECT_TRUE(m_manager.LoadFromDB());
  EXPECT_EQ(m_manager.GetNextId(), 0);
  EXPECT_TRUE(m_manager.GetCurrentStroke().empty());
  EXPECT_EQ(m_manager.WriteJSON(), ParsedReview("{\"meshReview\":null}"));
}

TEST_F(MeshReviewPointManagerTest, NothingStoredOrADocumentWithoutTheMemberLoadsNothing) {
  const MeshPtr mesh = m_meshSet.Add("a");
  // This marker must outlast both failed loads: the held review may be dropped only once a
  // document with the member has been found.
  m_manager.AddPoint(glm::vec3(1.0f), 0, mesh);
  EXPECT_FALSE(m_manager.LoadFromDB());
  m_db.PutJSON("default::meshReview", ParsedReview("{\"other\":1}"));
  EXPECT_FALSE(m_manager.LoadFromDB());
  EXPECT_EQ(m_manager.GetPoints(mesh).size(), 1u);
}

TEST_F(MeshReviewPointManagerTest, AMeshUnderReviewIsListedWithItsGradeAndTimeEvenWithoutMarkers) {
  // Being the mesh under review is what gets "cell" listed, as it has no markers. Its grade 2 is
  // written as "Bad".
  m_meshSet.reviewMesh = m_meshSet.Add("cell", 2, 1.5f);
  m_manager.SetDirty(true);
  DrawnReviewMarkers();
  EXPECT_EQ(StoredReviewText(),
            "{\"meshReview\":[{\"grade\":\"Bad\",\"label\":\"cell\",\"pointMarkers\":null,\"reviewTime\":1.5}]}\n");
  // A grade the texts do not cover is written as not reviewed.
  m_meshSet.reviewMesh->grade = 7;
  EXPECT_EQ(m_manager.WriteJSON()["meshReview"][0]["grade"], "Unreviewed");
}

TEST_F(MeshReviewPointManagerTest, MarkersAreWrittenAlphabeticallyAndOnlyANonZeroDirectionIsWritten) {
  const MeshPtr mesh = m_meshSet.Add("m", 1, 0.25f);
  m_manager.AddPoint(glm::vec3(0.5f, -1.0f, 2.0f), glm::vec3(0.0f, 0.0f, 1.0f), 3, mesh);
  m_manager.AddPoint(glm::vec3(1.0f, 2.0f, 3.0f), 4, mesh);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN in the direction makes it count as none: the marker is kept and written without
  // direction members. In a position the same NaN makes AddPoint refuse the marker.
  m_manager.AddPoint(glm::vec3(0.0f), glm::vec3(nan, 0.0f, 0.0f), 5, mesh);
  // A host's marker at a position that is not finite was kept and written
  // as a number no reader takes back.
  const float inf = std::numeric_limits<float>::infinity();
  // Each component is the bad one in turn, so a check of x alone would not pass. Colour 6 must not
  // turn up in the text below.
  for (const glm::vec3& nowhere : {glm::vec3(nan, 0.0f, 0.0f), glm::vec3(0.0f, inf, 0.0f), glm::vec3(0.0f, 0.0f, -inf)})
    EXPECT_FALSE(m_manager.AddPoint(nowhere, 6, mesh));
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  EXPECT_EQ(Json::writeString(compact, m_manager.WriteJSON()),
            "{\"meshReview\":[{\"grade\":\"Good\",\"label\":\"m\",\"pointMarkers\":["
            "{\"color\":3,\"direction_x\":0.0,\"direction_y\":0.0,\"direction_z\":1.0,\"x\":0.5,\"y\":-1.0,\"z\":2.0},"
            "{\"color\":4,\"x\":1.0,\"y\":2.0,\"z\":3.0},"
            "{\"color\":5,\"x\":0.0,\"y\":0.0,\"z\":0.0}],\"reviewTime\":0.25}]}");
}

TEST_F(MeshReviewPointManagerTest, ALoadReplacesTheReviewWithIdsInDocumentOrder) {
  const MeshPtr a = m_meshSet.Add("a");
  const MeshPtr b = m_meshSet.Add("b");
  const MeshPtr c = m_meshSet.Add("c", 1, 9.0f);
  // Takes id 0 before the load, so the ids expected below also show that numbering starts over.
  m_manager.AddPoint(glm::vec3(9.0f), 0, c);
  m_db.PutJSON("default::meshReview", ParsedReview(R"({"meshReview":[
      {"label":"a","grade":"Good","reviewTime":2.5,"pointMarkers":[
          {"color":1,"x":1,"y":2,"z":3},{"color":2,"x":4,"y":5,"z":6,"direction_x":0.5}]},
      {"label":"gone","grade":"Bad","pointMarkers":[{"color":0,"x":0,"y":0,"z":0}]},
      {"label":"b","grade":"Bad","reviewTime":1,"pointMarkers":[{"color":8,"x":7,"y":8,"z":9}]},
      {"label":"c","grade":"Unreviewed","reviewTime":4,"pointMarkers":null}]})"));
  // The second load must give the same ids and counts as the first: markers are replaced, not
  // added to, and numbering does not go on from 3.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(m_manager.LoadFromDB());
    const std::vector<ReviewPoint> onA = m_manager.GetPoints(a);
    // The ids run on across meshes: 0 and 1 on a, then 2 on b. The marker of "gone", a label no
    // mesh has, takes no id, so the next one is 3.
    EXPECT_EQ(ReviewIds(onA), (std::vector<int>{0, 1}));
    ASSERT_EQ(onA.size(), 2u);
    EXPECT_EQ(onA[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(onA[0].direction, glm::vec3(0.0f));
    // Only direction_x is in the document; the two absent components read as 0.
    EXPECT_EQ(onA[1].direction, glm::vec3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(ReviewIds(m_manager.GetPoints(b)), std::vector<int>{2});
    EXPECT_TRUE(m_manager.GetPoints(c).empty()) << "the held markers are dropped";
    EXPECT_EQ(m_manager.GetNextId(), 3);
    EXPECT_EQ(ReviewIds(m_manager.GetCurrentStroke()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(a->grade, 1);
    EXPECT_EQ(b->grade, 2);
    EXPECT_EQ(c->grade, 0);
    EXPECT_EQ(a->reviewTime, 2.5f);
    EXPECT_EQ(c->reviewTime, 4.0f);
  }
  // The mesh listed without markers stays listed (meshes go in the order
  // of their records' addresses).
  std::map<std::string, Json::Value> writtenByLabel;
  // Kept in a variable because the loop walks a reference into it; looping over a member of the
  // returned temporary could leave that reference dangling.
  const Json::Value written = m_manager.WriteJSON();
  for (const Json::Value& meshObject : written["meshReview"])
    writtenByLabel[meshObject["label"].asString()] = meshObject;
  // Three and not four: the record of "gone" was not kept for writing back.
  ASSERT_EQ(writtenByLabel.size(), 3u);
  EXPECT_TRUE(writtenByLabel["c"]["pointMarkers"].isNull());
  EXPECT_EQ(writtenByLabel["c"]["grade"], "Unreviewed");
}

TEST_F(MeshReviewPointManagerTest, MembersOfTheWrongTypeReadAsMissing) {
  const MeshPtr a = m_meshSet.Add("a", 2, 3.0f);
  // The entry for a has a number for a grade and text for a time, which must reset its 2 and 3.0
  // to 0. The string "1" is not converted to a number, so of the position only z survives. The
  // bare 7 makes no marker, and the last two list items match no mesh.
  const Json::Value document = ParsedReview(R"({"meshReview":[
      {"label":"a","grade":5,"reviewTime":"long","pointMarkers":[
          {"color":"red","x":"1","y":[2],"z":3,"direction_x":{}}, 7]},
      {"label":["a"]}, "not an object"]})");
  EXPECT_TRUE(m_manager.ReadJSON(document));
  EXPECT_EQ(a->grade, 0);
  EXPECT_EQ(a->reviewTime, 0.0f);
  const std::vector<ReviewPoint> points = m_manager.GetPoints(a);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].color, 0);
  EXPECT_EQ(points[0].position, glm::vec3(0.0f, 0.0f, 3.0f));
  EXPECT_EQ(points[0].direction, glm::vec3(0.0f));
  // Unlike LoadFromDB with a missing member, ReadJSON returns true for these shapes too, and after
  // them the markers read above are gone.
  EXPECT_TRUE(m_manager.ReadJSON(ParsedReview("[1, 2]")));
  EXPECT_TRUE(m_manager.ReadJSON(ParsedReview(R"({"meshReview":"none"})")));
  EXPECT_TRUE(m_manager.GetPoints(a).empty());
}

TEST_F(MeshReviewPointManagerTest, TheNearestMarkerIsTheFirstOfTheNearestOnesOfTheMeshUnderReview) {
  // A manager with no project injected must still answer, with id -1 and the colour for no marker.
  MeshReviewPointManager alone;
  EXPECT_EQ(alone.GetNearestPoint(glm::vec3(0.0f)).id, -1);
  EXPECT_EQ(alone.GetNearestPoint(glm::vec3(0.0f)).color, MeshReviewPointManager::kNoMarkerColor);

  m_meshSet.reviewMesh = m_meshSet.Add("under review");
  const MeshPtr other = m_meshSet.Add("other");
  // Lies exactly at the point asked for, but on a mesh not under review, so it must not be found.
  // It uses up id 0.
  m_manager.AddPoint(glm::vec3(0.0f), 1, other);
  ReviewPoint nearest = m_manager.GetNearestPoint(glm::vec3(0.0f));
  EXPECT_EQ(nearest.id, -1);
  EXPECT_EQ(nearest.color, 9);

  m_manager.AddPoint(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), 2, m_meshSet.reviewMesh);
  m_manager.AddPoint(glm::vec3(1, 0, 0), 3, m_meshSet.reviewMesh);
  m_manager.AddPoint(glm::vec3(5, 0, 0), 4, m_meshSet.reviewMesh);
  // Ids 1 and 2 both lie at distance 1 from the origin, and the one added first wins. The result
  // leaves out the marker's direction: (0, 1, 0) comes back as zero.
  nearest = m_manager.GetNearestPoint(glm::vec3(0.0f));
  EXPECT_EQ(nearest.id, 1);
  EXPECT_EQ(nearest.color, 2);
  EXPECT_EQ(nearest.position, glm::vec3(-1, 0, 0));
  EXPECT_EQ(nearest.direction, glm::vec3(0.0f));
  EXPECT_EQ(m_manager.GetNearestPoint(glm::vec3(100, 0, 0)).id, 3) << "no reach limit";
}

TEST_F(MeshReviewPointManagerTest, StrokesAreFiledUnderTheLastMarkerAndUndoneFromThere) {
  const MeshPtr mesh = m_meshSet.Add("m");
  m_meshSet.reviewMesh = mesh;
  // With neither markers nor a stroke there is no id to file under, and the commit must pass
  // without effect.
  m_manager.CommitStroke(mesh);
  EXPECT_TRUE(m_manager.GetPoints(mesh).empty());

  m_manager.AddPoint(glm::vec3(0.0f), 0, mesh);
  m_manager.AddPoint(glm::vec3(1.0f), 0, mesh);
  m_manager.CommitStroke(mesh);
  EXPECT_TRUE(m_manager.GetCurrentStroke().empty());
  m_manager.AddPoint(glm::vec3(2.0f), 0, mesh);
  m_manager.CommitStroke(mesh);
  // Committing empty changes nothing; undo reaches the stroke under id 2,
  // then the one under id 1.
  m_manager.CommitStroke(mesh);
  m_manager.UndoLastStroke(mesh);
  EXPECT_EQ(ReviewIds(m_manager.GetPoints(mesh)), (std::vector<int>{0, 1}));
  m_manager.UndoLastStroke(mesh);
  EXPECT_TRUE(m_manager.GetPoints(mesh).empty());

  // A second commit under the same last marker replaces the first stroke.
  m_manager.AddPoint(glm::vec3(3.0f), 0, mesh);
  m_manager.CommitStroke(mesh);
  m_manager.ErasePoint(m_manager.GetPoints(mesh).back());
  m_manager.AddPoint(glm::vec3(4.0f), 0, mesh);
  m_manager.AddPoint(glm::vec3(5.0f), 0, mesh);
  m_manager.CommitStroke(mesh);
  m_manager.ErasePointFromMesh(m_manager.GetPoints(mesh).back(), mesh);
  m_manager.AddPoint(glm::vec3(6.0f), 0, mesh);
  m_manager.CommitStroke(mesh);
  m_manager.SetDirty(false);
  m_manager.UndoLastStroke(mesh);
  EXPECT_EQ(ReviewIds(m_manager.GetPoints(mesh)), std::vector<int>{4});
  // No stroke is filed under id 4: undo marks the review changed and
  // removes nothing.
  m_manager.SetDirty(false);
  m_manager.UndoLastStroke(mesh);
  EXPECT_TRUE(m_manager.GetIsDirty());
  EXPECT_EQ(ReviewIds(m_manager.GetPoints(mesh)), std::vector<int>{4});
}

TEST_F(MeshReviewPointManagerTest, ACommitOnAMeshWithoutMarkersKeepsTheStrokeCurrent) {
  const MeshPtr marked = m_meshSet.Add("marked");
  m_manager.AddPoint(glm::vec3(0.0f), 0, marked);
  // The mesh named in the commit has no last marker to file the stroke under, so marker 0 stays in
  // the current stroke instead of being lost.
  m_manager.CommitStroke(m_meshSet.Add("empty"));
  EXPECT_EQ(ReviewIds(m_manager.GetCurrentStroke()), std::vector<int>{0});
}

TEST_F(MeshReviewPointManagerTest, HiddenColoursAreKeptWrittenAndErasableButNeverDrawn) {
  const MeshPtr mesh = m_meshSet.Add("m");
  m_meshSet.reviewMesh = mesh;
  // The markers get ids 0 to 4 in this order, so points[2] has colour 9 and points[3] colour -1.
  // Only colour 0 is drawn; even 7, which has a colour of its own in the table, is not.
  for (int color : {7, 8, 9, -1, 0}) m_manager.AddPoint(glm::vec3(static_cast<float>(color)), color, mesh);
  const std::vector<GeometryVertex> drawn = DrawnReviewMarkers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].color, (GeometryColor{240, 0, 15, 255}));
  EXPECT_EQ(m_manager.WriteJSON()["meshReview"][0]["pointMarkers"].size(), 5u);

  const std::vector<ReviewPoint> points = m_manager.GetPoints(mesh);
  m_manager.SetDirty(false);
  // Ids 9 and -1 are out of the eraser's reach; the mesh-wise erase takes
  // them.
  m_manager.ErasePoint(points[2]);
  m_manager.ErasePoint(points[3]);
  EXPECT_FALSE(m_manager.GetIsDirty());
  // Colour 7 is not drawn either, yet ErasePoint does remove it. With ids 2 and 3 taken by the
  // calls below, 1 and 4 are left.
  m_manager.ErasePoint(points[0]);
  EXPECT_TRUE(m_manager.GetIsDirty());
  m_manager.ErasePointFromMesh(points[2], mesh);
  m_manager.ErasePointFromMesh(points[3], mesh);
  EXPECT_EQ(ReviewIds(m_manager.GetPoints(mesh)), (std::vector<int>{1, 4}));
}

TEST_F(MeshReviewPointManagerTest, MarkersAreDrawnThroughTheModelMatrixAtTheScaledRadius) {
  const MeshPtr mesh = m_meshSet.Add("m");
  m_meshSet.reviewMesh = mesh;
  m_meshSet.model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::vec3(2.0f));
  m_manager.AddPoint(glm::vec3(1, 0, 0), 6, mesh);
  m_manager.AddPoint(glm::vec3(0, 1, 0), 1, m_meshSet.Add("not under review"));
  GeometryRenderer renderer(0);
  m_manager.Update(renderer);
  ASSERT_EQ(renderer.GetVertices().size(), 1u);
  const GeometryVertex& vertex = renderer.GetVertices()[0];
  // The matrix scales before it translates: (1, 0, 0) becomes (2, 0, 0), then (3, 2, 3).
  EXPECT_EQ(vertex.position, glm::vec3(3, 2, 3));
  // The size is doubled once, to 0.01. The setting and the model's scale are both 2, so a size
  // that took in both would be 0.02.
  EXPECT_FLOAT_EQ(vertex.size, 2.0f * 0.005f);
  EXPECT_EQ(vertex.color, (GeometryColor{139, 0, 139, 255}));
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowPoints).size(), 1u);
}

TEST_F(MeshReviewPointManagerTest, OutsideReviewModeNothingIsDrawnOrStoredUntilItIsOn) {
  const MeshPtr mesh = m_meshSet.Add("m");
  m_meshSet.reviewMesh = mesh;
  // Adding a marker marks the review dirty by itself. The flag must stay set while review mode is
  // off, so that the first Update with it on still stores the marker.
  m_manager.AddPoint(glm::vec3(0.0f), 0, mesh);
  m_meshSet.reviewMode = false;
  EXPECT_TRUE(DrawnReviewMarkers().empty());
  EXPECT_EQ(StoredReviewText(), "");
  EXPECT_TRUE(m_manager.GetIsDirty());
  // Demo mode does not hold the store back.
  ConfigManager::SetBoolVariable("demoMode", true);
  m_meshSet.reviewMode = true;
  EXPECT_EQ(DrawnReviewMarkers().size(), 1u);
  EXPECT_EQ(ParsedReview(StoredReviewText())["meshReview"][0]["pointMarkers"].size(), 1u);
  EXPECT_FALSE(m_manager.GetIsDirty());
}

TEST(MeshReviewColorsTest, TheMarkerTableAndItsBlackOutside) {
  const struct {
    int index;
    glm::ivec3 color;
  } kMeshReviewColorCases[] = {{0, {240, 0, 15}},  {1, {255, 127, 0}}, {2, {255, 240, 15}}, {3, {0, 240, 15}},
                               {4, {0, 255, 255}}, {5, {0, 0, 255}},   {6, {139, 0, 139}},  {7, {250, 250, 250}},
                               {8, {0, 0, 0}},     {-1, {0, 0, 0}},    {1000, {0, 0, 0}}};
  for (const auto& c : kMeshReviewColorCases)
    EXPECT_EQ(MeshReviewPointManager::GetColorByID(c.index), c.color) << c.index;
  EXPECT_EQ(MeshReviewPointManager::GetDefaultPointRadius(), 0.005f);
}

}  // namespace
