// Held folders and files against a temporary folder with links planted in
// it: what is reached through a held path never lies behind a link.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqheldpath.h"
#include "support/tempfolder.h"

using NQ::HeldPath;

TEST(HeldPathTest, ALinkAtAnyComponentFailsTheOpenAndMissingLevelsAreMadeOnRequest) {
  testing_support::TempFolder root;
  testing_support::TempFolder outside;
  outside.WriteFile("secret.txt", "s");
  boost::filesystem::create_symlink(outside.Path(), root / "out");
  boost::filesystem::create_symlink(outside / "secret.txt", root / "secret.txt");
  EXPECT_FALSE(HeldPath::OpenFolder(root.Path(), "out", false).Valid());
  // Creating is allowed here, yet the walk has to stop at the link: otherwise a folder named
  // deeper would appear in outside, which the next check rules out.
  EXPECT_FALSE(HeldPath::OpenFolder(root.Path(), "out/deeper", true).Valid());
  EXPECT_FALSE(boost::filesystem::exists(outside / "deeper"));
  EXPECT_FALSE(HeldPath::OpenFolder(root.Path(), "../x", true).Valid());
  EXPECT_FALSE(HeldPath::OpenFolder(root.Path(), "a/b", false).Valid());

  const HeldPath made = HeldPath::OpenFolder(root.Path(), "a/b", true);
  ASSERT_TRUE(made.Valid());
  // Compares the identity of the folders, not the spelling of the paths, so the test doesn't
  // depend on how Path() names the folder.
  EXPECT_TRUE(boost::filesystem::equivalent(made.Path(), root / "a" / "b"));
  const HeldPath top = HeldPath::OpenFolder(root.Path(), "", false);
  // The link points at a regular file, so kOther shows that KindOf judges the entry itself and not
  // its target.
  EXPECT_EQ(top.KindOf("secret.txt"), HeldPath::Kind::kOther);
  EXPECT_EQ(top.KindOf("a"), HeldPath::Kind::kFolder);
  EXPECT_EQ(top.KindOf("none"), HeldPath::Kind::kMissing);
  EXPECT_FALSE(top.OpenFile("secret.txt").Valid());
  EXPECT_FALSE(top.OpenFile("a").Valid()) << "a folder is no file";
  root.WriteFile("plain.txt", "p");
  const HeldPath plain = top.OpenFile("plain.txt");
  ASSERT_TRUE(plain.Valid());
  std::ifstream in(plain.Path().string());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "p");
}

// The folder is held first and its name swapped afterwards. A write through held.Path() must then
// land in moved, where the folder went, and leave outside empty; looking up the name work again
// would lead to outside instead.
TEST(HeldPathTest, AHeldFolderStaysItselfWhenItsNameIsSwappedForALink) {
  testing_support::TempFolder root;
  testing_support::TempFolder outside;
  const HeldPath held = HeldPath::OpenFolder(root.Path(), "work", true);
  ASSERT_TRUE(held.Valid());
  boost::filesystem::rename(root / "work", root / "moved");
  boost::filesystem::create_symlink(outside.Path(), root / "work");
  std::ofstream((held.Path() / "w.txt").string()) << "w";
  EXPECT_TRUE(boost::filesystem::exists(root / "moved" / "w.txt"));
  EXPECT_TRUE(boost::filesystem::is_empty(outside.Path()));
}

TEST(HeldPathTest, MovesExchangeWithWhatIsThereAndRemovalNeverFollowsALink) {
  testing_support::TempFolder root;
  testing_support::TempFolder outside;
  outside.WriteFile("keep.txt", "k");
  const HeldPath top = HeldPath::OpenFolder(root.Path(), "", false);
  // Receives the name of the folder that was made; the later steps reach the folder by it.
  std::string privateName;
  const HeldPath staging = top.CreatePrivateFolder(".staging", privateName);
  ASSERT_TRUE(staging.Valid());
  EXPECT_EQ(boost::filesystem::status(root / privateName).permissions(), boost::filesystem::owner_all);
  boost::filesystem::create_directories(root / privateName / "new");
  std::ofstream((root / privateName / "new" / "n.txt").string()) << "n";
  boost::filesystem::create_directories(root / "target");
  boost::filesystem::create_symlink(outside.Path(), root / "target" / "link");

  // Both names exist, so the two folders trade places: n.txt arrives under target, and the old
  // target with its link ends up as new inside the private folder. That puts a link to outside
  // into the tree that RemoveAll takes down next.
  ASSERT_TRUE(staging.Move("new", top, "target"));
  EXPECT_TRUE(boost::filesystem::exists(root / "target" / "n.txt"));
  EXPECT_TRUE(boost::filesystem::is_symlink(root / privateName / "new" / "link")) << "the older entry went aside";
  ASSERT_TRUE(top.RemoveAll(privateName));
  EXPECT_FALSE(boost::filesystem::exists(root / privateName));
  EXPECT_EQ(outside.ReadFile("keep.txt"), "k");
  EXPECT_FALSE(staging.Move("none", top, "fresh"));
  // A name that is already absent counts as removed.
  EXPECT_TRUE(top.RemoveAll("missing"));
}

TEST(HeldPathTest, FilesBeyondTheSoftDescriptorLimitAreHeldAllTheSame) {
  struct rlimit original {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  if (original.rlim_max < 1024) GTEST_SKIP() << "the hard limit leaves no room above the soft one";
  testing_support::TempFolder root;
  for (int i = 0; i < 300; ++i) root.WriteFile("s" + std::to_string(i) + ".tif", "s");
  const HeldPath top = HeldPath::OpenFolder(root.Path(), "", false);
  // Only the soft limit drops, to 256, below the 300 files held at once. The hard limit stays,
  // which leaves room to raise the soft one again.
  struct rlimit low = original;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<HeldPath> held;
  for (int i = 0; i < 300; ++i) held.push_back(top.OpenFile("s" + std::to_string(i) + ".tif"));
  // The outcome is stored first, so that the files can be closed and the old limit restored before
  // it is checked. The limit applies to the whole process and would otherwise carry over into
  // later tests.
  const bool all = std::all_of(held.begin(), held.end(), [](const HeldPath& file) { return file.Valid(); });
  held.clear();
  ::setrlimit(RLIMIT_NOFILE, &original);
  EXPECT_TRUE(all);
}
