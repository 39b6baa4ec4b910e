// The exercise library: its file layout and order, kinds it cannot make,
// the by-title edits and turning questions into exercises.
#include "datalibraries/exerciselibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/learningmodules/exercisekinds.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A kind whose JSON is {"Text": ...}; it refuses anything without "Text".
class TextExercise : public IExercise {
 public:
  // The factories set by the fixture pass only a type, so a loaded exercise starts with empty text
  // and gets its own from LoadFromJson. Tests that add entries by hand pass the text here.
  TextExercise(int32_t type, std::string text = {}) : m_type(type), m_text(std::move(text)) {}
  void Init(Core*) override {}
  bool GetIsFailable() const override { return false; }
  int32_t GetExerciseType() const override { return m_type; }
  Json::Value GetAsJson() const override {
    Json::Value value(Json::objectValue);
    value["Text"] = m_text;
    return value;
  }
  // The object check must come first: JsonCpp throws when a member is looked up by name in a
  // number, a string or an array. A missing "Text" reads as null, fails isString and is refused,
  // and a refusal leaves m_text as it was.
  bool LoadFromJson(const Json::Value& value) override {
    if (!value.isObject() || !value["Text"].isString()) return false;
    m_text = value["Text"].asString();
    return true;
  }
  const std::string& Text() const { return m_text; }

 private:
  int32_t m_type;
  std::string m_text;
};

// These are exercise types, and they also index GetExerciseTypeNames. They decide the order after
// a reload: the "Menu" section (0) comes before "Prompt" (3), whatever order the entries were
// added in.
constexpr int32_t kMenu = 0;
constexpr int32_t kController = 2;
constexpr int32_t kPrompt = 3;

class ExerciseLibraryTest : public testing::Test {
 protected:
  ExerciseLibraryTest() {
    // The real kinds are registered first so that the calls below have the last word on these
    // three types. "Multiple Choice" and "Surface Selection" keep their real factories, which
    // later tests load through.
    RegisterExerciseKinds();
    for (int32_t type : {kMenu, kPrompt}) {
      // The type is captured by value because the factory runs during a later load, when the loop
      // variable is gone.
      ExerciseLibrary::SetExerciseKind(type, [type] { return std::make_shared<TextExercise>(type); });
    }
    // One kind without a factory, whose section the library keeps as read.
    ExerciseLibrary::SetExerciseKind(kController, nullptr);
  }
  // Kinds are set through static calls and belong to no single library, so a factory left in place
  // would outlive this fixture and still hand out TextExercise objects.
  ~ExerciseLibraryTest() override {
    for (int32_t type : {kMenu, kPrompt}) ExerciseLibrary::SetExerciseKind(type, nullptr);
  }
  fs::path File() const { return folders_.Root() / "programdata" / "Velquor" / ExerciseLibrary::kFileName; }
  // An ofstream does not create folders, so the parent is made first. The unnamed stream is closed
  // at the end of its statement, which puts the whole text on disk before a library reads it.
  void Write(const std::string& text) const {
    fs::create_directories(File().parent_path());
    std::ofstream(File().string(), std::ios::binary) << text;
  }
  // Parses the file afresh on each call, so a check sees what the latest save wrote. Reading text
  // that is not JSON throws, so a broken file fails the test instead of passing for an empty one.
  Json::Value Saved() const {
    std::ifstream in(File().string(), std::ios::binary);
    Json::Value document;
    in >> document;
    return document;
  }
  // One log line names both `what` and the library file.
  bool LoggedWithTheFile(const std::string& what) const {
    const std::vector<std::string> calls = log_.Calls();
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.find(what) != std::string::npos && call.find(ExerciseLibrary::kFileName) != std::string::npos;
    });
  }
  // Keeps the order of the list and repeats a title that two entries share, which the tests on
  // order and on copies rely on.
  static std::vector<std::string> Titles(const ExerciseLibrary& library) {
    std::vector<std::string> titles;
    for (const auto& entry : library.GetEntries()) titles.push_back(entry.title);
    return titles;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

TEST_F(ExerciseLibraryTest, EntriesReloadByTypeThenTitle) {
  ExerciseLibrary library;
  library.AddEntry("b", std::make_shared<TextExercise>(kPrompt, "B"));
  library.AddEntry("a", std::make_shared<TextExercise>(kPrompt, "A"));
  library.AddEntry("c", std::make_shared<TextExercise>(kMenu, "C"));
  // In memory the entries stay in the order they were added. Only the reload below sorts them: "c"
  // is a Menu exercise and comes first, then "a" and "b" of the Prompt kind by title.
  EXPECT_THAT(Titles(library), ElementsAre("b", "a", "c"));
  ExerciseLibrary again;
  again.ReloadLibrary();
  EXPECT_THAT(Titles(again), ElementsAre("c", "a", "b"));
  EXPECT_EQ(static_cast<TextExercise&>(*again.GetEntries()[1].exercise).Text(), "A");
  // No test step called SaveLibrary, so the file exists because AddEntry saves.
  EXPECT_EQ(Saved()["Menu"]["c"]["Text"].asString(), "C");
}

TEST_F(ExerciseLibraryTest, AFileOfAnotherVersionOrThatDoesNotParseLoadsNothingAndIsKeptAside) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"another version", R"({"Version": "2.0", "Prompt": {"x": {"Text": "X"}}})"},
      {"nested past the parser's limit", std::string(100000, '[') + std::string(100000, ']')},
  };
  for (const auto& file : cases) {
    SCOPED_TRACE(file.what);
    // The copy kept from the case before is removed, so the last check of this turn can only pass
    // on a copy made in this turn.
    fs::remove(File().string() + ".corrupt");
    Write(file.text);
    ExerciseLibrary library;
    EXPECT_NO_THROW(library.ReloadLibrary());
    EXPECT_THAT(library.GetEntries(), IsEmpty());
    library.AddEntry("n", std::make_shared<TextExercise>(kPrompt));
    const Json::Value saved = Saved();
    EXPECT_EQ(saved["Version"].asString(), "1.0");
    // "x" from the refused file must not be carried into the new one; its text survives only in
    // the .corrupt file, which is compared byte for byte below.
    EXPECT_THAT(saved["Prompt"].getMemberNames(), ElementsAre("n"));
    std::ifstream aside(File().string() + ".corrupt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), file.text);
  }
}

// A save the disk refuses leaves the library file as it was, names the
// file and the cause, answers false and leaves no temporary file behind;
// the list keeps the entry, which the next save writes.
TEST_F(ExerciseLibraryTest, ASaveTheDiskRefusesKeepsTheFileAndSaysWhy) {
  using Operation = testing_support::FaultStorage::Operation;
  const struct {
    const char* what;
    Operation operation;
    int errorNumber;
  } faults[] = {
      {"a full disk", Operation::kWrite, ENOSPC},
      {"a refused rename", Operation::kRename, EROFS},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    // Written again for each fault, because the turn before ends with a successful save that adds
    // "new" to the file.
    Write(R"({"Version": "1.0", "Prompt": {"kept": {"Text": "K"}}})");
    ExerciseLibrary library;
    library.ReloadLibrary();
    {
      // The fault storage wraps the real disk and is in force only inside this block, so the
      // RemoveEntry further down saves without a fault.
      testing_support::FaultStorage storage(NQ::Storage::Disk());
      NQ::ScopedStorage scope(storage);
      storage.FailNth(fault.operation, 1, fault.errorNumber);
      EXPECT_FALSE(library.AddEntry("new", std::make_shared<TextExercise>(kPrompt, "N")));
    }
    ASSERT_TRUE(fs::exists(File()));
    EXPECT_THAT(Saved()["Prompt"].getMemberNames(), ElementsAre("kept"));
    EXPECT_TRUE(LoggedWithTheFile(std::strerror(fault.errorNumber))) << log_.Text();
    // A temporary or set-aside file named by adding a suffix to the library's name would have
    // another extension than .json and be caught here.
    for (const fs::directory_entry& entry : fs::directory_iterator(File().parent_path())) {
      EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    }
    // Nothing has this title, yet the call still saves the list. That is how "new", refused by the
    // disk above but kept in memory, reaches the file.
    EXPECT_TRUE(library.RemoveEntry("absent"));
    EXPECT_THAT(Saved()["Prompt"].getMemberNames(), ElementsAre("kept", "new"));
  }
}

TEST_F(ExerciseLibraryTest, RefusedAndMistypedMembersAreLeftOutWithoutThrowing) {
  // "bad" is no object and "worse" has an array for its text, so both are refused one by one
  // without costing "good" its place. The other two sections are of the wrong type as a whole.
  Write(R"({"Version": "1.0", "Menu": {"bad": 4, "good": {"Text": "G"}, "worse": {"Text": []}},
            "Prompt": "not an object", "Multiple Choice": [1]})");
  ExerciseLibrary library;
  EXPECT_NO_THROW(library.ReloadLibrary());
  EXPECT_THAT(Titles(library), ElementsAre("good"));
}

// A hand edit that one entry's kind refuses, a section of another type and a
// member of a newer engine must survive the next save of the library.
TEST_F(ExerciseLibraryTest, WhatTheEngineCannotReadIsNamedAndWrittenBackAsItWas) {
  Write(R"({"Version": "1.0", "Menu": {"bad": {"Text": 4}, "good": {"Text": "G"}},
            "Prompt": ["not", "an", "object"], "Newer kind": {"n": {"x": 1}}})");
  ExerciseLibrary library;
  library.ReloadLibrary();
  EXPECT_THAT(Titles(library), ElementsAre("good"));
  EXPECT_TRUE(LoggedWithTheFile("\"bad\""));
  EXPECT_TRUE(LoggedWithTheFile("\"Prompt\""));
  // HasEntry also answers for titles that are kept only as JSON, although GetEntries does not list
  // them.
  EXPECT_TRUE(library.HasEntry("bad")) << "a new entry must not take the title of one kept in the file";

  library.AddEntry("new", std::make_shared<TextExercise>(kMenu, "N"));
  Json::Value saved = Saved();
  EXPECT_EQ(saved["Menu"]["bad"]["Text"].asInt(), 4);
  EXPECT_EQ(saved["Menu"]["new"]["Text"].asString(), "N");
  EXPECT_EQ(saved["Prompt"][2].asString(), "object");
  EXPECT_EQ(saved["Newer kind"]["n"]["x"].asInt(), 1);

  // Removing by title reaches the kept JSON too; otherwise an entry that cannot be loaded could
  // never be deleted through the library.
  library.RemoveEntry("bad");
  EXPECT_FALSE(Saved()["Menu"].isMember("bad"));
  EXPECT_FALSE(library.HasEntry("bad"));
  // An entry of the kind whose section was of another type replaces it.
  library.AddEntry("p", std::make_shared<TextExercise>(kPrompt, "P"));
  saved = Saved();
  EXPECT_EQ(saved["Prompt"]["p"]["Text"].asString(), "P");
  EXPECT_EQ(saved["Newer kind"]["n"]["x"].asInt(), 1);
}

TEST_F(ExerciseLibraryTest, KindsWithoutAFactoryAreWrittenBackUnchanged) {
  Write(R"({"Version": "1.0", "Controller": {"k": {"Buttons": [1, 2]}}, "Menu": {"m": {"Text": "M"}}})");
  ExerciseLibrary library;
  library.ReloadLibrary();
  EXPECT_THAT(Titles(library), ElementsAre("m"));
  library.AddEntry("p", std::make_shared<TextExercise>(kPrompt));
  EXPECT_EQ(Saved()["Controller"]["k"]["Buttons"][1].asInt(), 2);
  // "k" was the only member of its section, and the section goes with it instead of staying behind
  // as an empty object.
  library.RemoveEntry("k");
  EXPECT_FALSE(Saved().isMember(ExerciseLibrary::GetExerciseTypeNames()[kController]));
}

TEST_F(ExerciseLibraryTest, AddingAnExistingTitleReplacesOnlyTheExerciseAndRemovingTakesEveryCopy) {
  Write(R"({"Version": "1.0", "Menu": {"t": {"Text": "1"}, "u": {"Text": "2"}}, "Prompt": {"t": {"Text": "3"}}})");
  ExerciseLibrary library;
  library.ReloadLibrary();
  EXPECT_THAT(Titles(library), ElementsAre("t", "u", "t"));
  const auto replacement = std::make_shared<TextExercise>(kPrompt, "new");
  // The replacement is of the Prompt kind while the old "u" was a Menu exercise. The entry still
  // keeps position 1, and the library holds the very object it was given.
  library.AddEntry("u", replacement);
  EXPECT_THAT(Titles(library), ElementsAre("t", "u", "t"));
  EXPECT_EQ(library.GetEntries()[1].exercise, replacement);
  // The title stands in both the Menu and the Prompt section, so a single call has to drop
  // positions 0 and 2.
  library.RemoveEntry("t");
  EXPECT_THAT(Titles(library), ElementsAre("u"));
  EXPECT_TRUE(library.HasEntry("u"));
  EXPECT_FALSE(library.HasEntry("t"));
}

TEST_F(ExerciseLibraryTest, QuestionsBecomeMultipleChoiceExercisesOncePerTitle) {
  ExerciseLibrary library;
  library.AddEntry("known", std::make_shared<TextExercise>(kMenu));
  // The first question titled "q" wins and the second is skipped, as is the one whose title the
  // library already holds. A question without answers is still converted.
  library.ConvertFromQuestionLibrary({{0, "q", "Which?", {"a", "b"}, {"b", "a"}},
                                      {0, "q", "Second", {}, {}},
                                      {5, "none", "No answer", {"x"}, {}},
                                      {0, "known", "skipped", {}, {}}});
  EXPECT_THAT(Titles(library), ElementsAre("known", "q", "none"));
  const auto& choice = static_cast<const MultipleChoiceExercise&>(*library.GetEntries()[1].exercise);
  EXPECT_EQ(choice.GetPrompt(), "Which?");
  EXPECT_THAT(choice.GetOptions(), ElementsAre("a", "b"));
  // The question lists the answers "b" and "a"; the exercise takes the first of them, and an empty
  // text when there are none, as for "none" below.
  EXPECT_EQ(choice.GetAnswer(), "b");
  EXPECT_EQ(choice.GetQuestionType(), 1);
  EXPECT_EQ(choice.GetPossiblePoints(), 1);
  EXPECT_EQ(static_cast<const MultipleChoiceExercise&>(*library.GetEntries()[2].exercise).GetAnswer(), "");

  ExerciseLibrary again;
  again.ReloadLibrary();
  // The reload sorts again: the Menu entry "known" leads, then the two multiple choice exercises
  // by title, which moves "q" from index 1 to 2.
  EXPECT_THAT(Titles(again), ElementsAre("known", "none", "q"));
  EXPECT_EQ(static_cast<const MultipleChoiceExercise&>(*again.GetEntries()[2].exercise).GetAnswer(), "b");
}

// An exercise opens its project by name: renamed in the volume library, the
// project was no longer found by the exercises made on it.
TEST_F(ExerciseLibraryTest, ExercisesOfARenamedProjectOpenItsNewName) {
  // "Brain2" begins with the name being renamed, so it would change too if names were matched by
  // their beginning instead of as a whole.
  Write(R"({"Version": "1.0", "Surface Selection": {
      "Find it": {"version": 2, "prompt": "Find the nucleus", "project": "Brain", "mesh": "nucleus"},
      "Elsewhere": {"version": 2, "prompt": "Find the axon", "project": "Brain2", "mesh": "axon"}},
      "Controller": {"Press": {"project": "Brain"}}})");
  ExerciseLibrary library;
  library.ReloadLibrary();
  ASSERT_THAT(Titles(library), ElementsAre("Elsewhere", "Find it"));
  EXPECT_TRUE(library.RenameProject("Brain", "Cortex"));
  EXPECT_EQ(library.GetEntries()[1].exercise->GetProjectName(), "Cortex");
  const Json::Value saved = Saved();
  EXPECT_EQ(saved["Surface Selection"]["Find it"]["project"].asString(), "Cortex");
  EXPECT_EQ(saved["Surface Selection"]["Find it"]["mesh"].asString(), "nucleus");
  EXPECT_EQ(saved["Surface Selection"]["Elsewhere"]["project"].asString(), "Brain2");
  EXPECT_EQ(saved["Controller"]["Press"]["project"].asString(), "Brain") << "what the library cannot read stays";
}

TEST_F(ExerciseLibraryTest, AnEmptyLibrarySavesOnlyItsVersion) {
  ExerciseLibrary library;
  library.SaveLibrary();
  std::ifstream in(File().string(), std::ios::binary);
  // The exact bytes are compared: no empty sections, an indent of three spaces and a newline at
  // the end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\n   \"Version\" : \"1.0\"\n}\n");
}

}  // namespace
