// The learning module and its ".vqa" file: the bytes of the fixed cases,
// every kind read back as its own class with the defaults of older
// records, a refused entry without an exercise, damaged files, the
// module's project and supplemental file lists, and an independent
// reader and writer (Python's struct) agreeing with the engine field by
// field.
#include "foundation/learningmodules/learningmodule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/learningmodules/controllerexercise.h"
#include "foundation/learningmodules/exercisekinds.h"
#include "foundation/learningmodules/labeldraggingexercise.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/learningmodules/menuexercise.h"
#include "foundation/learningmodules/meshselectionexercise.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/learningmodules/optionspromptexercise.h"
#include "foundation/learningmodules/promptexercise.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "foundation/learningmodules/recordingmoduleservices.h"
#include "foundation/learningmodules/toolpairexercise.h"
#include "foundation/learningmodules/voiceexercise.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/recordtesting.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace exercise_test {
namespace {

namespace fs = boost::filesystem;
using record_testing::Append;
using record_testing::AppendString;
using testing::ElementsAre;

using ModuleFileBytes = std::vector<uint8_t>;

// Gives the bytes of a module without touching the disk. The link test compares them with a file
// that WriteFile wrote, so both ways have to produce the same format.
ModuleFileBytes ModuleBytes(const LearningModule& module) {
  NQ::FileHandle handle = record_testing::NewMemoryHandle();
  NQSerialisation::Serialise(handle, module.ToRecord());
  return record_testing::BytesOf(handle);
}

// Reading starts at the first byte of the module record. Errors come out as exceptions, which the
// damaged-file test relies on.
LearningModule ReadModuleBytes(const ModuleFileBytes& bytes) {
  return LearningModule::Read(record_testing::HandleOver(bytes));
}

// The head is the version, the name with its length in front, and the number of entries. For "V"
// that is 4 + 4 + 1 + 4 = 13 bytes. The count is not checked against what the caller appends, so a
// wrong one gives a damaged file.
ModuleFileBytes ModuleRecordHead(const std::string& name, int32_t entries) {
  ModuleFileBytes bytes;
  Append(bytes, int32_t{1});
  AppendString(bytes, name);
  Append(bytes, entries);
  return bytes;
}

// An entry starts with its own version and the exercise type, 8 bytes in all. The body that
// follows has another version of its own, which is why two version numbers appear close together
// in the expected bytes.
ModuleFileBytes ModuleEntryHead(int32_t type) {
  ModuleFileBytes bytes;
  Append(bytes, int32_t{1});
  Append(bytes, type);
  return bytes;
}

ModuleFileBytes JoinedModuleBytes(std::initializer_list<ModuleFileBytes> parts) {
  ModuleFileBytes bytes;
  for (const ModuleFileBytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// The record's fields are version, prompt, explanation and points, so these exercises have an
// empty explanation, which is written as a length of 0.
std::shared_ptr<PromptExercise> ModulePrompt(const std::string& prompt, int32_t points) {
  auto exercise = std::make_shared<PromptExercise>();
  exercise->LoadRecord({1, prompt, "", points});
  return exercise;
}

// The user folders are redirected to a temporary root for the lifetime of folders_. The names
// WriteFile returns are relative to ProgramData(), so a test joins the two to find the file on
// disk.
class LearningModuleTest : public ExerciseTest {
 protected:
  fs::path ProgramData() const { return folders_.Root() / "programdata" / "Velquor"; }

  testing_support::RedirectedUserFolders folders_;
};

TEST_F(LearningModuleTest, IntroAndAPromptEntryAreTheFixedBytesAtTheirPlaceInTheFolder) {
  LearningModule intro("Intro");
  EXPECT_EQ(intro.WriteFile(std::string("Intro")), "narration/Intro.vqa");
  // The file is opened in binary mode so that no byte is translated, and the lambda closes it on
  // return, before the module is written again.
  const std::string written = [&] {
    std::ifstream file((ProgramData() / "narration" / "Intro.vqa").string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }();
  // Version 1, the length 5, the five letters and an entry count of 0 make 17 bytes. Integers are
  // four bytes with the lowest first.
  EXPECT_EQ(ModuleFileBytes(written.begin(), written.end()),
            (ModuleFileBytes{1, 0, 0, 0, 5, 0, 0, 0, 'I', 'n', 't', 'r', 'o', 0, 0, 0, 0}));

  intro.AddExercise(LearningModule::ExerciseInfo(ModulePrompt("Q", 1)));
  // The entry is 25 bytes: entry version 1, type 3, record version 1, length 1, 'Q', explanation
  // length 0 and points 1. The count in the head changes from 0 to 1.
  EXPECT_EQ(ModuleBytes(intro),
            JoinedModuleBytes({ModuleRecordHead("Intro", 1),
                               {1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'Q', 0, 0, 0, 0, 1, 0, 0, 0}}));
  // The separators become underscores and the dots may stay, because without a separator "..",
  // however often it occurs, is just part of a file name.
  EXPECT_EQ(intro.WriteFile(std::string("../../x")), "narration/.._.._x.vqa") << "a name never leaves the folder";
}

TEST_F(LearningModuleTest, AControllerEntryCarriesNineBytesPerButtonAfterItsPointsAndExplanation) {
  auto controller = std::make_shared<ControllerExercise>(
      nullptr, "P", "E", 3, std::vector<ControllerExercise::ButtonEvent>{{1, 2, false}, {1, 4, true}});
  LearningModule module("C");
  module.AddExercise(LearningModule::ExerciseInfo(controller));
  // The points stand before the explanation here, while a prompt record has the explanation first.
  // Both are read by position alone, so swapping the two would misread the fields after them.
  ModuleFileBytes expected = JoinedModuleBytes({ModuleRecordHead("C", 1), ModuleEntryHead(2)});
  Append(expected, int32_t{1});
  AppendString(expected, "P");
  Append(expected, int32_t{3});
  AppendString(expected, "E");
  Append(expected, int32_t{2});
  // Each event is two four-byte integers and one byte for the touch flag. {1, 2, false} and {1, 4,
  // true} therefore take 18 bytes with no padding between them.
  expected.insert(expected.end(), {1, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1});
  EXPECT_EQ(ModuleBytes(module), expected);
}

TEST_F(LearningModuleTest, OlderRecordsReadWithTheirDefaultsAndVoiceComesBackAsVoice) {
  // A version 1 question goes from its two options straight to the answer. Version 2 has the
  // points in between, so a reader that expected them here would take the length of "b" for the
  // points.
  ModuleFileBytes choice;
  Append(choice, int32_t{1});
  AppendString(choice, "Which?");
  AppendString(choice, "");
  Append(choice, int32_t{2});
  AppendString(choice, "a");
  AppendString(choice, "b");
  AppendString(choice, "b");

  LabelDraggingExerciseRecord labels;
  // Version 3 has a scene but no second positions. Reading must fill them with the positions,
  // which means no lead lines.
  labels.version = 3;
  labels.labels = {"nucleus"};
  labels.positions = {{1, 2, 3}};
  labels.sizes = {0.5f};
  labels.worldState.state.ResetToDefaults();
  const ModuleFileBytes labelBody = record_testing::Written(labels, NQSerialisation::WriteLabelDraggingExercise);

  auto voice = std::make_shared<VoiceExercise>(nullptr, "Say", "why", 2);
  LearningModule voiced("V");
  voiced.AddExercise(LearningModule::ExerciseInfo(voice));
  // A module written by the engine supplies the voice entry. Its own head of 13 bytes is cut off
  // below, so that the entry can follow the other two under a head that announces three.
  const ModuleFileBytes voiceBytes = ModuleBytes(voiced);

  const LearningModule read = ReadModuleBytes(
      JoinedModuleBytes({ModuleRecordHead("Old", 3), ModuleEntryHead(1), choice, ModuleEntryHead(6), labelBody,
                         ModuleFileBytes(voiceBytes.begin() + ModuleRecordHead("V", 1).size(), voiceBytes.end())}));
  ASSERT_EQ(read.GetExercises().size(), 3u);
  // The pointer cast is the real check: it gives null if the entry came back as another class, and
  // the ASSERT then stops before the pointer is used.
  const auto* question = dynamic_cast<MultipleChoiceExercise*>(read.GetExercises()[0].exercise.get());
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->GetPossiblePoints(), 1) << "version 1 has no points field";
  EXPECT_EQ(question->GetAnswer(), "b");
  const auto* dragging = dynamic_cast<LabelDraggingExercise*>(read.GetExercises()[1].exercise.get());
  ASSERT_NE(dragging, nullptr);
  EXPECT_EQ(dragging->GetRecord().secondPositions, labels.positions);
  // A voice entry has the same body as a prompt entry. The type number in the entry head is all
  // that keeps the two apart, so losing it would bring the exercise back as a plain prompt.
  EXPECT_EQ(read.GetExercises()[2].type, LearningModuleRecord::Voice);
  const auto* spoken = dynamic_cast<VoiceExercise*>(read.GetExercises()[2].exercise.get());
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->GetPrompt(), "Say");
  EXPECT_EQ(spoken->GetPossiblePoints(), 2);
  // Skipping the module head and then the 8 bytes of the entry head leaves the body, which must
  // equal a prompt record with the same fields.
  EXPECT_EQ(ModuleFileBytes(voiceBytes.begin() + ModuleRecordHead("V", 1).size() + 8, voiceBytes.end()),
            record_testing::Written(PromptExerciseRecord{1, "Say", "why", 2}, NQSerialisation::WritePromptExercise))
      << "the prompt body";
}

// A host makes exercises by type and writes them at once: the scene kinds
// then hold no recorded scene yet.
TEST_F(LearningModuleTest, ANewExerciseOfEveryKindIsWrittenAndReadBackAsItsKind) {
  LearningModule module("New");
  // The loop runs up to the number of types, so a new kind is covered without a change here,
  // provided that CreateExercise and the name table know it.
  for (int32_t type = 0; type < static_cast<int32_t>(IExercise::NumberOfExerciseTypes); ++type) {
    const std::shared_ptr<IExercise> exercise = CreateExercise(type);
    // The type's name serves as the prompt, which ties each entry to its type when the module is
    // read back.
    exercise->SetPrompt(k_exerciseTypeNames[type]);
    EXPECT_NO_THROW(exercise->GetAsJson()) << k_exerciseTypeNames[type];
    module.AddExercise(LearningModule::ExerciseInfo(exercise));
  }
  std::string path;
  // The path is declared outside because the macro runs its statement in a block of its own.
  EXPECT_NO_THROW(path = module.WriteFile(std::string("New")));
  ASSERT_EQ(path, "narration/New.vqa");
  // WriteFile returned a path relative to the program data folder, while the reader is given the
  // full path here.
  const LearningModule read = LearningModuleState(nullptr).LoadFromVQA((ProgramData() / path).string(), false);
  const std::vector<LearningModule::ExerciseInfo> entries = read.GetExercises();
  // The loop below indexes the entries by type, so a wrong count has to stop the test first.
  ASSERT_EQ(entries.size(), IExercise::NumberOfExerciseTypes);
  for (int32_t type = 0; type < static_cast<int32_t>(IExercise::NumberOfExerciseTypes); ++type) {
    const LearningModule::ExerciseInfo& entry = entries[type];
    // The entry's type and the exercise's own type are stored and computed separately, so both are
    // compared with the index.
    EXPECT_EQ(entry.type, type);
    ASSERT_NE(entry.exercise, nullptr);
    EXPECT_EQ(entry.exercise->GetExerciseType(), type);
    EXPECT_EQ(entry.exercise->GetPrompt(), k_exerciseTypeNames[type]);
  }
}

TEST_F(LearningModuleTest, DamagedFilesEndTheReadWithTheFailingPrimitive) {
  LearningModule module("M");
  module.AddExercise(LearningModule::ExerciseInfo(ModulePrompt("Q", 1)));
  const ModuleFileBytes whole = ModuleBytes(module);
  // The head of "M" is 13 bytes, so the entry starts at offset 13 and the cuts below are counted
  // from there.
  const size_t entry = ModuleRecordHead("M", 1).size();
  const struct {
    ModuleFileBytes bytes;
    const char* message;
  } cases[] = {
      {ModuleFileBytes(whole.begin(), whole.begin() + entry + 8), "IO Error. Failed on ReadInt in"},
      {ModuleFileBytes(whole.begin(), whole.begin() + entry + 16), "IO Error. Failed on Read in"},
      {JoinedModuleBytes({ModuleRecordHead("M", 1), ModuleEntryHead(9), ModuleFileBytes(16, 0)}),
       "Unknown exercise type 9"},
  };
  for (const auto& c : cases) {
    // The messages are compared by their beginning, since the read errors go on after "in".
    EXPECT_THAT(record_testing::ThrownMessage([&] { ReadModuleBytes(c.bytes); }), testing::StartsWith(c.message))
        << c.bytes.size() << " bytes";
  }
}

// An empty name was made safe into "_.vqa", a file the user never named.
TEST_F(LearningModuleTest, AnEmptyNameOrPathIsRefusedAndNothingIsWritten) {
  LearningModule module("Intro");
  testing_support::LogCapture log;
  // The overload for a name returns the relative path, empty on failure, and the one for a path
  // returns a bool. Both must refuse an empty argument and log it, which makes the two messages
  // counted below.
  EXPECT_EQ(module.WriteFile(std::string()), "");
  EXPECT_FALSE(module.WriteFile(fs::path()));
  const std::vector<std::string> calls = log.Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) {
                            return call.find("Learning module \"Intro\" was not written: no file name was given") !=
                                   std::string::npos;
                          }),
            2)
      << log.Text();
  EXPECT_FALSE(fs::exists(ProgramData() / "narration" / "_.vqa"));
  // The temporary file is checked as well, because a refusal that came after writing had begun
  // could leave it behind.
  EXPECT_FALSE(fs::exists(ProgramData() / "narration" / "_.vqa.tmp"));
}

// A host that keeps its modules in a folder of its own names the file by
// its whole path, and reads it back from there.
TEST_F(LearningModuleTest, AModuleWrittenAtAnAbsolutePathIsThereAndNowhereElse) {
  LearningModule module("Intro");
  module.AddExercise(LearningModule::ExerciseInfo(ModulePrompt("Q", 1)));
  const testing_support::TempFolder lessons;
  const fs::path path = lessons / "Intro.vqa";
  // An absolute path is used as it stands: no "narration" folder is put in front and no extension
  // is added.
  ASSERT_TRUE(module.WriteFile(path));
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
  // relative_path() drops the root, so this is where the file would be if the absolute path had
  // been appended to the program data folder.
  EXPECT_FALSE(fs::exists(ProgramData() / path.relative_path())) << "not nested in the program data folder";
  LearningModuleState player(nullptr, std::make_shared<RecordingModuleServices>());
  const LearningModule back = player.LoadFromVQA(path.string(), false);
  EXPECT_EQ(back.GetName(), "Intro");
  ASSERT_EQ(back.GetExercises().size(), 1u);
  EXPECT_EQ(back.GetExercises()[0].exercise->GetPrompt(), "Q");
}

// A module file of the library that links to a file kept elsewhere is
// written through the link, which stays a link.
TEST_F(LearningModuleTest, AModuleFileThatIsALinkIsWrittenThroughIt) {
  const testing_support::TempFolder elsewhere;
  // The older content differs from the module's, so the byte comparison below fails if the write
  // did not reach the target of the link.
  const fs::path kept = elsewhere.WriteFile("Intro.vqa", "older");
  // A link needs an existing folder to stand in, and nothing has been written yet that would have
  // created it.
  fs::create_directories(ProgramData() / "narration");
  const fs::path link = ProgramData() / "narration" / "Intro.vqa";
  fs::create_symlink(kept, link);
  LearningModule module("Intro");
  module.AddExercise(LearningModule::ExerciseInfo(ModulePrompt("Q", 1)));
  ASSERT_EQ(module.WriteFile(std::string("Intro")), "narration/Intro.vqa");
  // Renaming a finished temporary file over the link would replace the link by a regular file and
  // leave the target with its old content.
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream in(kept.string(), std::ios::binary);
  // Despite the braces this calls the constructor for a range, because stream iterators do not
  // convert to bytes.
  const ModuleFileBytes written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, ModuleBytes(module));
  EXPECT_FALSE(fs::exists(ProgramData() / kept.relative_path())) << "no copy inside the program data folder";
}

TEST_F(LearningModuleTest, AnEntryWithoutAnExerciseIsRefusedAndNothingIsWritten) {
  LearningModule module("Broken");
  module.AddExercise(LearningModule::ExerciseInfo(ModulePrompt("Q", 1)));
  // A default entry has no exercise and the type kNoExerciseType. It comes after a valid one on
  // purpose: the first entry must not reach the disk before the second is refused.
  module.AddExercise(LearningModule::ExerciseInfo());
  EXPECT_EQ(module.GetExercises()[1].type, IExercise::kNoExerciseType);
  EXPECT_FALSE(module.IsWritable());
  testing_support::LogCapture log;
  // A module that is not writable gives an empty path and a log message, not an exception. Neither
  // the file nor its temporary file may exist afterwards.
  EXPECT_EQ(module.WriteFile(std::string("Broken")), "");
  EXPECT_TRUE(log.Contains("Attempted to write invalid exercise type"));
  EXPECT_FALSE(fs::exists(ProgramData() / "narration" / "Broken.vqa"));
  EXPECT_FALSE(fs::exists(ProgramData() / "narration" / "Broken.vqa.tmp"));
}

TEST_F(LearningModuleTest, ProjectsAndSupplementalFilesAreTheDistinctNamesOfTheKindsThatCarryThem) {
  // The scene's state is reset to its defaults before the image name is set, since the reset would
  // otherwise be free to undo the name.
  const auto surface = [](const std::string& project, const std::string& image) {
    auto exercise = std::make_shared<MeshSelectionExercise>();
    SurfaceSelectionExerciseRecord record;
    record.projectName = project;
    record.worldState.state.ResetToDefaults();
    record.worldState.state.SetSupplementalImageName(image);
    exercise->LoadRecord(record);
    return exercise;
  };
  auto prompt = ModulePrompt("Q", 0);
  // A prompt accepts a project name, but its kind does not carry one in the file, so "Ignored"
  // must not turn up in the module's list.
  prompt->SetProjectName("Ignored");
  auto question = std::make_shared<MultipleChoiceExercise>();
  LearningModule module("P");
  // The list holds different classes, so the vector's element type is spelled out to convert them
  // to the common base.
  for (const std::shared_ptr<IExercise>& exercise : std::vector<std::shared_ptr<IExercise>>{
           surface("b", "2.png"), prompt, surface("a", ""), surface("", "1.png"), surface("b", "2.png"), question}) {
    module.AddExercise(LearningModule::ExerciseInfo(exercise));
  }
  // The names arrive as "b", "a", "" and "b" and come back sorted, without the repeat and without
  // the empty one. The images "2.png", "", "1.png" and "2.png" are treated alike.
  EXPECT_THAT(module.GetProjectNames(), ElementsAre("a", "b"));
  EXPECT_THAT(module.GetSupplementalFiles(), ElementsAre("1.png", "2.png"));
  // The elements are compared by address, so the list refers to the module's own exercises and
  // holds no copies.
  EXPECT_THAT(module.GetMultipleChoiceExercises(), ElementsAre(question.get()));
  EXPECT_FALSE(module.IsCompleted());
  // The entries share their exercises with the module, so completing them here changes what
  // IsCompleted sees.
  for (const LearningModule::ExerciseInfo& entry : module.GetExercises()) entry.exercise->Complete();
  EXPECT_TRUE(module.IsCompleted());
  // A module without exercises has nothing left to do and counts as completed.
  EXPECT_TRUE(LearningModule().IsCompleted());
  EXPECT_EQ(LearningModule().GetVersion(), 1);
}

// Writes ("write <path>") a module of one exercise of every kind, or
// prints ("read <path>") the fields of a module file, an entry a line.
constexpr const char* kPeerScript = R"(import struct, sys
def i32(v): return struct.pack("<i", v)
def f32(v): return struct.pack("<f", v)
def s(t): return i32(len(t.encode())) + t.encode()
def sl(ts): return i32(len(ts)) + b"".join(s(t) for t in ts)
ENTRIES = [
  (0, i32(1) + s("Open it") + s("menu why") + i32(2) + i32(1) + s("open") + s("arg") + s("true") + s("") + s("Press")),
  (1, i32(2) + s("Which?") + s("mc why") + sl(["a", "b"]) + i32(3) + s("b")),
  (2, i32(1) + s("Press grip") + i32(4) + s("ctl why") + i32(2) + i32(1) + i32(2) + b"\x00" + i32(1) + i32(4) + b"\x01"),
  (3, i32(1) + s("Continue") + s("prompt why") + i32(5)),
  (4, i32(2) + s("Select") + s("surf why") + i32(6) + s("cortex") + s("Brain")),
  (5, i32(1) + s("Take tools") + s("ruler") + s("pen")),
  (6, i32(2) + s("Drag") + s("label why") + i32(7) + sl(["n", "m"]) + i32(1) + f32(1) + f32(2) + f32(3)
      + i32(1) + f32(0.5) + s("Cell")),
  (7, i32(1) + s("Say it") + s("voice why") + i32(8)),
  (8, i32(1) + s("Rate") + s("survey why") + sl(["x", "y"]) + i32(9)),
]
class Reader:
  def __init__(self, data): self.data, self.at = data, 0
  def take(self, fmt):
    value = struct.unpack_from(fmt, self.data, self.at)[0]
    self.at += struct.calcsize(fmt)
    return value
  def i(self): return self.take("<i")
  def f(self): return self.take("<f")
  def b(self): return self.take("<B")
  def s(self):
    n = self.i()
    text = self.data[self.at:self.at + n].decode()
    self.at += n
    return text
  def sl(self): return [self.s() for _ in range(self.i())]
def body(r, kind):
  v = r.i()
  if kind == 0: return [v, r.s(), r.s(), r.i(), [[r.s() for _ in range(5)] for _ in range(r.i())]]
  if kind == 1:
    head = [v, r.s(), r.s(), r.sl()]
    return head + [r.i() if v > 1 else 1, r.s()]
  if kind == 2: return [v, r.s(), r.i(), r.s(), [[r.i(), r.i(), r.b()] for _ in range(r.i())]]
  if kind in (3, 7): return [v, r.s(), r.s(), r.i()]
  if kind == 4: return [v, r.s(), r.s(), r.i(), r.s(), r.s()]
  if kind == 5: return [v, r.s(), r.s(), r.s()]
  if kind == 6:
    return [v, r.s(), r.s(), r.i(), r.sl(), [[r.f(), r.f(), r.f()] for _ in range(r.i())],
            [r.f() for _ in range(r.i())], r.s()]
  if kind == 8: return [v, r.s(), r.s(), r.sl(), r.i()]
if sys.argv[1] == "write":
  data = i32(1) + s("Peer") + i32(len(ENTRIES)) + b"".join(i32(1) + i32(k) + b for k, b in ENTRIES)
  open(sys.argv[2], "wb").write(data)
else:
  r = Reader(open(sys.argv[2], "rb").read())
  print(r.i(), r.s())
  for _ in range(r.i()):
    version, kind = r.i(), r.i()
    print(version, kind, body(r, kind))
  print("rest", len(r.data) - r.at)
)";

TEST_F(LearningModuleTest, AModuleThatPythonWritesReadsFieldByFieldAndTheEngineWritesItBackAlike) {
  testing_support::TempFolder work;
  const fs::path script = work.WriteFile("peer.py", kPeerScript);
  const fs::path peerFile = work / "peer.vqa";
  // The command's output is not looked at. Whether the script ran is decided by the file it should
  // have written, checked next.
  testing_support::CommandOutput("/usr/bin/python3 " + script.string() + " write " + peerFile.string());
  ASSERT_TRUE(fs::exists(peerFile));

  LearningModuleState player(nullptr, std::make_shared<RecordingModuleServices>());
  const LearningModule module = player.LoadFromVQA(peerFile.string(), false);
  EXPECT_EQ(module.GetName(), "Peer");
  const std::vector<LearningModule::ExerciseInfo> entries = module.GetExercises();
  ASSERT_EQ(entries.size(), 9u);
  for (int32_t type = 0; type < 9; ++type) {
    // The script lists its entries in type order, so the index is also the expected type. The
    // static casts below are unchecked and rest on this loop.
    EXPECT_EQ(entries[type].type, type);
    EXPECT_EQ(entries[type].exercise->GetExerciseType(), type);
  }
  const auto& menu = static_cast<MenuExercise&>(*entries[0].exercise);
  ASSERT_EQ(menu.GetSteps().size(), 1u);
  // A step is five strings in a row, here "open", "arg", "true", "" and "Press". Checking the
  // third and the fifth also shows that the empty fourth one was read as a field of its own.
  EXPECT_EQ(menu.GetSteps()[0].checked, "true");
  EXPECT_EQ(menu.GetSteps()[0].prompt, "Press");
  const auto& question = static_cast<MultipleChoiceExercise&>(*entries[1].exercise);
  EXPECT_THAT(question.GetOptions(), ElementsAre("a", "b"));
  EXPECT_EQ(question.GetPossiblePoints(), 3);
  const auto& controller = static_cast<ControllerExercise&>(*entries[2].exercise);
  ASSERT_EQ(controller.GetButtonEvents().size(), 2u);
  // The second event differs from the first in button and touch flag, so reading it correctly
  // shows that the first took exactly nine bytes.
  EXPECT_EQ(controller.GetButtonEvents()[1].button, 4);
  EXPECT_TRUE(controller.GetButtonEvents()[1].isTouched);
  EXPECT_EQ(controller.GetExplanation(), "ctl why");
  EXPECT_EQ(controller.GetPossiblePoints(), 4);
  EXPECT_EQ(entries[3].exercise->GetPossiblePoints(), 5);
  const auto& surface = static_cast<MeshSelectionExercise&>(*entries[4].exercise);
  EXPECT_EQ(surface.GetMeshName(), "cortex");
  EXPECT_EQ(surface.GetProjectName(), "Brain");
  // A version 2 surface record has no scene, and the version is kept, so writing it back does not
  // add one.
  EXPECT_EQ(surface.GetVersion(), 2);
  EXPECT_EQ(static_cast<ToolPairExercise&>(*entries[5].exercise).GetSecondTool(), "pen");
  const auto& dragging = static_cast<LabelDraggingExercise&>(*entries[6].exercise);
  EXPECT_THAT(dragging.GetLabelTexts(), ElementsAre("n", "m"));
  // The record holds two labels but one position and one size, because "m" is an extra. The lists
  // carry separate counts and are not filled up to the same length.
  EXPECT_THAT(dragging.GetLabelPositions(), ElementsAre(glm::vec3(1, 2, 3)));
  EXPECT_THAT(dragging.GetLabelPositionSizes(), ElementsAre(0.5f));
  EXPECT_EQ(dragging.GetProjectName(), "Cell");
  EXPECT_EQ(entries[7].exercise->GetExplanation(), "voice why");
  EXPECT_THAT(static_cast<OptionsPromptExercise&>(*entries[8].exercise).GetOptions(), ElementsAre("x", "y"));
  EXPECT_EQ(entries[8].exercise->GetPossiblePoints(), 9);

  ASSERT_EQ(module.WriteFile(std::string("Peer")), "narration/Peer.vqa");
  const auto fields = [&script](const fs::path& file) {
    return testing_support::CommandOutputLines("/usr/bin/python3 " + script.string() + " read " + file.string());
  };
  const std::vector<std::string> peer = fields(peerFile);
  // One line for the module's version and name, nine for the entries and one for the bytes left
  // over.
  ASSERT_EQ(peer.size(), 11u);
  // Nothing left over means that the script's reader used the whole file. A field of the wrong
  // length would shift the rest and show up here or in the entry lines.
  EXPECT_EQ(peer.back(), "rest 0");
  // The engine's file goes through the same independent reader, so an error the engine made alike
  // in reading and writing would still show as a difference from the fields Python wrote.
  EXPECT_EQ(fields(ProgramData() / "narration" / "Peer.vqa"), peer);
}

}  // namespace
}  // namespace exercise_test
