// Narration and presentation files of older versions, laid out by an
// independent script from the file tables, read by the engine's readers;
// and the index layouts that the older versions write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "datalibraries/narrationfileio.h"
#include "datalibraries/narrationfilewriter.h"
#include "datalibraries/presentationfilewriter.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Loads narration and presentation files that a Python script laid out for older format versions,
// and checks how far the readers get and which fields each version fills. The fixture writes two
// world states into its temporary folder and then runs the script on that folder, so the files are
// in place when a test body starts. Files are loaded into memory first, because the final read
// position is compared with the file size. A separate test needs no script: it writes records at
// versions 3 to 5 and reads them back to see what their indexes keep.
StateSync::WorldState WorldOpening(const std::string& project) {
  StateSync::WorldState world;
  world.ResetToDefaults();
  world.GetStateBuffer().SetString(StateBuffer::OpenedProject, project);
  return world;
}

// Tells which of the two prepared states an index entry carries, since "Brain" and "Heart" differ
// in this one section.
std::string OpenedProjectOf(const NarrationIndexEntry& entry) {
  std::string name;
  entry.state.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, name);
  return name;
}

// The explicit length keeps zero bytes, at which a plain C string would end.
std::string ContentsOf(const NQ::FileHandle& file) { return std::string(file.GetPointerConst(), file.GetSize()); }

class OlderFileVersionsTest : public testing::Test {
 protected:
  // The states are written before the script starts, because the folder is the one argument it
  // gets and the index checks expect "Brain" and "Heart" in what it lays out.
  void SetUp() override {
    WriteState("state1.bin", WorldOpening("Brain"));
    WriteState("state2.bin", WorldOpening("Heart"));
    const std::string command = std::string("/usr/bin/python3 ") + VELQUOR_TESTS_SOURCE_DIR +
                                "/datalibraries/olderfilelayouts.py " + folder_.Path().string();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a script that did not run
    // is reported here and not as unreadable files.
    ASSERT_EQ(testing_support::CommandOutput(command), "written\n");
  }
  // The engine's own serialiser makes these bytes, so the tests concern the layouts around a world
  // state and not the layout of the state itself.
  void WriteState(const std::string& name, const StateSync::WorldState& world) const {
    NQ::FileHandle file(new NQ::MemoryFileAppenable());
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(file);
    NQSerialisation::WriteWorldState(s, world);
    folder_.WriteFile(name, ContentsOf(file));
  }
  // Reads the file from memory so that the test can tell where reading ended.
  NQ::FileHandle Loaded(const std::string& name) const {
    const std::string bytes = folder_.ReadFile(name);
    NQ::FileHandle file(new NQ::MemoryFileAppenable());
    file.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, and the readers start at the current position, so
    // the file is rewound first.
    file.Seek(0);
    return file;
  }

  // Shared by the narration and the presentation test, which expect the same index. A failed
  // ASSERT leaves just this helper, so the calling test goes on with its next check.
  static void ExpectTheScriptsIndex(const NarrationIndex& index, const SeekThumbnails& thumbnails, bool hasThumbnails) {
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at(0.25).fileOffset, 17u);
    // This offset is 8589934597, too large for 32 bits; a reader that cut it to 32 bits would
    // answer 5.
    EXPECT_EQ(index.at(3.5).fileOffset, (uint64_t{1} << 33) + 5);
    EXPECT_EQ(OpenedProjectOf(index.at(0.25)), "Brain");
    EXPECT_EQ(OpenedProjectOf(index.at(3.5)), "Heart");
    EXPECT_THAT(index.at(3.5).drawingNodes, IsEmpty());
    if (!hasThumbnails) {
      EXPECT_THAT(thumbnails, IsEmpty());
      return;
    }
    ASSERT_EQ(thumbnails.size(), 2u);
    EXPECT_EQ(thumbnails.at(1.0).GetSize(), glm::ivec3(4, 1, 1));
    EXPECT_EQ(thumbnails.at(1.0).GetData()[5], 11);
    EXPECT_EQ(thumbnails.at(2.0).GetSize(), glm::ivec3(4, 2, 1));
    // At three bytes a voxel, 4 * 2 * 1 voxels take 24 bytes, so index 23 is the last one and a
    // picture read short would show here.
    EXPECT_EQ(thumbnails.at(2.0).GetData()[23], 22);
  }

  testing_support::TempFolder folder_;
};

// Ending exactly at the file's size shows that a reader neither skipped a field of the version nor
// read one that the version lacks.
TEST_F(OlderFileVersionsTest, NarrationsOfEachVersionEndWhereTheirLayoutEnds) {
  for (uint16_t version = 1; version <= 4; ++version) {
    SCOPED_TRACE(version);
    const std::string name = "narration" + std::to_string(version) + ".vqn";
    const NQ::FileHandle file = Loaded(name);
    NarrationFile record;
    try {
      NQSerialisation::ReadNarrationFile(file, record);
    } catch (const std::exception& error) {
      // Ends the whole test and not just this version; the position tells at which byte of the
      // layout the reader gave up.
      FAIL() << error.what() << " at byte " << file.Tell() << " of " << file.GetSize();
    }
    EXPECT_EQ(file.Tell(), file.GetSize()) << "the reader takes the whole file and no more";
    EXPECT_EQ(record.header.formatVersion, version);
    EXPECT_EQ(static_cast<uint32_t>(record.header.minBuildNumber), 4321u);
    EXPECT_THAT(record.projectNames, ElementsAre("Brain", "Heart"));
    EXPECT_THAT(record.supplementaryFilePaths, ElementsAre("slides/s.png"));
    EXPECT_EQ(record.narration.narrationDurationSeconds, 42);
    EXPECT_EQ(ContentsOf(record.narration.recording), "recorded packets");
    EXPECT_EQ(record.preview.GetSize(), 16u + 12u);
    // The audio track starts with version 2, the index with version 3 and the thumbnails with
    // version 4; before that a field must come back empty.
    EXPECT_EQ(ContentsOf(record.audioTrack), version >= 2 ? "RIFF audio" : "");
    if (version >= 3) {
      ExpectTheScriptsIndex(record.narrationIndex, record.seekThumbnails, version >= 4);
    } else {
      EXPECT_THAT(record.narrationIndex, IsEmpty());
      EXPECT_THAT(record.seekThumbnails, IsEmpty());
    }
    // The same file is read once more by its path, so both ways into the reader must agree on the
    // index, which for versions 1 and 2 means 0 entries each.
    const NarrationFile fromPath = NarrationFileWriter::ReadFileWorkingDir(folder_ / name);
    EXPECT_EQ(fromPath.narrationIndex.size(), record.narrationIndex.size());
  }
}

TEST_F(OlderFileVersionsTest, PresentationsOfEachVersionCarryTheirVersionsNarrationFields) {
  for (uint16_t version = 2; version <= 4; ++version) {
    SCOPED_TRACE(version);
    const NQ::FileHandle file = Loaded("presentation" + std::to_string(version) + ".vqp");
    PresentationFile record;
    try {
      NQSerialisation::ReadPresentationFile(file, record);
    } catch (const std::exception& error) {
      FAIL() << error.what() << " at byte " << file.Tell() << " of " << file.GetSize();
    }
    EXPECT_EQ(file.Tell(), file.GetSize());
    EXPECT_EQ(record.header.GetVersion(), version);
    EXPECT_EQ(record.header.creationDateString, "2020-01-02T03:04:05Z");
    ASSERT_EQ(record.projects.size(), 1u);
    EXPECT_EQ(record.projects[0].url, "url");
    ASSERT_EQ(record.files.size(), 1u);
    EXPECT_EQ(ContentsOf(record.files[0].file), "png bytes");
    ASSERT_EQ(record.narrations.size(), 2u);
    // The second narration is the telling one: it reads correctly only if the first was consumed
    // to its exact last byte.
    const PresentationFile::Narration& two = record.narrations[1];
    EXPECT_EQ(two.narrationName, "two");
    EXPECT_EQ(ContentsOf(two.narrationRecording), "packets of two");
    EXPECT_EQ(two.GetRaster().GetData()[0], 5);
    if (version >= 4) {
      EXPECT_EQ(ContentsOf(two.narrationAudioTrack), "audio of two");
      EXPECT_EQ(two.narrationFormatVersion, 4);
      ExpectTheScriptsIndex(two.narrationIndex, two.seekThumbnails, true);
    } else {
      EXPECT_EQ(two.narrationAudioTrack.GetSize(), 0u);
      EXPECT_THAT(two.narrationIndex, IsEmpty());
    }
    if (version >= 3) {
      ASSERT_EQ(record.learningModules.size(), 1u);
      EXPECT_EQ(record.learningModules[0].name, "Quiz");
      // Three entries for two narrations and one module: the order mixes both lists, with the
      // module between the narrations.
      EXPECT_THAT(record.presentationOrder,
                  ElementsAre(PresentationFile::NarrationItem, PresentationFile::LearningModuleItem,
                              PresentationFile::NarrationItem));
    } else {
      EXPECT_THAT(record.learningModules, IsEmpty());
      EXPECT_THAT(record.presentationOrder, IsEmpty());
    }
  }
}

// Versions 3 and 4 keep their index without strokes; version 5 keeps them.
TEST(OlderIndexLayoutTest, StrokesSurviveOnlyInTheVersion5Index) {
  // The expected count is that of the stroke lists in an entry, not of the nodes inside them.
  struct Case {
    uint16_t version;
    size_t strokes;
  };
  for (const Case c : {Case{3, 0}, Case{4, 0}, Case{5, 2}}) {
    SCOPED_TRACE(c.version);
    NarrationFile record;
    record.header.formatVersion = c.version;
    NarrationIndexEntry& entry = record.narrationIndex[2.5];
    entry.state = WorldOpening("Brain");
    entry.fileOffset = 99;
    StateRecords::DrawingNode node{};
    node.strokeID = 7;
    // Two lists, of one and of two nodes: version 5 must give back 2, while a count of nodes would
    // be 3.
    entry.drawingNodes = {{node}, {node, node}};
    NQ::FileHandle file(new NQ::MemoryFileAppenable());
    NQSerialisation::WriteNarrationFile(file, record);
    file.Seek(0);
    NarrationFile back;
    NQSerialisation::ReadNarrationFile(file, back);
    EXPECT_EQ(file.Tell(), file.GetSize());
    // Asserted before the lookups below, since at() throws when the key is absent. The time 2.5 is
    // exact in binary, so the key can be compared without rounding.
    ASSERT_EQ(back.narrationIndex.count(2.5), 1u);
    EXPECT_EQ(back.narrationIndex.at(2.5).fileOffset, 99u);
    EXPECT_EQ(OpenedProjectOf(back.narrationIndex.at(2.5)), "Brain");
    EXPECT_EQ(back.narrationIndex.at(2.5).drawingNodes.size(), c.strokes);

    PresentationFile presentation;
    // Presentations carry an index from version 4 on, so the version 3 case is written as 4, which
    // drops the strokes as well; the three cases become 4, 4 and 5.
    presentation.header.formatVersion = c.version == 3 ? 4 : c.version;
    PresentationFile::Narration narration;
    narration.narrationIndex = record.narrationIndex;
    presentation.narrations = {narration};
    NQ::FileHandle presentationFile(new NQ::MemoryFileAppenable());
    NQSerialisation::WritePresentationFile(presentationFile, presentation);
    presentationFile.Seek(0);
    PresentationFile presentationBack;
    NQSerialisation::ReadPresentationFile(presentationFile, presentationBack);
    ASSERT_EQ(presentationBack.narrations.size(), 1u);
    EXPECT_EQ(presentationBack.narrations[0].narrationIndex.at(2.5).fileOffset, 99u);
    EXPECT_EQ(presentationBack.narrations[0].narrationIndex.at(2.5).drawingNodes.size(), c.strokes);
  }
}

}  // namespace
