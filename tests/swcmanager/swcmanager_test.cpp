// The skeleton manager: loading from the database, the lookups and the
// components, and the five edits with the records they store.
#include "swcmanager/swcmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <boost/filesystem/operations.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "projectfileio/metadatafixture.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "swcmanager/swcgenerator.h"
#include "swcmanager/swcgraphids.h"

namespace {

class SWCManagerTest : public testing::Test {
 protected:
  // These settings change what the edits do: demo mode keeps them out of the database, and loop
  // control refuses some edges. Both start switched off.
  void SetUp() override {
    ConfigManager::SetBoolVariable("loopControl", false);
    ConfigManager::SetBoolVariable("componentColoring", false);
    ConfigManager::SetBoolVariable("demoMode", false);
  }

  // Takes the full key, unlike the helpers below: a record put as swcVertices::2 is found under
  // default::swcVertices::2.
  bool Has(const std::string& key) const {
    std::string bytes;
    return m_db.Get(key, bytes);
  }
  void StoreVertex(int64_t id) {
    m_db.PutExperimentRecord("swcVertices::" + std::to_string(id), SWCP::Vertex(id, 1, 0, 0, 0, 1.0f));
  }
  void StoreEdge(int64_t parent, int64_t child) {
    m_db.PutExperimentRecord("edge::" + std::to_string(parent) + "-" + std::to_string(child), SWCP::Edge(parent, child));
  }
  // A manager loaded from the database, as a project makes it.
  std::unique_ptr<SWCManager> Loaded() {
    auto manager = std::make_unique<SWCManager>();
    manager->InjectDB(m_db);
    return manager;
  }
  // The chain 1-2-3, stored and loaded.
  std::unique_ptr<SWCManager> Chain() {
    // The vertices coincide at the origin; the tests using this chain care about ids and
    // connections, and positions are set where needed.
    for (int64_t id : {1, 2, 3}) StoreVertex(id);
    StoreEdge(1, 2);
    StoreEdge(2, 3);
    return Loaded();
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
};

TEST_F(SWCManagerTest, AnEmptyDatabaseLoadsAnEmptySkeleton) {
  auto manager = Loaded();
  EXPECT_TRUE(manager->GetGraph().vertices.empty());
  EXPECT_EQ(manager->GetComponentCount(), 0);
  EXPECT_EQ(manager->GetVertex(0), glm::vec4(0.000001f, 0.0f, 0.0f, 0.0f));
}

// Projects imported before the imports refused them may store the vertex
// -1 (the tools' mark for no vertex) or an edge to a vertex the skeleton
// lacks. The load leaves those out with one warning and keeps every other
// vertex, and what reads the skeleton afterwards (components, proofreading,
// exports, Sholl) sees only vertices it holds.
TEST_F(SWCManagerTest, ALoadLeavesOutTheVertexMinusOneAndEdgesToMissingVertices) {
  using Edges = testing_support::SWCEdgeIds;
  // The stored lists go into the database; ids and edges are what the load should keep of them,
  // and the counts below follow from the kept part.
  struct Case {
    const char* name;
    std::vector<int64_t> stored;
    Edges storedEdges;
    std::vector<int64_t> ids;
    Edges edges;
    int64_t components;
    // Proofreading's roots: one per component with an edge.
    int32_t roots;
    const char* warned;
  };
  // In the first case 3 loses its edge but stays, so the components are 1-2, 4-5 and 3 alone, and
  // two of them have an edge. In the second, 0-1 and the lone 2 remain: two components, one root.
  const Case cases[] = {
      {"edges to a vertex the skeleton lacks", {1, 2, 3, 4, 5}, {{1, 2}, {4, 5}, {2, 99}, {98, 3}},
       {1, 2, 3, 4, 5}, {{1, 2}, {4, 5}}, 3, 2,
       "The stored skeleton: 2 edges naming vertices it lacks (2-99, 98-3) are left out"},
      {"the vertex -1 and its edges", {-1, 0, 1, 2}, {{-1, 0}, {0, 1}, {5, -1}}, {0, 1, 2}, {{0, 1}}, 2, 1,
       "The stored skeleton: the vertex -1 (the tools' mark for no vertex) and 2 edges naming vertices it lacks "
       "(-1-0, 5--1) are left out; the records stay as they are"},
  };
  const ProjectIO::CoordinateFrame frame(glm::vec3(1.0f), glm::vec3(10.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the skeleton of the case before has to go first.
    SWCStore(m_db).DeleteSkeleton();
    for (int64_t id : c.stored) StoreVertex(id);
    for (const auto& [parent, child] : c.storedEdges) StoreEdge(parent, child);
    // A capture of its own for each case, made just before the load, so the count of warnings
    // below belongs to this load.
    testing_support::LogCapture log;
    SWCManager manager(true);
    manager.InjectDB(m_db);
    const SWCP::Graph graph = manager.GetGraph();
    EXPECT_EQ(testing_support::SWCVertexIds(graph), c.ids);
    EXPECT_EQ(testing_support::SWCEdgeIdsOf(graph), c.edges);
    EXPECT_EQ(manager.GetComponentCount(), c.components);
    const std::vector<std::string> calls = log.Calls();
    const auto warning = [](const std::string& call) { return call.find("The stored skeleton:") != std::string::npos; };
    // Two dropped edges, or the vertex and its edges together, still make a single warning.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), warning), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.warned)) << log.Text();
    // The load marks the roots as visited and nothing else, so the visited count equals the number
    // of roots.
    EXPECT_EQ(manager.GetVisitedCount(), c.roots) << "a root's child is no root";
    EXPECT_TRUE(Has("default::edge::" + std::to_string(c.storedEdges.back().first) + "-" +
                    std::to_string(c.storedEdges.back().second)))
        << "the records left out stay as they are";

    testing_support::TempFolder out;
    EXPECT_TRUE(manager.DumpSWC(out / "cell.swc", frame, "P"));
    // The export writes a file per component, numbered from 0, so the last number is the count
    // less one: three components end with cell00002.swc.
    EXPECT_TRUE(boost::filesystem::exists(out / ("cell0000" + std::to_string(c.components - 1) + ".swc")));
    EXPECT_TRUE(manager.DumpHOC(out / "cell.hoc", frame, "P"));
    EXPECT_TRUE(manager.DumpAdjListCSV(out / "adjacency.csv"));
    // Starts from the first kept vertex, so the table is built over the cleaned skeleton and has
    // to come out non-empty.
    manager.SetShollOrigin(c.ids.front());
    manager.SetShollRadius(1.0f);
    EXPECT_FALSE(manager.ShollTable("um").empty());
  }
}

TEST_F(SWCManagerTest, AStoredVisitedMarkLoadsAsUnvisited) {
  SWCP::Vertex vertex(1, 1, 0, 0, 0, 1.0f);
  // The mark is set in the stored record on purpose; the load must reset it, so a visit cannot be
  // carried over through the database.
  vertex.visited = true;
  m_db.PutExperimentRecord("swcVertices::1", vertex);
  EXPECT_FALSE(Loaded()->GetGraph().vertices.at(0).visited);
}

TEST_F(SWCManagerTest, TheSectionRecordReadLaterWins) {
  StoreVertex(5);
  m_db.PutExperimentRecord("sectionMapping::5-1", SWCP::SectionMapping{5, 1});
  m_db.PutExperimentRecord("sectionMapping::5-2", SWCP::SectionMapping{5, 2});
  auto manager = Loaded();
  EXPECT_EQ(manager->GetSectionOf(5), 2);
  // A vertex without a section record answers -1.
  EXPECT_EQ(manager->GetSectionOf(6), -1);
}

TEST_F(SWCManagerTest, GetVertexAnswersScenePositionsAndHelperNodes) {
  m_db.PutExperimentRecord("swcVertices::4", SWCP::Vertex(4, 1, 1.0, 2.0, 3.0, 0.5f));
  auto manager = Loaded();
  manager->SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)));
  // The radius comes first, then the position with the skeleton's transform applied: x is 1 + 10 =
  // 11.
  EXPECT_EQ(manager->GetVertex(4), glm::vec4(0.5f, 11.0f, 2.0f, 3.0f));
  manager->SetHelperNodes({{7.0, 8.0, 9.0}});
  // With false as the second argument, the number is an index into the helper nodes. They come
  // back as they were set, with radius 1 and without the shift by 10 that the skeleton's vertices
  // get.
  EXPECT_EQ(manager->GetVertex(0, false), glm::vec4(1.0f, 7.0f, 8.0f, 9.0f));
  for (int64_t outside : {-1, 1, 1000}) EXPECT_EQ(manager->GetVertex(outside, false), glm::vec4(0.000001f, 0, 0, 0));
}

TEST_F(SWCManagerTest, InsertsHandOutTheNextIdAndReuseTheLargestAfterItsDeletion) {
  auto manager = Loaded();
  EXPECT_EQ(manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1), 0);
  EXPECT_EQ(manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1), 1);
  EXPECT_EQ(manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1), 2);
  // The next id is the largest one held plus 1. With 2 gone, the largest is 1, so 2 is handed out
  // a second time.
  manager->DeletePoint(2);
  EXPECT_FALSE(Has("default::swcVertices::2"));
  EXPECT_EQ(manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1), 2);
  const SWCP::Graph graph = manager->GetGraph();
  // A point added by hand counts as visited at once, unlike one that was loaded.
  EXPECT_TRUE(graph.vertices.back().visited);
  // A freshly inserted point has component 0, meaning none, until an edge joins it to another or
  // the components are computed anew.
  EXPECT_EQ(manager->GetComponentOf(2), 0);
}

// The tools take -1 for no vertex: a vertex of that id could not be picked,
// and the tracing tool would not join the next point to it.
TEST_F(SWCManagerTest, AnInsertAfterIdsEndingAtMinusTwoHandsOutZero) {
  // The largest id here is -2, so adding 1 would give -1; that value must be stepped over.
  for (int64_t id : {-3, -2}) StoreVertex(id);
  auto manager = Loaded();
  EXPECT_EQ(manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1), 0);
  EXPECT_EQ(manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1), 1);
  EXPECT_FALSE(Has("default::swcVertices::-1"));
}

// An SWC file may number a sample with the largest 64-bit id: one more
// overflowed, and every point added after it got the same id, each
// replacing the one before in the project.
TEST_F(SWCManagerTest, InsertsAfterTheLargestIdTakeTheFreeIdsFromZeroUp) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  // The largest id has no successor, so the inserts fill gaps from 0 up. With 0, 1 and 3 taken,
  // the new ids are 2, 4 and 5. Free negative ids are not used, as the last case shows.
  const struct {
    std::vector<int64_t> stored;
    std::vector<int64_t> inserted;
  } cases[] = {
      {{kLargest}, {0, 1, 2}},
      {{0, 1, 3, kLargest - 1, kLargest}, {2, 4, 5}},
      {{std::numeric_limits<int64_t>::min(), -5, kLargest}, {0, 1}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.stored.front());
    m_db.DeleteExperimentKeysWithPrefix("swcVertices::");
    for (int64_t id : test.stored) StoreVertex(id);
    auto manager = Loaded();
    for (int64_t expected : test.inserted) EXPECT_EQ(manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1), expected);
    // The vertex count must grow by one for each insert; an id given out twice would replace a
    // vertex and leave the total too small.
    EXPECT_EQ(manager->GetGraph().vertices.size(), test.stored.size() + test.inserted.size());
    for (int64_t expected : test.inserted) EXPECT_TRUE(Has("default::swcVertices::" + std::to_string(expected)));
  }
}

TEST_F(SWCManagerTest, InsertedPointsAreKeptInTheSkeletonFrameAndStoredInVoxels) {
  // The voxel size has to be in the database before the manager is loaded from it.
  m_db.PutVec3("voxelSize", glm::vec3(0.5f, 0.5f, 2.0f));
  auto manager = Loaded();
  const int64_t id = manager->InsertPoint(glm::vec3(1.0f, 1.0f, 4.0f), 1.0f, 2);
  const SWCP::Vertex stored = m_db.GetExperimentValue("swcVertices::" + std::to_string(id), SWCP::Vertex());
  // The position is divided by the voxel size axis by axis: 1 / 0.5, 1 / 0.5 and 4 / 2 give 2
  // each. The radius is stored undivided.
  EXPECT_EQ(stored.x, 2.0);
  EXPECT_EQ(stored.y, 2.0);
  EXPECT_EQ(stored.z, 2.0);
  EXPECT_EQ(stored.radius, 1.0f);
  EXPECT_EQ(stored.type, 2);

  manager->SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)));
  const int64_t moved = manager->InsertPoint(glm::vec3(10.0f, 5.0f, 5.0f), 1.0f, 2);
  // In memory the point is in the skeleton's frame: the scene position (10, 5, 5) with the shift
  // by 10 taken off is (0, 5, 5). It is not in voxels, or y would be 10.
  const SWCP::Vertex kept = manager->GetGraph().vertices.back();
  EXPECT_EQ(kept.id, moved);
  EXPECT_EQ(kept.x, 0.0);
  EXPECT_EQ(kept.y, 5.0);
  EXPECT_EQ(kept.z, 5.0);
}

TEST_F(SWCManagerTest, InsertEdgeTakesTheChildFirstAndJoinsComponents) {
  auto manager = Loaded();
  for (int i = 0; i < 6; ++i) manager->InsertPoint(glm::vec3(static_cast<float>(i)), 1.0f, 1);
  // The arguments are child 5, then parent 4, while the record's key puts the parent first:
  // edge::4-5. Swapping them would turn the edge round without any error.
  manager->InsertEdge(5, 4);
  EXPECT_EQ(m_db.GetExperimentValue("edge::4-5", SWCP::Edge()).idParent, 4);
  EXPECT_EQ(m_db.GetExperimentValue("edge::4-5", SWCP::Edge()).idChild, 5);
  EXPECT_EQ(manager->GetComponentMembers(1), (std::vector<int64_t>{4, 5}));
  // Vertex 3 joins component 1, which now has three members, and the next edge makes 0 and 1
  // component 2.
  manager->InsertEdge(3, 4);
  manager->InsertEdge(1, 0);
  // The larger component keeps its number.
  manager->InsertEdge(0, 3);
  EXPECT_EQ(manager->GetComponentOf(0), 1);
  EXPECT_EQ(manager->GetComponentOf(1), 1);
  // The smaller component is appended to the larger one's member list, child end of the new edge
  // first, and its old number is left empty.
  EXPECT_EQ(manager->GetComponentMembers(1), (std::vector<int64_t>{4, 5, 3, 0, 1}));
  EXPECT_TRUE(manager->GetComponentMembers(2).empty());
}

TEST_F(SWCManagerTest, LoopControlRefusesAnEdgeInsideAComponent) {
  for (bool loopControl : {true, false}) {
    ConfigManager::SetBoolVariable("loopControl", loopControl);
    // Each round needs an empty database of its own; with the fixture's shared one, the second
    // round would start with the vertices and edges of the first.
    testing_support::MetadataFixture fixture;
    ProjectIO::DBAccessor db = fixture.Create();
    SWCManager manager;
    manager.InjectDB(db);
    for (int i = 0; i < 3; ++i) manager.InsertPoint(glm::vec3(static_cast<float>(i)), 1.0f, 1);
    EXPECT_TRUE(manager.InsertEdge(1, 0));
    EXPECT_TRUE(manager.InsertEdge(2, 1));
    // The chain 0-1-2 is already one component, so an edge from 2 back to 0 would close a loop.
    // With loop control off, the same edge is taken and stored.
    EXPECT_EQ(manager.InsertEdge(0, 2), !loopControl);
    EXPECT_EQ(manager.GetGraph().edges.size(), loopControl ? 2u : 3u);
    std::string bytes;
    EXPECT_EQ(db.Get("default::edge::2-0", bytes), !loopControl);
  }
}

// An edge from a vertex to itself, or to an id the skeleton does not hold,
// would be written as a sample that is its own parent or names none: the
// skeleton, its store and its SWC text stay as they were.
TEST_F(SWCManagerTest, AnEdgeToItselfOrToAMissingVertexIsRefused) {
  const struct {
    int64_t child;
    int64_t parent;
    const char* logged;
  } cases[] = {
      {2, 2, "from parent 2 to child 2 is refused: a vertex cannot be its own parent"},
      {42, 3, "from parent 3 to child 42 is refused: the skeleton holds no vertex 42"},
      {1, 42, "from parent 42 to child 1 is refused: the skeleton holds no vertex 42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    // Storing the chain again puts the same records under the same keys, so each case starts from
    // the same skeleton.
    auto manager = Chain();
    std::string before;
    SWCP::Generator().Write(before, manager->GetGraph());
    const int64_t components = manager->GetComponentCount();
    // Created after the chain is loaded, so the one error counted below can only come from the
    // refused edge.
    testing_support::LogCapture log;
    EXPECT_FALSE(manager->InsertEdge(c.child, c.parent));
    const std::vector<std::string> calls = log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("E: ")), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    std::string after;
    SWCP::Generator().Write(after, manager->GetGraph());
    EXPECT_EQ(after, before);
    EXPECT_EQ(manager->GetComponentCount(), components);
    EXPECT_EQ(manager->GetComponentOf(42), 0);
    // A manager loaded afresh shows the database: the refused edge has left no record there
    // either.
    EXPECT_EQ(testing_support::SWCEdgeIdsOf(Loaded()->GetGraph()), (testing_support::SWCEdgeIds{{1, 2}, {2, 3}}));
  }
}

TEST_F(SWCManagerTest, DeletingTheMiddleOfAChainRemovesItsRecordsAndSplitsIt) {
  auto manager = Chain();
  manager->DeletePoint(2);
  EXPECT_FALSE(Has("default::swcVertices::2"));
  EXPECT_FALSE(Has("default::edge::1-2"));
  EXPECT_FALSE(Has("default::edge::2-3"));
  EXPECT_TRUE(Has("default::swcVertices::1"));
  const SWCP::Graph graph = manager->GetGraph();
  EXPECT_EQ(graph.vertices.size(), 2u);
  EXPECT_TRUE(graph.edges.empty());
  // The two ends must land in different components, and both need a real number: 0 would mean that
  // a part was left without one after the split.
  EXPECT_NE(manager->GetComponentOf(1), manager->GetComponentOf(3));
  EXPECT_NE(manager->GetComponentOf(1), 0);
  EXPECT_NE(manager->GetComponentOf(3), 0);
  EXPECT_EQ(manager->GetVertex(2), glm::vec4(0.000001f, 0, 0, 0));
}

TEST_F(SWCManagerTest, EditsOfUnknownIdsChangeNothing) {
  auto manager = Chain();
  manager->DeletePoint(42);
  manager->UpdatePosition(42, glm::vec3(1.0f));
  manager->UpdateType(42, 7);
  // Moving or retyping an unknown vertex must not create a record for it, which a later load would
  // bring in as a new vertex.
  EXPECT_FALSE(Has("default::swcVertices::42"));
  EXPECT_EQ(manager->GetGraph().vertices.size(), 3u);
}

TEST_F(SWCManagerTest, MovesAndRetypesStoreTheWholeRecord) {
  auto manager = Chain();
  manager->UpdatePosition(3, glm::vec3(4.0f, 5.0f, 6.0f));
  manager->UpdateType(3, 9);
  // Both edits are read from one record. The retype has to write the moved position along with the
  // new type, or it would put the old position back.
  const SWCP::Vertex stored = m_db.GetExperimentValue("swcVertices::3", SWCP::Vertex());
  EXPECT_EQ(stored.x, 4.0);
  EXPECT_EQ(stored.z, 6.0);
  EXPECT_EQ(stored.type, 9);
}

TEST_F(SWCManagerTest, InDemoModeOnlyMemoryChangesAndAReloadShowsTheStoredState) {
  auto manager = Chain();
  // Switched on after the chain is stored, so the database holds the three vertices and two edges
  // that the reload should bring back.
  ConfigManager::SetBoolVariable("demoMode", true);
  const int64_t added = manager->InsertPoint(glm::vec3(1.0f), 1.0f, 1);
  manager->InsertEdge(added, 3);
  manager->UpdatePosition(1, glm::vec3(9.0f));
  manager->UpdateType(1, 5);
  manager->DeletePoint(2);
  // Three vertices plus the added one less the deleted one is three again, so the count alone
  // would not tell the edited skeleton from the stored one; the edges, position and type below do.
  EXPECT_EQ(manager->GetGraph().vertices.size(), 3u);
  // Loading again into the same manager replaces what it held, including the added point and the
  // moved vertex.
  manager->InjectDB(m_db);
  const SWCP::Graph reloaded = manager->GetGraph();
  ASSERT_EQ(reloaded.vertices.size(), 3u);
  EXPECT_EQ(reloaded.edges.size(), 2u);
  EXPECT_EQ(reloaded.vertices[0].x, 0.0);
  EXPECT_EQ(reloaded.vertices[0].type, 1);
}

// A long traced axon: the walks keep their path on the heap, far deeper
// than recursion on a thread's stack could go, and a split repaints half of
// it in one pass. A walk recursing once a sample takes about 416 bytes of
// stack a sample in the sanitised build (160 without): 50000 samples need
// 20 MiB there, two and a half times the main thread's 8 MiB.
TEST_F(SWCManagerTest, ALongChainIsCountedAndSplitWithoutRecursion) {
  auto manager = Loaded();
  constexpr int64_t kSamples = 50000;
  // In demo mode the edits stay in memory, which spares the test about 100000 database writes.
  ConfigManager::SetBoolVariable("demoMode", true);
  for (int64_t i = 0; i < kSamples; ++i) manager->InsertPoint(glm::vec3(0.0f), 1.0f, 2);
  for (int64_t i = 1; i < kSamples; ++i) manager->InsertEdge(i, i - 1);
  // Numbers the components from scratch by walking the whole chain, instead of relying on the
  // joins made edge by edge above.
  manager->ComputeComponents();
  EXPECT_EQ(manager->GetComponentCount(), 1);
  EXPECT_EQ(manager->GetComponentMembers(1).size(), static_cast<size_t>(kSamples));
  // Removing vertex 25000 leaves 25000 samples in front (0 to 24999) and 24999 behind, together
  // one fewer than before.
  manager->DeletePoint(kSamples / 2);
  const int64_t front = manager->GetComponentOf(0);
  const int64_t back = manager->GetComponentOf(kSamples - 1);
  EXPECT_NE(front, back);
  EXPECT_EQ(manager->GetComponentMembers(front).size() + manager->GetComponentMembers(back).size(),
            static_cast<size_t>(kSamples - 1));
}

}  // namespace
