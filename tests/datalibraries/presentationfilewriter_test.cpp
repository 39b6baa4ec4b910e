// The presentation file writer: files under the library folder and at given
// paths, deleting scenes, retargeting scenes and converting narrations.
#include "datalibraries/presentationfilewriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cmath>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "datalibraries/narrationfilewriter.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqworldrecords/learningmoduleprojects.h"
#include "support/pythonoutput.h"
#include "support/recordingbuilder.h"
#include "support/tempfolder.h"
#include "support/tonewav.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::RecordingBuilder;
using Scene = PresentationFile::PresentationItemType;

namespace {

// Checks the functions that write and read presentation files, remove scenes, point scenes at
// another project and convert narrations. FourScenes supplies most of the editing tests with a
// record whose recordings and exercises name projects, so the project and file lists can be
// compared with what the remaining scenes use. The editing functions change the record passed in
// and also return a record. The tests that touch the disk use a fixture that redirects the user
// folders and adds a work folder for files at given paths.
PresentationFile::Narration NarrationOpening(const std::string& name, const std::string& project,
                                             const std::string& image) {
  PresentationFile::Narration narration;
  narration.narrationName = name;
  narration.narrationFormatVersion = 5;
  // The project and the image are named inside the recorded packets; the writer learns from there
  // what a narration needs, so a narration without them would leave the project and file lists
  // untested.
  narration.narrationRecording = RecordingBuilder().Packet(0.5).Masks(1).Project(project).Image(image).Build();
  narration.narrationIndex[1.0].state.ResetToDefaults();
  return narration;
}

// An exercise of a kind that names a project.
template <typename Record>
LearningModuleRecord::ExerciseInfo ExerciseNaming(int32_t type, const std::string& project) {
  // The type tag and the record are stored side by side in ExerciseInfo, so the caller must pass
  // the tag that belongs to Record. Record needs a projectName and a worldState.
  Record record;
  record.projectName = project;
  record.worldState.state.ResetToDefaults();
  LearningModuleRecord::ExerciseInfo info;
  info.type = type;
  info.exercise = record;
  return info;
}

// A surface selection and a label dragging naming the project around a
// multiple choice, which names none.
LearningModuleRecord ModuleOpening(const std::string& project) {
  // The order is relied on by tests: index 0 is the surface selection, 1 the multiple choice and 2
  // the label dragging.
  LearningModuleRecord module;
  module.name = "Quiz on " + project;
  LearningModuleRecord::ExerciseInfo choice;
  choice.type = LearningModuleRecord::MultipleChoice;
  choice.exercise = MultipleChoiceExerciseRecord{};
  module.exercises = {ExerciseNaming<SurfaceSelectionExerciseRecord>(LearningModuleRecord::SurfaceSelection, project), choice,
                      ExerciseNaming<LabelDraggingExerciseRecord>(LearningModuleRecord::LabelDragging, project)};
  return module;
}

// Name and format suffice, as the tests that use these slides compare names and do not read the
// files.
PresentationFile::SupplementaryFile SlideNamed(const std::string& name) {
  PresentationFile::SupplementaryFile file;
  file.name = name;
  file.format = PresentationFile::PNG;
  return file;
}

// Narration, module, narration, narration: the narrations open A, B and C
// and show a.png, b.png and c.png; the module opens M.
PresentationFile FourScenes() {
  // A scene position is not an index into the narrations: the module at position 1 shifts them, so
  // position 2 is narrations[1] and position 3 is narrations[2].
  PresentationFile record;
  record.header.formatVersion = 5;
  record.header.title = "Show";
  record.presentationOrder = {Scene::NarrationItem, Scene::LearningModuleItem, Scene::NarrationItem,
                              Scene::NarrationItem};
  record.narrations = {NarrationOpening("first", "A", "a.png"), NarrationOpening("second", "B", "b.png"),
                       NarrationOpening("third", "C", "c.png")};
  record.learningModules = {ModuleOpening("M")};
  // "A" stands twice with different hashes and "unused" is named by no scene, so the results show
  // how namesakes and leftovers are treated; other.png plays the same part among the files.
  record.projects = {{"A", "hashA", "urlA"}, {"B", "hashB", ""}, {"C", "hashC", ""}, {"M", "hashM", ""},
                     {"A", "hashA2", "urlA2"}, {"unused", "", ""}};
  record.files = {SlideNamed("a.png"), SlideNamed("b.png"), SlideNamed("c.png"), SlideNamed("other.png")};
  return record;
}

// The hash is joined to the name so that a comparison shows which of two entries with one name was
// kept.
std::vector<std::string> NamesOfProjects(const PresentationFile& record) {
  std::vector<std::string> names;
  for (const PresentationFile::NarrationProject& project : record.projects) names.push_back(project.name + ":" + project.hash);
  return names;
}

std::vector<std::string> NamesOfFiles(const PresentationFile& record) {
  std::vector<std::string> names;
  for (const PresentationFile::SupplementaryFile& file : record.files) names.push_back(file.name);
  return names;
}

std::vector<std::string> NamesOfNarrations(const PresentationFile& record) {
  std::vector<std::string> names;
  for (const PresentationFile::Narration& narration : record.narrations) names.push_back(narration.narrationName);
  return names;
}

TEST(PresentationFileWriterTest, DeletingScenesKeepsOnlyWhatTheRestNeeds) {
  PresentationFile record = FourScenes();
  // Position 1 is the module and position 3 the third narration, narrations[2]. The narrations
  // left open A and B and show a.png and b.png, so the rest of both lists goes, and of the two
  // entries named A the first one stays.
  const PresentationFile result = PresentationFileWriter::DeleteScenes(record, {1, 3});
  EXPECT_THAT(record.presentationOrder, ElementsAre(Scene::NarrationItem, Scene::NarrationItem));
  EXPECT_THAT(NamesOfNarrations(record), ElementsAre("first", "second"));
  EXPECT_THAT(record.learningModules, IsEmpty());
  EXPECT_THAT(NamesOfProjects(record), ElementsAre("A:hashA", "B:hashB"))
      << "C went with its narration, M with the module; A stands once";
  EXPECT_THAT(NamesOfFiles(record), ElementsAre("a.png", "b.png"));
  EXPECT_THAT(NamesOfProjects(result), ElementsAre("A:hashA", "B:hashB")) << "the answer is a copy of the record";
  EXPECT_THAT(NamesOfNarrations(result), ElementsAre("first", "second"));
}

TEST(PresentationFileWriterTest, DeletingAModuleKeepsTheProjectsOfTheOtherModules) {
  PresentationFile record = FourScenes();
  // The new module becomes position 4 and the second module in its list. Deleting position 1 must
  // take the first module out and leave this one.
  record.presentationOrder.push_back(Scene::LearningModuleItem);
  record.learningModules.push_back(ModuleOpening("N"));
  PresentationFileWriter::DeleteScenes(record, {1});
  ASSERT_EQ(record.learningModules.size(), 1u);
  EXPECT_EQ(record.learningModules[0].name, "Quiz on N") << "the module at the position goes, not the first";
  // N has no entry in the project list to begin with, so its module adds none; M goes with the
  // module that named it.
  EXPECT_THAT(NamesOfProjects(record), ElementsAre("A:hashA", "B:hashB", "C:hashC"));
}

TEST(PresentationFileWriterTest, PositionsThatAreNotDistinctAscendingAndInsideAreRefused) {
  // Descending, repeated, one past the last of four scenes, and negative. The last case begins
  // with a valid 0, so it shows that the positions are checked before anything is removed.
  const std::vector<std::vector<int>> refused = {{3, 1}, {1, 1}, {4}, {-1}, {0, 4}};
  for (const std::vector<int>& positions : refused) {
    // A new record for each case, so that a change made by one refused call cannot reach the next.
    PresentationFile record = FourScenes();
    try {
      PresentationFileWriter::DeleteScenes(record, positions);
      ADD_FAILURE() << "positions accepted: " << testing::PrintToString(positions);
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid scene positions");
    }
    EXPECT_EQ(record.presentationOrder.size(), 4u);
    EXPECT_EQ(record.narrations.size(), 3u);
    EXPECT_EQ(record.projects.size(), 6u) << "the record stays as it was";
  }
  PresentationFile damaged = FourScenes();
  // The order still lists three narrations while two are left, so position 3 asks for
  // narrations[2], which does not exist.
  damaged.narrations.pop_back();
  EXPECT_THROW(PresentationFileWriter::DeleteScenes(damaged, {3}), std::runtime_error)
      << "an order naming a narration the list lacks";
}

TEST(PresentationFileWriterTest, RetargetingNarrationsAndModulesRebuildsTheProjects) {
  PresentationFile record = FourScenes();
  // Positions 0 and 1 are the first narration and the module. Positions 9 and -2 lie outside and
  // are passed over here, whereas DeleteScenes refuses such positions.
  const PresentationFile result = PresentationFileWriter::SwapProjectReferences(record, {0, 1, 9, -2}, "New", "hashN");
  EXPECT_THAT(NarrationFileWriter::GetNarrationProjects(record.narrations[0].narrationRecording), ElementsAre("New"));
  EXPECT_EQ(record.narrations[0].narrationName, "first");
  EXPECT_THAT(NarrationFileWriter::GetNarrationFiles(record.narrations[0].narrationRecording), ElementsAre("a.png"));
  // This is scene position 2, which was not asked for; taking position 1 as a narration index
  // would have changed it.
  EXPECT_THAT(NarrationFileWriter::GetNarrationProjects(record.narrations[1].narrationRecording), ElementsAre("B"));
  EXPECT_THAT(LearningModuleProjects::GetProjectNames(record.learningModules[0]), ElementsAre("New"));
  EXPECT_EQ(std::get<SurfaceSelectionExerciseRecord>(record.learningModules[0].exercises[0].exercise).projectName,
            "New");
  // No scene opens A or M any more and none ever opened "unused", so these go. B and C keep their
  // hashes, and the new project comes last with the hash given.
  EXPECT_THAT(NamesOfProjects(record), ElementsAre("B:hashB", "C:hashC", "New:hashN"));
  EXPECT_THAT(NamesOfFiles(record), ElementsAre("a.png", "b.png", "c.png", "other.png")) << "files stay";
  EXPECT_THAT(NamesOfProjects(result), ElementsAre("B:hashB", "C:hashC", "New:hashN"));
}

TEST(PresentationFileWriterTest, RetargetingNothingStillRebuildsTheProjectsWithEveryNamesake) {
  PresentationFile record = FourScenes();
  PresentationFileWriter::SwapProjectReferences(record, {}, "New", "hashN");
  // The new project is listed though no scene opens it. Both entries of A are kept, unlike after
  // DeleteScenes, and they now stand together although the second came after M in the record.
  EXPECT_THAT(NamesOfProjects(record), ElementsAre("A:hashA", "A:hashA2", "B:hashB", "C:hashC", "M:hashM", "New:hashN"));
  // The call takes a name and a hash but no url, so the entry made for the new project has an
  // empty one.
  EXPECT_EQ(record.projects.back().url, "");
}

TEST(PresentationFileWriterTest, ModuleProjectNamesAreTheDistinctNonEmptyOnes) {
  LearningModuleRecord module = ModuleOpening("b");
  // Exercise 2 is the label dragging. With the two exercises added below, the names in order are
  // b, none, a, empty and b again, which must shrink to a and b.
  std::get<LabelDraggingExerciseRecord>(module.exercises[2].exercise).projectName = "a";
  LearningModuleRecord::ExerciseInfo unnamed;
  unnamed.type = LearningModuleRecord::SurfaceSelection;
  unnamed.exercise = SurfaceSelectionExerciseRecord{};
  module.exercises.push_back(unnamed);
  module.exercises.push_back(module.exercises[0]);
  EXPECT_THAT(LearningModuleProjects::GetProjectNames(module), ElementsAre("a", "b"));
  LearningModuleProjects::SetProjectName(module, "c");
  // One name is left. This does not tell whether the exercise without a name was given "c",
  // because empty names are skipped either way.
  EXPECT_THAT(LearningModuleProjects::GetProjectNames(module), ElementsAre("c"));
}

using testing_support::ToneWav;

// Files written by title go below the redirected program data folder, and files at given paths go
// into the work folder, so neither reaches the real user folders.
class PresentationFileWriterFilesTest : public testing::Test {
 protected:
  fs::path ProgramData() const { return folders_.Root() / "programdata" / "Velquor"; }

  testing_support::RedirectedUserFolders folders_;
  testing_support::TempFolder work_;
};

TEST_F(PresentationFileWriterFilesTest, ANarrationsAudioBecomesMP3AndConvertsBackSharingItsFiles) {
  NarrationFile narration;
  // The version is 3 and not the current one, so the checks show that the narration's own version
  // is carried along in both directions.
  narration.header.formatVersion = 3;
  narration.narration.narrationDurationSeconds = 2;
  narration.audioTrack = ToneWav(48000, 1.0);
  narration.narrationIndex[1.0].state.ResetToDefaults();
  const PresentationFile::Narration converted = PresentationFileWriter::GetAsPresentationNarration("Tour", narration);
  EXPECT_EQ(converted.narrationName, "Tour");
  EXPECT_EQ(converted.narrationFormatVersion, 3);
  // Equal pointers mean that the recording is shared and not copied, so both narrations refer to
  // the same bytes after the conversion.
  EXPECT_EQ(converted.narrationRecording.GetPointerConst(), narration.narration.recording.GetPointerConst());
  EXPECT_EQ(converted.narrationIndex.size(), 1u);
  const fs::path track = work_ / "track.mp3";
  {
    // The stream lives in a block of its own, so it is flushed and closed before ffprobe opens the
    // file.
    std::ofstream out(track.string(), std::ios::binary);
    out.write(converted.narrationAudioTrack.GetPointerConst(),
              static_cast<std::streamsize>(converted.narrationAudioTrack.GetSize()));
  }
  // ffprobe reads the codec out of the bytes themselves, so the check does not depend on the name
  // track.mp3.
  const std::string streams = testing_support::CommandOutput("/usr/bin/ffprobe -v error -show_streams " + track.string());
  EXPECT_NE(streams.find("codec_name=mp3"), std::string::npos) << streams;

  const NarrationFile back = NarrationFileWriter::GetAsNarrationFile(converted);
  // The way back hands over the MP3 bytes as they are; the track is not turned into WAV again.
  EXPECT_EQ(back.audioTrack.GetPointerConst(), converted.narrationAudioTrack.GetPointerConst());
  EXPECT_EQ(back.header.formatVersion, 3);
}

TEST_F(PresentationFileWriterFilesTest, WriteFileNamesTheFileAfterTheTitleInsideTheFolder) {
  // The caller gives neither a version nor a date: the writer puts in its current format version
  // and a creation time, which the checks below look for.
  PresentationFileWriter::WriteFile("T", "Author", "About", 7, {{"A", "h", ""}}, {}, {Scene::NarrationItem},
                                    {NarrationOpening("first", "A", "a.png")}, {});
  const fs::path written = ProgramData() / "presentation" / "T.vqp";
  ASSERT_TRUE(fs::exists(written));
  const PresentationFile back = PresentationFileWriter::ReadFileWorkingDir(written);
  EXPECT_EQ(back.header.formatVersion, PresentationFileWriter::k_formatVersion);
  EXPECT_EQ(back.header.author, "Author");
  EXPECT_THAT(back.tags, IsEmpty());
  // Checks just the shape, such as 2024-03-05T14:07:09Z, as the time itself changes with each run.
  EXPECT_TRUE(std::regex_match(back.header.creationDateString, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)")))
      << back.header.creationDateString;
  EXPECT_THAT(NamesOfNarrations(back), ElementsAre("first"));

  PresentationFile escaping = back;
  // The separators become underscores and the dots stay, so "../../x" turns into the single name
  // ".._.._x" and cannot climb out of the folder.
  escaping.header.title = "../../x";
  escaping.header.SetEncrypted(true);
  PresentationFileWriter::WriteFile(escaping);
  EXPECT_TRUE(fs::exists(ProgramData() / "presentation" / ".._.._x.vqp")) << "a title never leaves the folder";
  // With a path given, the title plays no part in the name; the path is taken from the program
  // data folder.
  PresentationFileWriter::WriteFile(escaping, "presentation/kept.vqp");
  EXPECT_TRUE(fs::exists(ProgramData() / "presentation" / "kept.vqp"));
  PresentationFile::PresentationFileHeader header;
  // Reading the header is enough to see the flag, and it avoids the body altogether.
  NQSerialisation::DeserialisePresentationHeader(
      NQ::FileSystem::OpenFile(ProgramData() / "presentation" / ".._.._x.vqp", NQ::IFile::FILE_READ,
                               NQ::Location::WorkingDir),
      header);
  EXPECT_TRUE(header.IsEncrypted()) << "the record's own version is written";
}

// Made safe, an empty title became "_", a presentation written to _.vqp
// that nobody named.
TEST_F(PresentationFileWriterFilesTest, AnEmptyTitleIsRefusedAndNothingIsWritten) {
  // One matcher for both overloads: the one that takes the fields and the one that takes a record
  // must refuse with the same text.
  const auto refused = testing::ThrowsMessage<std::runtime_error>(
      testing::StrEq("The presentation was not written: no title was given"));
  EXPECT_THAT([] { PresentationFileWriter::WriteFile("", "Author", "", 1, {}, {}, {}, {}, {}); }, refused);
  EXPECT_THAT([] { PresentationFileWriter::WriteFile(PresentationFile()); }, refused);
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation" / "_.vqp"));
  // The temporary name is checked too, so a refusal leaves no half-made file behind.
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation" / "_.vqp.tmp"));
}

TEST_F(PresentationFileWriterFilesTest, WorkingDirFilesRoundTripAndAMissingOneRaises) {
  PresentationFile record = FourScenes();
  const fs::path file = work_ / "show.vqp";
  PresentationFileWriter::WriteFileWorkingDir(record, file);
  const PresentationFile back = PresentationFileWriter::ReadFileWorkingDir(file);
  EXPECT_THAT(NamesOfNarrations(back), ElementsAre("first", "second", "third"));
  ASSERT_EQ(back.learningModules.size(), 1u);
  // The project name sits inside the exercises, so finding M after the round trip shows that the
  // exercise records were stored along with the module's name.
  EXPECT_THAT(LearningModuleProjects::GetProjectNames(back.learningModules[0]), ElementsAre("M"));
  const fs::path missing = work_ / "missing.vqp";
  try {
    PresentationFileWriter::ReadFileWorkingDir(missing);
    ADD_FAILURE() << "read without a file";
  } catch (const std::runtime_error& error) {
    // The message carries the whole path, which lets a caller show the user which file could not
    // be opened.
    EXPECT_EQ(std::string(error.what()), "Cannot open " + missing.string());
  }
}

}  // namespace
