/*
 * Runs ProjectMeta against small projects made in temporary folders. A test usually creates the
 * database with a DBAccessor, stores a few keys, lets that accessor go and opens the same path
 * through ProjectMeta. Results are then checked from outside the call: by reading keys back, by
 * reading the exported text files, or by the message a refusal logs. The log capture has to exist
 * before the call whose message is looked for, and many refusals are followed by a check that
 * earlier data stayed or that nothing was created.
 */
#include "projectfileio/projectmeta.h"

#include <cstring>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "foundation/roimanager/roirecordstore.h"

#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqrecords/structurerecord.h"

namespace {

TEST(ProjectMetaTest, ReadsTheCurrentExperimentsGreyTotalsAndStoresMaskRasters) {
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  {
    // The inner scope ends this accessor before ProjectMeta opens the same project.
    ProjectIO::DBAccessor created = ProjectIO::DBAccessor::Create(folder / "p.vqg");
    created.PutExperimentValue<uint64_t>("estimatedGrayLevelCh1", 1000);
    created.PutExperimentValue<uint64_t>("estimatedGrayLevelCh3", 24);
    created.PutValue<uint64_t>("estimatedGrayLevelCh2", 5);  // not an experiment key
    // The region has to be stored first: SetMaskRaster below takes a mask for ROI 7 because the
    // project knows it, and refuses 8 and -5.
    RoiRecordStore(created).SaveCorners(7, glm::vec3(-2.0f), glm::vec3(2.0f));
  }
  ProjectMeta meta((folder / "p.vqg").string());
  ASSERT_TRUE(meta.IsOpen());
  // 1000 + 24 from the two experiment keys; the 5 stored with PutValue would make it 1029 if it
  // were counted.
  EXPECT_EQ(meta.GetTotalGrayLevelEstimate(), 1024u);

  Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 3, 2));
  // One voxel that is not zero makes the byte comparison below tell the stored mask from an empty
  // one of the same size.
  mask.GetScanLinePtr(1, 1)[2] = 9;
  ASSERT_TRUE(meta.SetMaskRaster(7, mask));
  const Raster stored = meta.GetDBAccessor().GetRaster("default::roiMask::7", Raster());
  ASSERT_TRUE(stored.Valid());
  EXPECT_EQ(stored.GetSize(), glm::ivec3(4, 3, 2));
  EXPECT_EQ(std::memcmp(stored.GetData(), mask.GetData(), mask.GetLength()), 0);
  EXPECT_FALSE(meta.SetMaskRaster(8, Raster()));
  // A mask of a region the project has not was stored where no ROI reads it.
  for (const int unknown : {8, -5}) {
    EXPECT_FALSE(meta.SetMaskRaster(unknown, mask)) << unknown;
    // The return value alone would not show a mask that was refused but stored all the same, so
    // the key is looked up as well.
    EXPECT_FALSE(meta.GetDBAccessor().GetRaster("default::roiMask::" + std::to_string(unknown), Raster()).Valid());
    EXPECT_TRUE(log.Contains("ROI " + std::to_string(unknown) + " is not in the project")) << log.Text();
  }
}

TEST(ProjectMetaTest, TheSkeletonGoesInAndOutThroughAManagerMadeForTheCall) {
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  ConfigManager::SetBoolVariable("loopControl", false);
  ConfigManager::SetBoolVariable("componentColoring", false);
  ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:dend;4:apic");
  testing_support::TempFolder folder;
  // A voxel size other than 1 makes physical units and voxels give different numbers, so a skipped
  // or doubled conversion shows in the exports.
  ProjectIO::DBAccessor::Create(folder / "brain.vqg").PutVec3("voxelSize", glm::vec3(2.0f));
  ProjectMeta meta((folder / "brain.vqg").string());
  ASSERT_TRUE(meta.IsOpen());
  const int center = ProjectIO::CoordinateFrame::Center;
  const int voxels = ProjectIO::CoordinateFrame::Voxels;
  const int physical = ProjectIO::CoordinateFrame::PhysicalUnits;
  const std::string cell = folder.WriteFile("cell.swc", "1 1 2 4 6 2 -1\n2 3 4 4 6 2 1\n").string();
  ASSERT_TRUE(meta.ImportSWCs({cell}, center, physical));
  ASSERT_TRUE(meta.ExportSWCs((folder / "out.swc").string(), center, voxels));
  // The SWC export puts a five-digit number before the extension, so out.swc becomes out00000.swc;
  // the HOC export further down keeps the name it is given.
  const std::string exported = folder.ReadFile("out00000.swc");
  EXPECT_NE(exported.find("#|    Project = brain\n"), std::string::npos) << exported;
  // Imported in physical units and exported in voxels of size 2, the point 2 4 6 with radius 2
  // becomes 1 2 3 with radius 1. The radius is scaled like the coordinates, while ids, types and
  // parents stay.
  EXPECT_NE(exported.find("\n1 1 1 2 3 1 -1\n2 3 2 2 3 1 1\n"), std::string::npos) << exported;

  // The x stands where a coordinate belongs. The refused import must leave the stored skeleton
  // alone, which the HOC export after it relies on.
  EXPECT_FALSE(meta.ImportSWCs({folder.WriteFile("bad.swc", "1 1 x 0 0 1 -1\n").string()}, center, physical));
  ASSERT_TRUE(meta.ExportHOC((folder / "out.hoc").string(), center, physical));
  // The dendrite's section starts at the soma's point.
  const std::string points = "\tpt3dadd(2, 4, 6, 4) // SWC ID = 1\r\n\tpt3dadd(4, 4, 6, 4) // SWC ID = 2\r\n";
  EXPECT_NE(folder.ReadFile("out.hoc").find(points), std::string::npos)
      << "the skeleton stored before the refused import";
  // Closes the round trip: the file just exported is read back, and the SWC written from it must
  // show radius 2 again, with the original ids, types and parent links.
  ASSERT_TRUE(meta.ImportHOCs({(folder / "out.hoc").string()}, center, physical));
  ASSERT_TRUE(meta.ExportSWCs((folder / "again.swc").string(), center, physical));
  EXPECT_NE(folder.ReadFile("again00000.swc").find("\n1 1 2 4 6 2 -1\n2 3 4 4 6 2 1\n"), std::string::npos)
      << "the cell as imported, its soma too";

  ProjectMeta none;
  // The SWC file itself is good and was imported above, so only the lack of an open project can
  // make this fail.
  EXPECT_FALSE(none.ImportSWCs({cell}, center, physical));
  EXPECT_FALSE(none.ExportSWCs((folder / "none.swc").string(), center, physical));
}

// A skeleton the disk cannot hold is refused whole: before, its first
// records went in and the old skeleton's rest stayed, edges naming vertices
// neither had, and the import answered true.
TEST(ProjectMetaTest, ASkeletonTheDiskCannotHoldIsRefusedAndTheOldOneStays) {
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor::Create(folder / "brain.vqg").PutVec3("voxelSize", glm::vec3(1.0f));
  const int center = ProjectIO::CoordinateFrame::Center;
  const int physical = ProjectIO::CoordinateFrame::PhysicalUnits;
  std::string big = "1 1 0 0 0 1 -1\n";
  for (int i = 2; i <= 20000; ++i) {
    // A single chain in which each sample names the one before it as parent, so a partly stored
    // import would leave links to missing samples. Positions do not repeat: sample 98 lies at x =
    // 98 % 97 = 1 and y = 98 / 97 = 1.
    big += std::to_string(i) + " 3 " + std::to_string(i % 97) + " " + std::to_string(i / 97) + " 0 1 " +
           std::to_string(i - 1) + "\n";
  }
  const std::string bigFile = folder.WriteFile("big.swc", big).string();
  // An export's samples, after its header (which names the time).
  const auto samples = [&](const std::string& name) {
    const std::string text = folder.ReadFile(name);
    // Keeps the text from the first blank line on. Without a blank line find gives npos and substr
    // throws, so a changed header layout cannot pass as equal samples.
    return text.substr(text.find("\n\n"));
  };
  std::string before;
  {
    ProjectMeta meta((folder / "brain.vqg").string());
    ASSERT_TRUE(meta.ImportSWCs({folder.WriteFile("cell.swc", "1 1 2 4 6 2 -1\n2 3 4 4 6 2 1\n").string()}, center,
                                physical));
    ASSERT_TRUE(meta.ExportSWCs((folder / "before.swc").string(), center, physical));
    before = samples("before00000.swc");
    {
      // The limit is placed on the project's metadata folder and lasts only for this scope; the
      // comparisons after it run with the limit lifted.
      const testing_support::FullDisk full(folder.Path() / "brain_metadata", 4096);
      EXPECT_FALSE(meta.ImportSWCs({bigFile}, center, physical));
    }
    EXPECT_TRUE(log.Contains("The imported skeleton could not be written to the project's metadata")) << log.Text();
    // Asks the ProjectMeta that saw the failure, so leftovers of the big skeleton in its own state
    // would show here, apart from what the reopened project reads later.
    ASSERT_TRUE(meta.ExportSWCs((folder / "open.swc").string(), center, physical));
    EXPECT_EQ(samples("open00000.swc"), before);
  }
  // The first ProjectMeta is gone by now, so this export shows what the database holds rather than
  // what an open object remembers.
  ProjectMeta reopened((folder / "brain.vqg").string());
  ASSERT_TRUE(reopened.ExportSWCs((folder / "reopened.swc").string(), center, physical));
  EXPECT_EQ(samples("reopened00000.swc"), before);
  EXPECT_FALSE(log.Contains("naming vertices it lacks")) << log.Text();
}

// Hosts pass the origin and units as numbers: others than the frame's
// choices are refused before anything is read, stored or written.
TEST(ProjectMetaTest, TheSkeletonCallsRefuseAnOriginOrUnitsThatIsNoChoice) {
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor::Create(folder / "brain.vqg");
  ProjectMeta meta((folder / "brain.vqg").string());
  const std::string cell = folder.WriteFile("cell.swc", "1 1 2 4 6 2 -1\n").string();
  // Origin 0 with units 1 is accepted, which shows that the refusals below come from the numbers
  // and not from the project or the file.
  ASSERT_TRUE(meta.ImportSWCs({cell}, 0, 1));
  struct Case {
    int origin;
    int units;
    const char* logged;
  };
  // Each case breaks one argument and keeps the other valid, so the logged text names the one at
  // fault. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int
  // before the minus is applied.
  for (const Case& c : {Case{-3, 1, "-3 is no coordinate origin"}, Case{2, 0, "2 is no coordinate origin"},
                        Case{1, 2, "2 is no coordinate unit"}, Case{0, -2147483647 - 1, "-2147483648 is no coordinate unit"}}) {
    SCOPED_TRACE(c.logged);
    // Sample 5 at the origin differs from the stored cell, so an import that slipped through would
    // change the final export.
    EXPECT_FALSE(meta.ImportSWCs({folder.WriteFile("other.swc", "5 1 0 0 0 1 -1\n").string()}, c.origin, c.units));
    EXPECT_FALSE(meta.ImportHOCs({cell}, c.origin, c.units));
    EXPECT_FALSE(meta.ExportSWCs((folder / "refused.swc").string(), c.origin, c.units));
    EXPECT_FALSE(meta.ExportHOC((folder / "refused.hoc").string(), c.origin, c.units));
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  // Looks for the numbered name, since that is the file an SWC export would have made from
  // refused.swc.
  EXPECT_FALSE(boost::filesystem::exists(folder / "refused00000.swc"));
  EXPECT_FALSE(boost::filesystem::exists(folder / "refused.hoc"));
  ASSERT_TRUE(meta.ExportSWCs((folder / "kept.swc").string(), 0, 1));
  EXPECT_NE(folder.ReadFile("kept00000.swc").find("\n1 1 2 4 6 2 -1\n"), std::string::npos) << "the first import";
}

TEST(ProjectMetaTest, WithoutADatabaseEverythingIsEmpty) {
  testing_support::LogCapture log;
  ProjectMeta none;
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.GetTotalGrayLevelEstimate(), 0u);
  // The mask is valid, so the refusal comes from the missing project and not from the raster.
  EXPECT_FALSE(none.SetMaskRaster(1, Raster::ConstructEmpty(Raster::R16, glm::ivec3(1))));
}

// A mistyped project path opens nothing and makes nothing beside it: the
// calls that would store into it answer false.
TEST(ProjectMetaTest, APathThatNamesNoProjectOpensNothingAndMakesNothing) {
  testing_support::RedirectedUserFolders folders;
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  const std::string ghost = (folder / "ghost.vqg").string();
  ProjectMeta meta(ghost);
  EXPECT_FALSE(meta.IsOpen());
  EXPECT_TRUE(log.Contains("There is no project " + ghost)) << log.Text();
  // The mesh and the cell are well-formed files, so false can only stem from the project that was
  // not opened.
  EXPECT_FALSE(meta.ImportMeshOBJsSync({folder.WriteFile("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").string()}));
  EXPECT_FALSE(meta.ImportSWCs({folder.WriteFile("cell.swc", "1 1 0 0 0 1 -1\n").string()}, 0, 1));
  // -1 stands for a project that could not be opened, apart from a count of embedded structures
  // such as the 1 in the test below.
  EXPECT_EQ(ProjectMeta::EmbedPDBs((folder / "other.vqg").string()), -1);
  boost::filesystem::create_directory(folder / "cells");
  EXPECT_FALSE(ProjectMeta((folder / "cells").string()).IsOpen()) << "a folder is no project file";
  // These are the names the data folders beside a project would take, built from the stem of each
  // path tried above.
  for (const char* made : {"ghost_metadata", "ghost_meshes", "other_metadata", "cells_metadata"}) {
    EXPECT_FALSE(boost::filesystem::exists(folder / made)) << made;
  }
}

TEST(ProjectMetaTest, EmbedsCachedStructuresAndKeepsEntriesWhoseCacheDoesNotRead) {
  testing_support::RedirectedUserFolders folders;
  testing_support::TempFolder folder;
  PDBStructure structure;
  structure.name = "cached";
  structure.chains.emplace_back().atoms.emplace_back().serial = 17;
  // The cache file is named after the entry: good.bin serves the key pdb::good. The temporary
  // handle ends with this statement, before anything reads the file.
  WriteStructureRecord(NQ::FileSystem::OpenFile("good.bin", NQ::IFile::FILE_WRITE, NQ::Location::ProgramData),
                       structure);
  {
    NQ::FileHandle torn = NQ::FileSystem::OpenFile("torn.bin", NQ::IFile::FILE_WRITE, NQ::Location::ProgramData);
    PDBStructure cut = structure;
    cut.name = "torn";
    NQ::FileHandle whole(new NQ::MemoryFileAppenable());
    WriteStructureRecord(whole, cut);
    // The record is built whole in memory and copied without its last 5 bytes, so it starts
    // correctly and only breaks off at the end.
    torn.Write(whole.GetPointerConst(), whole.GetSize() - 5);
  }
  const std::string path = (folder / "p.vqg").string();
  {
    ProjectIO::DBAccessor created = ProjectIO::DBAccessor::Create(folder / "p.vqg");
    // One entry for each outcome: a readable cache, a cut one, none at all, and a name that
    // carries a path.
    for (const char* name : {"pdb::good", "pdb::torn", "pdb::absent", "pdb::../good"}) {
      created.PutExperimentValue(name, glm::mat4(1.0f));
    }
    // An embedded copy from before, which a failed read of torn.bin must neither overwrite nor
    // remove.
    created.PutExperimentValue("embeddedPDBs::torn", std::string("earlier"));
  }
  testing_support::LogCapture log;
  // Only good counts; the other three entries are passed over without making the call fail.
  EXPECT_EQ(ProjectMeta::EmbedPDBs(path), 1);
  EXPECT_TRUE(log.Contains("torn.bin")) << log.Text();

  ProjectMeta meta(path);
  // Entries that could not be embedded are still listed. The expected order is by character code,
  // not by insertion: '.' sorts before the letters.
  EXPECT_EQ(meta.GetPDBs(), (std::vector<std::string>{"../good", "absent", "good", "torn"}));
  const ProjectIO::DBAccessor db = meta.GetDBAccessor();
  const PDBStructure embedded = db.GetRecord("default::embeddedPDBs::good", PDBStructure());
  EXPECT_EQ(embedded.name, "cached");
  ASSERT_EQ(embedded.chains.size(), 1u);
  EXPECT_EQ(embedded.chains[0].atoms[0].serial, 17);
  EXPECT_EQ(db.GetExperimentValue("embeddedPDBs::torn", std::string()), "earlier");
  std::string absent;
  // Get answers whether the key exists, so no record, not even an empty one, may have been stored
  // for these two names.
  EXPECT_FALSE(db.Get("default::embeddedPDBs::absent", absent));
  EXPECT_FALSE(db.Get("default::embeddedPDBs::../good", absent));
}

}  // namespace
