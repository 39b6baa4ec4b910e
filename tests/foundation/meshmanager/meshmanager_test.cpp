// The mesh manager: its busy state over an extraction's block reads, the
// stop flags, its settings, attachment, opacities, colours and shared
// settings.
#include "foundation/meshmanager/meshmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshsetview.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "multiplayer/multiplayerclient.h"
#include "foundation/meshmanager/meshset.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/iprojectimpl.h"
#include "projects/baseproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

// The fresh settings are declared first, so they are in place before the manager is built and
// remain until after it is destroyed; a manager writes settings of its own.
class MeshManagerTest : public testing::Test {
 protected:
  testing_support::FreshSettings settings_;
  MeshManager manager_;
};

TEST_F(MeshManagerTest, WithoutAProjectOrAMeshSetAnExtractionStartsNothing) {
  testing_support::LogCapture log;
  // The answer is true although nothing starts. False is the answer to a request made while
  // another extraction is still running, so callers need IsBusy to learn whether a run began.
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {1, 2, 3}, 4, false));
  EXPECT_FALSE(manager_.IsBusy());
  EXPECT_TRUE(log.Contains("The surface extraction needs an opened project and its mesh set; nothing is "
                           "extracted."))
      << log.Text();
  EXPECT_FALSE(log.Contains("has been pushed to queue")) << log.Text();
  // An empty list with "positiveMask" on starts nothing, silently.
  ConfigManager::SetBoolVariable("positiveMask", true);
  // A second capture, so that silence is judged from the next call alone and not from the line
  // logged above.
  testing_support::LogCapture quiet;
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {}, 0, false));
  EXPECT_FALSE(manager_.IsBusy());
  EXPECT_TRUE(quiet.Calls().empty()) << quiet.Text();
}

// A project of eight 8-voxel blocks under the root whose blocks never
// arrive, or whose reads fail, or which arrive empty once released; a
// damaged block never arrives and says so.
class UnreadableBlocksProject : public ProjectIO::IProjectImpl {
 public:
  // The default of -1 matches no block number, so no block is damaged unless a test names one.
  explicit UnreadableBlocksProject(bool throws, int64_t damaged = -1) : m_throws(throws), m_damaged(damaged) {}
  // A 16-voxel cube in 8-voxel blocks gives 2 x 2 x 2 = 8 blocks at level 1. Numbered
  // breadth-first after root 0 they are 1 to 8, which is where the 8 in the expected log lines and
  // read counts comes from.
  ProjectIO::ProjectLayout GetLayout() const override {
    ProjectIO::ProjectLayout layout;
    layout.blockSize = glm::ivec3(8);
    layout.pyramidHeight = 1;
    layout.frames = 1;
    layout.dataType = ProjectIO::UINT16;
    layout.unpaddedSize = glm::ivec3(16);
    return layout;
  }
  boost::filesystem::path GetPathToVqgFile() const override { return "/nowhere/unread.vqg"; }
  bool IsValid() const override { return true; }
  bool IsConverting() const override { return false; }
  // Counts before it throws, so failed reads are included. A default Raster means the block has
  // not come yet and is asked for again, while ConstructEmpty gives a block that has arrived and
  // holds no surface. The damaged block stays undelivered even after the release.
  Raster GetBlock(int, int64_t node, bool, std::function<bool()>) override {
    ++reads;
    if (m_throws) throw std::runtime_error("the block's record is unreadable");
    if (released && node != m_damaged) return Raster::ConstructEmpty(Raster::R16, glm::ivec3(8));
    return Raster();
  }
  Raster GetBlockSynchronous(int, int64_t, MemoryReservation, bool) override { return Raster(); }
  bool DoesBlockExist(int, int64_t) const override { return true; }
  // This is what separates a block that will never come from one that is merely late, because
  // GetBlock answers both with a default Raster.
  bool IsBlockDamaged(int, int64_t node) const override { return node == m_damaged; }
  bool IsEmptyAncestor(int, int64_t) const override { return false; }
  MemoryReserver GetReserver() const override { return MemoryReserver(); }
  uint64_t GetCacheSize() const override { return 0; }
  uint64_t GetMaxCacheSize() const override { return 0; }
  void SetCacheSize(uint64_t) override {}
  ProjectIO::DBAccessor GetDBAccessor() const override { return {}; }
  void Close() override {}

  // Both are atomic because the extraction reads blocks on worker threads while the test thread
  // looks at the count and sets the release.
  std::atomic<int> reads{0};
  std::atomic<bool> released{false};

 private:
  bool m_throws;
  int64_t m_damaged;
};

TEST_F(MeshManagerTest, BlocksThatNeverArriveOrFailEndTheRunIdleWithoutSpinning) {
  // One second keeps the case that waits out its blocks short, yet is long enough to tell repeated
  // asking with pauses from a spinning loop.
  ConfigManager::SetIntVariable("meshBlockWaitSeconds", 1);
  manager_.SetSegmentationMode(true);
  manager_.SetExtractionLevel(1);
  struct UnreadCase {
    bool throws;
    int64_t damaged;
    const char* blockLine;
    const char* endLine;
  };
  // The three ways a block can fail to give data: it never arrives and its wait runs out, its read
  // throws, or its record is marked damaged. The first ends as an ordinary empty result, the other
  // two as an error.
  const UnreadCase cases[] = {
      {false, -1, "Raster 8 was not read within 1 seconds; it is counted as holding no surface.",
       "No mesh was found."},
      {true, -1, "Raster 8 could not be extracted: the block's record is unreadable",
       "The surface extraction ended after an error; no mesh was made."},
      // The block itself and, for the blocks below it, their neighbour.
      {false, 8, "could not be extracted: block 8's record is damaged",
       "The surface extraction ended after an error; no mesh was made."},
  };
  for (const UnreadCase& c : cases) {
    SCOPED_TRACE(c.blockLine);
    auto impl = std::make_shared<UnreadableBlocksProject>(c.throws, c.damaged);
    // Releases the other seven blocks in the damaged case only, so that block 8 alone causes the
    // failure there.
    impl->released = c.damaged >= 0;
    auto set = std::make_shared<MeshSet>(nullptr, false, &manager_);
    testing_support::LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(impl), nullptr, {1}, 0, false, set));
    // A read that throws or a damaged block may end the run on its worker
    // before this line.
    if (!c.throws && c.damaged < 0) {
      EXPECT_TRUE(manager_.IsBusy()) << "the run waits for its block";
    }
    // The deadline turns a run that never ends into a failed expectation instead of a test that
    // hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager_.IsBusy() && std::chrono::steady_clock::now() < deadline) {
      manager_.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(manager_.IsBusy());
    EXPECT_TRUE(log.Contains(c.blockLine)) << log.Text();
    EXPECT_TRUE(log.Contains(c.endLine)) << log.Text();
    EXPECT_TRUE(set->GetMeshes().empty());
    // Asked again with a growing pause: a spinning read would ask millions
    // of times in the second.
    EXPECT_LT(impl->reads.load(), 8 * 40);
    if (!c.throws && c.damaged < 0) {
      // More than 24 reads for eight blocks means that blocks were asked for again while the run
      // waited, not read once and then given up.
      EXPECT_GT(impl->reads.load(), 8 * 3);
    }
    // Only the blocks that never came are counted as unread.
    EXPECT_EQ(manager_.GetUnreadBlockCount(), !c.throws && c.damaged < 0 ? 8 : 0);
    // A block that fails is a failed extraction, not a surface found empty.
    EXPECT_EQ(manager_.LastExtractionFailed(), c.throws || c.damaged >= 0);
    // A damaged block is not waited for.
    if (c.damaged >= 0) {
      // Half a second is less than the one-second block wait, so a damaged block cannot have
      // passed through the timeout.
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
      EXPECT_EQ(manager_.GetIdsWithoutSurface(), std::vector<uint16_t>{1});
    }
  }
}

// Pumps the frame updates until the manager is idle or `seconds` passed.
bool RunMeshManagerUntilIdle(MeshManager& manager, int seconds) {
  // The steady clock is used because a change of the system time must not shorten or stretch the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (manager.IsBusy() && std::chrono::steady_clock::now() < deadline) {
    manager.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Asks the manager again instead of judging by the clock, so a run that finishes just as the
  // deadline passes still counts as finished.
  return !manager.IsBusy();
}

TEST_F(MeshManagerTest, BusyWhileItsBlocksArePendingAndRequestsMeanwhileAreRefused) {
  // Longer than the 20 seconds the test pumps for, so the run can only become idle in time because
  // its blocks are released, not because their wait ran out.
  ConfigManager::SetIntVariable("meshBlockWaitSeconds", 60);
  manager_.SetSegmentationMode(true);
  manager_.SetExtractionLevel(1);
  auto impl = std::make_shared<UnreadableBlocksProject>(false);
  auto set = std::make_shared<MeshSet>(nullptr, false, &manager_);
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(impl), nullptr, {1}, 0, false, set));
  // A few frames go by to show that updating alone does not end a run whose blocks are still
  // pending.
  for (int frame = 0; frame < 3; ++frame) manager_.Update();
  EXPECT_TRUE(manager_.IsBusy());
  {
    testing_support::LogCapture log;
    // The refused request must leave the running one alone; that one still finishes below once its
    // blocks come.
    EXPECT_FALSE(manager_.CreateMesh(ProjectIO::Project(impl), nullptr, {2}, 0, false, set));
    EXPECT_TRUE(log.Contains("still running")) << log.Text();
  }
  testing_support::LogCapture log;
  // The waiting reads find the flag at their next attempt. The blocks then arrive empty, so the
  // run ends with no mesh found and without an error.
  impl->released = true;
  ASSERT_TRUE(RunMeshManagerUntilIdle(manager_, 20));
  EXPECT_TRUE(log.Contains("No mesh was found.")) << log.Text();
  EXPECT_TRUE(set->GetMeshes().empty());
  // Idle again: the next request runs.
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(impl), nullptr, {2}, 0, false, set));
  // The blocks stay released, so this second run has nothing to wait for; it shows that the
  // earlier refusal left no lasting state behind.
  EXPECT_TRUE(RunMeshManagerUntilIdle(manager_, 20));
}

TEST_F(MeshManagerTest, TheStopFlagEndsARunningExtractionAndTheManagerMayGoMeanwhile) {
  // Ten minutes is far beyond the 20 seconds of pumping, so only the stop flag can explain a run
  // that ends in time.
  ConfigManager::SetIntVariable("meshBlockWaitSeconds", 600);
  manager_.SetSegmentationMode(true);
  manager_.SetExtractionLevel(1);
  auto impl = std::make_shared<UnreadableBlocksProject>(false);
  auto set = std::make_shared<MeshSet>(nullptr, false, &manager_);
  testing_support::LogCapture log;
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(impl), nullptr, {1}, 0, false, set));
  manager_.Update();
  ASSERT_TRUE(manager_.IsBusy());
  // The first flag alone is enough to end the run; the second stays off here and is set only
  // before the manager is destroyed further down.
  manager_.SetStopFlags(true, false);
  // Far sooner than the blocks' ten minutes.
  EXPECT_TRUE(RunMeshManagerUntilIdle(manager_, 20));
  EXPECT_TRUE(log.Contains("The surface extraction was stopped; no mesh was made.")) << log.Text();
  // A stop must not be reported as blocks that timed out, since these blocks were given up and
  // their wait never ran out.
  EXPECT_FALSE(log.Contains("was not read within")) << log.Text();
  EXPECT_TRUE(set->GetMeshes().empty());

  // A manager destroyed while its blocks wait returns at once and leaves
  // no worker behind.
  auto manager = std::make_unique<MeshManager>();
  // The project is the same one and its blocks were never released, so this manager's run is
  // certain to be waiting when it is destroyed.
  manager->SetSegmentationMode(true);
  manager->SetExtractionLevel(1);
  auto otherSet = std::make_shared<MeshSet>(nullptr, false, manager.get());
  ASSERT_TRUE(manager->CreateMesh(ProjectIO::Project(impl), nullptr, {1}, 0, false, otherSet));
  manager->Update();
  const auto before = std::chrono::steady_clock::now();
  // The flags are set before the reset so that the waiting run is told to stop. Against a block
  // wait of 600 seconds, the bound of ten shows that destruction does not sit the wait out.
  manager->SetStopFlags(true, true);
  manager.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

}  // namespace

namespace {

TEST(MeshManagerResultStoreTest, ResetSizesTheSlotsAndEmptiesThem) {
  MeshManager manager;
  RasterResultStore& store = manager.GetRasterResultStore();
  // True asks for one slot per label, false for a single slot shared by the whole surface, as the
  // sizes checked after each Reset show.
  store.Reset(true);
  EXPECT_TRUE(store.perLabel);
  EXPECT_EQ(store.SlotCount(), RasterResultStore::kPerLabelSlotCount);
  EdgeVertexMap vertices;
  vertices.Insert(6, glm::vec3(2.0f));
  // The label 7 is counted in slot 6: slots start at label 1, which leaves label 0 without one.
  MarchingCubes::AppendRasterResult(store, vertices, {{6, 6, 6}}, 7);
  EXPECT_EQ(store.counts[6], 1);
  // A slot past the last one appended to gives no lists; the slot appended
  // to gives its raster's.
  EXPECT_TRUE(store.TakeSlot(9).triangleLists.empty());
  EXPECT_EQ(store.TakeSlot(6).triangleLists.size(), 1u);
  // Resets over the slots that were just used, so what is checked next is both the smaller size
  // and that no earlier counts or triangles remain.
  store.Reset(false);
  EXPECT_FALSE(store.perLabel);
  EXPECT_EQ(store.counts, std::vector<int32_t>{0});
  EXPECT_EQ(store.vertexMaps.size(), 1u);
  EXPECT_TRUE(store.triangleLists[0].empty());
}

TEST(MeshManagerSettingsTest, EveryManagerPutsTheCreationSettingsBackAndSavesAfterEach) {
  testing_support::FreshSettings settings;
  ConfigManager::SetFloatVariable("mcDepth", 0.7f);
  ConfigManager::SetBoolVariable("mcSimpl", true);
  int notices = 0;
  // Counts notices instead of comparing values, because the second manager writes values that are
  // already in place and would otherwise leave no trace.
  ConfigManager::SetVariableChangedCallback([&notices] { ++notices; });
  {
    MeshManager first;
    MeshManager second;
  }
  // Taken off before the test ends, because the callback refers to a local variable and must not
  // outlive it.
  ConfigManager::SetVariableChangedCallback({});
  // Two managers times the five settings read below. The second manager's writes change no value
  // and are still announced.
  EXPECT_EQ(notices, 10);
  EXPECT_EQ(ConfigManager::GetFloatVariable("mcDepth"), 0.0f);
  EXPECT_FALSE(ConfigManager::GetBoolVariable("mcSimpl"));
  EXPECT_FALSE(ConfigManager::GetBoolVariable("mcConnectedComponents"));
  EXPECT_FALSE(ConfigManager::GetBoolVariable("mcSegmentation"));
  EXPECT_EQ(ConfigManager::GetFloatVariable("mcSmoothness"), 0.0f);
}

class MeshManagerStoreTest : public testing::Test {
 protected:
  // Members are built in the order they are declared, so the folder exists before the database is
  // created in it. In reverse, the manager goes before the database and the database before its
  // folder.
  MeshManagerStoreTest() : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")) {}

  // Gives a mesh with a name and tags but no vertices, which is enough for the opacity rules.
  std::shared_ptr<SurfaceMesh> TaggedMesh(const std::vector<std::string>& tags) {
    auto mesh = std::make_shared<SurfaceMesh>("tagged");
    mesh->tagNames = tags;
    return mesh;
  }

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
  MeshManager manager_;
};

TEST_F(MeshManagerStoreTest, TheStorePathLiesBesideTheMeshFolder) {
  const struct {
    const char* folder;
    // The ending "_meshes" is dropped first and then an extension is replaced: "m.v2_meshes"
    // becomes "m.v2" and then "m.meshz". A folder without that ending just gains the extension.
    const char* store;
  } cases[] = {{"x_meshes", "x.meshz"}, {"m.v2_meshes", "m.meshz"}, {"abc", "abc.meshz"}};
  for (const auto& c : cases) {
    // One manager is attached again for each case, so the path has to follow the latest attachment
    // and not keep the first.
    manager_.InjectDB(db_, folder_ / c.folder, false);
    EXPECT_EQ(manager_.GetMeshStorePath(), folder_ / c.store) << c.folder;
  }
}

TEST_F(MeshManagerStoreTest, AttachingReadsTheTagsAndKeepsThoseOfAnEarlierProject) {
  db_.PutExperimentValue("meshTags", std::vector<std::string>{"a", "b"});
  db_.PutExperimentValue("tagOpacities::a", 0.25f);
  // Set before attaching, as if left from an earlier project. Attaching merges into this map: "a"
  // gets its stored 0.25, "b" has nothing stored and gets 1, and "old" stays.
  manager_.SetTagOpacities({{"old", 0.5f}});
  manager_.InjectDB(db_, folder_ / "p_meshes", false);
  EXPECT_EQ(manager_.GetTagOpacities(), (std::map<std::string, float>{{"a", 0.25f}, {"b", 1.0f}, {"old", 0.5f}}));
  ASSERT_EQ(manager_.GetTagRecords().count("b"), 1u);
  EXPECT_EQ(manager_.GetTagRecords().at("b")->grade, 0);
}

TEST_F(MeshManagerStoreTest, TheOpacityFollowsTheLowestOrHighestTagRuleCappedAtOne) {
  db_.PutExperimentValue("meshTags", std::vector<std::string>{"a"});
  db_.PutExperimentValue("tagOpacities::a", 0.3f);
  manager_.InjectDB(db_, folder_ / "p_meshes", false);
  manager_.SetGlobalOpacity(0.6f);
  ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", false);
  // The lowest of the tags wins, 0.3 against 1 for "b", which has no opacity of its own. The
  // global 0.6 is not multiplied in; that would give 0.18.
  EXPECT_FLOAT_EQ(manager_.GetMeshOpacity(TaggedMesh({"a", "b"})), 0.3f);
  // Asking for the mesh's opacity has entered the unknown tag "b" at 1, so this getter can add to
  // the map.
  EXPECT_EQ(manager_.GetTagOpacities().at("b"), 1.0f);
  ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", true);
  EXPECT_FLOAT_EQ(manager_.GetMeshOpacity(TaggedMesh({"a", "b"})), 1.0f);
  EXPECT_TRUE(manager_.GetUseHighestTagOpacity());
  manager_.SetGlobalOpacity(1.5f);
  // A mesh without tags takes the global opacity, here 1.5 cut to 1.
  EXPECT_FLOAT_EQ(manager_.GetMeshOpacity(TaggedMesh({})), 1.0f);
  // Below 0 or not a number (from a room or a host): hidden, as at 0.
  for (const float sent : {-0.5f, std::nanf("")}) {
    // Not-a-number fails every ordered comparison, so a limit made of comparisons alone could let
    // it through; it needs its own handling.
    manager_.SetGlobalOpacity(sent);
    EXPECT_EQ(manager_.GetMeshOpacity(TaggedMesh({})), 0.0f) << sent;
  }
}

TEST_F(MeshManagerStoreTest, ATagOpacityIsStoredOnlyWhenAskedAndColoursFallBackToLightGrey) {
  manager_.InjectDB(db_, folder_ / "p_meshes", false);
  manager_.SetTagOpacity("t", 0.4f, false);
  // The fallback of -1 lies outside the range of opacities, so getting it back proves that nothing
  // was stored.
  EXPECT_EQ(db_.GetExperimentValue("tagOpacities::t", -1.0f), -1.0f);
  EXPECT_EQ(manager_.GetTagOpacities().at("t"), 0.4f);
  manager_.SetTagOpacity("t", 0.2f, true);
  EXPECT_EQ(db_.GetExperimentValue("tagOpacities::t", -1.0f), 0.2f);

  auto mesh = std::make_shared<SurfaceMesh>("grey");
  EXPECT_EQ(manager_.GetMeshColor(mesh), glm::vec3(204.0f));
  manager_.SetNewMeshColor("fresh", glm::vec3(1, 2, 3));
  // A different mesh object with the same name gets the colour, so colours are looked up by name
  // and not by object.
  EXPECT_EQ(manager_.GetMeshColor(std::make_shared<SurfaceMesh>("fresh")), glm::vec3(1, 2, 3));
  manager_.SetStoredMeshColor("grey", glm::vec3(9.0f));
  EXPECT_EQ(manager_.GetMeshColor(mesh), glm::vec3(9.0f));
}

TEST_F(MeshManagerStoreTest, DeletingAStoredMeshAnswersTrueOnceAndThenNamesWhatIsMissing) {
  // The bounding box entry is enough for a mesh to count as stored, so the test needs no geometry.
  db_.PutExperimentValue("meshBoundingBoxes::m", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
  manager_.InjectDB(db_, folder_ / "p_meshes", false);
  EXPECT_TRUE(manager_.DeleteMeshEntries("m"));
  testing_support::LogCapture log;
  EXPECT_FALSE(manager_.DeleteMeshEntries("m"));
  EXPECT_TRUE(log.Contains("no mesh named \"m\" is stored")) << log.Text();
}

TEST_F(MeshManagerStoreTest, ASignedProjectChangesNothingStored) {
  db_.PutExperimentValue("meshBoundingBoxes::m", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
  manager_.InjectDB(db_, folder_ / "p_meshes", true);
  testing_support::MessageBoxRecorder boxes;
  // Renaming is refused with a message box, while deleting below is refused with a log line; both
  // answer false.
  EXPECT_FALSE(manager_.RenameMesh("m", "n"));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Cannot rename surfaces in a signed project"), std::string::npos);
  testing_support::LogCapture log;
  EXPECT_FALSE(manager_.DeleteMeshEntries("m"));
  EXPECT_TRUE(log.Contains("Cannot delete the mesh \"m\": the project is signed")) << log.Text();
  manager_.DeleteAllMeshEntries();
  EXPECT_FALSE(manager_.SaveEditedMesh(std::make_shared<SurfaceMesh>("m")));
  // DeleteAllMeshEntries returns nothing, so the proof is that the record is still there. The raw
  // key is looked up because only its presence matters, not its decoded value.
  std::string key, value;
  ASSERT_TRUE(db_.MakeExperimentKey("meshBoundingBoxes::m", key));
  EXPECT_TRUE(db_.Get(key, value));
}

TEST_F(MeshManagerStoreTest, AnEditedMeshIsStoredAgainWithoutItsPaintedVertices) {
  manager_.InjectDB(db_, folder_ / "p_meshes", false);
  manager_.SetStoredMeshColor("edited", glm::vec3(7.0f));
  auto mesh = std::make_shared<SurfaceMesh>("edited");
  // Four floats per vertex and six vertices. The first float of each is set to its number, so that
  // no two vertices are alike.
  std::vector<float> words(4 * 6, 0.0f);
  for (int v = 0; v < 6; ++v) words[4 * v] = float(v);
  // Vertex 4 starts at float 16, and byte 15 is the last of its 16 bytes, so the mark sits in the
  // top byte of its fourth float on a little-endian machine.
  reinterpret_cast<int8_t*>(words.data() + 4 * 4)[15] = -128;  // vertex 4 painted
  mesh->SetVertices(words, 4);
  std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5};
  mesh->SetIndices16(indices);
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;  // no GPU pass counted the mark
  ASSERT_TRUE(manager_.SaveEditedMesh(mesh));
  // Vertex 4 is dropped, leaving five of six vertices. The triangle 3, 4, 5 goes with it and 0, 1,
  // 2 stays. Vertices 3 and 5 are kept although no triangle uses them any more.
  EXPECT_EQ(db_.GetExperimentValue("meshMeta::edited", glm::ivec2(0)), glm::ivec2(5, 1));
  EXPECT_EQ(db_.GetExperimentVec3OrDefault("meshColors::edited", glm::vec3(0.0f)), glm::vec3(7.0f));
  EXPECT_FALSE(manager_.SaveEditedMesh(nullptr));
  // A new mesh not saved yet keeps the colour it is shown with: it was
  // stored black and came back black.
  manager_.SetNewMeshColor("fresh", glm::vec3(1, 2, 3));
  auto fresh = std::make_shared<SurfaceMesh>("fresh");
  std::vector<float> freshWords(4 * 3, 0.0f);
  for (int v = 0; v < 3; ++v) freshWords[4 * v] = float(v);
  fresh->SetVertices(freshWords, 4);
  std::vector<uint16_t> freshIndices = {0, 1, 2};
  fresh->SetIndices16(freshIndices);
  ASSERT_TRUE(manager_.SaveEditedMesh(fresh));
  // The fallback is black, so a colour that was never stored would show up here as a mismatch.
  EXPECT_EQ(db_.GetExperimentVec3OrDefault("meshColors::fresh", glm::vec3(0.0f)), glm::vec3(1, 2, 3));
  EXPECT_EQ(manager_.GetMeshColor(fresh), glm::vec3(1, 2, 3));
}

// The shared surface settings and the selection, with a main project and a
// mesh set of two meshes.
class MeshManagerSharedTest : public testing::Test {
 protected:
  class MeshManagerTestProject : public BaseProject {
   public:
    explicit MeshManagerTestProject(Core* core) : BaseProject(core, false) {}
    ~MeshManagerTestProject() override { LockGeometry(); }
    Type GetType() const override { return kVoxelProject; }
    void OnNonUIRender(int, bool, NQ::Camera*) override {}
  };
  class TwoMeshSet : public MeshSetView {
   public:
    // Returns a copy of the list, but the pointers are shared, so the tests can compare the
    // manager's selection with their own meshes.
    std::vector<std::shared_ptr<SurfaceMesh>> GetMeshes() const override { return meshes; }
    void RefreshOpacities() override { ++refreshes; }
    std::vector<std::shared_ptr<SurfaceMesh>> meshes = {std::make_shared<SurfaceMesh>("a"),
                                                        std::make_shared<SurfaceMesh>("b")};
    int refreshes = 0;
  };

  void SetUp() override {
    // The fixture never deletes the project itself: it hands it to the core and takes it out again
    // in TearDown. The manager belongs to the project, so its pointer is good only for as long as
    // the project is.
    project_ = new MeshManagerTestProject(&core_);
    core_.SetProject(project_);
    manager_ = project_->GetMeshManager();
    manager_->SetMeshSetView(&meshSet_);
    world_ = core_.GetWorldState();
    ASSERT_NE(world_, nullptr);
    // Starts the manager at the opacity the shared state already holds. Otherwise the first
    // received update would see a difference and count a refresh that the selection test does not
    // expect.
    manager_->SetGlobalOpacity(world_->GetField<float>(StateSync::GlobalStateRecord::SurfaceGlobalOpacity));
  }
  // Runs before the members are destroyed, so the project leaves the core while the mesh set its
  // manager points to still exists.
  void TearDown() override { core_.SetProject(nullptr); }

  // Acts out a message from another participant. The name and the remote mark must both be in
  // place before Update, which is the call that takes them over.
  void ReceiveSelection(const std::string& name) {
    world_->GetStateBuffer().SetString(StateBuffer::SelectedMesh, name);
    world_->SetIsRemoteState(true);
    manager_->Update();
  }

  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  MeshManagerTestProject* project_ = nullptr;
  MeshManager* manager_ = nullptr;
  StateSync::WorldState* world_ = nullptr;
  TwoMeshSet meshSet_;
};

TEST_F(MeshManagerSharedTest, AReceivedNameSelectsItsMeshAnUnknownOneChangesNothingAndEmptyClears) {
  ReceiveSelection("b");
  ASSERT_EQ(manager_->GetSelectedMesh(), meshSet_.meshes[1]);
  EXPECT_TRUE(meshSet_.meshes[1]->IsHighlighted());
  ReceiveSelection("nobody");
  EXPECT_EQ(manager_->GetSelectedMesh(), meshSet_.meshes[1]);
  // Changing the selection touches highlights only; opacities did not change, so the set is not
  // refreshed.
  EXPECT_EQ(meshSet_.refreshes, 0);
  ReceiveSelection("");
  EXPECT_EQ(manager_->GetSelectedMesh(), nullptr);
  EXPECT_FALSE(meshSet_.meshes[1]->IsHighlighted());
}

TEST_F(MeshManagerSharedTest, ReceivedOpacitiesAreTakenOverAndRefreshTheSetOnce) {
  world_->GetStateBuffer().SetSurfaceTagOpacities(StateBuffer::SurfaceTagOpacities, {{"t", 0.5f}});
  world_->SetField<float>(StateSync::GlobalStateRecord::SurfaceGlobalOpacity, 0.25f);
  world_->SetField<uint8_t>(StateSync::GlobalStateRecord::UseHighestTagOpacity, 1);
  // Cleared beforehand, so that finding both flags set later can only come from the update in
  // between.
  manager_->SetMenuRefreshFlags({false, false});
  // While the state is not marked as remote, Update leaves the three changed values alone and the
  // count stays at 0.
  world_->SetIsRemoteState(false);
  manager_->Update();
  EXPECT_EQ(meshSet_.refreshes, 0);
  ReceiveSelection("a");
  // The tag map, the global opacity and the rule all changed, yet they are taken over together
  // with one refresh.
  EXPECT_EQ(meshSet_.refreshes, 1);
  EXPECT_EQ(manager_->GetTagOpacities(), (std::map<std::string, float>{{"t", 0.5f}}));
  EXPECT_EQ(manager_->GetGlobalOpacity(), 0.25f);
  EXPECT_TRUE(manager_->GetUseHighestTagOpacity());
  EXPECT_EQ(manager_->GetMenuRefreshFlags(), std::make_pair(true, true));
  // The same state is received again; with nothing different in it, no further refresh follows.
  ReceiveSelection("a");
  EXPECT_EQ(meshSet_.refreshes, 1);
}

TEST_F(MeshManagerSharedTest, HoverLastsOneFrameAndLeavesTheSelectionLit) {
  manager_->SelectMesh(meshSet_.meshes[0]);
  // The flag picks one of two hover places that are held separately, so two meshes can be hovered
  // in the same frame.
  manager_->SetHoveredMesh(meshSet_.meshes[0], true);
  manager_->SetHoveredMesh(meshSet_.meshes[1], false);
  EXPECT_TRUE(meshSet_.meshes[1]->IsHighlighted());
  manager_->Update();
  EXPECT_EQ(manager_->GetHoveredMesh(true), nullptr);
  EXPECT_EQ(manager_->GetHoveredMesh(false), nullptr);
  // Mesh 0 was both selected and hovered, and ending the hover must not take the selection's
  // highlight away. Mesh 1 was only hovered and goes dark.
  EXPECT_TRUE(meshSet_.meshes[0]->IsHighlighted());
  EXPECT_FALSE(meshSet_.meshes[1]->IsHighlighted());
}

TEST_F(MeshManagerSharedTest, SettingATagOpacityWithoutStoringStillSharesTheWholeMap) {
  manager_->SetTagOpacity("x", 0.1f, false);
  // The second call must not replace the first in the shared state: the section read back holds
  // both tags. The flag false concerns only storing in the project.
  manager_->SetTagOpacity("y", 0.9f, false);
  NQSerialisation::SurfaceTagOpacities shared;
  world_->GetStateBuffer().ReadSection(StateBuffer::SurfaceTagOpacities, shared);
  EXPECT_EQ(shared, (NQSerialisation::SurfaceTagOpacities{{"x", 0.1f}, {"y", 0.9f}}));
}

TEST_F(MeshManagerSharedTest, DestroyingTheManagerDropsCompletionsThatHaveNotRun) {
  // Declared outside the block, so it can still be read after the manager is gone and would show a
  // completion run by its destructor.
  bool arrived = false;
  {
    MeshManager doomed;
    std::atomic<bool> ran{false};
    // The body runs on a worker, but the completion waits to be collected. The test spins until
    // the body has run and never calls Update, so the completion is still outstanding when the
    // manager is destroyed.
    auto* task = new TaskManager::Task([&ran] { ran = true; });
    task->SetCompletion([&arrived] { arrived = true; });
    doomed.GetTaskManager().AddTask(task);
    while (!ran) std::this_thread::yield();
  }
  EXPECT_FALSE(arrived);
}

}  // namespace
