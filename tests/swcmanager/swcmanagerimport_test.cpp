// The skeleton imports: SWC, Vaa3D and hoc files and ready graphs into the
// project's records, all or nothing; Mouselight neurons and voltage traces
// into memory.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/metadatafixture.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "swcmanager/swcmanager.h"
#include "swcmanager/swcstoredrecords.h"

namespace {

const ProjectIO::CoordinateFrame kImportFrame(glm::vec3(1.0f), glm::vec3(10.0f));

class SWCManagerImportTest : public testing::Test {
 protected:
  void SetUp() override {
    ConfigManager::SetBoolVariable("loopControl", false);
    ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:dend;4:apic");
  }
  std::unique_ptr<SWCManager> Loaded() {
    auto manager = std::make_unique<SWCManager>();
    manager->InjectDB(m_db);
    return manager;
  }
  std::string File(const std::string& name, const std::string& text) { return m_files.WriteFile(name, text).string(); }
  // The stored skeleton: each vertex as (id, x, y, z, radius, type) and the
  // edges as (parent, child).
  std::vector<std::vector<double>> StoredVertices() {
    std::vector<std::vector<double>> vertices;
    for (const SWCP::Vertex& v : Loaded()->GetGraph().vertices)
      vertices.push_back({static_cast<double>(v.id), v.x, v.y, v.z, v.radius, static_cast<double>(v.type)});
    return vertices;
  }
  std::vector<std::pair<int64_t, int64_t>> StoredEdges() {
    std::vector<std::pair<int64_t, int64_t>> edges;
    for (const SWCP::Edge& edge : Loaded()->GetGraph().edges) edges.emplace_back(edge.idParent, edge.idChild);
    std::sort(edges.begin(), edges.end());
    return edges;
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  testing_support::TempFolder m_files;
};

TEST_F(SWCManagerImportTest, SWCFilesFollowOneAnotherAndReplaceTheStoredSkeleton) {
  testing_support::PutSWCVertex(m_db, SWCP::Vertex(40, 1, 0, 0, 0, 1.0f));
  const std::string first =
      "# a comment\n"
      "# OFFSET 10 20 30\n"
      "1 1 0 0 0 2 -1\n"
      "2 3 1 0 0 0 1\n"
      "3 3 9 9 9 1 2 \n"  // eight fields: skipped
      "  3 3 2 0 0 1 2\r\n";
  const std::string second = "1 2 5 5 5 1 -1\n2 2 6 5 5 1 1\n";
  ASSERT_TRUE(Loaded()->IngestSWCs({File("a.swc", first), File("b.swc", second)}, "P", kImportFrame));
  EXPECT_EQ(StoredVertices(), (std::vector<std::vector<double>>{{1, 10, 20, 30, 2, 1},
                                                                {2, 11, 20, 30, 1, 3},  // radius 0 stored as 1
                                                                {3, 12, 20, 30, 1, 3},
                                                                {4, 5, 5, 5, 1, 2},
                                                                {5, 6, 5, 5, 1, 2}}));
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 3}, {4, 5}}));
}

TEST_F(SWCManagerImportTest, AFileThatDoesNotReadLeavesTheStoredSkeletonAsItWas) {
  const std::string good = "1 1 0 0 0 1 -1\n2 1 1 0 0 1 1\n";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* logged;
  };
  const Case cases[] = {
      {"a bad number on line 7 of the second file",
       {File("good.swc", good), File("bad.swc",
                                     "#\n#\n1 1 0 0 0 1 -1\n2 1 0 0 0 1 1\n3 1 0 0 0 1 2\n4 1 0 0 0 1 3\n"
                                     "5 1 zero 0 0 1 4\n")},
       "bad.swc cannot be imported: line 7"},
      {"a file that cannot be opened", {File("good.swc", good), (m_files / "missing.swc").string()}, "missing.swc"},
      {"an offset without its numbers", {File("offset.swc", "# OFFSET 1 x 2\n1 1 0 0 0 1 -1\n")}, "offset.swc"},
  };
  ASSERT_TRUE(Loaded()->IngestSWCs({File("kept.swc", "7 1 1 2 3 1 -1\n")}, "P", kImportFrame));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Loaded()->IngestSWCs(c.files, "P", kImportFrame));
    EXPECT_EQ(StoredVertices(), (std::vector<std::vector<double>>{{7, 1, 2, 3, 1, 1}}));
    EXPECT_TRUE(m_log.Contains(c.logged)) << m_log.Text();
  }
}

TEST_F(SWCManagerImportTest, TheSWCImportRemovesTheProofreadingFileOnlyWhenItSucceeds) {
  const boost::filesystem::path proofread = m_folders.LocalAppData() / SWCManager::ProofreadFileName("Cortex");
  boost::filesystem::create_directories(proofread.parent_path());
  NQ::FileHandle file = NQ::FileSystem::OpenFile(proofread, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  ASSERT_TRUE(file.Valid() && file.WriteString("{}"));
  file = NQ::FileHandle();
  EXPECT_EQ(SWCManager::ProofreadFileName("Cortex"), "Cortex_proofread.json");
  EXPECT_FALSE(Loaded()->IngestSWCs({File("bad.swc", "1 1 x 0 0 1 -1\n")}, "Cortex", kImportFrame));
  EXPECT_TRUE(boost::filesystem::exists(proofread));
  EXPECT_TRUE(Loaded()->IngestSWCs({File("good.swc", "1 1 0 0 0 1 -1\n")}, "Cortex", kImportFrame));
  EXPECT_FALSE(boost::filesystem::exists(proofread));
}

TEST_F(SWCManagerImportTest, Vaa3DFilesMirrorYAndScaleByTheVoxelSize) {
  m_db.PutVec3("voxelSize", glm::vec3(0.5f, 2.0f, 1.0f));
  // Mean voxel size 3.5 / 3; stored positions are voxels, read back times
  // the voxel size.
  ASSERT_TRUE(Loaded()->IngestSWCFromVaa3D(File("v.swc", "# Vaa3D\n1 2 4 8 3 3.5 -1\n2 2 4 2 3 0 1\r\n\n"),
                                           glm::vec3(10.0f, 20.0f, 4.0f), "P"));
  const auto vertices = StoredVertices();
  ASSERT_EQ(vertices.size(), 2u);
  // x: 4 / 0.5 - 5 = 3 voxels; y: 10 - 8 / 2 = 6 voxels; z: 3 - 2 = 1.
  EXPECT_EQ(vertices[0][1], 1.5);
  EXPECT_EQ(vertices[0][2], 12.0);
  EXPECT_EQ(vertices[0][3], 1.0);
  EXPECT_FLOAT_EQ(static_cast<float>(vertices[0][4]), 3.5f);
  EXPECT_EQ(vertices[1][2], 18.0) << "y mirrored: 10 - 2 / 2 = 9 voxels";
  EXPECT_EQ(vertices[1][4], 0.0) << "no radius floor";
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));

  EXPECT_FALSE(
      Loaded()->IngestSWCFromVaa3D(File("w.swc", "1 2 4 8 3 3.5 -1\n2 2  4 2 3 0 1\n"), glm::vec3(10.0f), "P"));
  EXPECT_TRUE(m_log.Contains("w.swc cannot be imported: line 2")) << m_log.Text();
  EXPECT_EQ(StoredVertices().size(), 2u);
}

TEST_F(SWCManagerImportTest, AGraphIsStoredBesideTheSkeletonWithoutARadiusFloor) {
  testing_support::PutSWCVertex(m_db, SWCP::Vertex(9, 1, 0, 0, 0, 1.0f));
  SWCP::Graph graph;
  graph.vertices.emplace_back(1, 2, 1.0, 2.0, 3.0, 0.0f);
  graph.vertices.emplace_back(2, 2, 4.0, 2.0, 3.0, 2.0f);
  graph.edges.emplace_back(1, 2);
  ProjectIO::CoordinateFrame corner(glm::vec3(1.0f), glm::vec3(10.0f));
  corner.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
  ASSERT_TRUE(Loaded()->IngestSWCGraph(graph, corner));
  EXPECT_EQ(StoredVertices(),
            (std::vector<std::vector<double>>{{1, -4, -3, -2, 0, 2}, {2, -1, -3, -2, 2, 2}, {9, 0, 0, 0, 1, 1}}));
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));
}

TEST_F(SWCManagerImportTest, HocFilesAreStoredWithTheirSectionsAndLoadedAgain) {
  m_db.PutExperimentRecord("sectionMapping::70-4", SWCP::SectionMapping{70, 4});
  const std::string hoc =
      "sections[0] {\n  pt3dadd(1, 2, 3, 4)\n  pt3dadd(5, 6, 7, 8)\n}\n"
      "connect sections[1](0), sections[0](1)\nsections[1] {\n  pt3dadd(9, 10, 11, 2)\n}\n";
  auto manager = Loaded();
  ASSERT_TRUE(manager->IngestHOCs({File("cell.hoc", hoc)}, "", kImportFrame));
  std::vector<int64_t> ids;
  for (const SWCP::Vertex& vertex : manager->GetGraph().vertices) ids.push_back(vertex.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{0, 1, 2})) << "the manager holds what it stored";
  EXPECT_EQ(manager->GetComponentCount(), 1);
  EXPECT_EQ(manager->GetSectionOf(2), 1);
  EXPECT_EQ(manager->GetSectionOf(70), 4) << "earlier section records stay";
  EXPECT_EQ(StoredVertices(),
            (std::vector<std::vector<double>>{{0, 1, 2, 3, 2, 0}, {1, 5, 6, 7, 4, 0}, {2, 9, 10, 11, 1, 0}}));
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 2}}));

  EXPECT_FALSE(
      manager->IngestHOCs({File("bad.hoc", "sections[0] {\n  pt3dadd(1e99, 2, 3, 4)\n}\n")}, "", kImportFrame));
  EXPECT_EQ(StoredVertices().size(), 3u);
}

TEST_F(SWCManagerImportTest, MouseLightNeuronsReplaceTheSkeletonInMemoryOnly) {
  const std::string neuron = R"({"neurons": [{
      "soma": {"x": 5900, "y": 4000, "z": 6800},
      "dendrite": [{"sampleNumber": 1, "parentNumber": -1, "structureIdentifier": 3, "x": 5901, "y": 4000, "z": 6800},
                   {"sampleNumber": 2, "parentNumber": 1, "structureIdentifier": 3, "x": 5902, "y": 4000, "z": 6800}],
      "axon": [{"sampleNumber": 1, "parentNumber": -1, "structureIdentifier": 2, "x": 5900, "y": 4001, "z": 6800},
               {"sampleNumber": 2, "parentNumber": 1, "structureIdentifier": 2, "x": 5900, "y": 4002, "z": 6800},
               {"sampleNumber": 3, "parentNumber": 2, "structureIdentifier": 2, "x": "bad", "y": 4003}]}]})";
  auto manager = Loaded();
  ASSERT_TRUE(manager->ImportDragAndDroppedMouseLightJSON(File("neuron.json", neuron)));
  const SWCP::Graph graph = manager->GetGraph();
  std::vector<std::pair<int64_t, float>> vertices;
  for (const SWCP::Vertex& vertex : graph.vertices) vertices.emplace_back(vertex.id, vertex.radius);
  EXPECT_EQ(vertices, (std::vector<std::pair<int64_t, float>>{{1, 10}, {2, 10}, {3, 10}, {4, 14}, {5, 14}, {8, 22}}));
  EXPECT_EQ(graph.vertices[2].x, -5900.0) << "a number that is not one reads as 0";
  EXPECT_EQ(graph.vertices[3].x, 1.0);
  EXPECT_EQ(graph.vertices[5].type, 1);
  EXPECT_EQ(manager->GetComponentCount(), 3);
  EXPECT_TRUE(StoredVertices().empty()) << "nothing is stored";

  struct Case {
    const char* name;
    std::string path;
    bool result;
  };
  const Case cases[] = {
      {"a file without neurons", File("empty.json", R"({"other": 1})"), true},
      {"text that is not JSON", File("broken.json", "{neurons"), false},
      {"a file that cannot be opened", (m_files / "missing.json").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager->ImportDragAndDroppedMouseLightJSON(c.path), c.result);
    EXPECT_TRUE(manager->GetGraph().vertices.empty());
    EXPECT_EQ(manager->GetComponentCount(), 0);
  }
}

TEST_F(SWCManagerImportTest, VoltageTracesAreReadPerItemAndTimeStep) {
  const boost::filesystem::path folder = m_files / "voltages";
  boost::filesystem::create_directories(folder);
  m_files.WriteFile("voltages/3.txt", "-70.5\n-65\n-60\n");
  m_files.WriteFile("voltages/1.txt", "-80\n-75.25\n");
  ConfigManager::SetStringVariable("voltageDataFolder", folder.string());
  SWCManager manager;
  EXPECT_FALSE(manager.GetVoltagesLoaded());
  manager.ImportVoltageData();
  EXPECT_TRUE(manager.GetVoltagesLoaded());
  EXPECT_EQ(manager.GetVoltages(), (std::vector<std::map<int32_t, float>>{
                                       {{1, -80.0f}, {3, -70.5f}}, {{1, -75.25f}, {3, -65.0f}}, {{3, -60.0f}}}));
  EXPECT_EQ(manager.GetVoltageMin(), -80.0f);
  EXPECT_EQ(manager.GetVoltageMax(), -60.0f) << "all-negative traces set the maximum";

  m_files.WriteFile("voltages/2.txt", "-1\nnoise\n");
  SWCManager damaged;
  damaged.ImportVoltageData();
  EXPECT_FALSE(damaged.GetVoltagesLoaded());
  EXPECT_TRUE(m_log.Contains("2.txt cannot be read: line 2")) << m_log.Text();
  ConfigManager::SetStringVariable("voltageDataFolder", (m_files / "none").string());
  damaged.ImportVoltageData();
  EXPECT_TRUE(m_log.Contains("cannot be listed"));
}

TEST_F(SWCManagerImportTest, TheVoltageFolderDefaultsToTheDocuments) {
  const boost::filesystem::path folder = m_folders.Documents() / "voltages";
  boost::filesystem::create_directories(folder);
  NQ::FileHandle file = NQ::FileSystem::OpenFile(folder / "5.txt", NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  ASSERT_TRUE(file.Valid() && file.WriteString("1.5\n"));
  file = NQ::FileHandle();
  ConfigManager::SetStringVariable("voltageDataFolder", "");
  SWCManager manager;
  manager.ImportVoltageData();
  EXPECT_EQ(manager.GetVoltages(), (std::vector<std::map<int32_t, float>>{{{5, 1.5f}}}));
}

}  // namespace
