// The FBX and STEP readers, whose parsers (assimp, Open CASCADE) run in a
// child process: files of Debian's assimp-testmodels against `assimp info`,
// and damaged files (some of which crash assimp itself) refused without
// taking the test process down.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "foundation/meshset/fbxreader.h"
#include "foundation/meshset/fbxtexturefolder.h"
#include "foundation/meshset/meshparserprocess.h"
#include "foundation/meshset/stepreader.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/readers/shared/readerprocess.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

const std::string kForeignModels = "/usr/share/assimp/models/";
const std::string kForeignFixtures = VELQUOR_TESTS_SOURCE_DIR "/foundation/meshset/fixtures/";

std::string ForeignFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ForeignMeshReaderTest : public testing::Test {
 protected:
  ForeignMeshReaderTest() : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")), meshes_(folder_ / "p_meshes") {}
  void TearDown() override { ReaderProcess::SetTimeLimit(std::chrono::milliseconds(0)); }

  // True when stored; the refusal goes to refusal_. The reader is picked by
  // the name's extension, as the import picks it.
  bool Read(const std::string& name, const std::string& path) {
    SurfaceMesh mesh(name);
    const bool step = name.size() > 5 && name.substr(name.size() - 5) == ".step";
    std::unique_ptr<MeshFileReader> reader;
    if (step) {
      reader = std::make_unique<StepReader>(mesh, db_, meshes_);
    } else {
      reader = std::make_unique<FbxReader>(mesh, db_, meshes_);
    }
    const bool stored = reader->Read(path);
    refusal_ = reader->Refusal();
    EXPECT_EQ(stored, refusal_.empty()) << refusal_;
    return stored;
  }
  bool ReadBytes(const std::string& name, const std::string& bytes) {
    return Read(name, folder_.WriteFile(name, bytes).string());
  }
  // (vertices, triangles) of the stored meta; (0, 0) when none.
  glm::ivec2 Meta(const std::string& name) const {
    return db_.GetExperimentValue("meshMeta::" + name, glm::ivec2(0));
  }
  bool HasGeometry(const std::string& name) const {
    MeshDataRecord record;
    record.indexSize = -1;
    return MeshRecordStore(db_, meshes_).ReadGeometry(name, record);
  }
  // The stored mesh's bounding box (low, high).
  std::pair<glm::vec3, glm::vec3> Bounds(const std::string& name) const {
    MeshDataRecord record;
    record.indexSize = -1;
    EXPECT_TRUE(MeshRecordStore(db_, meshes_).ReadGeometry(name, record));
    const bool keepGoing = false;
    SurfaceMesh mesh(record, name, keepGoing);
    glm::vec3 low(1e30f);
    glm::vec3 high(-1e30f);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
      const float* p = mesh.GetVertices() + size_t(v) * size_t(mesh.GetStride());
      low = glm::min(low, glm::vec3(p[0], p[1], p[2]));
      high = glm::max(high, glm::vec3(p[0], p[1], p[2]));
    }
    return {low, high};
  }
  // The file refused, naming its reader and file, with nothing stored.
  void ExpectRefusedWhole(const std::string& name) {
    EXPECT_FALSE(refusal_.empty());
    EXPECT_EQ(Meta(name), glm::ivec2(0));
    EXPECT_FALSE(HasGeometry(name));
  }

  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
  boost::filesystem::path meshes_;
  testing_support::LogCapture log_;
  testing_support::RedirectedUserFolders users_;
  std::string refusal_;
};

// A number `assimp info` prints after `label`; -1 when absent.
int AssimpInfoCount(const std::string& info, const std::string& label) {
  const size_t at = info.find(label);
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + label.size()));
}

// The bounding box of the "v" lines of an OBJ file.
std::pair<glm::vec3, glm::vec3> ObjBounds(const std::string& path) {
  std::ifstream in(path);
  glm::vec3 low(1e30f);
  glm::vec3 high(-1e30f);
  std::string line;
  while (std::getline(in, line)) {
    glm::vec3 p;
    if (std::sscanf(line.c_str(), "v %f %f %f", &p.x, &p.y, &p.z) != 3) continue;
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  return {low, high};
}

// A texture the disk cannot take whole is not handed to the reader: no
// path, and no cut file left in the folder.
TEST(FbxTextureFolderTest, ATextureTheDiskCannotTakeGivesNoPath) {
  FbxTextureFolder folder;
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
  EXPECT_EQ(folder.Write("texture0.png", "png bytes", 9), "");
  const std::string written = folder.Write("texture1.png", "png bytes", 9);
  ASSERT_NE(written, "");
  std::ifstream in(written, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "png bytes");
  EXPECT_FALSE(boost::filesystem::exists(boost::filesystem::path(written).parent_path() / "texture0.png"));
}

TEST_F(ForeignMeshReaderTest, FbxFilesOfOtherProgramsHaveAssimpsCountsAndPlacement) {
  // The reader keeps every polygon corner the parser makes as a vertex and
  // cuts each polygon of n corners into n - 2 triangles: its counts are
  // the raw import's vertices V and V - 2F triangles (F polygons). Where
  // the file places its parts, assimp's pre-transformed export places them
  // too. (`assimp info`'s own box misplaces nested nodes; transparentTest.fbx
  // is one that assimp cannot read.)
  const char* const models[] = {"FBX/box.fbx",
                                "FBX/boxWithCompressedCTypeArray.FBX",
                                "FBX/boxWithUncompressedCTypeArray.FBX",
                                "FBX/close_to_identity_transforms.fbx",
                                "FBX/cubes_nonames.fbx",
                                "FBX/cubes_with_names.fbx",
                                "FBX/cubes_with_mirroring_and_pivot.fbx",
                                "FBX/global_settings.fbx",
                                "FBX/huesitos.fbx",
                                "FBX/maxPbrMaterial_metalRough.fbx",
                                "FBX/phong_cube.fbx",
                                "FBX/spider.fbx",
                                "FBX/embedded_ascii/box.FBX"};
  for (const char* const& model : models) {
    SCOPED_TRACE(model);
    const std::string path = kForeignModels + model;
    const std::string name = "m" + std::to_string(&model - models) + ".fbx";
    ASSERT_TRUE(Read(name, path)) << refusal_;
    const std::string raw = testing_support::CommandOutput("/usr/bin/assimp info '" + path + "' -r");
    const size_t kindsAt = raw.find("Primitive Types:");
    ASSERT_NE(kindsAt, std::string::npos) << raw;
    const std::string kinds = raw.substr(kindsAt, raw.find('\n', kindsAt) - kindsAt);
    ASSERT_EQ(kinds.find("point"), std::string::npos) << kinds;
    ASSERT_EQ(kinds.find("line"), std::string::npos) << kinds;
    const int vertices = AssimpInfoCount(raw, "Vertices:");
    EXPECT_EQ(Meta(name), glm::ivec2(vertices, vertices - 2 * AssimpInfoCount(raw, "Faces:")));
    const std::string placed = (folder_ / "placed.obj").string();
    testing_support::CommandOutput("/usr/bin/assimp export '" + path + "' " + placed + " -ptv");
    const auto [low, high] = Bounds(name);
    const auto [assimpLow, assimpHigh] = ObjBounds(placed);
    const float slack = 1e-5f * std::max(1.0f, glm::length(assimpHigh - assimpLow));
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(low[axis], assimpLow[axis], slack) << "axis " << axis;
      EXPECT_NEAR(high[axis], assimpHigh[axis], slack) << "axis " << axis;
    }
  }
}

// An FBX scene's lines and points are no surface: left out with a warning
// that counts them (they were left out without a word). Assimp writes the
// file from its OBJ model of a box with lines and points.
TEST_F(ForeignMeshReaderTest, FbxLinesAndPointsAreLeftOutWithAWarning) {
  const std::string path = (folder_ / "mixed.fbx").string();
  testing_support::CommandOutput("/usr/bin/assimp export " + kForeignModels + "OBJ/testmixed.obj " + path +
                                 " -ffbxa >/dev/null 2>&1");
  ASSERT_TRUE(Read("mixed.fbx", path)) << refusal_;
  EXPECT_EQ(Meta("mixed.fbx").y, 12);
  EXPECT_TRUE(log_.Contains("mixed.fbx: 42 lines and points left out (they are no surface)")) << log_.Text();
}

// One damaged copy of a model: the bytes of `model`, changed.
struct ForeignDamage {
  std::string what;
  std::string model;  // under kForeignModels, or a fixture
  std::string bytes;
};

std::string Cut(const std::string& bytes, double fraction) { return bytes.substr(0, size_t(bytes.size() * fraction)); }

std::string Flipped(std::string bytes, unsigned seed, int flips) {
  std::mt19937 random(seed);
  for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] = char(random() & 0xff);
  return bytes;
}

std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  const size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
}

std::string Set(std::string bytes, const std::vector<std::pair<size_t, uint8_t>>& changes) {
  for (const auto& [at, value] : changes) bytes[at] = char(value);
  return bytes;
}

std::vector<ForeignDamage> FbxDamages() {
  std::vector<ForeignDamage> damages;
  for (const std::string model : {"FBX/box.fbx", "FBX/cubes_with_names.fbx", "FBX/embedded_ascii/box.FBX",
                                  "FBX/boxWithCompressedCTypeArray.FBX"}) {
    const std::string bytes = ForeignFileBytes(kForeignModels + model);
    for (const double fraction : {0.1, 0.5, 0.9}) {
      damages.push_back({"cut at " + std::to_string(int(fraction * 100)) + "%", model, Cut(bytes, fraction)});
    }
    for (unsigned seed = 1; seed <= 6; ++seed) {
      damages.push_back({"8 bytes flipped, seed " + std::to_string(seed), model, Flipped(bytes, seed, 8)});
    }
  }
  const std::string ascii = ForeignFileBytes(kForeignModels + "FBX/cubes_with_names.fbx");
  damages.push_back({"an array claiming 2^31 values", "FBX/cubes_with_names.fbx",
                     Replaced(ascii, "Vertices: *", "Vertices: *2147483647")});
  damages.push_back({"face indices past the vertices", "FBX/cubes_with_names.fbx",
                     Replaced(ascii, "PolygonVertexIndex: *24 {\n\t\t\ta: 0,", "PolygonVertexIndex: *24 {\n\t\t\ta: 90000,")});
  const std::string binary = ForeignFileBytes(kForeignModels + "FBX/box.fbx");
  damages.push_back({"a binary header of another version", "FBX/box.fbx", Replaced(binary, std::string("\x1a\0\xe8\x1c", 4), std::string("\x1a\0\xff\xff", 4))});
  // Found by flipping bytes at random: assimp itself dies on these (an
  // assertion, a double free).
  damages.push_back({"a byte that trips an assertion in the converter", "FBX/huesitos.fbx",
                     Set(ForeignFileBytes(kForeignModels + "FBX/huesitos.fbx"), {{51816, 0xfe}})});
  damages.push_back({"two bytes that make the parser free twice", "FBX/box_orphant_embedded_texture.fbx",
                     Set(ForeignFileBytes(kForeignModels + "FBX/box_orphant_embedded_texture.fbx"),
                         {{27396, 0xd6}, {31398, 0x90}})});
  return damages;
}

TEST_F(ForeignMeshReaderTest, DamagedFbxFilesAreRefusedOrReadWithoutHarmingTheEngine) {
  // A damaged copy may still parse; what it may never do is take the
  // process down, store part of itself, or be refused without a cause.
  int refused = 0;
  int index = 0;
  for (const ForeignDamage& damage : FbxDamages()) {
    SCOPED_TRACE(damage.model + ": " + damage.what);
    const std::string name = "d" + std::to_string(index++) + ".fbx";
    if (ReadBytes(name, damage.bytes)) {
      EXPECT_GT(Meta(name).y, 0);
      continue;
    }
    ++refused;
    ExpectRefusedWhole(name);
  }
  EXPECT_GE(refused, 20);
  // The parser's own crashes: the child's end is the cause, naming the
  // reader and the file.
  const std::vector<ForeignDamage> damages = FbxDamages();
  for (size_t k = damages.size() - 2; k < damages.size(); ++k) {
    SCOPED_TRACE(damages[k].what);
    EXPECT_FALSE(ReadBytes("crash.fbx", damages[k].bytes));
    EXPECT_EQ(refusal_.rfind("the FBX reader for crash.fbx failed while reading; ", 0), 0u) << refusal_;
    ExpectRefusedWhole("crash.fbx");
  }
  ASSERT_TRUE(Read("after.fbx", kForeignModels + "FBX/box.fbx"));
}

TEST_F(ForeignMeshReaderTest, DamagedStepFilesAreRefusedWithoutHarmingTheEngine) {
  const std::string box = ForeignFileBytes(kForeignFixtures + "box.step");
  std::vector<ForeignDamage> damages;
  for (const double fraction : {0.1, 0.5, 0.9}) {
    damages.push_back({"cut at " + std::to_string(int(fraction * 100)) + "%", "box.step", Cut(box, fraction)});
  }
  for (unsigned seed = 1; seed <= 4; ++seed) {
    damages.push_back({"16 bytes flipped, seed " + std::to_string(seed), "box.step", Flipped(box, seed, 16)});
  }
  // The parser of the exchange structure recurses once per parenthesis.
  damages.push_back({"100,000 nested parentheses", "box.step",
                     Replaced(box, "CARTESIAN_POINT('',(0.,0.,0.))",
                              "CARTESIAN_POINT(''," + std::string(100000, '(') + "0.,0.,0." + std::string(100000, ')') + ")")});
  damages.push_back({"an entity naming itself", "box.step", Replaced(box, "DATA;\n", "DATA;\n#1=MANIFOLD_SOLID_BREP('',#1);\n")});
  int index = 0;
  for (const ForeignDamage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const std::string name = "d" + std::to_string(index++) + ".step";
    if (ReadBytes(name, damage.bytes)) {
      EXPECT_GT(Meta(name).y, 0);
      continue;
    }
    ExpectRefusedWhole(name);
  }
  // The deeply nested file makes the parser overflow its stack.
  EXPECT_FALSE(ReadBytes("deep.step", damages[7].bytes));
  EXPECT_EQ(refusal_.rfind("the STEP reader for deep.step failed while reading; ", 0), 0u) << refusal_;
  ASSERT_TRUE(Read("after.step", kForeignFixtures + "box.step"));
  EXPECT_EQ(Meta("after.step"), glm::ivec2(36, 12));
}

// A STEP file some of whose entities do not read is refused: the parser
// goes on without them, and the box was stored without the face that lost
// its entity.
TEST_F(ForeignMeshReaderTest, AStepFileWithEntitiesThatDoNotReadIsRefused) {
  const std::string box = ForeignFileBytes(kForeignFixtures + "box.step");
  const std::string face = "#137 = ADVANCED_FACE('',(#138),#152,.T.);\n";
  const ForeignDamage damages[] = {
      {"a face's entity left out", "box.step", Replaced(box, face, "")},
      {"a face's entity misspelt", "box.step", Replaced(box, face, "#137 = ADVANCED_FACE('',(#138),#152,.T.,);\n")},
  };
  for (const ForeignDamage& damage : damages) {
    SCOPED_TRACE(damage.what);
    EXPECT_FALSE(ReadBytes("d.step", damage.bytes));
    EXPECT_NE(refusal_.find("entities that do not read"), std::string::npos) << refusal_;
    ExpectRefusedWhole("d.step");
  }
}

TEST_F(ForeignMeshReaderTest, AParseOverTheTimeLimitIsStoppedAndRefused) {
  ReaderProcess::SetTimeLimit(std::chrono::milliseconds(1));
  EXPECT_FALSE(Read("big.step", kForeignFixtures + "bigsphere.step"));
  EXPECT_EQ(refusal_, "the STEP reader for big.step did not answer within 1 ms; stopped by signal 9 (Killed)");
  ExpectRefusedWhole("big.step");
  ReaderProcess::SetTimeLimit(std::chrono::milliseconds(0));
  EXPECT_TRUE(Read("big.step", kForeignFixtures + "bigsphere.step"));
}

// A parser that fails in each of the ways a damaged file makes a
// third-party parser fail, run as the FBX and STEP readers run theirs. Only
// the endless loop waits for the time limit; the others have one far above
// a loaded machine's start of a sanitized child, so they end by their own
// cause.
struct InjectedFault {
  const char* what;
  void (*parse)(NQSerialisation::Serialiser&, NQSerialisation::Serialiser&);
  const char* cause;
  std::chrono::milliseconds limit = std::chrono::milliseconds(60000);
};

TEST_F(ForeignMeshReaderTest, AParserThatCrashesHangsOrAllocatesWithoutBoundCostsOnlyItsChild) {
  const InjectedFault faults[] = {
      {"a wild write", [](NQSerialisation::Serialiser&, NQSerialisation::Serialiser&) { std::raise(SIGSEGV); },
       "failed while reading; stopped by signal 11 (Segmentation fault)"},
      {"an endless loop",
       [](NQSerialisation::Serialiser&, NQSerialisation::Serialiser&) {
         for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
       },
       "did not answer within 2000 ms; stopped by signal 9 (Killed)", std::chrono::milliseconds(2000)},
      {"an allocation of what a lying header claims",
       [](NQSerialisation::Serialiser&, NQSerialisation::Serialiser& reply) {
         std::vector<char> claimed(size_t(8) << 30);
         NQSerialisation::WriteCharList(reply, claimed);
       },
#if defined(__SANITIZE_ADDRESS__)
       "failed while reading; ended asking for more memory than the request allows"
#else
       "failed while reading; ended with exit code 3"
#endif
      },
  };
  for (const InjectedFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    ReaderProcess::SetTimeLimit(fault.limit);
    std::string failure;
    bool read = false;
    EXPECT_FALSE(MeshParserProcess::Run(
        "test reader for a.fbx", 1000, [](NQSerialisation::Serialiser& request) { NQSerialisation::WriteInt(request, 1); },
        fault.parse, [&](NQSerialisation::Serialiser&) { read = true; }, failure));
    EXPECT_FALSE(read);
    EXPECT_EQ(failure, std::string("the test reader for a.fbx ") + fault.cause);
  }
}

}  // namespace
