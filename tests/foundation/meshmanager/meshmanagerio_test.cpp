// Mesh files in and out through the manager's IO thread: the reader table,
// progress, cancel and refusal of the import; the OBJ, MTL and PNG files of
// the export (their pixels, layers and texture coordinates too), read back
// by python3-tinyobjloader, assimp and PIL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/objexporter.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/readers/shared/readerprocess.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "projectfileio/projectmeta.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

constexpr const char* kIoTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Watches the manager's job through its log lines: notes the progress at
// each line that is a path of the folder (a file starting) and cancels once a line names the
// trigger.
MeshManager* gWatchedIoManager = nullptr;
std::string gWatchedIoFolder;
std::string gCancelOnLogTrigger;
std::vector<float> gProgressAtFileLines;
void WatchIoSink(const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  if (!gWatchedIoManager) return;
  const std::string text(line);
  if (text.rfind(gWatchedIoFolder, 0) == 0 && text.find(' ') == std::string::npos) gProgressAtFileLines.push_back(gWatchedIoManager->GetMeshIOPercentage());
  if (!gCancelOnLogTrigger.empty() && text.find(gCancelOnLogTrigger) != std::string::npos) {
    gWatchedIoManager->CancelMeshIO();
  }
}

// Installs WatchIoSink for its lifetime.
class WatchedIo {
 public:
  WatchedIo(MeshManager& manager, const std::string& folder, const std::string& trigger)
      : m_previous(LoggingFunc) {
    gWatchedIoManager = &manager;
    gWatchedIoFolder = folder;
    gCancelOnLogTrigger = trigger;
    gProgressAtFileLines.clear();
    LoggingFunc = &WatchIoSink;
  }
  ~WatchedIo() {
    LoggingFunc = m_previous;
    gWatchedIoManager = nullptr;
  }

 private:
  LogSinkFunc m_previous;
};

class MeshIoTest : public testing::Test {
 protected:
  MeshIoTest() : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")), meshes_(folder_ / "p_meshes") {
    manager_.InjectDB(db_, meshes_, false);
  }
  bool Stored(const std::string& name) const {
    return db_.GetExperimentValue("meshMeta::" + name, glm::ivec2(0)).x > 0;
  }
  // A stored mesh of `count` vertices along x, triangles (i, i+1, i+2), with
  // texture coordinates (0.5, 0.25) and material `layer` when `uvs`.
  void StoreMesh(const std::string& name, int count, bool uvs, uint8_t layer) {
    SurfaceMesh mesh(name);
    mesh.PrepareImport(count, count / 3 * 3, false, uvs);
    std::vector<glm::vec3> positions;
    for (int i = 0; i < count; ++i) positions.emplace_back(float(i), float(i % 2), 0.0f);
    for (int i = 0; i < count / 3 * 3; ++i) mesh.SetImportIndex(size_t(i), uint32_t(i));
    std::vector<float> coordinates;
    for (int i = 0; uvs && i < count; ++i) coordinates.insert(coordinates.end(), {0.5f, 0.25f});
    ASSERT_TRUE(mesh.StoreMetaAndBounds(db_, meshes_, positions, {}, coordinates,
                                        std::vector<uint8_t>(size_t(count), layer)));
  }
  void StoreTexture(const std::string& name, const glm::ivec3& size) {
    SurfaceMesh mesh(name);
    Raster texture = Raster::ConstructEmpty(Raster::RGBA8, size);
    ASSERT_TRUE(mesh.SaveMaterials(texture, db_, meshes_));
  }

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
  boost::filesystem::path meshes_;
  testing_support::LogCapture log_;
  MeshManager manager_;
};

TEST_F(MeshIoTest, TheProgressMovesInEqualStepsPerFile) {
  std::vector<boost::filesystem::path> paths;
  for (const char* file : {"a.OBJ", "b.txt", "c.stl"}) paths.push_back(folder_.WriteFile(file, kIoTriangleObj));
  {
    WatchedIo watch(manager_, folder_.Path().string(), "");
    EXPECT_FALSE(manager_.ImportMeshFilesSync(paths));
  }
  ASSERT_EQ(gProgressAtFileLines.size(), 3u);
  EXPECT_FLOAT_EQ(gProgressAtFileLines[0], 0.0f);
  EXPECT_NEAR(gProgressAtFileLines[1], 33.3f, 0.05f);
  EXPECT_NEAR(gProgressAtFileLines[2], 66.7f, 0.05f);
  EXPECT_FLOAT_EQ(manager_.GetMeshIOPercentage(), 100.0f);
}

TEST_F(MeshIoTest, TheExtensionPicksTheReaderAndEveryFileCountsInTheProgress) {
  struct DispatchCase {
    const char* what;
    std::vector<const char*> files;
    std::vector<const char*> stored;
    const char* logged;
  };
  // Every file that is not stored is named in a line with its cause, and
  // in the last line; the job then fails.
  const DispatchCase cases[] = {
      {"only the upper-case OBJ is read", {"a.OBJ", "b.txt", "c.stl"}, {"a.OBJ"},
       "Files not imported: b.txt, c.stl"},
      {"both STEP spellings reach the STEP reader", {"model.step", "model.stp"}, {},
       "model.stp is not imported: Failed loading the stp file."},
      {"an OBJ named .ng reaches the neuroglancer reader", {"model.ng"}, {}, "Error reading ngmesh file: model.ng"},
      {"an OBJ named .fbx is not taken for one", {"model.FBX"}, {},
       "model.FBX is not imported: not an FBX file the parser reads"},
      {"an OBJ named .gltf reaches the glTF reader", {"model.GLTF"}, {},
       "model.GLTF is not imported: Failed reading glTF file: model.GLTF ; the model's JSON does not parse"},
      {"near misses are refused", {"model.st", "model.gltff", "noextension"}, {},
       "noextension is not imported: not a mesh file the import reads"},
      {"an OBJ is read alone", {"lone.obj"}, {"lone.obj"}, nullptr},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<boost::filesystem::path> paths;
    for (const char* file : c.files) paths.push_back(folder_.WriteFile(file, kIoTriangleObj));
    EXPECT_EQ(manager_.ImportMeshFilesSync(paths), c.stored.size() == c.files.size());
    EXPECT_EQ(manager_.GetMeshIOItemizedProgress(), std::make_pair(int(paths.size()), int(paths.size())));
    EXPECT_FLOAT_EQ(manager_.GetMeshIOPercentage(), 100.0f);
    for (const char* file : c.files) {
      bool expected = false;
      for (const char* stored : c.stored) expected = expected || std::string(stored) == file;
      EXPECT_EQ(Stored(file), expected) << file;
    }
    if (c.logged) {
      EXPECT_TRUE(log_.Contains(c.logged));
    }
  }
}

TEST_F(MeshIoTest, ACancelDuringTheFirstFileKeepsItAndStopsBeforeTheSecond) {
  const auto first = folder_.WriteFile("first.obj", kIoTriangleObj);
  const auto second = folder_.WriteFile("second.obj", kIoTriangleObj);
  {
    WatchedIo watch(manager_, folder_.Path().string(), first.string());
    EXPECT_FALSE(manager_.ImportMeshFilesSync({first, second}));
  }
  EXPECT_FLOAT_EQ(manager_.GetMeshIOPercentage(), 100.0f);
  EXPECT_TRUE(Stored("first.obj"));
  EXPECT_FALSE(Stored("second.obj"));
  // The request was used up: the next job runs whole.
  EXPECT_TRUE(manager_.ImportMeshFilesSync({second}));
}

TEST_F(MeshIoTest, RefusedImportsStoreNothing) {
  testing_support::MessageBoxRecorder boxes;
  MeshManager signedManager;
  signedManager.InjectDB(db_, meshes_, true);
  EXPECT_FALSE(signedManager.ImportMeshFilesSync({folder_.WriteFile("s.obj", kIoTriangleObj)}));
  EXPECT_FLOAT_EQ(signedManager.GetMeshIOPercentage(), 100.0f);
  EXPECT_FALSE(Stored("s.obj"));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.rfind("Cannot import surfaces into a signed project", 0), 0u);

  // cells.glb would keep its material file where cells.obj keeps its own.
  EXPECT_TRUE(manager_.ImportMeshFilesSync({folder_.WriteFile("cells.obj", kIoTriangleObj)}));
  {
    // One refused file is told of in one line, with its cause.
    testing_support::LogCapture log;
    EXPECT_FALSE(manager_.ImportMeshFilesSync({folder_.WriteFile("cells.glb", "glTF")}));
    EXPECT_TRUE(log.Contains("cells.glb is not imported: another stored mesh keeps its material file")) << log.Text();
    const std::vector<std::string> calls = log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("W: ")), 1) << log.Text();
  }
  EXPECT_FALSE(Stored("cells.glb"));

  EXPECT_FALSE(manager_.ImportMeshFilesSync({}));
  EXPECT_TRUE(log_.Contains("No mesh file was given to import; nothing is imported")) << log_.Text();
  EXPECT_FLOAT_EQ(manager_.GetMeshIOPercentage(), 100.0f);
}

// Two files of one name in one import (the variants of a model, each in a
// folder of its own) would be stored one over the other: the second is
// refused and the first kept. A later import stores a file of that name
// again in its place.
TEST_F(MeshIoTest, TwoFilesOfOneNameInOneImportKeepTheFirst) {
  for (const char* variant : {"a", "b"}) boost::filesystem::create_directory(folder_ / variant);
  const boost::filesystem::path first = folder_.WriteFile("a/cell.obj", kIoTriangleObj);
  const boost::filesystem::path second =
      folder_.WriteFile("b/cell.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  EXPECT_FALSE(manager_.ImportMeshFilesSync({first, second}));
  EXPECT_TRUE(log_.Contains(second.string() + " is not imported: " + first.string() +
                            " of this import is stored under the name cell.obj"))
      << log_.Text();
  EXPECT_EQ(db_.GetExperimentValue("meshMeta::cell.obj", glm::ivec2(0)).x, 3);

  EXPECT_TRUE(manager_.ImportMeshFilesSync({second}));
  EXPECT_EQ(db_.GetExperimentValue("meshMeta::cell.obj", glm::ivec2(0)).x, 4);
}

TEST_F(MeshIoTest, TheExportWritesObjAndMtlLinesOfTheStoredMesh) {
  StoreMesh("tri", 3, false, 0);
  db_.PutExperimentValue("meshColors::tri", glm::vec3(255.0f, 128.0f, 0.0f));
  StoreMesh("plain", 3, false, 0);
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"tri", "plain"}, {folder_ / "out" / "tri.obj", folder_ / "out" / "plain"}));
  EXPECT_EQ(folder_.ReadFile("out/tri.obj"),
            "mtllib tri.mtl\nv 0.000000 0.000000 0.000000\nv 1.000000 1.000000 0.000000\n"
            "v 2.000000 0.000000 0.000000\nusemtl mtl0\nf 1 2 3\n");
  EXPECT_EQ(folder_.ReadFile("out/tri.mtl"), "newmtl mtl0\nKd 1.000 0.502 0.000\n");
  EXPECT_EQ(folder_.ReadFile("out/plain.mtl"), "newmtl mtl0\nKd 1.000 1.000 1.000\n");
  EXPECT_NE(folder_.ReadFile("out/plain").find("f 1 2 3"), std::string::npos);
  EXPECT_FLOAT_EQ(manager_.GetMeshIOPercentage(), 100.0f);
  // A name without geometry is skipped and the job says so.
  EXPECT_FALSE(manager_.ExportMeshOBJsSync({"gone"}, {folder_ / "out" / "gone.obj"}));
  EXPECT_TRUE(log_.Contains("No mesh named gone has stored geometry"));
}

// Every position reads back as the float stored: "%f" kept six decimals,
// which merged the corners of a mesh measured in metres.
TEST_F(MeshIoTest, EveryPositionReadsBackAsTheStoredFloat) {
  const std::vector<glm::vec3> positions = {
      {1.25e-5f, 3.5e-6f, 7e-7f}, {1.0000001f, 123456.789f, -2e-9f}, {0.5f, 1.0f, 3.4e38f}};
  SurfaceMesh mesh("cell.glb");
  mesh.PrepareImport(3, 3, false, false);
  for (uint32_t i = 0; i < 3; ++i) mesh.SetImportIndex(i, i);
  ASSERT_TRUE(mesh.StoreMetaAndBounds(db_, meshes_, positions, {}, {}, std::vector<uint8_t>(3, 0)));
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"cell.glb"}, {folder_ / "cell.obj"}));
  std::istringstream lines(folder_.ReadFile("cell.obj"));
  std::vector<glm::vec3> read;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, x, y, z;
    fields >> kind >> x >> y >> z;
    if (kind == "v") read.emplace_back(std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                                       std::strtof(z.c_str(), nullptr));
  }
  EXPECT_EQ(read, positions);
  EXPECT_NE(folder_.ReadFile("cell.obj").find("v 0.500000 1.000000 "), std::string::npos) << "exact ones as before";
}

// A damaged colour or count is warned of and read as its default: the
// export threw, which ended the command with a crash.
TEST_F(MeshIoTest, ADamagedColourOrCountExportsWithItsDefault) {
  for (const char* damaged : {"meshColors::tri", "meshMeta::tri"}) {
    SCOPED_TRACE(damaged);
    StoreMesh("tri", 3, false, 0);
    db_.PutExperimentValue("meshColors::tri", glm::vec3(255.0f, 0.0f, 0.0f));
    std::string key;
    ASSERT_TRUE(db_.MakeExperimentKey(damaged, key));
    db_.Put(key, "x");
    testing_support::LogCapture log;
    bool exported = false;
    ASSERT_NO_THROW(exported = manager_.ExportMeshOBJsSync({"tri"}, {folder_ / "tri.obj"}));
    EXPECT_TRUE(exported);
    EXPECT_TRUE(log.Contains("Skipping the damaged ") && log.Contains(key)) << log.Text();
    const bool colourDamaged = std::string(damaged) == "meshColors::tri";
    EXPECT_EQ(folder_.ReadFile("tri.mtl"), colourDamaged ? "newmtl mtl0\nKd 1.000 1.000 1.000\n"
                                                         : "newmtl mtl0\nKd 1.000 0.000 0.000\n");
    EXPECT_NE(folder_.ReadFile("tri.obj").find("f 1 2 3\n"), std::string::npos);
  }
}

// A name long in bytes (non-Latin letters take two or three each) is
// written whole: the mtllib line keeps all of it and its line end, so the
// first vertex stays on a line of its own.
TEST_F(MeshIoTest, ALongNameIsWrittenWholeOnItsOwnLine) {
  std::string name = "Zellkern_";
  for (int i = 0; i < 95; ++i) name += "\xC3\xA4";  // ä
  StoreMesh(name, 3, false, 0);
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({name}, {folder_ / (name + ".obj")}));
  EXPECT_EQ(folder_.ReadFile(name + ".obj"), "mtllib " + name +
                                                  ".mtl\nv 0.000000 0.000000 0.000000\nv 1.000000 1.000000 0.000000\n"
                                                  "v 2.000000 0.000000 0.000000\nusemtl mtl0\nf 1 2 3\n");
}

// Names and outputs pair by position: lists that cannot pair every name
// with an output, or name nothing, write nothing.
// Vertex colours go out after each position, as reals from 0 to 1 (they
// were left out, so an exported scan came back white), and an export
// imported again gives the same bytes (the same colours).
TEST_F(MeshIoTest, AnExportKeepsTheVertexColours) {
  const boost::filesystem::path in =
      folder_.WriteFile("painted.obj", "v 0 0 0 0 1 2\nv 1 0 0 127 128 254\nv 0 1 0 255 3 200\nf 1 2 3\n");
  ASSERT_TRUE(manager_.ImportMeshFilesSync({in}));
  for (const char* copy : {"once", "twice"}) boost::filesystem::create_directory(folder_ / copy);
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"painted.obj"}, {folder_ / "once" / "painted.obj"}));
  const std::string once = folder_.ReadFile("once/painted.obj");
  EXPECT_NE(once.find("v 0.000000 0.000000 0.000000 0.000980 0.004902 0.008824\n"), std::string::npos) << once;
  EXPECT_NE(once.find("v 0.000000 1.000000 0.000000 1.000000 0.012745 0.785294\n"), std::string::npos) << once;
  ASSERT_TRUE(manager_.ImportMeshFilesSync({folder_ / "once" / "painted.obj"}));
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"painted.obj"}, {folder_ / "twice" / "painted.obj"}));
  EXPECT_EQ(folder_.ReadFile("twice/painted.obj"), once);
}

TEST_F(MeshIoTest, AnExportOfListsThatDoNotPairIsRefusedBeforeWriting) {
  StoreMesh("tri", 3, false, 0);
  StoreMesh("plain", 3, false, 0);
  const struct {
    std::vector<std::string> names;
    std::vector<boost::filesystem::path> outputs;
    const char* logged;
  } cases[] = {
      {{"tri", "plain"}, {folder_ / "out" / "tri.obj"}, "2 mesh names and 1 output files"},
      {{"tri"}, {folder_ / "out" / "tri.obj", folder_ / "out" / "plain.obj"}, "1 mesh names and 2 output files"},
      {{}, {}, "no mesh to export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    testing_support::LogCapture log;
    EXPECT_FALSE(manager_.ExportMeshOBJsSync(c.names, c.outputs));
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_TRUE(log.Contains("nothing is exported")) << log.Text();
    EXPECT_FALSE(boost::filesystem::exists(folder_ / "out"));
  }
}

// An OBJ whose folder is missing goes into the folders made for it; one
// that cannot be made or written whole fails the export in one line that
// names the cause.
TEST_F(MeshIoTest, AnExportThatCannotWriteItsObjFailsAndSaysWhy) {
  StoreMesh("tri", 3, false, 0);
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"tri"}, {folder_ / "new" / "deeper" / "tri.obj"}));
  EXPECT_NE(folder_.ReadFile("new/deeper/tri.obj").find("f 1 2 3"), std::string::npos);
  folder_.WriteFile("plain.txt", "a file, not a folder");
  EXPECT_FALSE(manager_.ExportMeshOBJsSync({"tri"}, {folder_ / "plain.txt" / "below" / "tri.obj"}));
  EXPECT_TRUE(log_.Contains("Mesh tri cannot be exported: the folder " + (folder_ / "plain.txt" / "below").string() +
                            " cannot be made"))
      << log_.Text();
  // On a full disk the files an earlier export wrote stay as they were,
  // and nothing of the new ones is left beside them.
  folder_.WriteFile("full.obj", "an earlier export");
  folder_.WriteFile("full.mtl", "its material");
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(manager_.ExportMeshOBJsSync({"tri"}, {folder_ / "full.obj"}));
  }
  // The material is written first.
  EXPECT_TRUE(log_.Contains("Mesh tri is not exported whole: writing " + (folder_ / "full.mtl").string() + " failed"))
      << log_.Text();
  EXPECT_EQ(folder_.ReadFile("full.obj"), "an earlier export");
  EXPECT_EQ(folder_.ReadFile("full.mtl"), "its material");
  for (const auto& entry : boost::filesystem::directory_iterator(folder_.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".exporting"), std::string::npos) << entry.path();
  }
}

TEST_F(MeshIoTest, ATexturedExportLaysTheLayersSideBySide) {
  StoreMesh("my.mesh.obj", 3, true, 2);
  StoreTexture("my.mesh.obj", glm::ivec3(64, 32, 3));
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"my.mesh.obj"}, {folder_ / "my.mesh.obj"}));
  EXPECT_EQ(folder_.ReadFile("my.mesh.mtl"), "newmtl mtl0\nmap_Kd my.mesh.png\n");
  const std::string obj = folder_.ReadFile("my.mesh.obj");
  EXPECT_NE(obj.find("vt 0.833333 0.250000\n"), std::string::npos) << obj;  // (2 + 0.5) / 3, 0.25
  EXPECT_NE(obj.find("f 1/1 2/2 3/3\n"), std::string::npos);
  EXPECT_EQ(testing_support::Python3Output("import sys;from PIL import Image;print(Image.open(sys.argv[1]).size)",
                                           (folder_ / "my.mesh.png").string()),
            "(192, 32)\n");
}

// A texture the disk cannot take fails the export and leaves the picture an
// earlier export wrote, with nothing of the new one beside it.
TEST_F(MeshIoTest, ATextureTheDiskCannotTakeLeavesTheEarlierPicture) {
  StoreMesh("my.mesh.obj", 3, true, 2);
  StoreTexture("my.mesh.obj", glm::ivec3(64, 32, 3));
  folder_.WriteFile("my.mesh.png", "an earlier picture");
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(manager_.ExportMeshOBJsSync({"my.mesh.obj"}, {folder_ / "my.mesh.obj"}));
  }
  EXPECT_TRUE(log_.Contains("The texture of mesh my.mesh.obj cannot be written to " +
                            (folder_ / "my.mesh.png").string() +
                            ": " + std::strerror(ENOSPC)))
      << log_.Text();
  EXPECT_EQ(folder_.ReadFile("my.mesh.png"), "an earlier picture");
  std::vector<std::string> left;
  for (const auto& entry : boost::filesystem::directory_iterator(folder_.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.find("my") != std::string::npos) left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{"my.mesh.png"});
}

TEST_F(MeshIoTest, AnotherReaderCountsWhatTheExportWrote) {
  ASSERT_TRUE(manager_.ImportMeshFilesSync({"/usr/share/assimp/models/OBJ/spider.obj"}));
  const glm::ivec2 meta = db_.GetExperimentValue("meshMeta::spider.obj", glm::ivec2(0));
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"spider.obj"}, {folder_ / "spider.obj"}));
  const std::string out = (folder_ / "spider.obj").string();
  EXPECT_NE(testing_support::CommandOutput("/usr/bin/assimp info " + out).find("Faces:              " +
                                                                                 std::to_string(meta.y)),
            std::string::npos);
  // tinyobjloader reads the OBJ with its MTL: every vertex, every triangle,
  // one texture coordinate per vertex and, since the spider's coordinates
  // run outside [0, 1], a material and image for each of its five layers.
  EXPECT_EQ(testing_support::Python3Output(
                "import sys,tinyobjloader as t;r=t.ObjReader();ok=r.ParseFromFile(sys.argv[1]);a=r.GetAttrib();"
                "f=[n for s in r.GetShapes() for n in s.mesh.num_face_vertices];"
                "print(ok,len(a.vertices)//3,len(f),set(f),len(a.texcoords)//2,"
                "[m.diffuse_texname for m in r.GetMaterials()])",
                out),
            "True " + std::to_string(meta.x) + " " + std::to_string(meta.y) + " {3} " + std::to_string(meta.x) +
                " ['spider_0.png', 'spider_1.png', 'spider_2.png', 'spider_3.png', 'spider_4.png']\n");
}

TEST_F(MeshIoTest, TheOutputFilesFollowTheOutputPath) {
  struct FilesCase {
    const char* output;
    const char* obj;
    const char* mtl;
    const char* png;
  };
  const FilesCase cases[] = {
      {"/out/brain.obj", "/out/brain.obj", "/out/brain.mtl", "/out/brain.png"},
      {"/out/brain", "/out/brain", "/out/brain.mtl", "/out/brain.png"},
      // Each MTL its own PNG: "my.left" and "my.right" shared "my.png".
      {"/out/my.mesh.obj", "/out/my.mesh.obj", "/out/my.mesh.mtl", "/out/my.mesh.png"},
      // The mtllib and map_Kd lines cannot hold blanks and line breaks.
      {"/out/left hemisphere.obj", "/out/left hemisphere.obj", "/out/left_hemisphere.mtl", "/out/left_hemisphere.png"},
      {"/my dir/a\tb\nc", "/my dir/a\tb\nc", "/my dir/a_b_c.mtl", "/my dir/a_b_c.png"},
  };
  for (const FilesCase& c : cases) {
    const ObjExporter::OutputFiles files = ObjExporter::FilesFor(c.output);
    EXPECT_EQ(files.obj.string(), c.obj);
    EXPECT_EQ(files.mtl.string(), c.mtl);
    EXPECT_EQ(files.png.string(), c.png);
  }
}

// A name with a blank: the OBJ parser the import uses (as others) splits
// the mtllib line at it, and the mesh came back without its colour.
TEST_F(MeshIoTest, AnExportOfANameWithABlankComesBackWithItsColour) {
  StoreMesh("left hemisphere.obj", 3, false, 0);
  db_.PutExperimentValue("meshColors::left hemisphere.obj", glm::vec3(255.0f, 0.0f, 51.0f));
  boost::filesystem::create_directory(folder_ / "out");
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"left hemisphere.obj"}, {folder_ / "out" / "left hemisphere.obj"}));
  EXPECT_EQ(folder_.ReadFile("out/left hemisphere.obj").rfind("mtllib left_hemisphere.mtl\n", 0), 0u);
  db_.DeleteExperimentKey("meshColors::left hemisphere.obj");
  ASSERT_TRUE(manager_.ImportMeshFilesSync({folder_ / "out" / "left hemisphere.obj"}));
  const glm::vec3 colour = db_.GetExperimentValue("meshColors::left hemisphere.obj", glm::vec3(-1.0f));
  EXPECT_NEAR(colour.r, 255.0f, 0.5f);
  EXPECT_NEAR(colour.g, 0.0f, 0.5f);
  EXPECT_NEAR(colour.b, 51.0f, 0.5f);
}

// Two textured meshes of one stem ("brain.left.obj", "brain.right.obj")
// exported together each keep their own picture: both named brain.png, and
// the second's texture stood in for the first's.
TEST_F(MeshIoTest, MeshesOfOneStemKeepTheirOwnTextures) {
  const struct {
    const char* name;
    glm::ivec3 size;
  } meshes[] = {{"brain.left.obj", {8, 4, 1}}, {"brain.right.obj", {6, 2, 1}}};
  for (const auto& mesh : meshes) {
    StoreMesh(mesh.name, 3, true, 0);
    StoreTexture(mesh.name, mesh.size);
  }
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"brain.left.obj", "brain.right.obj"},
                                          {folder_ / "brain.left.obj", folder_ / "brain.right.obj"}));
  EXPECT_EQ(folder_.ReadFile("brain.left.mtl"), "newmtl mtl0\nmap_Kd brain.left.png\n");
  EXPECT_EQ(folder_.ReadFile("brain.right.mtl"), "newmtl mtl0\nmap_Kd brain.right.png\n");
  EXPECT_EQ(testing_support::Python3Output("import sys;from PIL import Image;print(*(Image.open(f).size for f in "
                                           "sys.argv[1:]))",
                                           (folder_ / "brain.left.png").string() + " " +
                                               (folder_ / "brain.right.png").string()),
            "(8, 4) (6, 2)\n");
}

// Names that differ only where the MTL name takes "_" would write one
// material file: the export is refused before any file is written.
TEST_F(MeshIoTest, TwoMeshesThatWouldShareAMaterialFileAreRefusedBeforeWriting) {
  StoreMesh("a b.obj", 3, false, 0);
  StoreMesh("a_b.obj", 3, false, 0);
  const boost::filesystem::path out = folder_ / "out";
  boost::filesystem::create_directory(out);
  EXPECT_FALSE(manager_.ExportMeshOBJsSync({"a b.obj", "a_b.obj"}, {out / "a b.obj", out / "a_b.obj"}));
  EXPECT_TRUE(log_.Contains("Exporting meshes: a b.obj and a_b.obj would both write " + (out / "a_b.mtl").string()))
      << log_.Text();
  EXPECT_TRUE(boost::filesystem::is_empty(out));
  EXPECT_FLOAT_EQ(manager_.GetMeshIOPercentage(), 100.0f);
  // One mesh twice writes the same files twice.
  EXPECT_TRUE(manager_.ExportMeshOBJsSync({"a b.obj", "a b.obj"}, {out / "a b.obj", out / "a b"}));
}

TEST_F(MeshIoTest, ACancelInTheSecondMeshLeavesTheFirstWholeAndTheThirdUnwritten) {
  StoreMesh("a", 3, false, 0);
  StoreMesh("b", 300000, false, 0);
  StoreMesh("c", 3, false, 0);
  const std::vector<boost::filesystem::path> outputs{folder_ / "a.obj", folder_ / "b.obj", folder_ / "c.obj"};
  manager_.ExportMeshOBJs({"a", "b", "c"}, outputs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (manager_.GetMeshIOName() != "b" && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  manager_.CancelMeshIO();
  // A new job waits for the running one to end.
  manager_.ImportMeshFiles({});
  EXPECT_NE(folder_.ReadFile("a.obj").find("f 1 2 3\n"), std::string::npos);
  EXPECT_FALSE(boost::filesystem::exists(folder_ / "c.obj"));

  manager_.ExportMeshOBJs({"a", "b", "c"}, outputs);
  manager_.ImportMeshFiles({});
  EXPECT_NE(folder_.ReadFile("c.obj").find("f 1 2 3\n"), std::string::npos);
}

TEST_F(MeshIoTest, MaterialTexturesAreCopiedToTheTargetsOfAnUnsignedProject) {
  StoreTexture("whole.obj", glm::ivec3(8, 4, 2));
  MeshManager signedManager;
  signedManager.InjectDB(db_, meshes_, true);
  signedManager.SaveMeshMaterials("whole.obj", {"refused.obj"});
  manager_.SaveMeshMaterials("whole.obj", {"left.obj", "right"});
  manager_.SaveMeshMaterials("nothing.obj", {"none.obj"});
  const MeshRecordStore store(db_, meshes_);
  for (const char* target : {"left.obj", "right"}) {
    MeshTextureRecord record;
    ASSERT_TRUE(store.ReadMaterial(target, record)) << target;
    EXPECT_EQ(record.size, glm::ivec3(8, 4, 2));
  }
  for (const char* target : {"refused.obj", "none.obj"}) {
    MeshTextureRecord record;
    EXPECT_FALSE(store.ReadMaterial(target, record)) << target;
  }
}

TEST_F(MeshIoTest, AFileWhoseParserProcessFailsIsRefusedInOneLineWithTheCause) {
  const auto fixture = [](const char* name) {
    std::ifstream in(std::string(VELQUOR_TESTS_SOURCE_DIR "/foundation/meshset/fixtures/") + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The STEP parser recurses once per parenthesis: deep nesting overflows
  // its stack in the child. A fine sphere takes longer than 1 ms to mesh.
  std::string deep = fixture("box.step");
  const std::string point = "CARTESIAN_POINT('',(0.,0.,0.))";
  ASSERT_NE(deep.find(point), std::string::npos);
  deep.replace(deep.find(point), point.size(),
               "CARTESIAN_POINT(''," + std::string(100000, '(') + "0.,0.,0." + std::string(100000, ')') + ")");
  struct ChildFailure {
    const char* file;
    std::string bytes;
    int timeLimitMs;  // 0: the usual one
    const char* cause;
  };
  const ChildFailure failures[] = {
      {"deep.step", deep, 0, "failed while reading; "},
      {"slow.step", fixture("bigsphere.step"), 1, "did not answer within 1 ms; "},
  };
  for (const ChildFailure& failure : failures) {
    SCOPED_TRACE(failure.file);
    const auto path = folder_.WriteFile(failure.file, failure.bytes);
    const size_t before = log_.Calls().size();
    ReaderProcess::SetTimeLimit(std::chrono::milliseconds(failure.timeLimitMs));
    EXPECT_FALSE(manager_.ImportMeshFilesSync({path}));
    ReaderProcess::SetTimeLimit(std::chrono::milliseconds(0));
    EXPECT_FALSE(Stored(failure.file));
    const std::string reader = std::string("the STEP reader for ") + failure.file + " ";
    std::vector<std::string> telling;
    const std::vector<std::string> calls = log_.Calls();
    for (size_t k = before; k < calls.size(); ++k) {
      if (calls[k].find("STEP reader for " + std::string(failure.file)) != std::string::npos) telling.push_back(calls[k]);
    }
    ASSERT_EQ(telling.size(), 1u) << log_.Text();
    EXPECT_EQ(telling[0].rfind(path.string() + " is not imported: " + reader + failure.cause, 0), 0u) << telling[0];
  }
}

TEST_F(MeshIoTest, TheFacadeImportsAndExportsThroughItsOwnManager) {
  ProjectMeta meta((folder_ / "p.vqg").string());
  ASSERT_TRUE(meta.IsOpen());
  EXPECT_TRUE(meta.ImportMeshOBJsSync({folder_.WriteFile("f.obj", kIoTriangleObj).string()}));
  EXPECT_EQ(meta.GetMeshIOItemizedProgress(), std::vector<int>({1, 1}));
  EXPECT_EQ(meta.GetMeshIOName(), "f.obj");
  EXPECT_TRUE(meta.ExportMeshOBJsSync({"f.obj"}, {(folder_ / "back.obj").string()}));
  EXPECT_NE(folder_.ReadFile("back.obj").find("f 1 2 3"), std::string::npos);
}

// The colour of texel (x, y) of `layer`.
glm::ivec3 ExportTexel(int x, int y, int layer) { return {10 + 20 * x, 15 + 30 * y, 100 + 50 * layer}; }

// The PNG and texture coordinates of a textured export, read back by PIL:
// every pixel where the stored texture has it, for widths whose rows are
// padded, and coordinates outside [0, 1] that keep repeating their layer's
// image.
class MeshIoTextureTest : public MeshIoTest {
 protected:
  // A triangle whose corners have texture coordinates `uvs` and `layer`.
  void StoreTriangle(const std::string& name, const std::vector<float>& uvs, uint8_t layer) {
    SurfaceMesh mesh(name);
    mesh.PrepareImport(3, 3, false, true);
    for (int i = 0; i < 3; ++i) mesh.SetImportIndex(size_t(i), uint32_t(i));
    ASSERT_TRUE(mesh.StoreMetaAndBounds(db_, meshes_, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, uvs,
                                        std::vector<uint8_t>(3, layer)));
  }
  // The mesh's texture: `size` of `type` (RGB8 or RGBA8), texels as
  // ExportTexel gives them.
  void StorePatternTexture(const std::string& name, Raster::DataType type, const glm::ivec3& size) {
    Raster texture = Raster::ConstructEmpty(type, size);
    const int channels = Raster::GetChannelCount(type);
    for (int z = 0; z < size.z; ++z) {
      for (int y = 0; y < size.y; ++y) {
        uint8_t* row = texture.GetScanLinePtr(y, z);
        for (int x = 0; x < size.x; ++x) {
          const glm::ivec3 texel = ExportTexel(x, y, z);
          for (int c = 0; c < channels; ++c) row[x * channels + c] = uint8_t(c < 3 ? texel[c] : 255);
        }
      }
    }
    SurfaceMesh mesh(name);
    ASSERT_TRUE(mesh.SaveMaterials(texture, db_, meshes_));
  }
  // The pixels of a PNG file as PIL reads them, row by row, "r g b" each.
  std::vector<std::string> Pixels(const std::string& file) const {
    return testing_support::CommandOutputLines(
        "/usr/bin/python3 -c 'import sys;from PIL import Image;i=Image.open(sys.argv[1]).convert(\"RGB\");"
        "[print(*i.getpixel((x,y))) for y in range(i.size[1]) for x in range(i.size[0])]' " +
        (folder_ / file).string());
  }
  // What Pixels should read for layers `first` to `last` of a texture of
  // `size`, side by side.
  static std::vector<std::string> Expected(const glm::ivec2& size, int first, int last) {
    std::vector<std::string> pixels;
    for (int y = 0; y < size.y; ++y) {
      for (int layer = first; layer <= last; ++layer) {
        for (int x = 0; x < size.x; ++x) {
          const glm::ivec3 t = ExportTexel(x, y, layer);
          pixels.push_back(std::to_string(t.x) + " " + std::to_string(t.y) + " " + std::to_string(t.z));
        }
      }
    }
    return pixels;
  }

};

// An imported OBJ file comes back out with the texture coordinates and the
// picture it went in with (its v lines came out turned, 1 - v, against an
// upright picture, so other programs showed the texture upside down).
TEST_F(MeshIoTextureTest, AnExportedObjKeepsTheCoordinatesAndPictureItWasImportedWith) {
  // Two by two pixels: red above, blue below.
  boost::filesystem::copy_file(VELQUOR_TESTS_SOURCE_DIR "/foundation/meshset/fixtures/halves.png", folder_ / "halves.png");
  folder_.WriteFile("square.mtl", "newmtl m\nmap_Kd halves.png\n");
  const boost::filesystem::path in = folder_.WriteFile(
      "square.obj", "mtllib square.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0.25 0.75\nusemtl m\nf 1/1 2/2 3/3 4/4\n");
  ASSERT_TRUE(manager_.ImportMeshFilesSync({in}));
  boost::filesystem::create_directory(folder_ / "out");
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"square.obj"}, {folder_ / "out" / "square.obj"}));
  // Each exported vertex's "v" line beside its "vt" line: the faces name
  // both by one index, in an order of the import's own.
  std::istringstream lines(folder_.ReadFile("out/square.obj"));
  std::vector<std::string> positions;
  std::vector<std::string> coordinates;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("v ", 0) == 0) positions.push_back(line);
    if (line.rfind("vt ", 0) == 0) coordinates.push_back(line);
  }
  ASSERT_EQ(positions.size(), coordinates.size());
  std::set<std::string> corners;
  for (size_t i = 0; i < positions.size(); ++i) corners.insert(positions[i] + ", " + coordinates[i]);
  EXPECT_EQ(corners, (std::set<std::string>{"v 0.000000 0.000000 0.000000, vt 0.000000 0.000000",
                                            "v 1.000000 0.000000 0.000000, vt 1.000000 0.000000",
                                            "v 1.000000 1.000000 0.000000, vt 1.000000 1.000000",
                                            "v 0.000000 1.000000 0.000000, vt 0.250000 0.750000"}));
  EXPECT_EQ(Pixels("out/square.png"), std::vector<std::string>({"255 0 0", "255 0 0", "0 0 255", "0 0 255"}));
}

TEST_F(MeshIoTextureTest, EveryWidthKeepsItsPixelsWhereverTheRowsArePadded) {
  struct Case {
    Raster::DataType type;
    glm::ivec3 size;
  };
  // RGB rows of 5 to 7 texels, and the RGB strip of two or three such
  // layers, are padded; widths of 4 and RGBA rows are not.
  const Case cases[] = {{Raster::RGB8, {5, 3, 1}},  {Raster::RGB8, {6, 2, 1}},  {Raster::RGB8, {7, 4, 1}},
                        {Raster::RGBA8, {5, 3, 1}}, {Raster::RGB8, {5, 3, 2}},  {Raster::RGBA8, {7, 2, 3}},
                        {Raster::RGB8, {4, 3, 1}},  {Raster::RGBA8, {3, 3, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.x) + " x " + std::to_string(c.size.y) + " x " + std::to_string(c.size.z) +
                 (c.type == Raster::RGB8 ? " RGB" : " RGBA"));
    StoreTriangle("t.obj", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 0);
    StorePatternTexture("t.obj", c.type, c.size);
    ASSERT_TRUE(manager_.ExportMeshOBJsSync({"t.obj"}, {folder_ / "t.obj"}));
    EXPECT_EQ(Pixels("t.png"), Expected(glm::ivec2(c.size), 0, c.size.z - 1));
  }
}

TEST_F(MeshIoTextureTest, CoordinatesOutsideTheUnitSquareRepeatTheirOwnLayer) {
  // Corners at u 1.5 and -0.25 of layer 1 of two: in a strip of both layers
  // they would reach into layer 0 and past the strip.
  StoreTriangle("w.obj", {1.5f, 0.25f, -0.25f, 0.5f, 0.75f, 2.0f}, 1);
  StorePatternTexture("w.obj", Raster::RGB8, {5, 3, 2});
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"w.obj"}, {folder_ / "w.obj"}));
  EXPECT_EQ(folder_.ReadFile("w.mtl"), "newmtl mtl0\nmap_Kd w_0.png\nnewmtl mtl1\nmap_Kd w_1.png\n");
  const std::string obj = folder_.ReadFile("w.obj");
  EXPECT_NE(obj.find("vt 1.500000 0.250000\nvt -0.250000 0.500000\nvt 0.750000 2.000000\n"), std::string::npos)
      << obj;
  EXPECT_NE(obj.find("usemtl mtl1\nf 1/1 2/2 3/3\n"), std::string::npos) << obj;
  EXPECT_EQ(Pixels("w_0.png"), Expected({5, 3}, 0, 0));
  EXPECT_EQ(Pixels("w_1.png"), Expected({5, 3}, 1, 1));

  // Within the square the layers stay side by side, a painted corner (bit 7
  // of its material byte) keeping its layer's strip.
  StoreTriangle("in.obj", {0.5f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f}, 0x81);
  StorePatternTexture("in.obj", Raster::RGB8, {5, 3, 2});
  ASSERT_TRUE(manager_.ExportMeshOBJsSync({"in.obj"}, {folder_ / "in.obj"}));
  EXPECT_EQ(folder_.ReadFile("in.mtl"), "newmtl mtl0\nmap_Kd in.png\n");
  EXPECT_NE(folder_.ReadFile("in.obj").find("vt 0.750000 0.250000\nvt 0.500000 0.000000\nvt 1.000000 1.000000\n"),
            std::string::npos)
      << folder_.ReadFile("in.obj");
}

}  // namespace
