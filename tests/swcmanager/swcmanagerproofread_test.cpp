// Proofreading: the contracted nodes of a skeleton, visits and their
// undoing, the branch to explore next and the proofreading file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/metadatafixture.h"
#include "support/faultstorage.h"
#include "support/foldernames.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/userfolders.h"
#include "swcmanager/swcmanager.h"

namespace {

// The Y: root leaf 1 - chain 2 - branch point 3 - chain 4 - leaf 5, and
// 3 - chain 6 - leaf 7.
constexpr int64_t kYRoot = 1;
constexpr int64_t kYBranch = 3;
constexpr int64_t kYLeafOne = 5;
constexpr int64_t kYLeafTwo = 7;

// Tests build a skeleton as records in the database and let SWCManager load it, which leaves them
// in charge of the vertex ids and of which end of an edge is the parent.
class SWCProofreadTest : public testing::Test {
 protected:
  // Both settings are fixed before a test makes its first manager, so no outcome rests on their
  // defaults.
  void SetUp() override {
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetBoolVariable("loopControl", false);
  }

  // Each vertex stands on the x axis at its own id with radius 1, so vertex 3 is at (3, 0, 0); the
  // nearest node test computes with that. Storing the same ids again writes the same keys and
  // values, which lets a test call this in a loop.
  void Store(const std::vector<int64_t>& ids, const std::vector<std::pair<int64_t, int64_t>>& edges) {
    for (int64_t id : ids)
      m_db.PutExperimentRecord("swcVertices::" + std::to_string(id),
                               SWCP::Vertex(id, 1, static_cast<double>(id), 0.0, 0.0, 1.0f));
    for (const auto& [parent, child] : edges)
      m_db.PutExperimentRecord("edge::" + std::to_string(parent) + "-" + std::to_string(child),
                               SWCP::Edge(parent, child));
  }
  // The flag switches the contracted nodes on or off. They are ready once the database is
  // injected, and records stored later are taken in by injecting it again, as the long chain test
  // does.
  std::unique_ptr<SWCManager> Loaded(bool proofreading = true) {
    auto manager = std::make_unique<SWCManager>(proofreading);
    manager->InjectDB(m_db);
    return manager;
  }
  std::unique_ptr<SWCManager> Y(bool proofreading = true) {
    Store({1, 2, 3, 4, 5, 6, 7}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 6}, {6, 7}});
    return Loaded(proofreading);
  }
  // Goes by the flag on the vertices, so chain vertices are listed too, while GetVisitedCount
  // counts contracted nodes: with branch point 3 visited this gives 1, 2, 3 and the count is 2.
  // The order is that of the graph's vertices.
  static std::vector<int64_t> VisitedVertices(const SWCManager& manager) {
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& vertex : manager.GetGraph().vertices)
      if (vertex.visited) ids.push_back(vertex.id);
    return ids;
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  // Must stay below m_fixture, whose Create runs in this initialiser; members are built in the
  // order of their declaration.
  ProjectIO::DBAccessor m_db = m_fixture.Create();
};

TEST_F(SWCProofreadTest, TheYContractsToItsRootBranchPointAndLeaves) {
  auto manager = Y();
  const auto nodes = manager->GetContractedNodes();
  // Vertices 2, 4 and 6 have exactly two edges and are contracted away, which leaves 1, 3, 5 and
  // 7.
  ASSERT_EQ(manager->GetContractedNodeCount(), 4);
  for (int64_t chain : {2, 4, 6}) EXPECT_EQ(nodes.count(chain), 0u) << chain;
  // Loading already visits the root. That is why the count below starts at 1 and why node 3 is
  // ready.
  EXPECT_TRUE(nodes.at(kYRoot).isVisited);
  EXPECT_EQ(nodes.at(kYRoot).parentNode, -1);
  EXPECT_TRUE(manager->IsReady(kYBranch));
  EXPECT_EQ(nodes.at(kYBranch).parentNode, kYRoot);
  // parentNode is the next contracted node towards the root, parentVertex the direct neighbour on
  // that way: from 3 the walk goes over vertex 2 to node 1.
  EXPECT_EQ(nodes.at(kYBranch).parentVertex, 2);
  // A node is ready when it is unvisited and its parent node is visited; 5 and 7 wait for 3.
  EXPECT_FALSE(manager->IsReady(kYLeafOne));
  EXPECT_FALSE(manager->IsReady(kYLeafTwo));
  EXPECT_EQ(nodes.at(kYLeafOne).parentNode, kYBranch);
  EXPECT_EQ(manager->GetVisitedCount(), 1);
  EXPECT_EQ(manager->GetGraph().rootIDs, (std::vector<int64_t>{kYRoot}));
  // A leaf is a vertex with one edge, so the root at the end of its chain is one as well. An
  // unknown id is answered with false below, without an error.
  EXPECT_TRUE(manager->IsLeaf(kYRoot));
  EXPECT_FALSE(manager->IsLeaf(kYBranch));
  EXPECT_FALSE(manager->IsLeaf(99));
  EXPECT_FALSE(manager->IsReady(99));
}

TEST_F(SWCProofreadTest, WithoutTheModeThereAreNoNodes) {
  auto manager = Y(false);
  EXPECT_EQ(manager->GetContractedNodeCount(), 0);
  EXPECT_TRUE(manager->GetGraph().rootIDs.empty());
  // With no contracted nodes a visit finds nothing to mark, though vertex 3 itself is loaded.
  manager->SetVisited(kYBranch);
  EXPECT_EQ(manager->GetVisitedCount(), 0);
}

TEST_F(SWCProofreadTest, VisitsMarkChainsAndExploreDepthFirst) {
  auto manager = Y();
  manager->SetVisited(kYBranch);
  // The visit marks the way back to the parent node too, here vertex 2 between 3 and 1.
  EXPECT_EQ(VisitedVertices(*manager), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(manager->IsReady(kYLeafOne));
  EXPECT_TRUE(manager->IsReady(kYLeafTwo));
  // A visited node is no longer ready, since ready means next to be visited.
  EXPECT_FALSE(manager->IsReady(kYBranch));
  EXPECT_EQ(manager->GetBranchStack().back(), kYBranch);

  manager->SetVisited(kYLeafOne);
  EXPECT_EQ(VisitedVertices(*manager), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  // Leaf 5 ends its branch, so the search falls back to 3, which still has 7 unvisited.
  EXPECT_EQ(manager->GetNextBranchNode(), kYBranch);

  manager->SetVisited(kYLeafTwo);
  EXPECT_EQ(manager->GetVisitedCount(), 4);
  // B is done, and so is the root's one branch.
  EXPECT_EQ(manager->GetNextBranchNode(), -1);
  EXPECT_TRUE(manager->GetBranchStack().empty());

  // A second visit counts once and walks the marked chain without looping.
  manager->SetVisited(kYLeafTwo);
  EXPECT_EQ(manager->GetVisitedCount(), 4);
  // No vertex has id 42, and such a visit is ignored.
  manager->SetVisited(42);
  EXPECT_EQ(manager->GetVisitedCount(), 4);
}

TEST_F(SWCProofreadTest, UndoTakesBackTheLastVisitButNeverARoot) {
  auto manager = Y();
  // The root's visit comes from loading and is not an entry that can be undone.
  EXPECT_FALSE(manager->UndoLastVisit(nullptr));
  manager->SetVisited(kYBranch);
  manager->SetVisited(kYLeafOne);
  EXPECT_TRUE(manager->UndoLastVisit(nullptr));
  // Only what the last visit marked is cleared, vertices 4 and 5. The stretch 1, 2, 3 belongs to
  // the visits before it.
  EXPECT_EQ(VisitedVertices(*manager), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(manager->IsReady(kYLeafOne));
  EXPECT_EQ(manager->GetVisitedCount(), 2);

  EXPECT_TRUE(manager->UndoLastVisit(nullptr));
  EXPECT_EQ(VisitedVertices(*manager), (std::vector<int64_t>{1}));
  EXPECT_TRUE(manager->IsReady(kYBranch));
  // With 3 unvisited again its leaves lose their readiness, although nothing about them was undone
  // directly.
  EXPECT_FALSE(manager->IsReady(kYLeafOne));
  EXPECT_FALSE(manager->IsReady(kYLeafTwo));
  EXPECT_EQ(manager->GetVisitedCount(), 1);

  // Visiting the root a second time adds no undo entry either, so there is still nothing to take
  // back.
  manager->SetVisited(kYRoot);
  EXPECT_FALSE(manager->UndoLastVisit(nullptr));
  EXPECT_EQ(manager->GetVisitedCount(), 1);
}

TEST_F(SWCProofreadTest, ARepeatedSetUpStartsFromAnEmptyState) {
  Store({1, 2, 3, 4, 5, 6, 7, 20, 21, 22}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 6}, {6, 7}, {20, 21}});
  auto manager = Loaded();
  // Each component with a leaf gets a root, here its smallest id: 1 for the Y and 20 for the pair.
  // Vertex 22 has no edge and gets none.
  EXPECT_EQ(manager->GetGraph().rootIDs, (std::vector<int64_t>{1, 20}));
  manager->SetVisited(kYBranch);
  // Deleting a point sets the nodes up anew. The visit to 3 is forgotten with its undo entry, so
  // the count is 2 for the two roots and not 3, and the stack holds the roots alone.
  manager->DeletePoint(22);
  EXPECT_EQ(manager->GetGraph().rootIDs, (std::vector<int64_t>{1, 20}));
  EXPECT_EQ(manager->GetVisitedCount(), 2);
  EXPECT_EQ(manager->GetBranchStack(), (std::vector<int64_t>{1, 20}));
  EXPECT_FALSE(manager->UndoLastVisit(nullptr));
  // Deleting the branch point splits the Y: the two leaf chains become
  // components with roots of their own.
  manager->DeletePoint(kYBranch);
  // Comparing with the number of roots states the rule itself: after a set-up the roots are
  // visited and nothing else is.
  EXPECT_EQ(manager->GetVisitedCount(), static_cast<int32_t>(manager->GetGraph().rootIDs.size()));
  manager->InjectDB(m_db);
  EXPECT_EQ(manager->GetVisitedCount(), static_cast<int32_t>(manager->GetGraph().rootIDs.size()));
}

TEST_F(SWCProofreadTest, AComponentWithoutALeafHasNoNodes) {
  // In a ring every vertex has two edges, so there is no leaf to start from and no root.
  Store({1, 2, 3}, {{1, 2}, {2, 3}, {3, 1}});
  auto manager = Loaded();
  EXPECT_EQ(manager->GetContractedNodeCount(), 0);
}

// Long enough that contracting it by recursion would overflow the main
// thread's 8 MiB stack in the sanitised build (about 416 bytes a sample).
TEST_F(SWCProofreadTest, ALongChainContractsWithoutDeepRecursion) {
  // At 416 bytes a sample, 50000 samples would need 20.8 million bytes of stack, well over the 8.4
  // million available.
  constexpr int64_t kLongChain = 50000;
  auto manager = Loaded();
  for (int64_t id = 0; id < kLongChain; ++id) {
    m_db.PutExperimentRecord("swcVertices::" + std::to_string(id),
                             SWCP::Vertex(id, 1, static_cast<double>(id), 0.0, 0.0, 1.0f));
    if (id > 0)
      m_db.PutExperimentRecord("edge::" + std::to_string(id - 1) + "-" + std::to_string(id), SWCP::Edge(id - 1, id));
  }
  manager->InjectDB(m_db);
  const auto nodes = manager->GetContractedNodes();
  // Only the two ends remain. The parent of 49999 is node 0, found by walking over all 49998
  // vertices between them.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes.at(kLongChain - 1).parentNode, 0);
  EXPECT_EQ(nodes.at(kLongChain - 1).parentVertex, kLongChain - 2);
}

TEST_F(SWCProofreadTest, TheNearestNodeSkipsChainVertices) {
  auto manager = Y();
  // At 3.6 the closest vertex is 4, at a distance of 0.4, but it lies on a chain. Node 3 at 0.6 is
  // the closest that counts.
  const SWCManager::SkeletonPick pick = manager->GetNearestNode(glm::vec3(3.6f, 0.0f, 0.0f));
  EXPECT_EQ(pick.id, kYBranch);
  EXPECT_EQ(pick.position, glm::vec3(3.0f, 0.0f, 0.0f));
  EXPECT_EQ(pick.radius, 1.0f);
  // The database still holds the Y; this manager has no nodes because it is made without the mode.
  auto empty = Loaded(false);
  empty->SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)));
  const SWCManager::SkeletonPick none = empty->GetNearestNode(glm::vec3(1.0f));
  // When there is no node, the pick is the local origin taken through the transform, with id 0 and
  // radius 0.
  EXPECT_EQ(none.position, glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(none.id, 0);
  EXPECT_EQ(none.radius, 0.0f);
}

TEST_F(SWCProofreadTest, RotationsTakeTheFirstDirectionOntoTheSecond) {
  // A quarter turn about z has w = cos 45° and z = sin 45°, both 0.70710677, while x and y must be
  // exactly zero.
  const glm::quat quarter = SWCManager::RotationBetweenVectors(glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
  EXPECT_EQ(quarter.x, 0.0f);
  EXPECT_EQ(quarter.y, 0.0f);
  EXPECT_FLOAT_EQ(quarter.z, 0.70710677f);
  EXPECT_FLOAT_EQ(quarter.w, 0.70710677f);
  // Opposite directions have a zero cross product, which gives no axis, and any perpendicular one
  // will do. For that reason the loop checks where the turn takes the vector and not the
  // quaternion itself. The lengths differ on purpose: only the directions count.
  const std::vector<std::pair<glm::vec3, glm::vec3>> cases = {
      {{1, 0, 0}, {-1, 0, 0}}, {{0, 2, 0}, {0, -1, 0}}, {{0, 0, 1}, {0, 0, -3}},
      {{1, 1, 0}, {-1, -1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{3, 0, 0}, {3, 0, 0}},
  };
  for (const auto& [from, to] : cases) {
    const glm::quat turn = SWCManager::RotationBetweenVectors(from, to);
    // A quaternion that is not of unit length would not be a plain rotation.
    EXPECT_NEAR(glm::length(turn), 1.0f, 1e-5f);
    testing_support::ExpectNear(turn * glm::normalize(from), glm::normalize(to));
  }
}

class SWCProofreadFileTest : public SWCProofreadTest {
 protected:
  boost::filesystem::path FileOf(const std::string& project) const {
    return m_folders.LocalAppData() / SWCManager::ProofreadFileName(project);
  }
  // The folder is made first because fopen does not create it. An empty text leaves an empty file,
  // which one of the reading cases needs. The ASSERT leaves only this helper, not the test that
  // calls it.
  void WriteText(const std::string& project, const std::string& text) const {
    boost::filesystem::create_directories(m_folders.LocalAppData());
    FILE* file = std::fopen(FileOf(project).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  // Sends the user folders elsewhere while a test runs. As a member of the derived class it is
  // built after the base's members and gone before them.
  testing_support::RedirectedUserFolders m_folders;
};

TEST_F(SWCProofreadFileTest, TheFileListsVisitedNodesInIdOrderAsStyledJson) {
  Store({2, 3, 4, 5}, {{2, 3}, {3, 4}, {4, 5}});
  auto manager = Loaded();
  manager->SetVisited(5);
  manager->WriteProofreadFile("P");
  const std::string text = testing_support::CommandOutput("cat " + FileOf("P").string());
  // Vertices 3 and 4 are marked by the visit but are chain vertices, so the file names only nodes
  // 2 and 5.
  EXPECT_EQ(text, "{\n   \"visitedNodes\" : [\n      {\n         \"id\" : 2\n      },\n      {\n         \"id\" : 5\n"
                  "      }\n   ]\n}\n");
  EXPECT_EQ(testing_support::Python3Output("import json, sys; print(json.load(open(sys.argv[1])))", FileOf("P").string()),
            "{\x27visitedNodes\x27: [{\x27id\x27: 2}, {\x27id\x27: 5}]}\n");

  auto reopened = Loaded();
  EXPECT_TRUE(reopened->ReadProofreadFile("P"));
  EXPECT_TRUE(m_log.Contains("loading: visitedNodes"));
  // Naming node 5 is enough: reading visits it like a user would, and that marks 3 and 4 again.
  EXPECT_EQ(VisitedVertices(*reopened), (std::vector<int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(reopened->GetVisitedCount(), 2);
}

// Progress the disk cannot take whole is logged with the file and the cause
// and leaves the progress saved before, and nothing beside it.
TEST_F(SWCProofreadFileTest, ProgressTheDiskCannotTakeKeepsTheEarlierFile) {
  Store({2, 3, 4, 5}, {{2, 3}, {3, 4}, {4, 5}});
  auto manager = Loaded();
  manager->SetVisited(5);
  // Names node 3, which the manager would not write, so old and new content cannot be mistaken for
  // each other.
  const std::string earlier = "{\"visitedNodes\": [{\"id\": 3}]}";
  WriteText("P", earlier);
  const auto listing = [this] { return testing_support::SortedFolderNames(m_folders.LocalAppData()); };
  // Taken once the earlier file is in place, so that a temporary file left by the failed write
  // would show up as a difference.
  const std::vector<std::string> before = listing();
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    // Declared after the storage it installs, so it is gone first. The block closes before the
    // checks, which then run against the usual storage.
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    manager->WriteProofreadFile("P");
  }
  EXPECT_TRUE(m_log.Contains(FileOf("P").string() + ": " + std::strerror(ENOSPC))) << m_log.Text();
  EXPECT_EQ(testing_support::CommandOutput("cat " + FileOf("P").string()), earlier);
  EXPECT_EQ(listing(), before);
}

TEST_F(SWCProofreadFileTest, NoVisitedNodeWritesNull) {
  // Nothing is stored, so there is not even a root, and the list comes out as null instead of an
  // empty array. Reading that back counts as success.
  auto manager = Loaded();
  manager->WriteProofreadFile("Empty");
  EXPECT_EQ(testing_support::CommandOutput("cat " + FileOf("Empty").string()), "{\n   \"visitedNodes\" : null\n}\n");
  EXPECT_TRUE(manager->ReadProofreadFile("Empty"));
}

TEST_F(SWCProofreadFileTest, ReadingSkipsWhatIsNotANodeIdAndRefusesWhatIsNotJson) {
  struct Case {
    const char* text;
    bool parses;
    // Includes root 2, which loading visits, so 1 means that nothing was taken from the file.
    int32_t visited;
  };
  // In the first case the string, the fraction, the unknown 99, the bare 7 and the empty object
  // are passed over and only 5 is taken: root plus 5 makes 2. The comment line in front does not
  // stop the parser. In the second, 5.0 passes as the whole number 5. Valid JSON of another shape
  // still answers true.
  const std::vector<Case> cases = {
      {"// by hand\n{\"visitedNodes\": [{\"id\": \"3\"}, {\"id\": 2.5}, {\"id\": 5}, {\"id\": 99}, 7, {}]}", true, 2},
      {"{\"visitedNodes\": [{\"id\": 5.0}]}", true, 2},
      {"{\"other\": 1}", true, 1},
      {"[1, 2]", true, 1},
      {"{\"visitedNodes\": {\"id\": 5}}", true, 1},
      {"{\"visitedNodes\": [", false, 1},
      {"", false, 1},
  };
  for (const Case& c : cases) {
    WriteText("Q", c.text);
    Store({2, 3, 4, 5}, {{2, 3}, {3, 4}, {4, 5}});
    // A new manager for each case, so visits do not carry over.
    auto manager = Loaded();
    EXPECT_EQ(manager->ReadProofreadFile("Q"), c.parses) << c.text;
    EXPECT_EQ(manager->GetVisitedCount(), c.visited) << c.text;
  }
  auto manager = Loaded();
  EXPECT_FALSE(manager->ReadProofreadFile("Missing"));
}

}  // namespace
