// The walk the user libraries share over their folder on disk: library
// paths, positions among siblings, each folder before its contents, and
// folders reached through a link listed but entered only when asked.
#include "datalibraries/librarypaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <map>
#include <string>

#include "support/supplementalfolder.h"

namespace fs = boost::filesystem;
using LibraryPaths::LinkedFolders;
using LibraryPaths::ScannedEntry;

namespace {

class LibraryFolderScanTest : public testing_support::SupplementalFolder {
 protected:
  // Library path -> (position, folder), and where each one came in the walk.
  struct Walk {
    std::map<std::string, std::pair<int32_t, bool>> entries;
    std::map<std::string, size_t> order;
  };
  Walk Scan(LinkedFolders linked) const {
    Walk walk;
    const std::vector<ScannedEntry> found = LibraryPaths::ScanFolder(Absolute("library"), linked);
    for (size_t i = 0; i < found.size(); ++i) {
      walk.entries[found[i].libraryPath.string()] = {found[i].position, found[i].isFolder};
      walk.order[found[i].libraryPath.string()] = i;
    }
    return walk;
  }
};

TEST_F(LibraryFolderScanTest, EntriesCarryTheirLibraryPathPositionAndKind) {
  Make("library/a/inner.txt");
  Make("library/a/deeper/leaf.txt");
  Make("library/top.txt");
  const Walk walk = Scan(LinkedFolders::ListOnly);
  ASSERT_EQ(walk.entries.size(), 5u);
  EXPECT_EQ(walk.entries.at("library/a/deeper/leaf.txt"), std::make_pair(0, false));
  EXPECT_TRUE(walk.entries.at("library/a").second);
  EXPECT_TRUE(walk.entries.at("library/a/deeper").second);
  EXPECT_FALSE(walk.entries.at("library/top.txt").second);
  // Siblings take the positions 0.. of their folder, whatever its order.
  EXPECT_EQ(walk.entries.at("library/a").first + walk.entries.at("library/top.txt").first, 1);
  EXPECT_EQ(walk.entries.at("library/a/inner.txt").first + walk.entries.at("library/a/deeper").first, 1);
  // Each folder comes before its contents, and its contents before its next sibling.
  EXPECT_LT(walk.order.at("library/a"), walk.order.at("library/a/deeper/leaf.txt"));
  EXPECT_EQ(walk.order.at("library/a/deeper") + 1, walk.order.at("library/a/deeper/leaf.txt"));
}

TEST_F(LibraryFolderScanTest, AFolderReachedThroughALinkIsEnteredOnlyWhenAsked) {
  Make("elsewhere/inside.txt");
  MakeFolder("library");
  fs::create_directory_symlink(Absolute("elsewhere"), Absolute("library/link"));
  const struct {
    LinkedFolders linked;
    bool entered;
  } cases[] = {{LinkedFolders::ListOnly, false}, {LinkedFolders::Enter, true}};
  for (const auto& c : cases) {
    const Walk walk = Scan(c.linked);
    EXPECT_TRUE(walk.entries.at("library/link").second) << "a linked folder is listed as a folder";
    EXPECT_EQ(walk.entries.count("library/link/inside.txt"), c.entered ? 1u : 0u) << c.entered;
  }
}

// A link back to the library or to a folder on the way down would walk
// round for ever: it is listed, and the walk goes on past it.
TEST_F(LibraryFolderScanTest, ALinkBackUpIsListedAndNotEntered) {
  fs::create_directories(Absolute("library/a/b"));
  fs::create_directory_symlink(Absolute("library"), Absolute("library/a/b/top"));
  fs::create_directory_symlink(Absolute("library/a"), Absolute("library/a/b/up"));
  fs::create_directory_symlink("b", Absolute("library/a/self"));
  const Walk walk = Scan(LinkedFolders::Enter);
  for (const char* link : {"library/a/b/top", "library/a/b/up"}) {
    EXPECT_TRUE(walk.entries.at(link).second) << link;
    EXPECT_EQ(walk.entries.count(std::string(link) + "/a"), 0u) << link;
    EXPECT_EQ(walk.entries.count(std::string(link) + "/b"), 0u) << link;
  }
  // A link to a sibling is no loop: entered once, and its own link back up
  // is listed.
  EXPECT_EQ(walk.entries.count("library/a/self/top"), 1u);
  EXPECT_EQ(walk.entries.count("library/a/self/top/a"), 0u);
}

TEST_F(LibraryFolderScanTest, AMissingFolderHasNoEntries) {
  EXPECT_TRUE(LibraryPaths::ScanFolder(Absolute("library/none"), LinkedFolders::Enter).empty());
}

}  // namespace
