// What the main menu lists at a folder level and in which order: the
// order checked against GNU sort's case-folding byte order, the exhibit
// keywords, folder levels of both libraries, and the kinds of entries.
#include "menustates/mainmenuentries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

using Entries = MainMenuEntries;
using Kind = MainMenuEntries::ItemKind;

// Upper-casing both sides hides the order of names that differ just in case, such as "zebra" and
// "Zebra". The cast to unsigned char is needed because toupper is undefined for negative values
// other than EOF.
std::string UpperEntryName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The names in the order `LC_ALL=C sort -f` (and `-r`) gives them, upper-cased.
std::vector<std::string> GnuSortFolded(const std::vector<std::string>& names, bool reverse) {
  testing_support::TempFolder folder;
  // The names go into a file one per line, so a name must not contain a line break.
  const std::string input = (folder.Path() / "names.txt").string();
  {
    // The inner scope closes the stream, so everything is written before sort opens the file.
    std::ofstream out(input);
    for (const std::string& name : names) out << name << '\n';
  }
  // The C locale makes sort compare bytes, and -f folds lower case to upper. "_under" therefore
  // comes after "zebra", as '_' is 95 and 'Z' is 90; folding to lower case would put it before the
  // letters.
  const std::string command = std::string("LC_ALL=C /usr/bin/sort -f") + (reverse ? " -r " : " ") + input;
  std::vector<std::string> sorted;
  // sort breaks ties between folded equals by comparing the raw lines, while the menu's comparison
  // calls them equivalent. Upper-casing makes both orders comparable.
  for (const std::string& name : testing_support::CommandOutputLines(command)) sorted.push_back(UpperEntryName(name));
  return sorted;
}

TEST(MainMenuEntriesTest, ProjectsSortAsGnuSortFoldsCaseAfterTheFoldersInBothOrders) {
  const std::vector<std::string> names{
      "abc",   "ABCD",  "Abc1",  "abc0",  "aBc",    "b",     "B2",    "b10",   "b9",     "zeta",
      "Zebra", "zebra", "z",     "9lives", "10x",   "1x",    "_under", "a_b",  "a-b",    "A.b",
      "mouse", "Mouse brain", "mouse-brain", "MOUSE", "heart", "Heart2", "heart 2", "hEART", "x", "X1",
      "x10",   "x2",    "~tilde", "[br", "q",      "Qq",    "qq1",   "m1",    "M10",    "m2"};
  ASSERT_EQ(names.size(), 40u);
  for (const bool descending : {false, true}) {
    // The folders are added last, so they reach the front only if Sort moves them there.
    std::vector<Entries::Item> items;
    for (const std::string& name : names) items.push_back({Kind::DenseProject, name, "", false});
    items.push_back({Kind::Folder, "zz folder", "", false});
    items.push_back({Kind::SyncedFolder, "AA synced", "", false});
    Entries::Sort(items, descending);
    // Synced and plain folders form one group sorted by name: "AA synced" leads when ascending and
    // "zz folder" when descending.
    const std::vector<std::string> expectedFolders =
        descending ? std::vector<std::string>{"ZZ FOLDER", "AA SYNCED"} : std::vector<std::string>{"AA SYNCED", "ZZ FOLDER"};
    ASSERT_EQ(UpperEntryName(items[0].name), expectedFolders[0]) << descending;
    ASSERT_EQ(UpperEntryName(items[1].name), expectedFolders[1]) << descending;
    std::vector<std::string> projects;
    // The first two items are the folders checked above; the projects start at index 2.
    for (size_t i = 2; i < items.size(); ++i) projects.push_back(UpperEntryName(items[i].name));
    EXPECT_EQ(projects, GnuSortFolded(names, descending)) << (descending ? "descending" : "ascending");
  }
}

TEST(MainMenuEntriesTest, CaseOnlyDifferencesAreEquivalentAndAPrefixComesFirst) {
  const Entries::Item lower{Kind::DenseProject, "abc", "", false};
  const Entries::Item upper{Kind::SparseProject, "ABC", "", false};
  const Entries::Item longer{Kind::Presentation, "Abcd", "", false};
  // Neither sorts before the other, which is how a less-than comparison expresses equivalence. The
  // differing project kinds play no part in it.
  EXPECT_FALSE(Entries::Compare(lower, upper, false));
  EXPECT_FALSE(Entries::Compare(upper, lower, false));
  EXPECT_TRUE(Entries::Compare(upper, longer, false));
  // Descending swaps the operands' order: "Abcd" now precedes its prefix "ABC".
  EXPECT_TRUE(Entries::Compare(longer, upper, true));
  const Entries::Item folder{Kind::Folder, "zzz", "", false};
  EXPECT_TRUE(Entries::Compare(folder, lower, false));
  // The direction applies within a group and not between groups, so a folder named "zzz" precedes
  // the project "abc" in descending order too.
  EXPECT_TRUE(Entries::Compare(folder, lower, true));
}

TEST(MainMenuEntriesTest, KeywordsSplitAtRunsOfCommasUntrimmed) {
  struct Case {
    const char* setting;
    std::vector<std::string> keywords;
  };
  // An empty setting gives one empty keyword, not an empty list. A run of commas counts as one
  // separator, a comma at either end leaves an empty keyword there, and the space in " brain" is
  // kept, so it would have to occur in the notes as well.
  const Case cases[] = {
      {"", {""}},
      {"heart", {"heart"}},
      {"heart,,brain", {"heart", "brain"}},
      {"heart, brain", {"heart", " brain"}},
      {",heart", {"", "heart"}},
      {"heart,", {"heart", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries::SplitKeywords(c.setting), c.keywords) << '"' << c.setting << '"';
}

// Holds a small library with three projects at the top level and one two folders down. The entries
// exist just in memory; no project files are written for them.
class MainMenuEntriesLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The last argument is the signature state. The three values 2, 1 and 0 let the tests tell a
    // signed project, which is locked, from one whose signature is undetermined.
    Add("Heart scan", "", "left heart ventricle", VolumeLibrary::LibraryEntry::DENSE, 2);
    Add("Brain", "", "brain, whole", VolumeLibrary::LibraryEntry::SPARSE, 1);
    Add("Liver", "", "", VolumeLibrary::LibraryEntry::DENSE, 0);
    // Folder paths in the volume library join their levels with a backslash.
    Add("Cell", "Neurons\\Cells", "", VolumeLibrary::LibraryEntry::DENSE, 0);
    library_.AddFolder("Neurons", false, false);
    library_.AddFolder("Neurons\\Cells", false, false);
    library_.AddFolder("Shared", true, false);
  }
  void Add(const std::string& name, const std::string& folder, const std::string& notes,
           VolumeLibrary::LibraryEntry::Type type, int32_t isSigned) {
    VolumeLibrary::LibraryEntry entry;
    entry.name = name;
    entry.path = "/projects/" + name + ".vqg";
    entry.displayPath = folder;
    entry.notes = notes;
    entry.type = type;
    entry.isSigned = isSigned;
    library_.PutEntry(entry, "", false);
  }
  std::vector<std::string> Names(const std::string& folder, bool exhibit, const std::string& keywords) const {
    // The keywords pass through SplitKeywords as the setting would, so these tests cover splitting
    // and filtering together.
    Entries::ProjectFilter filter{exhibit, Entries::SplitKeywords(keywords)};
    std::vector<Entries::Item> items = Entries::CollectProjects(library_, folder, filter);
    // Sorting fixes the order, so the expected lists do not depend on how the library hands out
    // its entries.
    Entries::Sort(items, false);
    std::vector<std::string> names;
    for (const Entries::Item& item : items) names.push_back(item.name);
    return names;
  }

  VolumeLibrary library_;
};

TEST_F(MainMenuEntriesLibraryTest, ExhibitKeywordsListProjectsWhoseNotesContainOne) {
  using Listed = std::vector<std::string>;
  // With exhibit mode off the keyword has no effect: "Brain" and "Liver" are listed although their
  // notes lack "heart".
  EXPECT_EQ(Names("", false, "heart"), (Listed{"Neurons", "Shared", "Brain", "Heart scan", "Liver"}));
  // The empty setting becomes one empty keyword, which is contained in any text, even in Liver's
  // empty notes, so nothing is filtered out.
  EXPECT_EQ(Names("", true, ""), (Listed{"Neurons", "Shared", "Brain", "Heart scan", "Liver"}));
  // One matching keyword is enough: "heart" finds "left heart ventricle" and "brain" finds "brain,
  // whole". Liver has no notes and drops out, while folders stay whatever the keywords are.
  EXPECT_EQ(Names("", true, "heart,,brain"), (Listed{"Neurons", "Shared", "Brain", "Heart scan"}));
  // The project name "Heart scan" does contain the keyword, so this also shows that names are not
  // searched.
  EXPECT_EQ(Names("", true, "Heart"), (Listed{"Neurons", "Shared"})) << "keywords are case-sensitive";
}

TEST_F(MainMenuEntriesLibraryTest, EachFolderLevelShowsItsOwnFoldersAndEntriesWithTheirKinds) {
  // A folder is listed by its last level, "Cells", and the project inside it does not show up one
  // level higher.
  EXPECT_EQ(Names("Neurons", false, ""), (std::vector<std::string>{"Cells"}));
  EXPECT_EQ(Names("Neurons\\Cells", false, ""), (std::vector<std::string>{"Cell"}));
  std::vector<Entries::Item> top = Entries::CollectProjects(library_, "", {});
  // The name must be in the list, because the result of the search is dereferenced without a
  // check. The item is returned as a copy.
  const auto find = [&top](const std::string& name) {
    return *std::find_if(top.begin(), top.end(), [&name](const Entries::Item& item) { return item.name == name; });
  };
  EXPECT_EQ(find("Neurons").kind, Kind::Folder);
  EXPECT_EQ(find("Neurons").path, "Neurons");
  EXPECT_EQ(find("Shared").kind, Kind::SyncedFolder);
  EXPECT_EQ(find("Brain").kind, Kind::SparseProject);
  EXPECT_TRUE(find("Brain").locked);
  EXPECT_EQ(find("Heart scan").kind, Kind::DenseProject);
  EXPECT_FALSE(find("Heart scan").locked) << "a signature not yet determined is no lock";
  EXPECT_EQ(find("Liver").path, "/projects/Liver.vqg");
}

TEST(MainMenuEntriesTest, FoldersGoDownAndUpInEachLibrarysForm) {
  struct Case {
    bool presentations;
    const char* folder;
    const char* name;
    const char* entered;
  };
  // Volume folders are joined with a backslash and presentation folders with a slash. At the top
  // level no separator is added, so "" and "Neurons" give just "Neurons".
  const Case cases[] = {
      {false, "", "Neurons", "Neurons"},
      {false, "Neurons", "Cells", "Neurons\\Cells"},
      {true, "", "Lectures", "Lectures"},
      {true, "Lectures", "2024", "Lectures/2024"},
  };
  for (const Case& c : cases) {
    const std::string entered = Entries::EnterFolder(c.folder, c.name, c.presentations);
    EXPECT_EQ(entered, c.entered);
    // Going up must undo going down, back to the empty string for a first-level folder.
    EXPECT_EQ(Entries::ParentFolder(entered, c.presentations), c.folder) << entered;
  }
  // The top level is its own parent, so going up there stays in place.
  EXPECT_EQ(Entries::ParentFolder("", false), "");
  EXPECT_EQ(Entries::ParentFolder("", true), "");
}

}  // namespace
