// The question library: its file layout, tolerant reading of damaged files
// and the by-title edits.
#include "datalibraries/questionlibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/logcapture.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The library takes its file name from kFileName and its folder from the redirected root, so a
// test can plant a file with Write before a reload and inspect the result with Read after a save.
class QuestionLibraryTest : public testing::Test {
 protected:
  fs::path File() const { return folders_.Root() / "programdata" / "Velquor" / QuestionLibrary::kFileName; }
  void Write(const std::string& text) const {
    fs::create_directories(File().parent_path());
    std::ofstream(File().string(), std::ios::binary) << text;
  }
  std::string Read() const {
    std::ifstream in(File().string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Titles come back in list order with repeats kept, which the by-title edits are judged by.
  static std::vector<std::string> Titles(const QuestionLibrary& library) {
    std::vector<std::string> titles;
    for (const auto& entry : library.GetEntries()) titles.push_back(entry.title);
    return titles;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

TEST_F(QuestionLibraryTest, AnEmptyListSavesAsNullQuestionsAndReadsBackEmpty) {
  QuestionLibrary library;
  library.SaveLibrary();
  // An empty list is written as null and not as [], so the reader has to accept null for
  // "Questions". The comparison is byte for byte, including the indent and the final line break.
  EXPECT_EQ(Read(), "{\n   \"Questions\" : null,\n   \"Version\" : \"1.0\"\n}\n");
  library.ReloadLibrary();
  EXPECT_THAT(library.GetEntries(), IsEmpty());
  // No temporary file may stay beside the finished one after a save.
  EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
}

TEST_F(QuestionLibraryTest, EntriesSurviveASaveAndAReload) {
  QuestionLibrary library;
  library.AddEntry("t", "Which?", 2, {"a", "b"}, {"b"});
  // SaveLibrary is not called here: a second library finds the entry only because AddEntry writes
  // the file itself.
  QuestionLibrary again;
  again.ReloadLibrary();
  ASSERT_EQ(again.GetEntries().size(), 1u);
  const auto& entry = again.GetEntries()[0];
  EXPECT_EQ(entry.title, "t");
  EXPECT_EQ(entry.question, "Which?");
  EXPECT_EQ(entry.questionType, 2);
  EXPECT_THAT(entry.possibleAnswers, ElementsAre("a", "b"));
  EXPECT_THAT(entry.correctAnswers, ElementsAre("b"));
}

TEST_F(QuestionLibraryTest, TypesReadAsNumbersAndWrongTypesReadAsAbsent) {
  Write(R"({"Version": "1.0", "Questions": [
      {"Title": "real", "QuestionType": 3.0},
      {"Title": "missing"},
      {"Title": 5, "QuestionType": "x", "PossibleAnswers": [["nested"], "ok"], "CorrectAnswers": {}},
      7]})");
  QuestionLibrary library;
  EXPECT_NO_THROW(library.ReloadLibrary());
  // Four elements give three entries: the bare 7 is no object and is skipped, while an object with
  // unusable fields still counts.
  ASSERT_EQ(library.GetEntries().size(), 3u);
  // 3.0 is a real number in the JSON and reads as 3; an absent or textual type reads as 0.
  EXPECT_EQ(library.GetEntries()[0].questionType, 3);
  EXPECT_EQ(library.GetEntries()[1].questionType, 0);
  EXPECT_EQ(library.GetEntries()[2].title, "");
  // The nested array becomes an empty answer instead of vanishing, so "ok" keeps its position 1.
  // An object in place of the list gives no answers at all.
  EXPECT_THAT(library.GetEntries()[2].possibleAnswers, ElementsAre("", "ok"));
  EXPECT_THAT(library.GetEntries()[2].correctAnswers, IsEmpty());
}

TEST_F(QuestionLibraryTest, AddingAnExistingTitleKeepsItsPlaceAndRemovingTakesEveryCopy) {
  Write(R"({"Version": "1.0", "Questions": [{"Title": "a"}, {"Title": "b"}, {"Title": "a"}]})");
  QuestionLibrary library;
  library.ReloadLibrary();
  // The title "b" exists at position 1, so that entry is changed in place and nothing is appended.
  library.AddEntry("b", "new", 4, {"x"}, {"x"});
  EXPECT_THAT(Titles(library), ElementsAre("a", "b", "a"));
  EXPECT_EQ(library.GetEntries()[1].question, "new");
  EXPECT_EQ(library.GetEntries()[1].questionType, 4);
  // Both copies of "a", at positions 0 and 2, go in one call, unlike the script library, which
  // removes the first match only.
  library.RemoveEntry("a");
  EXPECT_THAT(Titles(library), ElementsAre("b"));
}

TEST_F(QuestionLibraryTest, AnUnreadableFileIsSetAsideInsteadOfOverwritten) {
  // The first text is valid JSON with another version, the second does not parse. Both must end
  // the same way: an empty list and the old bytes kept.
  for (const std::string& text : {std::string(R"({"Version": "1.1", "Questions": [{"Title": "a"}]})"),
                                 std::string("{ not json")}) {
    Write(text);
    QuestionLibrary library;
    library.ReloadLibrary();
    EXPECT_THAT(library.GetEntries(), IsEmpty());
    EXPECT_FALSE(fs::exists(File()));
    // Adding saves a new file under the normal name. The old contents survive this because the
    // reload has already moved them to the ".corrupt" name.
    library.AddEntry("n", "", 0, {}, {});
    std::ifstream in(File().string() + ".corrupt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_THAT(Titles(library), ElementsAre("n"));
  }
}

TEST_F(QuestionLibraryTest, DeletingRemovesTheFileAndAReloadMakesNone) {
  QuestionLibrary library;
  library.AddEntry("a", "", 0, {}, {});
  library.DeleteLibrary();
  EXPECT_THAT(library.GetEntries(), IsEmpty());
  // Reloading with no file present is not an error, and it must not write an empty library in its
  // place.
  library.ReloadLibrary();
  EXPECT_THAT(library.GetEntries(), IsEmpty());
  EXPECT_FALSE(fs::exists(File()));
}

}  // namespace
