// Loading a project's stored meshes into its mesh set: the three places a
// mesh is looked for (a signed project's archive, the mesh folder, legacy
// entries moved into the folder), missing and unreadable meshes, tags and
// metadata written on the way, and the one-time placement of a project of
// meshes only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "projects/usercoordinateframetransformation.h"
#include "support/cubemesh.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

using NQ::FileSystem;
using NQ::Location;
using testing_support::CubeMeshRecord;

// Each test first writes project entries or geometry files by hand and then runs a real
// MeshManager over them, so the checks cover the whole path from stored bytes to the meshes in a
// set. A second manager on the same db_ stands for opening the project again.
class MeshLoadingTest : public testing::Test {
 protected:
  // Only the path of the mesh folder is set here and no folder is made; the signed project's test
  // relies on that when it checks that none exists afterwards.
  MeshLoadingTest() : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")), meshFolder_(folder_ / "p_meshes") {}

  // Opens the project's meshes as a project does and waits for all of them.
  std::shared_ptr<MeshSet> Open(MeshManager& manager, bool isSigned = false) {
    // The database has to be injected first, as both load calls read their entries from it.
    manager.InjectDB(db_, meshFolder_, isSigned);
    auto set = std::make_shared<MeshSet>(nullptr, false, &manager);
    manager.LoadMeshTransforms(*set);
    manager.LoadMeshColorsAndMeta(set, "");
    // WaitForAll() finishes the jobs queued so far and Update() then takes up their results on
    // this thread. The rounds repeat so that work queued by an Update() is waited for as well; a
    // chain of more than three rounds would be left unfinished.
    for (int round = 0; round < 3; ++round) {
      manager.GetTaskManager().WaitForAll();
      manager.Update();
    }
    return set;
  }
  bool HasKey(const std::string& name) const {
    // Asks for the raw value, so an entry counts as present even if it would not decode, and no
    // default value can hide that it is absent.
    std::string key, value;
    return db_.MakeExperimentKey(name, key) && db_.Get(key, value);
  }
  boost::filesystem::path GeometryFile(const std::string& name) const {
    // Geometry lies in one subfolder per experiment, under the mesh's name with nothing appended:
    // "a.obj" is p_meshes/<experiment>/a.obj.
    return meshFolder_ / db_.ReadCurrentExperiment() / name;
  }
  // Sorted: the meshes arrive in the order their jobs finish.
  static std::vector<std::string> Names(const MeshSet& set) {
    std::vector<std::string> names;
    for (const auto& mesh : set.GetMeshes()) names.push_back(mesh->GetName());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  // Must stay below folder_: members are built in the order of declaration, and the database file
  // is created inside that folder.
  ProjectIO::DBAccessor db_;
  boost::filesystem::path meshFolder_;
};

TEST_F(MeshLoadingTest, LegacyMeshesMoveIntoTheFolderAndLoadFromItNextTime) {
  db_.PutExperimentValue("meshes::a.obj", CubeMeshRecord(glm::vec3(0.0f), 0.5f));
  db_.PutExperimentValue("meshes::b.obj", CubeMeshRecord(glm::vec3(3.0f), 1.0f));
  // A damaged legacy record is announced, then reported missing.
  std::string damagedKey;
  ASSERT_TRUE(db_.MakeExperimentKey("meshes::damaged.obj", damagedKey));
  // Put() stores these bytes unencoded under the full key. The length is given because the second
  // byte is zero, where a plain C string would end.
  db_.Put(damagedKey, std::string("\x05\x00", 2));
  {
    // The block ends the first manager and set before the second open, so what that one finds can
    // only come from disk.
    MeshManager manager;
    const auto set = Open(manager);
    EXPECT_EQ(Names(*set), (std::vector<std::string>{"a.obj", "b.obj"}));
    EXPECT_EQ(set->GetMissingMeshNames(), std::vector<std::string>{"damaged.obj"});
    EXPECT_TRUE(set->GetPendingMeshNames().empty());
  }
  for (const char* name : {"a.obj", "b.obj"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FileSystem::IsFile(GeometryFile(name), Location::WorkingDir));
    EXPECT_FALSE(HasKey(std::string("meshes::") + name)) << "the legacy key is gone";
    // Written while loading, since the test stored no metadata: six cube faces of four vertices
    // and two triangles give 24 and 12. The default of zeros makes a missing entry fail.
    EXPECT_EQ(db_.GetExperimentValue("meshMeta::" + std::string(name), glm::ivec2(0)), glm::ivec2(24, 12));
    EXPECT_TRUE(HasKey(std::string("meshBoundingBoxes::") + name));
  }
  // The next open announces them by their boxes and reads the folder.
  db_.DeleteExperimentKey("meshes::damaged.obj");
  MeshManager again;
  const auto set = Open(again);
  EXPECT_EQ(Names(*set), (std::vector<std::string>{"a.obj", "b.obj"}));
  const auto boxes = set->GetStoredBoxes();
  ASSERT_EQ(boxes.count("b.obj"), 1u);
  // The box was stored during the first open: centre 3 and half size 1 give 2 to 4 on each axis.
  EXPECT_EQ(boxes.at("b.obj").first, glm::vec3(2.0f));
  EXPECT_EQ(boxes.at("b.obj").second, glm::vec3(4.0f));
}

TEST_F(MeshLoadingTest, MeshesFoundNowhereOrUnreadableAreReportedMissing) {
  testing_support::LogCapture log;
  const NQSerialisation::Box box{glm::vec3(0.0f), glm::vec3(1.0f)};
  db_.PutExperimentValue("meshBoundingBoxes::ghost", box);
  // As a path, this name would lead from the experiment's folder back up to the mesh folder
  // itself, so it must end as a missing mesh and not as a file to read.
  db_.PutExperimentValue("meshBoundingBoxes::..", box);
  db_.PutExperimentValue("meshBoundingBoxes::found", box);
  ASSERT_TRUE(MeshRecordStore(db_, meshFolder_).WriteGeometryFile("found", CubeMeshRecord(glm::vec3(0.0f), 0.5f)));
  // A file that does not decode.
  db_.PutExperimentValue("meshBoundingBoxes::broken", box);
  // Either answer will do, because writing "found" may already have made this folder and only its
  // existence matters here.
  ASSERT_TRUE(FileSystem::MkDir(meshFolder_ / db_.ReadCurrentExperiment()) ||
              FileSystem::IsDirectory(meshFolder_ / db_.ReadCurrentExperiment(), Location::WorkingDir));
  {
    // The handle lives only in this block, so it is gone before the manager opens the same file.
    NQ::FileHandle file = FileSystem::OpenFile(GeometryFile("broken"), NQ::IFile::FILE_WRITE, Location::WorkingDir);
    ASSERT_TRUE(file.Valid());
    file.Write("xy", 2);
  }
  MeshManager manager;
  const auto set = Open(manager);
  EXPECT_EQ(Names(*set), (std::vector<std::string>{"found"}));
  std::vector<std::string> missing = set->GetMissingMeshNames();
  std::sort(missing.begin(), missing.end());
  EXPECT_EQ(missing, (std::vector<std::string>{"..", "broken", "ghost"}));
  EXPECT_TRUE(set->GetPendingMeshNames().empty()) << "missing meshes leave the pending list too";
  EXPECT_FALSE(manager.IsBusy());
}

TEST_F(MeshLoadingTest, TagsMetadataAndColoursReachTheLoadedMesh) {
  ASSERT_TRUE(MeshRecordStore(db_, meshFolder_).WriteGeometryFile("m", CubeMeshRecord(glm::vec3(0.0f), 0.5f)));
  db_.PutExperimentValue("meshBoundingBoxes::m", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
  // Deliberately not the cube's real 24 and 12, so the last check can tell a kept entry from one
  // computed afresh.
  db_.PutExperimentValue("meshMeta::m", glm::ivec2(7, 7));
  db_.PutExperimentValue("meshTags", std::vector<std::string>{"cortex"});
  db_.PutExperimentValue("meshSpecificTags::m", std::vector<std::string>{"cortex", "unlisted"});
  db_.PutExperimentValue("meshColors::m", glm::vec3(10, 20, 30));
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 2));
  db_.PutExperimentValue("meshTransform::m", moved);
  MeshManager manager;
  const auto set = Open(manager);
  const auto mesh = set->FindMeshByName("m");
  ASSERT_NE(mesh, nullptr);
  const auto tags = mesh->GetTags();
  ASSERT_EQ(tags.size(), 2u);
  // Compares the pointers, not the names: mesh and manager must share one record, or a grade set
  // through one would not show in the other.
  EXPECT_EQ(tags[0], manager.GetTagRecords().at("cortex")) << "the manager's shared record";
  ASSERT_NE(tags[1], nullptr) << "a tag missing from \"meshTags\" gets a record of its own";
  EXPECT_EQ(tags[1]->name, "unlisted");
  EXPECT_EQ(tags[1]->grade, 0);
  EXPECT_EQ(mesh->colour, glm::vec3(10, 20, 30));
  EXPECT_EQ(mesh->GetTransform(), moved);
  EXPECT_EQ(db_.GetExperimentValue("meshMeta::m", glm::ivec2(0)), glm::ivec2(7, 7)) << "stored metadata is kept";
}

// One damaged entry of the set or of a mesh is warned of and read as its
// default while the rest loads: a damaged set transform or tag list kept
// the whole project from opening, and a damaged mesh transform lost its
// mesh.
TEST_F(MeshLoadingTest, ADamagedEntryReadsAsItsDefaultAndTheMeshesStillLoad) {
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 2));
  for (const char* damaged :
       {"meshTransform", "meshTags", "tagOpacities::cortex", "meshSpecificTags::m", "meshTransform::m"}) {
    SCOPED_TRACE(damaged);
    // Every entry is written anew in each pass, which repairs the one damaged in the pass before,
    // so just one is bad at a time.
    ASSERT_TRUE(MeshRecordStore(db_, meshFolder_).WriteGeometryFile("m", CubeMeshRecord(glm::vec3(0.0f), 0.5f)));
    db_.PutExperimentValue("meshBoundingBoxes::m", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
    db_.PutExperimentValue("meshTags", std::vector<std::string>{"cortex"});
    db_.PutExperimentValue("tagOpacities::cortex", 0.5f);
    db_.PutExperimentValue("meshSpecificTags::m", std::vector<std::string>{"cortex"});
    db_.PutExperimentValue("meshTransform", moved);
    db_.PutExperimentValue("meshTransform::m", moved);
    std::string key;
    ASSERT_TRUE(db_.MakeExperimentKey(damaged, key));
    db_.Put(key, "x");
    // Made inside the loop, so a warning from an earlier pass cannot satisfy this one's check.
    testing_support::LogCapture log;
    MeshManager manager;
    std::shared_ptr<MeshSet> set;
    ASSERT_NO_THROW(set = Open(manager));
    EXPECT_EQ(Names(*set), std::vector<std::string>{"m"});
    EXPECT_TRUE(log.Contains("Skipping the damaged ") && log.Contains(key)) << log.Text();
    const auto mesh = set->FindMeshByName("m");
    ASSERT_NE(mesh, nullptr);
    // "meshTransform" belongs to the set and "meshTransform::m" to the mesh, so damage to one must
    // leave the other moved. The std::string is needed, as comparing two char pointers would
    // compare addresses.
    const bool setMoved = std::string(damaged) != "meshTransform";
    EXPECT_EQ(set->GetTransform(), setMoved ? moved : glm::mat4(1.0f));
    EXPECT_EQ(mesh->GetTransform(), std::string(damaged) == "meshTransform::m" ? glm::mat4(1.0f) : moved);
  }
}

// Opening takes the stored placement without writing it back: a project
// only looked at (rendered, say) keeps its metadata as it was.
TEST_F(MeshLoadingTest, OpeningStoresNoPlacementAndMovingTheSetStoresIt) {
  MeshManager manager;
  const auto set = Open(manager);
  EXPECT_FALSE(HasKey("meshTransform")) << "none was stored";
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(0, 3, 0));
  // Moving the set writes the entry at once; there is no separate save step before the next line
  // reads it back.
  set->SetTransform(moved);
  EXPECT_EQ(db_.GetExperimentValue("meshTransform", glm::mat4(1.0f)), moved);
  MeshManager again;
  EXPECT_EQ(Open(again)->GetTransform(), moved);
  // The identity has to be written like any other placement. If it were skipped, the old entry
  // would bring the set back moved at the next open.
  set->SetTransform(glm::mat4(1.0f));
  EXPECT_EQ(db_.GetExperimentValue("meshTransform", moved), glm::mat4(1.0f)) << "back to where it started";
}

TEST_F(MeshLoadingTest, ASignedProjectReadsItsArchiveAndWritesNoMeshFiles) {
  // The archive as Info-ZIP's zip makes it: <experiment>/<name> entries.
  const std::string experiment = db_.ReadCurrentExperiment();
  // WriteGeometryFile() lays out <experiment>/<name> below the folder it is given, so zipping from
  // inside staging yields just the entry names the archive needs.
  const boost::filesystem::path staging = folder_ / "staging";
  ASSERT_TRUE(MeshRecordStore(db_, staging).WriteGeometryFile("z.obj", CubeMeshRecord(glm::vec3(1.0f), 0.5f)));
  const std::string command = "cd '" + staging.string() + "' && /usr/bin/zip -q -r '" +
                              (folder_ / "p.meshz").string() + "' '" + experiment + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  db_.PutExperimentValue("meshes::legacy.obj", CubeMeshRecord(glm::vec3(5.0f), 0.5f));
  // The same name in both places but at different positions: the archive's cube starts at 1 - 0.5
  // = 0.5, the legacy one at 9 - 0.5 = 8.5, so the box shows which was read.
  db_.PutExperimentValue("meshes::z.obj", CubeMeshRecord(glm::vec3(9.0f), 0.5f));
  MeshManager manager;
  const auto set = Open(manager, true);
  EXPECT_EQ(Names(*set), (std::vector<std::string>{"legacy.obj", "z.obj"}));
  glm::vec3 min, max;
  set->FindMeshByName("z.obj")->GetBoundingBox(min, max);
  EXPECT_EQ(min, glm::vec3(0.5f)) << "the archive's record wins over the legacy one";
  EXPECT_FALSE(FileSystem::IsDirectory(meshFolder_, Location::WorkingDir)) << "nothing is moved";
  EXPECT_TRUE(HasKey("meshes::legacy.obj"));
}

TEST_F(MeshLoadingTest, AMeshOnlyProjectIsPlacedOnceAndOnlyWhenItsTransformsMoveIt) {
  MeshManager manager;
  manager.InjectDB(db_, meshFolder_, false);
  const glm::mat4 world = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  manager.AdjustMeshOnlyTransform(world);
  // The flag is cleared even though nothing was moved, so a project without transforms is not
  // looked at again.
  EXPECT_FALSE(db_.GetExperimentValue("needsMeshOnlyAdjustment", true));
  EXPECT_FALSE(HasKey("meshTransform")) << "identity transforms are not adjusted";

  db_.PutExperimentValue("needsMeshOnlyAdjustment", true);
  const glm::mat4 own = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0));
  db_.PutExperimentValue("meshTransform::m", own);
  // The flag is set again and one mesh has a transform other than the identity, so this call does
  // write a placement.
  manager.AdjustMeshOnlyTransform(world);
  UserCoordinateFrameTransformation frame;
  frame.SetBoundingBox(BoundingBox{glm::vec3(0.0f), glm::vec3(0.0f)});
  frame.Reset();
  // Read from right to left: the frame's transform for an empty box at the origin comes first,
  // then the world's scale of 2 is undone by a factor of 0.5.
  const glm::mat4 expected = glm::inverse(world) * frame.GetCorrectedTransform();
  EXPECT_EQ(db_.GetExperimentValue("meshTransform", glm::mat4(0.0f)), expected);
  // Never again.
  db_.PutExperimentValue("meshTransform", glm::mat4(1.0f));
  // The mesh's own transform is still stored, so only the cleared flag can keep this call from
  // overwriting the identity.
  manager.AdjustMeshOnlyTransform(world);
  EXPECT_EQ(db_.GetExperimentValue("meshTransform", glm::mat4(0.0f)), glm::mat4(1.0f));
}

}  // namespace
