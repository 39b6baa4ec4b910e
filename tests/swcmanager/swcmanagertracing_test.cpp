// Assisted tracing: the helper graph over the candidate points, the
// shortest-path traces, their undo and their turning into skeleton
// vertices, checked against scipy on random points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "projectfileio/metadatafixture.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "swcmanager/swcmanager.h"

namespace {

using TraceIndices = std::vector<int64_t>;

// Keeps the helper node indices in trace order and drops the coordinates, so a path can be
// compared as a plain list.
TraceIndices IndicesOfTrace(const std::vector<SWCManager::TracePoint>& trace) {
  TraceIndices indices;
  for (const SWCManager::TracePoint& point : trace) indices.push_back(point.index);
  return indices;
}

class SWCTracingTest : public testing::Test {
 protected:
  void SetUp() override { ConfigManager::SetBoolVariable("demoMode", false); }

  // Proofreading is off: tracing needs no contracted nodes.
  std::unique_ptr<SWCManager> Loaded() {
    auto manager = std::make_unique<SWCManager>(false);
    manager->InjectDB(m_db);
    return manager;
  }
  // a (0), c (1), b (2), d (3) ten apart on the x axis, and e (4) far off:
  // radius 15 links only neighbours, so a to b goes through c.
  std::unique_ptr<SWCManager> Line() {
    auto manager = Loaded();
    manager->SetHelperNodes({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {100, 0, 0}});
    // Setting the nodes does not link them; the graph exists only after this call. No radius is
    // set, so the default of 15 applies, which lies between one step of 10 and two.
    manager->RecalculateHelperGraph();
    return manager;
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
};

TEST_F(SWCTracingTest, TheHelperGraphLinksNodesWithinTheRadiusFromBothSides) {
  struct Case {
    SWCManager::pointVec nodes;
    // Pairs of node indices, one for each direction, so a single link appears as (0, 1) and (1,
    // 0).
    std::set<std::pair<int32_t, int32_t>> edges;
  };
  const std::vector<Case> cases = {
      {{{0, 0, 0}, {10, 0, 0}, {30, 0, 0}}, {{0, 1}, {1, 0}}},
      // The border counts.
      {{{0, 0, 0}, {15, 0, 0}}, {{0, 1}, {1, 0}}},
      {{{0, 0, 0}, {0, 15.001, 0}}, {}},
      // A repeated node is linked through its first position only.
      {{{0, 0, 0}, {5, 0, 0}, {5, 0, 0}}, {{0, 1}, {1, 0}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    auto manager = Loaded();
    manager->SetHelperNodes(c.nodes);
    // The answer counts directed edges: two neighbours give 2, not 1.
    const int64_t count = manager->RecalculateHelperGraph();
    const auto& edges = manager->GetHelperEdges();
    EXPECT_EQ(count, static_cast<int64_t>(edges.size()));
    const std::set<std::pair<int32_t, int32_t>> linked(edges.begin(), edges.end());
    EXPECT_EQ(linked, c.edges);
    // Repeated nodes are counted here even though they get no edges: the case with (5, 0, 0) twice
    // has 3 nodes and one link.
    EXPECT_EQ(manager->GetNumberOfNodesCalculated(), static_cast<int64_t>(c.nodes.size()));
  }
  auto manager = Loaded();
  manager->SetHelperNodes({{0, 0, 0}, {10, 0, 0}, {30, 0, 0}});
  // The count goes to the engine's log, not to the host's standard output.
  testing::internal::CaptureStdout();
  // Called between the start and the end of the capture, so whatever it printed would be seen.
  EXPECT_EQ(manager->RecalculateHelperGraph(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(m_log.Contains("Total points in kdPoints : 3")) << m_log.Text();
}

TEST_F(SWCTracingTest, TheSearchWeighsEdgesByTheirLength) {
  auto manager = Loaded();
  // Two routes of two hops from a to e: over (14, 5, 0), listed first, or
  // over (14, 0, 0), which is shorter.
  manager->SetHelperNodes({{0, 0, 0}, {14, 5, 0}, {14, 0, 0}, {28, 0, 0}});
  manager->RecalculateHelperGraph();
  EXPECT_TRUE(manager->ComputeShortestPath({0, 3}, false));
  // The route over node 1 is twice 14.87, about 29.7 long, the one over node 2 is 28. Both take
  // two hops, so a search counting hops could not tell them apart. Start and goal are 28 apart and
  // have no direct link.
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 2, 3}));
}

TEST_F(SWCTracingTest, HelperNodesOfMixedDimensionsBuildNoGraphAndSayWhy) {
  auto manager = Loaded();
  // The second node has two coordinates and the first has three.
  manager->SetHelperNodes({{0, 0, 0}, {1, 0}});
  EXPECT_EQ(manager->RecalculateHelperGraph(), 0);
  EXPECT_TRUE(m_log.Contains("same number of coordinates"));
  // Without a graph there is nothing to search, so this fails although both indices exist.
  EXPECT_FALSE(manager->ComputeShortestPath({0, 1}, false));
}

TEST_F(SWCTracingTest, AnInsertedNodeAtAnOlderNodesPlaceAnswersTheOlderPosition) {
  auto manager = Loaded();
  // Inserted positions are given in the scene and stored without this shift: 104 becomes 4, which
  // is where node 1 already stands.
  manager->SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(100.0f, 0.0f, 0.0f)));
  manager->SetHelperNodes({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(manager->InsertHelperNode(glm::vec3(104.0f, 5.0f, 6.0f)), 1);
  EXPECT_EQ(manager->InsertHelperNode(glm::vec3(107.0f, 8.0f, 9.0f)), 3);
  // Both insertions added a node. The first went to index 2 but was answered with 1, the older
  // node at that place, which is why the second is at 3.
  EXPECT_EQ(manager->GetHelperNodeCount(), 4);
  EXPECT_EQ(manager->GetHelperNodeIndex({7, 8, 9}), 3);
  // A position that is not found is answered with the number of nodes, one past the last index.
  // Two coordinates never match three.
  EXPECT_EQ(manager->GetHelperNodeIndex({7, 8}), 4);
  EXPECT_EQ(manager->GetHelperNodeIndex({-0.0, 5, 6}), 4);
  manager->SetHelperNodes({{0, 5, 6}});
  // Negative zero finds the node at zero. The 4 above was due to there being no node at (0, 5, 6).
  EXPECT_EQ(manager->GetHelperNodeIndex({-0.0, 5, 6}), 0);
}

TEST_F(SWCTracingTest, PicksGrowTheTraceByTheMissingPointsAndUndoTakesOffOneStep) {
  auto manager = Line();
  EXPECT_TRUE(manager->ComputeShortestPath({0, 2}, false));
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 1, 2}));
  // Each step records how many points it added, which is what the undo needs to take off.
  EXPECT_EQ(manager->GetTraceSteps(), (TraceIndices{3}));
  // The picks made so far are passed again with the new one at the end. The trace already reaches
  // 2, so only 3 is added and the step is 1.
  EXPECT_TRUE(manager->ComputeShortestPath({0, 2, 3}, false));
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 1, 2, 3}));
  EXPECT_EQ(manager->GetTraceSteps(), (TraceIndices{3, 1}));
  const SWCManager::TracePoint last = manager->GetTempTrace().back();
  EXPECT_EQ(glm::vec3(last.x, last.y, last.z), glm::vec3(30.0f, 0.0f, 0.0f));

  // Takes off the 1 point of the last step, then the 3 of the one before. The third call finds no
  // step and leaves the empty trace as it is.
  manager->UndoTempTrace();
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 1, 2}));
  manager->UndoTempTrace();
  EXPECT_TRUE(manager->IsTempTraceEmpty());
  manager->UndoTempTrace();
  EXPECT_TRUE(manager->IsTempTraceEmpty());
}

TEST_F(SWCTracingTest, UnreachableGoalsAndDirectLinkingGiveAStraightSegment) {
  auto manager = Line();
  // False says that no path was found, not that nothing was added: node 4 lies 70 from its nearest
  // neighbour, and the trace gets the straight segment.
  EXPECT_FALSE(manager->ComputeShortestPath({0, 4}, false));
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 4}));
  EXPECT_EQ(manager->GetTraceSteps(), (TraceIndices{2}));

  manager->ClearTempTrace();
  manager->SetIsDirectLinkingEnabled(true);
  // A path over node 1 exists, but direct linking skips the search and so answers false as well.
  EXPECT_FALSE(manager->ComputeShortestPath({0, 2}, false));
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 2}));
  // Direct linking needs no graph.
  manager->SetHelperNodes({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {100, 0, 0}, {200, 0, 0}});
  // Node 5 came after the last build, which would rule it out for a search.
  EXPECT_FALSE(manager->ComputeShortestPath({2, 5}, false));
  // Node 2 appears twice: this pair of picks adds both its ends as a step of 2, although the trace
  // already stops at 2.
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 2, 2, 5}));
  EXPECT_EQ(manager->GetTraceSteps(), (TraceIndices{2, 2}));
}

TEST_F(SWCTracingTest, PicksTheSearchCannotUseChangeNothing) {
  auto manager = Line();
  // Puts a trace in place first, so that the loop can show it is neither extended nor cleared.
  manager->ComputeShortestPath({0, 1}, false);
  // In turn: no pick, a start without a goal, an index far outside, a negative one, and 5, which
  // is just past the last of the five nodes.
  const std::vector<TraceIndices> picks = {{}, {2}, {0, 99}, {-1, 2}, {0, 5}};
  for (const TraceIndices& pick : picks) {
    EXPECT_FALSE(manager->ComputeShortestPath(pick, false));
    EXPECT_FALSE(manager->ComputeShortestPath(pick, true));
    EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 1}));
    EXPECT_EQ(manager->GetTraceSteps(), (TraceIndices{2}));
    EXPECT_TRUE(manager->GetOnTheFlyTrace().empty());
  }
  // Nodes added after the build are outside the graph until the next one.
  manager->InsertHelperNode(glm::vec3(40.0f, 0.0f, 0.0f));
  // Index 5 is now valid and stands 10 from node 3, within the radius, but the graph does not know
  // it. Unlike an unreachable goal this adds no straight segment.
  EXPECT_FALSE(manager->ComputeShortestPath({3, 5}, false));
  EXPECT_EQ(manager->GetTraceSteps(), (TraceIndices{2}));
}

TEST_F(SWCTracingTest, AnOnTheFlySearchReplacesOnlyThePreview) {
  auto manager = Line();
  manager->ComputeShortestPath({0, 1}, false);
  EXPECT_TRUE(manager->ComputeShortestPath({3, 0}, true));
  // The path runs from the first pick to the second, so a search from 3 to 0 lists the indices
  // downwards.
  EXPECT_EQ(IndicesOfTrace(manager->GetOnTheFlyTrace()), (TraceIndices{3, 2, 1, 0}));
  EXPECT_TRUE(manager->ComputeShortestPath({2, 3}, true));
  // The preview is replaced as a whole, where a committed trace would grow. The trace and its
  // steps stay as they were.
  EXPECT_EQ(IndicesOfTrace(manager->GetOnTheFlyTrace()), (TraceIndices{2, 3}));
  EXPECT_EQ(IndicesOfTrace(manager->GetTempTrace()), (TraceIndices{0, 1}));
  EXPECT_EQ(manager->GetTraceSteps(), (TraceIndices{2}));
  manager->ClearOnTheFlyTrace();
  EXPECT_TRUE(manager->GetOnTheFlyTrace().empty());
  // Takes the nodes, the edges and the traces together, since traces refer to nodes by index.
  manager->ClearHelperGraph();
  EXPECT_EQ(manager->GetHelperNodeCount(), 0);
  EXPECT_TRUE(manager->IsTempTraceEmpty());
  EXPECT_TRUE(manager->GetHelperEdges().empty());
}

// A preview searched on another thread may end after the tool moved on:
// then it is no longer wanted and neither replaces nor clears the preview.
TEST_F(SWCTracingTest, APreviewNoLongerWantedLeavesTheShownPreviewAsItWas) {
  auto manager = Line();
  ASSERT_TRUE(manager->ComputeShortestPath({3, 0}, true));
  // Stands for a tool that has moved on; its answer decides whether the result of the search is
  // stored.
  const auto unwanted = [] { return false; };
  EXPECT_TRUE(manager->ComputeShortestPath({2, 3}, true, unwanted)) << "the search's own outcome";
  // An unreachable goal normally leaves a straight segment. Here not even that is stored, and the
  // preview from 3 to 0 remains.
  EXPECT_FALSE(manager->ComputeShortestPath({0, 4}, true, unwanted));
  EXPECT_EQ(IndicesOfTrace(manager->GetOnTheFlyTrace()), (TraceIndices{3, 2, 1, 0}));
  EXPECT_TRUE(manager->ComputeShortestPath({2, 3}, true, [] { return true; }));
  EXPECT_EQ(IndicesOfTrace(manager->GetOnTheFlyTrace()), (TraceIndices{2, 3}));
  EXPECT_TRUE(manager->IsTempTraceEmpty());
}

TEST_F(SWCTracingTest, ATraceBecomesVerticesJoiningTheOnesStandingAtItsEnds) {
  auto manager = Line();
  // Stands exactly where helper node 0 is, so the trace must start from this vertex and not place
  // a second one there.
  const int64_t atA = manager->InsertPoint(glm::vec3(0.0f), 2.0f, 1);
  manager->ComputeShortestPath({0, 2}, false);
  // The argument becomes the type of the new vertices, as the check on c shows.
  manager->TempTracingToSWC(3);
  const SWCP::Graph graph = manager->GetGraph();
  // The trace has three points, but only two become new vertices; the first is the one already
  // there.
  ASSERT_EQ(graph.vertices.size(), 3u);
  const SWCP::Vertex& c = graph.vertices[1];
  const SWCP::Vertex& b = graph.vertices[2];
  EXPECT_EQ(glm::vec3(c.x, c.y, c.z), glm::vec3(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(glm::vec3(b.x, b.y, b.z), glm::vec3(20.0f, 0.0f, 0.0f));
  EXPECT_EQ(c.type, 3);
  // New vertices get radius 1, whatever the radius of the vertex they join.
  EXPECT_EQ(c.radius, 1.0f);
  ASSERT_EQ(graph.edges.size(), 2u);
  // Edges follow the trace: the earlier point is the parent of the later one.
  EXPECT_EQ(graph.edges[0].idParent, atA);
  EXPECT_EQ(graph.edges[0].idChild, c.id);
  EXPECT_EQ(graph.edges[1].idParent, c.id);
  EXPECT_EQ(graph.edges[1].idChild, b.id);
  EXPECT_TRUE(manager->IsTempTraceEmpty());
  // The steps go with the trace; left behind, they would let an undo count points that are gone.
  EXPECT_TRUE(manager->GetTraceSteps().empty());

  // A second trace from b to d joins b again and makes d.
  manager->ComputeShortestPath({2, 3}, false);
  manager->TempTracingToSWC(3);
  const SWCP::Graph joined = manager->GetGraph();
  ASSERT_EQ(joined.vertices.size(), 4u);
  // The new edge starts at the vertex made by the first trace, so the ids connect and everything
  // stays one component.
  EXPECT_EQ(joined.edges.back().idParent, b.id);
  EXPECT_EQ(manager->GetComponentCount(), 1);
}

TEST_F(SWCTracingTest, TracesOfOnePointOrNoneMakeNoVertex) {
  auto manager = Line();
  // The helper nodes are set but nothing has been traced, and candidates alone do not become
  // vertices.
  manager->TempTracingToSWC(1);
  EXPECT_TRUE(manager->GetGraph().vertices.empty());
}

TEST_F(SWCTracingTest, TheNearestPickComesBackInTheScene) {
  auto manager = Loaded();
  manager->SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 0.0f, 0.0f)));
  for (bool skeleton : {true, false}) {
    // With nothing to pick, both kinds answer the local origin in the scene, here (5, 0, 0), with
    // id 0 and radius 0.
    const SWCManager::SkeletonPick none = manager->GetNearestPoint(glm::vec3(50.0f), skeleton);
    EXPECT_EQ(none.id, 0);
    EXPECT_EQ(none.radius, 0.0f);
    EXPECT_EQ(none.position, glm::vec3(5.0f, 0.0f, 0.0f));
  }
  manager->SetHelperNodes({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}});
  // Scene 14 is local 9, whose nearest node is at local 10, answered as scene 15. Two nodes stand
  // there and the first index is given.
  const SWCManager::SkeletonPick node = manager->GetNearestPoint(glm::vec3(14.0f, 0.0f, 0.0f), false);
  EXPECT_EQ(node.id, 1);
  // Helper nodes have no radius of their own and report 1.
  EXPECT_EQ(node.radius, 1.0f);
  EXPECT_EQ(node.position, glm::vec3(15.0f, 0.0f, 0.0f));
  manager->InsertPoint(glm::vec3(5.0f, 0.0f, 0.0f), 3.0f, 1);
  const int64_t far = manager->InsertPoint(glm::vec3(25.0f, 0.0f, 0.0f), 4.0f, 1);
  const SWCManager::SkeletonPick vertex = manager->GetNearestPoint(glm::vec3(20.0f, 0.0f, 0.0f));
  // Vertices are inserted and picked in scene coordinates: 20 is 5 away from the one at 25 and 15
  // away from the one at 5. Without the second argument the skeleton is searched.
  EXPECT_EQ(vertex.id, far);
  EXPECT_EQ(vertex.radius, 4.0f);
  EXPECT_EQ(vertex.position, glm::vec3(25.0f, 0.0f, 0.0f));
}

// scipy answers the same questions on the same points: the pairs within
// the radius, and the shortest path lengths over the edges we built.
class SWCTracingPeerTest : public SWCTracingTest {
 protected:
  static constexpr int kPeerPoints = 10000;
  // About ten neighbours each in a cube of this side.
  static constexpr double kPeerSide = 100.0;
  // A sphere of this radius holds about 998 cubic units, and the density is 10000 / 100³ = 0.01,
  // which gives the ten neighbours. A much smaller radius would leave few paths to compare.
  static constexpr double kPeerRadius = 6.2;

  SWCManager::pointVec RandomPoints() const {
    // The seed is fixed, so both tests and every run with the same library see the same points.
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> coordinate(0.0, kPeerSide);
    SWCManager::pointVec points(kPeerPoints);
    for (auto& point : points) point = {coordinate(random), coordinate(random), coordinate(random)};
    return points;
  }
  std::string WritePoints(const SWCManager::pointVec& points) const {
    std::ostringstream text;
    // 17 significant digits bring a double back unchanged, so scipy works on exactly the same
    // points.
    text.precision(17);
    for (const auto& point : points) text << point[0] << ' ' << point[1] << ' ' << point[2] << '\n';
    return m_folder.WriteFile("points.txt", text.str()).string();
  }

  testing_support::TempFolder m_folder;
};

TEST_F(SWCTracingPeerTest, TheLinkedPairsAreScipysPairsWithinTheRadius) {
  const SWCManager::pointVec points = RandomPoints();
  auto manager = Loaded();
  manager->SetHelperNodes(points);
  manager->SetHelperGraphRadius(static_cast<float>(kPeerRadius));
  manager->RecalculateHelperGraph();
  const auto& edges = manager->GetHelperEdges();
  std::set<std::pair<int32_t, int32_t>> ours(edges.begin(), edges.end());
  // The set would swallow a repeated edge, so equal sizes show that there was none.
  EXPECT_EQ(ours.size(), edges.size());
  // The searches run side by side, yet the edges come node by node.
  EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
    // Looks only at the second index, by which the edges are grouped; the order within one group
    // is left open.
    return a.second < b.second;
  }));
  EXPECT_EQ(manager->GetNumberOfNodesCalculated(), kPeerPoints);
  const std::string script =
      "import sys, numpy; from scipy.spatial import cKDTree\n"
      "p = numpy.loadtxt(sys.argv[1])\n"
      "for i, j in sorted(cKDTree(p).query_pairs(" +
      std::to_string(kPeerRadius) +
      ")): print(i, j)\n";
  // The script is handed to the shell in single quotes and must not contain any itself.
  const std::vector<std::string> lines =
      testing_support::CommandOutputLines("/usr/bin/python3 -c '" + script + "' " + WritePoints(points));
  std::set<std::pair<int32_t, int32_t>> theirs;
  for (const std::string& line : lines) {
    int32_t i = 0;
    int32_t j = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &i, &j), 2) << line;
    // scipy lists a pair once, with i below j, while the helper graph holds both directions.
    theirs.insert({i, j});
    theirs.insert({j, i});
  }
  // Guards against a script that printed next to nothing. With ten neighbours each, about 100000
  // directed pairs are expected.
  ASSERT_GT(theirs.size(), static_cast<size_t>(kPeerPoints));
  EXPECT_EQ(ours, theirs);
}

TEST_F(SWCTracingPeerTest, PathLengthsAreScipysShortestPathLengths) {
  const SWCManager::pointVec points = RandomPoints();
  auto manager = Loaded();
  manager->SetHelperNodes(points);
  manager->SetHelperGraphRadius(static_cast<float>(kPeerRadius));
  manager->RecalculateHelperGraph();
  std::mt19937 random(7);
  // Both bounds are included, so the upper one is the last index.
  std::uniform_int_distribution<int64_t> pick(0, kPeerPoints - 1);
  std::ostringstream picks;
  std::vector<double> ours;
  for (int i = 0; i < 100; ++i) {
    // Start and goal are drawn in separate statements, which fixes the order in which the random
    // numbers are used.
    const int64_t start = pick(random);
    const int64_t goal = pick(random);
    picks << start << ' ' << goal << '\n';
    // Without this each path would be added to the one before and the length would be a running
    // total.
    manager->ClearTempTrace();
    const bool found = manager->ComputeShortestPath({start, goal}, false);
    // The value the script prints for an unreachable goal. It must stay when nothing is found,
    // because the trace then holds a straight segment whose length is not a path length.
    double length = -1.0;
    if (found) {
      length = 0.0;
      const auto trace = manager->GetTempTrace();
      for (size_t k = 1; k < trace.size(); ++k) {
        // Measured on the input points through the index, the same numbers scipy reads, and not on
        // the coordinates in the trace.
        const auto& a = points[static_cast<size_t>(trace[k - 1].index)];
        const auto& b = points[static_cast<size_t>(trace[k].index)];
        length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
      }
    }
    ours.push_back(length);
  }
  const std::string pointsPath = WritePoints(points);
  const std::string picksPath = m_folder.WriteFile("picks.txt", picks.str()).string();
  const std::string script =
      "import sys, numpy; from scipy.spatial import cKDTree; from scipy.sparse import coo_matrix\n"
      "from scipy.sparse.csgraph import dijkstra\n"
      "p = numpy.loadtxt(sys.argv[1]); q = numpy.loadtxt(sys.argv[2], dtype=int)\n"
      "e = cKDTree(p).query_pairs(" +
      std::to_string(kPeerRadius) +
      ", output_type=\"ndarray\")\n"
      "w = numpy.linalg.norm(p[e[:, 0]] - p[e[:, 1]], axis=1)\n"
      "g = coo_matrix((w, (e[:, 0], e[:, 1])), shape=(len(p), len(p))).tocsr()\n"
      "d = dijkstra(g, directed=False, indices=q[:, 0])\n"
      "for k, (s, t) in enumerate(q): print(repr(float(d[k, t])) if numpy.isfinite(d[k, t]) else -1.0)\n";
  const std::vector<std::string> lines =
      testing_support::CommandOutputLines("/usr/bin/python3 -c '" + script + "' " + pointsPath + " " + picksPath);
  ASSERT_EQ(lines.size(), ours.size());
  // Lengths are compared and not the routes, since two routes may be equally short. The tolerance
  // grows with the length; for -1 it is zero, so both sides must agree exactly on what is
  // unreachable.
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], std::stod(lines[i]), 1e-9 * (1.0 + ours[i])) << i;
}

}  // namespace
