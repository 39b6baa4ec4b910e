// The narration file writer: files from parts and at given paths, what a
// recording refers to, and retargeting a narration to another project.
#include "datalibraries/narrationfilewriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <boost/filesystem/operations.hpp>
#include <functional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "datalibraries/narrationfileio.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/recordingbuilder.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using testing_support::RecordingBuilder;

// The size is passed because recordings contain zero bytes, at which a string built from the
// pointer alone would stop. The handle's position is neither used nor moved.
std::string HandleBytesOf(const NQ::FileHandle& file) { return std::string(file.GetPointerConst(), file.GetSize()); }

// Three packets each opening `project` among other items.
NQ::FileHandle ThreePacketsOpening(const std::string& project) {
  // The name stands once in each packet, so a name longer by 2 bytes lengthens all three packets
  // by 2. Tests build the expected recording by calling this again with the new name.
  return RecordingBuilder()
      .Packet(1.0).Masks(1).Project(project).Masks(2)
      .Packet(2.0).Project(project).Image("s.png")
      .Packet(3.0).Masks(3).Project(project)
      .Build();
}

// The reset comes before the sections are set, as it would otherwise undo them. PaletteHash is
// there to be displaced: when the project name changes length, its text must still read back
// whole.
NarrationFile::NarrationIndexEntry IndexEntryOpening(uint64_t fileOffset, const std::string& project) {
  NarrationFile::NarrationIndexEntry entry;
  entry.state.ResetToDefaults();
  entry.state.GetStateBuffer().SetString(StateBuffer::OpenedProject, project);
  entry.state.GetStateBuffer().SetString(StateBuffer::PaletteHash, "palette");
  entry.fileOffset = fileOffset;
  return entry;
}

std::string StateSectionText(const NarrationFile::NarrationIndexEntry& entry, int section) {
  std::string value;
  entry.state.GetStateBuffer().ReadSection(section, value);
  return value;
}

NarrationFile NarrationOver(NQ::FileHandle recording, const std::vector<std::string>& projectNames) {
  NarrationFile record;
  record.header.formatVersion = 5;
  record.projectNames = projectNames;
  record.narration.recording = recording;
  record.narrationIndex[0.5] = IndexEntryOpening(10, "ab");
  record.narrationIndex[1.5] = IndexEntryOpening(20, "ab");
  record.narrationIndex[4.0] = IndexEntryOpening(30, "ab");
  return record;
}

TEST(NarrationFileWriterTest, SerializedSizesAreThoseOfTheFileEncoding) {
  EXPECT_EQ(NarrationFileWriter::GetSerializedSize(std::vector<std::string>{}), 4u);
  // A list is a 4-byte count followed by its strings, and a string is a 4-byte length followed by
  // its bytes: 4 + (4 + 1) + (4 + 2) = 15.
  EXPECT_EQ(NarrationFileWriter::GetSerializedSize(std::vector<std::string>{"a", "bb"}), 15u);
  EXPECT_EQ(NarrationFileWriter::GetSerializedSize(std::string()), 4u);
  EXPECT_EQ(NarrationFileWriter::GetSerializedSize(std::string("abc")), 7u);
}

TEST(NarrationFileWriterTest, ScansNameEachProjectAndFileOnceInByteOrder) {
  RecordingBuilder builder;
  // "b" comes before "a" here, and "s.png" before "b.png", so names returned in the order they
  // were found would fail the checks below.
  builder.Packet(0.0).Project("b").Masks(1).Image("s.png").Project("a");
  for (int i = 0; i < 4; ++i) builder.Packet(1.0 + i).Image("s.png").Masks(i);
  const NQ::FileHandle recording = builder.Packet(9.0).Image("b.png").Project("b").Build();
  EXPECT_THAT(NarrationFileWriter::GetNarrationProjects(recording), ElementsAre("a", "b"));
  EXPECT_THAT(NarrationFileWriter::GetNarrationFiles(recording), ElementsAre("b.png", "s.png"));
  // The scan reads through the caller's own handle and does not put the position back, so whoever
  // reads on from it must seek first.
  EXPECT_EQ(recording.Tell(), recording.GetSize()) << "the recording is left at its end";
  EXPECT_THAT(NarrationFileWriter::GetNarrationProjects(RecordingBuilder().Packet(1.0).Masks(2).Build()), IsEmpty());
}

TEST(NarrationFileWriterTest, RetargetingGrowsEachOpeningPacketAndTheOffsetsAfterIt) {
  NarrationFile record = NarrationOver(ThreePacketsOpening("ab"), {"zz", "ab", "yy"});
  NarrationFileWriter::SwapProjectReference(record, "abcd");

  EXPECT_EQ(HandleBytesOf(record.narration.recording), HandleBytesOf(ThreePacketsOpening("abcd")))
      << "each packet grows by 2 bytes, and its length field with it";
  EXPECT_EQ(record.narration.recording.GetPath(), fs::path());
  EXPECT_EQ(record.narrationIndex.at(0.5).fileOffset, 10u);
  // An entry moves by the growth of the packets timed before it. One packet lies before 1.5,
  // giving 20 + 2 = 22; three lie before 4.0, giving 30 + 3 * 2 = 36; none lies before 0.5, so 10
  // stays.
  EXPECT_EQ(record.narrationIndex.at(1.5).fileOffset, 22u);
  EXPECT_EQ(record.narrationIndex.at(4.0).fileOffset, 36u);
  for (const auto& [time, entry] : record.narrationIndex) {
    EXPECT_EQ(StateSectionText(entry, StateBuffer::OpenedProject), "abcd") << time;
    EXPECT_EQ(StateSectionText(entry, StateBuffer::PaletteHash), "palette") << "later sections move with it";
  }
  // The new name goes to the front, the name the recording opened is dropped from the middle, and
  // the others keep their order.
  EXPECT_THAT(record.projectNames, ElementsAre("abcd", "zz", "yy"));
  EXPECT_THAT(NarrationFileWriter::GetNarrationFiles(record.narration.recording), ElementsAre("s.png"));
}

TEST(NarrationFileWriterTest, RetargetingToAShorterNameShrinksPacketsOffsetsAndStateBuffers) {
  NarrationFile record = NarrationOver(ThreePacketsOpening("abcd"), {"abcd"});
  // NarrationOver fills the index with "ab", which is already the new name. This entry needs the
  // longer name for its state buffer to have something to shrink by.
  record.narrationIndex[4.0] = IndexEntryOpening(30, "abcd");
  // Taken before the swap, because the swap edits the state buffer of this same entry.
  const uint64_t before = record.narrationIndex.at(4.0).state.GetStateBuffer().m_data.GetSize();
  NarrationFileWriter::SwapProjectReference(record, "ab");
  EXPECT_EQ(HandleBytesOf(record.narration.recording), HandleBytesOf(ThreePacketsOpening("ab")));
  const NarrationFile::NarrationIndexEntry& entry = record.narrationIndex.at(4.0);
  // Growth can be negative: three packets each lose 2 bytes, so 30 - 6 = 24.
  EXPECT_EQ(entry.fileOffset, 24u);
  EXPECT_EQ(entry.state.GetStateBuffer().m_data.GetSize(), before - 2);
  EXPECT_EQ(StateSectionText(entry, StateBuffer::PaletteHash), "palette");
  EXPECT_THAT(record.projectNames, ElementsAre("ab"));
}

TEST(NarrationFileWriterTest, ARecordingWithoutOpenedProjectsKeepsItsBytesAndStillRetargetsTheIndex) {
  const NQ::FileHandle recording = RecordingBuilder().Packet(1.0).Masks(4).Image("s.png").Packet(2.0).Masks(5).Build();
  const std::string original = HandleBytesOf(recording);
  NarrationFile record = NarrationOver(recording, {"one", "two"});
  NarrationFileWriter::SwapProjectReference(record, "new");
  EXPECT_EQ(HandleBytesOf(record.narration.recording), original);
  // The recording opens no project, so no name is dropped from the list and the new one is only
  // put in front.
  EXPECT_THAT(record.projectNames, ElementsAre("new", "one", "two"));
  EXPECT_EQ(record.narrationIndex.at(4.0).fileOffset, 30u);
  EXPECT_EQ(StateSectionText(record.narrationIndex.at(0.5), StateBuffer::OpenedProject), "new");
}

// A project renamed in the library: only what names it follows, opened or
// attached, and the packets and offsets grow with the longer name.
TEST(NarrationFileWriterTest, RenamingAProjectChangesOnlyWhatNamesIt) {
  // Each packet tests something different. The first also attaches "Brain2", which only begins
  // with the old name; the second attaches the project and has an image called "Brain", which is
  // no project; the third names nothing and must not grow.
  const auto recordingNaming = [](const std::string& project) {
    return RecordingBuilder()
        .Packet(1.0).Project(project).Attached("Brain2")
        .Packet(2.0).Project("Other").Attached(project).Image("Brain")
        .Packet(3.0).Masks(3)
        .Build();
  };
  NarrationFile record = NarrationOver(recordingNaming("Brain"), {"Other", "Brain", "Brain2"});
  // This entry opens one project and attaches another, so the two sections have to be matched
  // separately: only the attached one is renamed.
  record.narrationIndex[0.5] = IndexEntryOpening(10, "Other");
  record.narrationIndex[0.5].state.GetStateBuffer().SetString(StateBuffer::AttachedProject, "Brain");
  record.narrationIndex[1.5] = IndexEntryOpening(20, "Brain");
  record.narrationIndex[4.0] = IndexEntryOpening(30, "Brain2");
  // Built apart from the record above, so that the rename just below cannot reach its recording.
  const NarrationFile untouched = NarrationOver(recordingNaming("Brain"), {"Other"});
  const std::string untouchedBytes = HandleBytesOf(untouched.narration.recording);

  ASSERT_TRUE(NarrationFileWriter::RenameProjectReference(record, "Brain", "Cortex"));
  EXPECT_EQ(HandleBytesOf(record.narration.recording), HandleBytesOf(recordingNaming("Cortex")));
  // A rename replaces the name where it stands in the list, unlike SwapProjectReference, which
  // moves the new name to the front.
  EXPECT_THAT(record.projectNames, ElementsAre("Other", "Cortex", "Brain2"));
  EXPECT_EQ(StateSectionText(record.narrationIndex.at(0.5), StateBuffer::OpenedProject), "Other");
  EXPECT_EQ(StateSectionText(record.narrationIndex.at(0.5), StateBuffer::AttachedProject), "Cortex");
  EXPECT_EQ(StateSectionText(record.narrationIndex.at(1.5), StateBuffer::OpenedProject), "Cortex");
  EXPECT_EQ(StateSectionText(record.narrationIndex.at(4.0), StateBuffer::OpenedProject), "Brain2");
  EXPECT_EQ(StateSectionText(record.narrationIndex.at(1.5), StateBuffer::PaletteHash), "palette");
  EXPECT_EQ(record.narrationIndex.at(0.5).fileOffset, 10u);
  EXPECT_EQ(record.narrationIndex.at(1.5).fileOffset, 21u) << "the first packet grew by one byte";
  // "Cortex" is one byte longer than "Brain". The packets at 1.0 and 2.0 each name the project
  // once and the one at 3.0 does not, so 30 becomes 32.
  EXPECT_EQ(record.narrationIndex.at(4.0).fileOffset, 32u) << "both packets grew";

  // The copy shares its recording with the original, so equal pointers after the call show that no
  // new recording was built.
  NarrationFile other = untouched;
  EXPECT_FALSE(NarrationFileWriter::RenameProjectReference(other, "Brain3", "Cortex"));
  EXPECT_EQ(HandleBytesOf(other.narration.recording), untouchedBytes);
  EXPECT_EQ(other.narration.recording.GetPointerConst(), untouched.narration.recording.GetPointerConst())
      << "a recording that names nothing renamed is kept, not copied";
  EXPECT_EQ(other.narrationIndex.at(4.0).fileOffset, 30u);
  EXPECT_EQ(StateSectionText(other.narrationIndex.at(1.5), StateBuffer::OpenedProject), "ab");
}

TEST(NarrationFileWriterTest, PacketTimesThatMeetAsFloat32AddTheirGrowths) {
  // 2.0 and 2.0 + 1e-9 are one float32; an entry between them as doubles
  // sees both packets' growth.
  const NQ::FileHandle recording =
      RecordingBuilder().Packet(2.0).Project("a").Packet(2.0 + 1e-9).Project("a").Build();
  NarrationFile record = NarrationOver(recording, {});
  // Drops the three entries NarrationOver puts in, leaving the one added next as the only entry
  // that begin() can return.
  record.narrationIndex.clear();
  record.narrationIndex[2.0 + 5e-10] = IndexEntryOpening(0, "a");
  NarrationFileWriter::SwapProjectReference(record, "abc");
  // Each packet grows by 2 bytes, from "a" to "abc". Growths kept by time must be added up, since
  // letting the second replace the first would give 2 instead of 4.
  EXPECT_EQ(record.narrationIndex.begin()->second.fileOffset, 4u);
}

// A last packet cut short: the scans keep what came before it, and
// retargeting keeps its bytes as they were.
TEST(NarrationFileWriterTest, ALastPacketCutShortEndsTheScanAndIsKeptAsItWas) {
  struct Case {
    const char* what;
    std::string tail;
  };
  // The tails are built with explicit lengths because they contain zero bytes; made from the bare
  // literal, the three-byte tail would be an empty string and nothing would be cut short.
  std::string hugeLength(8, '\0');
  hugeLength += std::string("\xF0\xFF\xFF\xFF", 4);
  hugeLength += "\x01\x02";
  const Case cases[] = {
      {"a header cut short", std::string("\x00\x00\x00", 3)},
      {"a length past the end", hugeLength},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the count of 2 below cannot include messages from the case
    // before.
    testing_support::LogCapture log;
    const NQ::FileHandle recording = RecordingBuilder().Packet(1.0).Project("ab").Image("s.png").Tail(c.tail).Build();
    EXPECT_THAT(NarrationFileWriter::GetNarrationProjects(recording), ElementsAre("ab")) << c.what;
    EXPECT_THAT(NarrationFileWriter::GetNarrationFiles(recording), ElementsAre("s.png")) << c.what;
    // The messages are copied out before the retargeting further down, which leaves exactly the
    // two scans to be counted.
    const std::vector<std::string> calls = log.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.find("cut short") != std::string::npos; }),
              2)
        << "once for each scan: " << c.what;
    NarrationFile record = NarrationOver(recording, {"ab"});
    NarrationFileWriter::SwapProjectReference(record, "abcd");
    // The whole packet grows with the longer name while the tail follows it byte for byte, so the
    // expected recording is the same build with only the name changed.
    const std::string expected = HandleBytesOf(RecordingBuilder().Packet(1.0).Project("abcd").Image("s.png").Tail(c.tail).Build());
    EXPECT_EQ(HandleBytesOf(record.narration.recording), expected) << c.what;
  }
}

class NarrationFileWriterFilesTest : public testing::Test {
 protected:
  fs::path ProgramData() const { return folders_.Root() / "programdata" / "Velquor"; }
  static NarrationFile ReadAt(const fs::path& file) { return NarrationFileWriter::ReadFileWorkingDir(file); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::TempFolder work_;
};

TEST_F(NarrationFileWriterFilesTest, PartsOfAnOlderRecordAreWrittenAsVersion5InsideTheFolder) {
  NarrationFile old;
  // WriteFile takes the parts and not the header, so this version never reaches the writer; the
  // file is written with k_formatVersion whatever the record said.
  old.header.formatVersion = 3;
  old.narrationIndex[1.0] = IndexEntryOpening(7, "Brain");
  old.narrationIndex[1.0].drawingNodes = {{StateRecords::DrawingNode{}}};
  NQ::FileHandle audio(new NQ::MemoryFileAppenable());
  audio.Write("RIFF audio", 10);
  NarrationFileWriter::WriteFile(9, "../../x", ThreePacketsOpening("Brain"), 4, {"Brain"}, {"s.png"}, old.preview,
                                 audio, old.narrationIndex, old.seekThumbnails);
  // Writing the 10 bytes left the position at 10. The writer has to read the audio from its start,
  // so the position must be put back afterwards.
  EXPECT_EQ(audio.Tell(), 10u) << "the caller's audio keeps its position";
  // Each slash of the name becomes an underscore, so "../../x" is a single file name and no longer
  // a way up out of the narration folder.
  const fs::path written = ProgramData() / "narration" / ".._.._x.vqn";
  ASSERT_TRUE(fs::exists(written)) << "a name never leaves the folder";
  const NarrationFile back = ReadAt(written);
  EXPECT_EQ(back.header.formatVersion, NarrationFileWriter::k_formatVersion);
  EXPECT_EQ(static_cast<uint32_t>(back.header.minBuildNumber), 9u);
  EXPECT_THAT(back.supplementaryFilePaths, ElementsAre("s.png"));
  EXPECT_EQ(HandleBytesOf(back.audioTrack), "RIFF audio");
  EXPECT_EQ(HandleBytesOf(back.narration.recording), HandleBytesOf(ThreePacketsOpening("Brain")));
  ASSERT_EQ(back.narrationIndex.count(1.0), 1u);
  EXPECT_EQ(back.narrationIndex.at(1.0).drawingNodes.size(), 1u) << "version 5 keeps the strokes";
}

// Made safe, an empty name became "_", a narration written to _.vqn that
// nobody named.
TEST_F(NarrationFileWriterFilesTest, AnEmptyNameIsRefusedAndNothingIsWritten) {
  const NQ::FileHandle empty(new NQ::MemoryFileAppenable());
  // The message is compared whole, and the checks after it make sure that neither a narration nor
  // its temporary file was begun before the name was refused.
  EXPECT_THAT([&empty] { NarrationFileWriter::WriteFile(1, "", empty, 1, {}, {}, empty, empty, {}, {}); },
              testing::ThrowsMessage<std::runtime_error>(
                  testing::StrEq("The narration was not written: no name was given")));
  EXPECT_FALSE(fs::exists(ProgramData() / "narration" / "_.vqn"));
  EXPECT_FALSE(fs::exists(ProgramData() / "narration" / "_.vqn.tmp"));
}

TEST_F(NarrationFileWriterFilesTest, WorkingDirFilesRoundTripAndMissingOnesRaise) {
  NarrationFile record = NarrationOver(ThreePacketsOpening("ab"), {"ab"});
  const fs::path file = work_ / "tour.vqn";
  NarrationFileWriter::WriteFileWorkingDir(record, file);
  const NarrationFile back = ReadAt(file);
  EXPECT_EQ(HandleBytesOf(back.narration.recording), HandleBytesOf(record.narration.recording));
  EXPECT_EQ(back.narrationIndex.at(4.0).fileOffset, 30u);

  LearningModuleRecord module;
  module.name = "Quiz";
  LearningModuleRecord::ExerciseInfo info;
  // The type and the record held in exercise have to agree; after reading back, std::get throws if
  // the module holds another kind of record.
  info.type = LearningModuleRecord::SurfaceSelection;
  SurfaceSelectionExerciseRecord surface;
  surface.projectName = "Brain";
  surface.worldState.state.ResetToDefaults();
  info.exercise = surface;
  module.exercises = {info};
  NarrationFileWriter::WriteVQAWorkingDir(module, work_ / "quiz.vqa");
  const LearningModuleRecord readModule = NarrationFileWriter::ReadVQAWorkingDir(work_ / "quiz.vqa");
  EXPECT_EQ(readModule.name, "Quiz");
  ASSERT_EQ(readModule.exercises.size(), 1u);
  EXPECT_EQ(std::get<SurfaceSelectionExerciseRecord>(readModule.exercises[0].exercise).projectName, "Brain");

  // Files that cannot be opened, before anything moves.
  const fs::path missing = work_ / "missing.vqn";
  // The parent folder does not exist, and the working directory writers raise instead of creating
  // it.
  const fs::path noFolder = work_ / "no folder" / "tour.vqn";
  // Each operation is paired with the path its message must name. The lambdas refer to locals of
  // this test, so they may only run inside it.
  const std::vector<std::pair<fs::path, std::function<void()>>> unopened = {
      {missing, [&] { NarrationFileWriter::ReadFileWorkingDir(missing); }},
      {missing, [&] { NarrationFileWriter::ReadVQAWorkingDir(missing); }},
      {noFolder, [&] { NarrationFileWriter::WriteFileWorkingDir(record, noFolder); }},
      {noFolder, [&] { NarrationFileWriter::WriteVQAWorkingDir(module, noFolder); }},
  };
  for (const auto& [file, operation] : unopened) {
    try {
      operation();
      ADD_FAILURE() << file << " used without a file";
    } catch (const std::runtime_error& error) {
      // Only the beginning is compared, because the text after the path may vary; the full-disk
      // checks below pin the whole message, with its reason.
      EXPECT_THAT(error.what(), testing::StartsWith("Cannot open " + file.string()));
    }
  }

  // A full disk raises with its reason and leaves the earlier file whole,
  // also when a recorded voice larger than the write buffer meets it.
  NarrationFile voiced = NarrationOver(ThreePacketsOpening("abc"), {"abc"});
  // The voice is 100 * 1024 = 102400 bytes.
  const std::string voice(100 << 10, 'v');
  voiced.audioTrack.Write(voice.data(), voice.size());
  const std::vector<std::pair<fs::path, std::function<void()>>> unwritten = {
      {file, [&] { NarrationFileWriter::WriteFileWorkingDir(NarrationOver(ThreePacketsOpening("abc"), {"abc"}), file); }},
      {work_ / "quiz.vqa", [&] { NarrationFileWriter::WriteVQAWorkingDir(module, work_ / "quiz.vqa"); }},
      {file, [&] { NarrationFileWriter::WriteFileWorkingDir(voiced, file); }},
  };
  for (const auto& [target, operation] : unwritten) {
    const std::string before = work_.ReadFile(target.filename().string());
    // The fault storage is made anew in each turn, so the first write of each operation is the one
    // that fails, and the scope ends before the next turn starts.
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    try {
      operation();
      ADD_FAILURE() << target << " written on a full disk";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot write " + target.string() + ": " + std::strerror(ENOSPC));
    }
    EXPECT_EQ(work_.ReadFile(target.filename().string()), before);
    // The temporary file is looked for under the target's full name plus .tmp, for example
    // tour.vqn.tmp.
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  }
  EXPECT_EQ(HandleBytesOf(ReadAt(file).narration.recording), HandleBytesOf(record.narration.recording));
}

// A narration saved to a link is written to the file the link names, and
// the link stays a link; a link to no file is refused with nothing made.
TEST_F(NarrationFileWriterFilesTest, ALinkIsWrittenThroughAndStaysALink) {
  const NarrationFile record = NarrationOver(ThreePacketsOpening("ab"), {"ab"});
  const fs::path real = work_ / "real.vqn";
  // The target has to exist beforehand, since a link to no file is refused, and its old text shows
  // that the write replaced it.
  work_.WriteFile("real.vqn", "older");
  const fs::path link = work_ / "linked.vqn";
  fs::create_symlink(real, link);
  NarrationFileWriter::WriteFileWorkingDir(record, link);
  // Renaming a finished temporary file onto the link's own path would put a plain file in its
  // place and leave real.vqn with its old text.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(HandleBytesOf(ReadAt(real).narration.recording), HandleBytesOf(record.narration.recording));
  EXPECT_FALSE(fs::exists(link.string() + ".tmp"));

  const fs::path dangling = work_ / "dangling.vqn";
  // Even the folder of this target is absent, so the last check can tell whether the writer tried
  // to create the path the link names.
  fs::create_symlink(work_ / "gone" / "x.vqn", dangling);
  try {
    NarrationFileWriter::WriteFileWorkingDir(record, dangling);
    ADD_FAILURE() << "written through a link to no file";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr("a link to no file"));
  }
  // is_symlink looks at the link itself, while exists follows it and would answer false here
  // although the link is still in place.
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(work_ / "gone"));
}

TEST(NarrationFileWriterTest, APresentationNarrationBecomesARecordSharingItsFiles) {
  PresentationFile::Narration narration;
  narration.narrationFormatVersion = 4;
  narration.narrationDurationSeconds = 8;
  narration.narrationIndex[2.0] = IndexEntryOpening(5, "Brain");
  narration.seekThumbnails[1.0] = Raster::ConstructEmpty(Raster::RGB8, {1, 1, 1});
  const NarrationFile record = NarrationFileWriter::GetAsNarrationFile(narration);
  EXPECT_EQ(record.header.formatVersion, 4);
  EXPECT_EQ(record.narration.narrationDurationSeconds, 8);
  EXPECT_EQ(record.narration.recording.GetPointerConst(), narration.narrationRecording.GetPointerConst());
  // Written only after the conversion: the record sees these 3 bytes because both hold the same
  // file, where a copy made earlier would still be empty. The thumbnail is checked in the same
  // way.
  narration.narrationAudioTrack.Write("mp3", 3);
  EXPECT_EQ(record.audioTrack.GetSize(), 3u) << "the audio is the narration's own file";
  narration.narrationThumbnail.Write("raster", 6);
  EXPECT_EQ(record.preview.GetSize(), 6u);
  EXPECT_EQ(record.narrationIndex.at(2.0).fileOffset, 5u);
  EXPECT_EQ(record.seekThumbnails.size(), 1u);
  // The index entry opens "Brain", yet the conversion does not gather project names from the
  // index; the list stays empty.
  EXPECT_THAT(record.projectNames, IsEmpty());
}

}  // namespace
