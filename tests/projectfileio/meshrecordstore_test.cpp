/*
 * Runs MeshRecordStore, and the ProjectMeta calls built on the same data, against a real database
 * and mesh folder in a temporary folder. A mesh is spread over a geometry file, an optional
 * material file and several database entries keyed by family and name, so the tests look at both
 * files and keys after a rename or delete. StoreMesh lays a mesh down and IsStoredAs reads it back
 * by its marker byte. Disk failures come from a FaultStorage that a ScopedStorage installs until
 * its block ends, and refusals are checked through the captured log. The ProjectMeta tests close
 * their own accessor before the facade opens the project.
 */
#include "projectfileio/meshrecordstore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/projectmeta.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using NQ::FileSystem;
using NQ::Location;
using testing_support::FaultStorage;

// The marker becomes the first vertex byte, which lets a test tell whose geometry it read back.
// The byte counts are not the sizes of the short arrays: vertexData holds 3 bytes beside a count
// of 48, and indexData 2 beside a count of 6.
MeshDataRecord SmallGeometryRecord(char marker) {
  MeshDataRecord record;
  record.vertexData = {marker, 1, 2};
  record.vertexByteCount = 48;
  record.vertexStride = 4;
  record.indexData = {marker, 3};
  record.indexByteCount = 6;
  record.indexSize = 2;
  record.bounds = {glm::vec3(-1.0f), glm::vec3(1.0f)};
  return record;
}

// The loser of a race to make a folder: another worker makes it between
// the check and the call, which then reports that it made nothing.
class FolderRaceStorage : public FaultStorage {
 public:
  using FaultStorage::FaultStorage;
  // The base call does make the folder and its result is dropped, so the caller sees a failure
  // with the folder present. Only another look at the disk can tell this from a real failure.
  bool CreateFolder(const boost::filesystem::path& folder) override {
    FaultStorage::CreateFolder(folder);
    return false;
  }
};

class MeshRecordStoreTest : public testing::Test {
 protected:
  MeshRecordStoreTest()
      : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")), meshes_(folder_ / "p_meshes"), store_(db_, meshes_) {}

  // A stored mesh as the writers leave it: file, box, meta, tags.
  void StoreMesh(const std::string& name, char marker) {
    // A failed ASSERT_TRUE returns from this helper alone and not from the test that called it;
    // the entries below are then missing and the test's own checks report it.
    ASSERT_TRUE(store_.WriteGeometryFile(name, SmallGeometryRecord(marker)));
    db_.PutExperimentValue("meshBoundingBoxes::" + name, NQSerialisation::Box{glm::vec3(-1.0f), glm::vec3(1.0f)});
    db_.PutExperimentValue("meshMeta::" + name, glm::ivec2(3, 1));
    db_.PutExperimentValue("meshSpecificTags::" + name, std::vector<std::string>{"cortex"});
  }
  // Fetches the raw bytes without decoding them, so a damaged entry still counts as present. A
  // name that cannot be made into a key gives false, like a key that is absent.
  bool HasKey(const std::string& name) const {
    std::string key, value;
    return db_.MakeExperimentKey(name, key) && db_.Get(key, value);
  }
  // Asks for the file itself as well as a readable record, so geometry held in a legacy entry
  // alone does not pass. The empty check must come before vertexData[0] is read. Tags, colours and
  // transforms are not looked at; tests that care about them check those keys themselves.
  bool IsStoredAs(const std::string& name, char marker) const {
    MeshDataRecord record;
    return FileSystem::IsFile(store_.GetGeometryPath(name), Location::WorkingDir) &&
           store_.ReadGeometry(name, record) && !record.vertexData.empty() && record.vertexData[0] == marker &&
           HasKey("meshBoundingBoxes::" + name) && HasKey("meshMeta::" + name);
  }

  // Members are built in this order whatever the constructor lists: the database and mesh paths
  // come from folder_, and store_ takes db_ and meshes_. Destruction runs backwards, so the store
  // and the database go before the folder they live in.
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
  boost::filesystem::path meshes_;
  MeshRecordStore store_;
};

TEST_F(MeshRecordStoreTest, RenamingMovesFilesAndEntriesAndKeepsOnlyColoursAndTransformsThatAreSet) {
  StoreMesh("plain", 'p');
  StoreMesh("dressed.obj", 'd');
  glm::mat4 moved(1.0f);
  // glm indexes by column first, so this sets the x part of the translation to 4 and makes the
  // matrix differ from the identity.
  moved[3][0] = 4.0f;
  db_.PutExperimentValue("meshTransform::dressed.obj", moved);
  db_.PutExperimentValue("meshColors::dressed.obj", glm::vec3(10, 20, 30));
  // An all-zero colour counts as no colour: the entry exists here, yet the rename below must not
  // carry it to the new name.
  db_.PutExperimentValue("meshColors::plain", glm::vec3(0.0f));
  MeshTextureRecord material;
  material.dataType = 6;
  material.packedData = {-1, -1, -1, -1, 3, 0, 0, 0, 1, 2, 3};
  ASSERT_TRUE(store_.WriteMaterialFile("dressed.obj", material));

  // This mesh has no material file and no transform, and the rename has to succeed without them.
  ASSERT_TRUE(store_.Rename("plain", "renamed"));
  EXPECT_TRUE(IsStoredAs("renamed", 'p'));
  EXPECT_FALSE(HasKey("meshColors::renamed"));
  EXPECT_FALSE(HasKey("meshTransform::renamed"));
  EXPECT_FALSE(HasKey("meshBoundingBoxes::plain"));
  EXPECT_FALSE(FileSystem::IsFile(store_.GetGeometryPath("plain"), Location::WorkingDir));

  ASSERT_TRUE(store_.Rename("dressed.obj", "worn.ply"));
  EXPECT_TRUE(IsStoredAs("worn.ply", 'd'));
  // The fallbacks passed here, the identity and a zero colour, differ from the expected values, so
  // an entry lost in the rename cannot pass as the right one.
  EXPECT_EQ(db_.GetExperimentValue("meshTransform::worn.ply", glm::mat4(1.0f)), moved);
  EXPECT_EQ(db_.GetExperimentVec3OrDefault("meshColors::worn.ply", glm::vec3(0.0f)), glm::vec3(10, 20, 30));
  EXPECT_EQ(db_.GetExperimentValue("meshSpecificTags::worn.ply", std::vector<std::string>()),
            std::vector<std::string>{"cortex"});
  // The material file takes the mesh name with its extension replaced, in the folder of the
  // experiment: "worn.ply" gives default/worn.mtl, and "dressed.obj" gave default/dressed.mtl.
  EXPECT_TRUE(FileSystem::IsFile(meshes_ / "default" / "worn.mtl", Location::WorkingDir));
  EXPECT_FALSE(FileSystem::IsFile(meshes_ / "default" / "dressed.mtl", Location::WorkingDir));
  EXPECT_FALSE(HasKey("meshTransform::dressed.obj"));
}

// Each way the new geometry file can fail to reach the disk.
TEST_F(MeshRecordStoreTest, AFailedGeometryWriteLeavesTheOldMeshWholeAndNothingUnderTheNewName) {
  StoreMesh("kept", 'k');
  // The lambdas capture nothing, as they must to convert to plain function pointers; the path of
  // the new file is therefore handed in as an argument.
  const struct {
    const char* what;
    void (*inject)(FaultStorage&, const boost::filesystem::path&);
  } faults[] = {
      {"open", [](FaultStorage& f, const boost::filesystem::path&) { f.FailNth(FaultStorage::Operation::kOpen, 1); }},
      {"write", [](FaultStorage& f, const boost::filesystem::path&) { f.FailNth(FaultStorage::Operation::kWrite, 1); }},
      {"short write", [](FaultStorage& f, const boost::filesystem::path&) { f.ShortWriteNth(1); }},
      {"sync", [](FaultStorage& f, const boost::filesystem::path&) { f.FailNth(FaultStorage::Operation::kSync, 1); }},
      {"rename into place",
       [](FaultStorage& f, const boost::filesystem::path& file) {
         // Bound to the new geometry file, so that the fault hits the step that publishes it and
         // not a rename of some other file.
         f.FailNthOn(FaultStorage::Operation::kRename, 1, file);
       }},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    // Each round gets its own storage, so its count starts afresh and "1" means the first such
    // operation of this round's rename.
    FaultStorage storage(NQ::Storage::Disk());
    NQ::ScopedStorage scope(storage);
    fault.inject(storage, store_.GetGeometryPath("new"));
    testing_support::LogCapture log;
    EXPECT_FALSE(store_.Rename("kept", "new"));
    // The same "kept" mesh serves all the rounds, so a round that harmed it would also show in
    // those after it.
    EXPECT_TRUE(IsStoredAs("kept", 'k'));
    EXPECT_FALSE(HasKey("meshBoundingBoxes::new"));
    EXPECT_FALSE(HasKey("meshMeta::new"));
    // A file left here without its entries would be half a mesh, so the failed rename must leave
    // no file under the new name.
    EXPECT_FALSE(FileSystem::IsFile(store_.GetGeometryPath("new"), Location::WorkingDir));
    EXPECT_TRUE(log.Contains("new"));
  }
}

// Meshes load on several workers, each moving its legacy record into the
// folder that none of them has made yet.
TEST_F(MeshRecordStoreTest, AMeshFolderAnotherWorkerMadeMeanwhileTakesTheFile) {
  FolderRaceStorage storage(NQ::Storage::Disk());
  NQ::ScopedStorage scope(storage);
  testing_support::LogCapture log;
  // The fixture only names the mesh folder and does not make it, so this write has to.
  // CreateFolder then answers false with the folder in place, and the write must go on.
  ASSERT_TRUE(store_.WriteGeometryFile("raced", SmallGeometryRecord('r'))) << log.Text();
  MeshDataRecord record;
  // Reading the record back shows that the file was really written, beyond the write having
  // answered true.
  ASSERT_TRUE(store_.ReadGeometry("raced", record));
  EXPECT_EQ(record.vertexData[0], 'r');
}

// A project on a read-only share, or a file where the mesh folder goes:
// the refusal says why.
TEST_F(MeshRecordStoreTest, AMeshFolderThatCannotBeMadeSaysWhy) {
  {
    FaultStorage storage(NQ::Storage::Disk());
    NQ::ScopedStorage scope(storage);
    // The errno given here must come out in the message below as its strerror text, which shows
    // that the cause is passed on from the storage to the log.
    storage.FailNth(FaultStorage::Operation::kCreateFolder, 1, EROFS);
    testing_support::LogCapture log;
    EXPECT_FALSE(store_.WriteGeometryFile("m", SmallGeometryRecord('m')));
    EXPECT_TRUE(log.Contains("Cannot create the mesh folder " + meshes_.string() + ": " + std::strerror(EROFS)))
        << log.Text();
  }
  // The refused write above made no folder, so the name is still free for a plain file. The fault
  // storage has gone with its block, and this second refusal comes from the real disk.
  folder_.WriteFile("p_meshes", "a file");
  testing_support::LogCapture log;
  EXPECT_FALSE(store_.WriteGeometryFile("m", SmallGeometryRecord('m')));
  EXPECT_TRUE(log.Contains("Cannot create the mesh folder " + meshes_.string() +
                           ": something other than a folder is there"))
      << log.Text();
}

TEST_F(MeshRecordStoreTest, ALegacyOnlyMeshGetsItsFileUnderTheNewNameAndLosesItsKey) {
  // The whole record sits in the database and no geometry file exists, so the rename has to write
  // the file from this entry. The box and meta are added because IsStoredAs asks for them under
  // the new name.
  db_.PutExperimentValue("meshes::old", SmallGeometryRecord('l'));
  db_.PutExperimentValue("meshBoundingBoxes::old", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
  db_.PutExperimentValue("meshMeta::old", glm::ivec2(3, 1));
  ASSERT_TRUE(store_.Rename("old", "young"));
  EXPECT_TRUE(IsStoredAs("young", 'l'));
  EXPECT_FALSE(HasKey("meshes::old"));
  // The geometry must end up in the file alone; a legacy entry under the new name would be a
  // second copy.
  EXPECT_FALSE(HasKey("meshes::young"));
}

// A new name of the same material file ("cell.mtl") left a material held
// only by its legacy entry unwritten, and the entry went with the old name.
TEST_F(MeshRecordStoreTest, ALegacyMaterialSurvivesARenameThatKeepsItsMaterialFileName) {
  StoreMesh("cell.obj", 'c');
  MeshTextureRecord material;
  material.dataType = 6;
  material.packedData = {-1, -1, -1, -1, 3, 0, 0, 0, 1, 2, 3};
  // StoreMesh writes no material file, so this entry is the only place the material is held.
  db_.PutExperimentValue("meshMaterials::cell.obj", material);
  ASSERT_TRUE(store_.Rename("cell.obj", "cell.ply"));
  EXPECT_FALSE(HasKey("meshMaterials::cell.obj"));
  MeshTextureRecord read;
  // The old entry has just been shown to be gone, so the material can only come from what the
  // rename wrote.
  ASSERT_TRUE(store_.ReadMaterial("cell.ply", read));
  EXPECT_EQ(read.packedData, material.packedData);
}

// A damaged entry of the old name goes on as its default, warned of: the
// rename threw, leaving the new geometry file beside the old mesh.
TEST_F(MeshRecordStoreTest, ARenameCarriesADamagedEntryAsItsDefault) {
  int round = 0;
  for (const char* family : {"meshMeta::", "meshSpecificTags::", "meshBoundingBoxes::", "meshTransform::",
                             "meshColors::"}) {
    SCOPED_TRACE(family);
    // The first initialiser is complete before the second one increments the counter, so round 0
    // gives "old0" and "new0". Fresh names keep one round's leftovers out of the next.
    const std::string oldName = "old" + std::to_string(round), newName = "new" + std::to_string(round++);
    StoreMesh(oldName, 'o');
    // Set in each round so that the last check can tell a colour that is carried over from one
    // that is damaged.
    db_.PutExperimentValue("meshColors::" + oldName, glm::vec3(10, 20, 30));
    std::string key;
    ASSERT_TRUE(db_.MakeExperimentKey(family + oldName, key));
    // Put stores the bytes as they are, past the encoding that PutExperimentValue does, so the
    // entry is there but cannot be decoded. For meshTransform, which StoreMesh does not write,
    // this also creates the entry.
    db_.Put(key, "x");
    testing_support::LogCapture log;
    bool renamed = false;
    // The result is assigned inside the macro so that a throw and an answer of false are reported
    // as separate failures.
    ASSERT_NO_THROW(renamed = store_.Rename(oldName, newName));
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(log.Contains("Skipping the damaged ") && log.Contains(key)) << log.Text();
    EXPECT_FALSE(FileSystem::IsFile(store_.GetGeometryPath(oldName), Location::WorkingDir));
    MeshDataRecord record;
    EXPECT_TRUE(store_.ReadGeometry(newName, record));
    // A damaged colour falls back to its default, which counts as unset and is not carried over.
    // In the other four rounds the colour is intact and must arrive.
    EXPECT_EQ(HasKey("meshColors::" + newName), std::string(family) != "meshColors::");
  }
}

TEST_F(MeshRecordStoreTest, RenamesThatWouldLoseOrShareDataAreRefused) {
  StoreMesh("a.obj", 'a');
  StoreMesh("b.obj", 'b');
  testing_support::LogCapture log;
  // Renaming a mesh to its own name succeeds and changes nothing; treating the target as taken, or
  // removing the old name afterwards, would go wrong here.
  EXPECT_TRUE(store_.Rename("a.obj", "a.obj"));
  EXPECT_TRUE(IsStoredAs("a.obj", 'a'));
  // Neither mesh has a material stored, so this refusal goes by the names alone: b.ply and b.obj
  // would share one material file.
  EXPECT_FALSE(store_.Rename("a.obj", "b.ply"));  // b.obj's material is b.mtl
  EXPECT_FALSE(store_.Rename("a.obj", "b.obj"));
  // A name with a path in it would place files outside the experiment's folder.
  EXPECT_FALSE(store_.Rename("a.obj", "../x"));
  EXPECT_FALSE(store_.Rename("missing", "there"));
  // After all the refusals both meshes must still have their own geometry and entries, so no
  // refusal may come after a partial move.
  EXPECT_TRUE(IsStoredAs("a.obj", 'a'));
  EXPECT_TRUE(IsStoredAs("b.obj", 'b'));
  EXPECT_TRUE(store_.Rename("a.obj", "a.ply"));  // its own material file
  EXPECT_TRUE(IsStoredAs("a.ply", 'a'));
  // A mesh an older version kept in its legacy entry alone, without a box:
  // the renamed file hid its geometry.
  db_.PutExperimentValue("meshes::legacy", SmallGeometryRecord('l'));
  EXPECT_FALSE(store_.Rename("a.ply", "legacy"));
  EXPECT_TRUE(IsStoredAs("a.ply", 'a'));
  // The taken name has to be noticed before any geometry is written; a new file here would be read
  // in place of the legacy record.
  EXPECT_FALSE(FileSystem::IsFile(store_.GetGeometryPath("legacy"), Location::WorkingDir));
  EXPECT_TRUE(log.Contains("Cannot rename the mesh \"a.ply\" to \"legacy\": a mesh of that name is stored."));
}

TEST_F(MeshRecordStoreTest, DeletingOneMeshRemovesItsSevenFamiliesAndFilesAndRefusesPaths) {
  StoreMesh("gone.obj", 'g');
  StoreMesh("stays", 's');
  // StoreMesh wrote the box, meta and tags; these four complete the seven families. The vec3 is
  // not the real type of each family, which does not matter because deletion goes by key.
  for (const char* prefix : {"meshes::", "meshMaterials::", "meshColors::", "meshTransform::"}) {
    db_.PutExperimentValue(std::string(prefix) + "gone.obj", glm::vec3(1.0f));
  }
  ASSERT_TRUE(store_.WriteMaterialFile("gone.obj", MeshTextureRecord()));
  testing_support::LogCapture log;
  // The path is refused even though a mesh "stays" exists, and the last check shows that mesh
  // untouched.
  EXPECT_FALSE(store_.DeleteMesh("../stays"));
  ASSERT_TRUE(store_.DeleteMesh("gone.obj"));
  for (const char* prefix : {"meshes::", "meshMeta::", "meshBoundingBoxes::", "meshMaterials::", "meshColors::",
                             "meshSpecificTags::", "meshTransform::"}) {
    EXPECT_FALSE(HasKey(std::string(prefix) + "gone.obj")) << prefix;
  }
  EXPECT_FALSE(FileSystem::IsFile(store_.GetGeometryPath("gone.obj"), Location::WorkingDir));
  EXPECT_FALSE(FileSystem::IsFile(store_.GetMaterialPath("gone.obj"), Location::WorkingDir));
  EXPECT_TRUE(IsStoredAs("stays", 's'));
}

// Nothing stored under the name is no deletion; one entry left behind is
// a mesh whose remains go.
// A file the disk will not remove (a read-only folder) answers false and
// names it: the delete answered true, and a geometry file left behind
// came back as the mesh with none of its entries.
TEST_F(MeshRecordStoreTest, AMeshFileThatCannotBeRemovedSaysSo) {
  // The first round holds back the geometry file and the second the material file, because the two
  // leave different remains.
  for (const bool geometry : {true, false}) {
    SCOPED_TRACE(geometry ? "geometry" : "material");
    StoreMesh("held.obj", 'h');
    ASSERT_TRUE(store_.WriteMaterialFile("held.obj", MeshTextureRecord()));
    const boost::filesystem::path file =
        geometry ? store_.GetGeometryPath("held.obj") : store_.GetMaterialPath("held.obj");
    testing_support::LogCapture log;
    {
      FaultStorage faults(NQ::Storage::Disk());
      NQ::ScopedStorage scope(faults);
      // Only the removal of this one file fails, so the rest of the deletion runs as usual.
      faults.FailNthOn(FaultStorage::Operation::kRemove, 1, file, EROFS);
      EXPECT_FALSE(store_.DeleteMesh("held.obj"));
    }
    EXPECT_TRUE(log.Contains("Deleting the mesh \"held.obj\": its file " + file.string() + " cannot be removed (" +
                             std::strerror(EROFS) + ")."))
        << log.Text();
    // A geometry file that cannot go keeps its entries, so the mesh is still whole and both sides
    // are true. With the material held back, the geometry is gone and both sides are false.
    EXPECT_EQ(IsStoredAs("held.obj", 'h'), geometry) << "a geometry file that stays keeps its entries";
    EXPECT_TRUE(FileSystem::IsFile(file, Location::WorkingDir));
    // The fault storage is out of scope by now, so this removal reaches the disk. The DeleteMesh
    // after it clears what is left before the next round; its answer goes unchecked because
    // nothing may remain.
    FileSystem::Delete(file, Location::WorkingDir);
    store_.DeleteMesh("held.obj");
  }
}

TEST_F(MeshRecordStoreTest, DeletingANameWithNothingStoredIsRefusedAndNamesIt) {
  StoreMesh("gone.obj", 'g');
  // A transform with no geometry file, box or meta: a single leftover entry is enough for a later
  // delete to succeed.
  db_.PutExperimentValue("meshTransform::remains", glm::mat4(2.0f));
  ASSERT_TRUE(store_.DeleteMesh("gone.obj"));
  // A name that was stored and deleted and a name that was never stored must be refused alike.
  for (const char* name : {"gone.obj", "never"}) {
    SCOPED_TRACE(name);
    testing_support::LogCapture log;
    EXPECT_FALSE(store_.DeleteMesh(name));
    const std::vector<std::string> calls = log.Calls();
    // Exactly one logged call may be "E: ", so a refusal is reported once and not again by a
    // second layer.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("E: ")), 1) << log.Text();
    EXPECT_TRUE(log.Contains(std::string("no mesh named \"") + name + "\" is stored")) << log.Text();
  }
  EXPECT_TRUE(store_.DeleteMesh("remains"));
  EXPECT_FALSE(HasKey("meshTransform::remains"));
}

TEST_F(MeshRecordStoreTest, DeletingAllKeepsTransformsAndTagsAndRemovesTheExperimentFolder) {
  StoreMesh("one", '1');
  StoreMesh("two", '2');
  db_.PutExperimentValue("meshTransform::one", glm::mat4(2.0f));
  // These two keys have no "::" and no mesh name. Clearing the per-mesh families must not take
  // them along, even though "meshTransform" begins like a family prefix.
  db_.PutExperimentValue("meshTransform", glm::mat4(3.0f));
  db_.PutExperimentValue("meshTags", std::vector<std::string>{"cortex"});
  store_.DeleteAll();
  // Only the folder of the current experiment goes; its parent stays, since it can hold the
  // folders of other experiments.
  EXPECT_FALSE(FileSystem::IsDirectory(store_.GetExperimentFolder(), Location::WorkingDir));
  EXPECT_TRUE(FileSystem::IsDirectory(meshes_, Location::WorkingDir));
  EXPECT_FALSE(HasKey("meshBoundingBoxes::one"));
  EXPECT_FALSE(HasKey("meshMeta::two"));
  EXPECT_FALSE(HasKey("meshSpecificTags::one"));
  // Unlike DeleteMesh, which removes a mesh's transform, DeleteAll leaves it in place.
  EXPECT_TRUE(HasKey("meshTransform::one"));
  EXPECT_TRUE(HasKey("meshTransform"));
  EXPECT_TRUE(HasKey("meshTags"));
}

TEST(ProjectMetaMeshTest, TheFacadeRenamesInTheGivenExperimentAndDeletes) {
  testing_support::TempFolder folder;
  {
    // The block closes the database before ProjectMeta opens the same project, because LevelDB
    // lets a database be open only once at a time.
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "p.vqg");
    ASSERT_TRUE(db.CreateDirectory("second"));
    ASSERT_TRUE(db.SetCurrentExperiment("second"));
    MeshRecordStore store(db, folder / "p_meshes");
    ASSERT_TRUE(store.WriteGeometryFile("m", SmallGeometryRecord('m')));
    db.PutExperimentValue("meshBoundingBoxes::m", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
    // With "default" current again, the rename below finds the mesh only through the experiment it
    // is given.
    ASSERT_TRUE(db.SetCurrentExperiment("default"));
  }
  ProjectMeta meta((folder / "p.vqg").string());
  ASSERT_TRUE(meta.IsOpen());
  ASSERT_TRUE(meta.RenameMesh("m", "n", "second"));
  // The rename worked in "second", and the facade must leave the current experiment as it was.
  EXPECT_EQ(meta.GetDBAccessor().GetCurrentExperiment(), "default");
  EXPECT_TRUE(FileSystem::IsFile(folder / "p_meshes" / "second" / "n", Location::WorkingDir));
  EXPECT_FALSE(FileSystem::IsFile(folder / "p_meshes" / "second" / "m", Location::WorkingDir));
  testing_support::LogCapture log;
  EXPECT_FALSE(meta.DeleteMeshByName("a/b"));
  EXPECT_FALSE(meta.DeleteMeshByName("m")) << "m is stored only under its new name";
  EXPECT_TRUE(log.Contains("no mesh named \"m\" is stored")) << log.Text();
  // DeleteMeshByName takes no experiment and works in the current one, so "second" has to be
  // current before "n" can be deleted.
  ASSERT_TRUE(meta.GetDBAccessor().SetCurrentExperiment("second"));
  EXPECT_TRUE(meta.DeleteMeshByName("n"));
  EXPECT_FALSE(FileSystem::IsFile(folder / "p_meshes" / "second" / "n", Location::WorkingDir));
  // The only mesh has just been deleted, and deleting all of them still answers true.
  EXPECT_TRUE(meta.DeleteAllMeshes());
}

TEST(ProjectMetaMeshTest, TheFacadeOfASignedProjectChangesNoStoredMesh) {
  testing_support::TempFolder folder;
  {
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "p.vqg");
    ASSERT_TRUE(MeshRecordStore(db, folder / "p_meshes").WriteGeometryFile("m", SmallGeometryRecord('m')));
    db.PutExperimentValue("meshBoundingBoxes::m", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
  }
  ProjectIO::Format::FileHeader header;
  // The signed mark is a bit in the same field as the version number, so it is OR-ed in to keep
  // the version.
  header.version |= ProjectIO::Format::kFlagSigned;
  // The span has a fixed extent, so the buffer must be exactly kHeaderSize bytes before Encode
  // writes into it.
  std::string bytes(ProjectIO::Format::kHeaderSize, '\0');
  header.Encode(std::span<uint8_t, ProjectIO::Format::kHeaderSize>(reinterpret_cast<uint8_t*>(bytes.data()),
                                                                     ProjectIO::Format::kHeaderSize));
  // Replaces the project file with a bare signed header once the database is closed. The mesh and
  // its entries lie beside this file and survive the overwrite.
  folder.WriteFile("p.vqg", bytes);
  ProjectMeta meta((folder / "p.vqg").string());
  ASSERT_TRUE(meta.IsOpen());
  testing_support::MessageBoxRecorder boxes;
  EXPECT_FALSE(meta.RenameMesh("m", "n", ""));
  // Asserted, not just expected, because the next line indexes the first box.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Cannot rename surfaces in a signed project"), std::string::npos);
  testing_support::LogCapture log;
  // The refused rename shows a message box, whereas this refusal is looked for in the log.
  EXPECT_FALSE(meta.DeleteMeshByName("m"));
  EXPECT_TRUE(log.Contains("Cannot delete the mesh \"m\": the project is signed")) << log.Text();
  EXPECT_FALSE(meta.DeleteAllMeshes());
  EXPECT_TRUE(FileSystem::IsFile(folder / "p_meshes" / "default" / "m", Location::WorkingDir));
}

}  // namespace
