/*
 * Holds the disk storage and the memory storage to one table of behaviour checks, so that code may
 * use either behind the Storage interface. The parameterised test walks the table and builds a new
 * fixture for each case, which then works below an existing empty root through the interface
 * alone. After the table come checks that need a particular storage: free space and error numbers,
 * opening beneath a folder without following links, and the nesting by which a scope swaps the
 * current storage and puts the previous one back.
 */
#include "nqframework/nqfilesystem/nqstorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqdiskstorage.h"
#include "nqframework/nqfilesystem/nqmemorystorage.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "support/tempfolder.h"

namespace {

using NQ::Storage;
using NQ::StorageFile;
using Mode = Storage::OpenMode;
using Type = Storage::EntryType;
using path = boost::filesystem::path;

// Both storages get the same root: an empty folder that exists.
class StorageUnderTest {
 public:
  virtual ~StorageUnderTest() = default;
  virtual Storage& Get() = 0;
  virtual path Root() const = 0;
};

class DiskUnderTest : public StorageUnderTest {
 public:
  Storage& Get() override { return m_storage; }
  path Root() const override { return m_folder.Path(); }

 private:
  NQ::DiskStorage m_storage;
  testing_support::TempFolder m_folder;
};

class MemoryUnderTest : public StorageUnderTest {
 public:
  // The root has to be made by hand here, because opening a file in a missing folder is expected
  // to fail, and the cases create files directly below the root.
  MemoryUnderTest() { m_storage.CreateFolders(Root()); }
  Storage& Get() override { return m_storage; }
  path Root() const override { return "/velquor/storage-test"; }

 private:
  NQ::MemoryStorage m_storage;
};

// Takes the size from the open file itself and not from its name, so it also works on a file that
// has since been renamed over or removed. An empty file gives an empty string.
std::string ReadAll(StorageFile& file) {
  std::string bytes(file.Size(), '\0');
  file.ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

// Returns a marker text on failure, so a comparison with the expected contents fails and shows
// that the file could not be read.
std::string Contents(Storage& storage, const path& file) {
  std::string bytes;
  return storage.ReadWholeFile(file, bytes) ? bytes : "<unreadable>";
}

// The order in which a storage lists names is not part of the contract, so names are sorted before
// they are compared.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A failing ASSERT inside a check returns from that lambda alone, so the cases after it still run.
struct StorageCase {
  const char* name;
  std::function<void(Storage& storage, const path& root)> check;
};

const StorageCase kCases[] = {
    {"open modes",
     [](Storage& storage, const path& root) {
       const path file = root / "f.bin";
       // Neither of these modes makes a missing file; both answer with null and leave a text in
       // LastError.
       EXPECT_EQ(storage.Open(file, Mode::kRead), nullptr);
       EXPECT_EQ(storage.Open(file, Mode::kReadWrite), nullptr);
       EXPECT_FALSE(Storage::LastError().empty());
       ASSERT_TRUE(storage.WriteWholeFile(file, "abc"));
       // kCreate on a file that exists keeps its bytes. Of the modes tried here on an existing
       // file, kTruncate is the one that empties it, as the size of 0 further down shows.
       EXPECT_EQ(ReadAll(*storage.Open(file, Mode::kCreate)), "abc");
       EXPECT_EQ(ReadAll(*storage.Open(file, Mode::kReadWrite)), "abc");
       const std::unique_ptr<StorageFile> readOnly = storage.Open(file, Mode::kRead);
       EXPECT_FALSE(readOnly->WriteAt(0, "x", 1));
       EXPECT_FALSE(readOnly->Truncate(0));
       EXPECT_EQ(storage.Open(file, Mode::kTruncate)->Size(), 0u);
       EXPECT_EQ(storage.Open(root, Mode::kRead), nullptr);  // a folder
       // kTruncate makes a missing file but not the missing folder above it.
       EXPECT_EQ(storage.Open(root / "missing" / "f.bin", Mode::kTruncate), nullptr);
     }},
    {"positioned reads and writes",
     [](Storage& storage, const path& root) {
       const std::unique_ptr<StorageFile> file = storage.Open(root / "f.bin", Mode::kTruncate);
       // The file is empty, so writing 2 bytes at 4 leaves a gap: bytes 0 to 3 must read as zero
       // and the size becomes 6.
       ASSERT_TRUE(file->WriteAt(4, "xy", 2));
       // The length is given because the literal starts with a zero byte; without it the string
       // would end there and be empty.
       EXPECT_EQ(ReadAll(*file), std::string("\0\0\0\0xy", 6));
       ASSERT_TRUE(file->Append("z", 1));
       char bytes[4] = {};
       // Starts at a value no read here can give, so a count left unset would be noticed.
       size_t count = 99;
       // The file now holds 7 bytes, so 4 bytes from 5 reach past its end. The read reports
       // failure, yet hands over the 2 bytes there are and counts them.
       EXPECT_FALSE(file->ReadAt(5, bytes, 4, &count));
       EXPECT_EQ(count, 2u);
       EXPECT_EQ(std::string(bytes, 2), "yz");
       EXPECT_FALSE(file->ReadAt(100, bytes, 1, &count));
       EXPECT_EQ(count, 0u);
       // Reading nothing exactly at the end is a success, unlike a read that comes up short.
       EXPECT_TRUE(file->ReadAt(7, bytes, 0));
       ASSERT_TRUE(file->Truncate(5));
       EXPECT_EQ(ReadAll(*file), std::string("\0\0\0\0x", 5));
       // Growing from 5 back to 7 must give zeros, not the "yz" that the cut to 5 dropped.
       ASSERT_TRUE(file->Truncate(7));
       EXPECT_EQ(ReadAll(*file), std::string("\0\0\0\0x\0\0", 7));
       EXPECT_TRUE(file->Sync());
       EXPECT_EQ(storage.Stat(root / "f.bin").size, 7u);
     }},
    {"writes show in every open file of the name",
     [](Storage& storage, const path& root) {
       const std::unique_ptr<StorageFile> writer = storage.Open(root / "f.bin", Mode::kTruncate);
       // The reader is opened while the file is still empty, so it passes only if it sees the
       // later append and not the state at its opening.
       const std::unique_ptr<StorageFile> reader = storage.Open(root / "f.bin", Mode::kRead);
       ASSERT_TRUE(writer->Append("abc", 3));
       EXPECT_EQ(reader->Size(), 3u);
       EXPECT_EQ(ReadAll(*reader), "abc");
     }},
    {"a rename replaces a file while open files keep what they had",
     [](Storage& storage, const path& root) {
       ASSERT_TRUE(storage.WriteWholeFile(root / "old", "old"));
       ASSERT_TRUE(storage.WriteWholeFile(root / "new", "new"));
       // Opened before the rename. The name then leads to the new contents, while this open file
       // still reads "old".
       const std::unique_ptr<StorageFile> held = storage.Open(root / "old", Mode::kRead);
       ASSERT_TRUE(storage.Rename(root / "new", root / "old"));
       EXPECT_FALSE(storage.Exists(root / "new"));
       EXPECT_EQ(Contents(storage, root / "old"), "new");
       EXPECT_EQ(ReadAll(*held), "old");
       EXPECT_TRUE(storage.Rename(root / "old", root / "old"));
     }},
    {"renames that cannot be made",
     [](Storage& storage, const path& root) {
       ASSERT_TRUE(storage.WriteWholeFile(root / "f", "f"));
       ASSERT_TRUE(storage.CreateFolder(root / "d"));
       ASSERT_TRUE(storage.WriteWholeFile(root / "d" / "inside", "i"));
       // Four reasons for refusal in turn: no source, a folder in the place of the target, no
       // parent folder for the target, and a folder moved into itself. The two contents read
       // afterwards show that a refused rename leaves its source where it was.
       EXPECT_FALSE(storage.Rename(root / "missing", root / "g"));
       EXPECT_FALSE(storage.Rename(root / "f", root / "d"));
       EXPECT_FALSE(storage.Rename(root / "f", root / "nowhere" / "f"));
       EXPECT_FALSE(storage.Rename(root / "d", root / "d" / "below"));
       EXPECT_EQ(Contents(storage, root / "f"), "f");
       EXPECT_EQ(Contents(storage, root / "d" / "inside"), "i");
     }},
    {"a folder renames with everything in it",
     [](Storage& storage, const path& root) {
       ASSERT_TRUE(storage.CreateFolders(root / "a" / "b"));
       ASSERT_TRUE(storage.WriteWholeFile(root / "a" / "b" / "f", "deep"));
       ASSERT_TRUE(storage.Rename(root / "a", root / "z"));
       EXPECT_FALSE(storage.Exists(root / "a"));
       EXPECT_EQ(Contents(storage, root / "z" / "b" / "f"), "deep");
     }},
    {"removal",
     [](Storage& storage, const path& root) {
       ASSERT_TRUE(storage.WriteWholeFile(root / "f", "kept open"));
       // Removing the name does not take the bytes from a file that is already open.
       const std::unique_ptr<StorageFile> held = storage.Open(root / "f", Mode::kRead);
       EXPECT_TRUE(storage.Remove(root / "f"));
       EXPECT_FALSE(storage.Exists(root / "f"));
       EXPECT_EQ(ReadAll(*held), "kept open");
       // Remove fails when there is nothing to remove, while RemoveAll below counts the same
       // situation as success.
       EXPECT_FALSE(storage.Remove(root / "f"));
       ASSERT_TRUE(storage.CreateFolders(root / "d" / "e"));
       EXPECT_FALSE(storage.Remove(root / "d"));  // not empty
       EXPECT_TRUE(storage.RemoveAll(root / "d"));
       EXPECT_FALSE(storage.Exists(root / "d"));
       EXPECT_TRUE(storage.RemoveAll(root / "d"));  // nothing left to remove
     }},
    {"folders and listing",
     [](Storage& storage, const path& root) {
       EXPECT_TRUE(storage.CreateFolder(root / "d"));
       EXPECT_TRUE(storage.CreateFolder(root / "d"));  // already there
       // CreateFolder makes a single level, and "x" does not exist yet. CreateFolders makes both
       // levels further down.
       EXPECT_FALSE(storage.CreateFolder(root / "x" / "y"));
       ASSERT_TRUE(storage.WriteWholeFile(root / "f", "12345"));
       EXPECT_FALSE(storage.CreateFolder(root / "f"));
       // The system's "File exists" would read as if the folder were there.
       EXPECT_EQ(Storage::LastError(), "Cannot create the folder " + (root / "f").string() + ": a file has its name");
       EXPECT_FALSE(storage.CreateFolders(root / "f" / "g"));
       ASSERT_TRUE(storage.CreateFolders(root / "x" / "y"));
       std::vector<std::string> names;
       ASSERT_TRUE(storage.List(root, names));
       // The listing gives bare names of direct children; "y" inside "x" is not among them.
       EXPECT_EQ(Sorted(names), (std::vector<std::string>{"d", "f", "x"}));
       // Emptied first, so that the check below proves that a failed List adds no names.
       names.clear();
       EXPECT_FALSE(storage.List(root / "f", names));
       EXPECT_FALSE(storage.List(root / "missing", names));
       EXPECT_TRUE(names.empty());
       EXPECT_EQ(storage.Stat(root / "f").type, Type::kFile);
       EXPECT_EQ(storage.Stat(root / "f").size, 5u);
       // Dots and a trailing slash are resolved before the lookup: "x/../f" is the file "f", and
       // "x/" is the folder "x".
       EXPECT_EQ(storage.Stat(root / "x" / "y" / ".").type, Type::kFolder);
       EXPECT_EQ(storage.Stat(root / "x" / ".." / "f").type, Type::kFile);
       EXPECT_EQ(storage.Stat(root / "missing").type, Type::kMissing);
       EXPECT_TRUE(storage.IsFolder(root / "x/"));
     }},
    {"syncs",
     [](Storage& storage, const path& root) {
       EXPECT_TRUE(storage.SyncFolder(root));
       EXPECT_FALSE(storage.SyncFolder(root / "missing"));
     }},
    {"replacing a file",
     [](Storage& storage, const path& root) {
       ASSERT_TRUE(storage.WriteWholeFile(root / "settings", "old"));
       ASSERT_TRUE(storage.WriteWholeFile(root / "settings.tmp", "new"));
       EXPECT_TRUE(storage.ReplaceFile(root / "settings.tmp", root / "settings"));
       EXPECT_EQ(Contents(storage, root / "settings"), "new");
       // The first replacement used up settings.tmp, so the second has no source. It must fail and
       // leave the target as it is.
       EXPECT_FALSE(storage.ReplaceFile(root / "settings.tmp", root / "settings"));
       EXPECT_EQ(Contents(storage, root / "settings"), "new");
     }},
};

// The parameter is a function that makes a fixture, not a fixture, because one test run needs a
// new one for each case.
class StorageTest
    : public testing::TestWithParam<std::function<std::unique_ptr<StorageUnderTest>()>> {};

TEST_P(StorageTest, BehavesAsTheDiskDoes) {
  for (const StorageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cases reuse names such as "f" and "f.bin", and some expect them to be missing at first, so
    // what one case leaves behind must not reach the next.
    const std::unique_ptr<StorageUnderTest> storage = GetParam()();
    c.check(storage->Get(), storage->Root());
  }
}

INSTANTIATE_TEST_SUITE_P(
    DiskAndMemory, StorageTest,
    testing::Values([] { return std::unique_ptr<StorageUnderTest>(new DiskUnderTest); },
                    [] { return std::unique_ptr<StorageUnderTest>(new MemoryUnderTest); }),
    [](const auto& info) { return info.index == 0 ? std::string("Disk") : std::string("Memory"); });

// The disk says what its file system has free, with the system's error
// number behind a failure; a storage that cannot tell says so.
TEST(DiskStorageTest, TellsTheFreeBytesAndTheErrorNumberOfAFailure) {
  testing_support::TempFolder folder;
  NQ::DiskStorage disk;
  uint64_t free = 0;
  ASSERT_TRUE(disk.GetFreeBytes(folder.Path(), free)) << Storage::LastError();
  EXPECT_GT(free, 0u);
  EXPECT_FALSE(disk.GetFreeBytes(folder.Path() / "missing", free));
  EXPECT_EQ(Storage::LastErrorNumber(), ENOENT);
  EXPECT_EQ(disk.Open(folder.Path() / "missing", Mode::kRead), nullptr);
  EXPECT_EQ(Storage::LastErrorNumber(), ENOENT);
  // The failed open just before left ENOENT. A failure without a system error behind it must set
  // the number back to 0 and not leave the old one standing.
  EXPECT_FALSE(NQ::MemoryStorage().GetFreeBytes("/", free));
  EXPECT_EQ(Storage::LastErrorNumber(), 0);
}

// A link anywhere below the folder fails the open, whether it was there
// before a check or put there after it; the target outside is untouched.
TEST(DiskStorageTest, OpenBeneathFollowsNoLinkBelowTheFolder) {
  testing_support::TempFolder folder;
  testing_support::TempFolder outside;
  boost::filesystem::create_directories(folder.Path() / "sub");
  folder.WriteFile("sub/plain.bin", "p");
  outside.WriteFile("target.bin", "t");
  boost::filesystem::create_symlink(outside / "target.bin", folder / "sub/link.bin");
  boost::filesystem::create_symlink(outside / "missing.bin", folder / "sub/dangling.bin");
  boost::filesystem::create_symlink(outside.Path(), folder / "away");
  // This link leads back into the folder, and opening through it must fail all the same: the rule
  // is about links, not about where they end.
  boost::filesystem::create_symlink(folder / "sub", folder / "alias");
  struct Case {
    const char* inside;
    Mode mode;
    bool opens;
  };
  // Two plain paths open, one of them making a new file. The refused ones include
  // "sub/../sub/plain.bin", although it would end inside the folder, and "sub", which is a folder.
  // Following dangling.bin with kTruncate would create missing.bin outside.
  const Case cases[] = {
      {"sub/plain.bin", Mode::kRead, true},       {"sub/new.bin", Mode::kTruncate, true},
      {"sub/link.bin", Mode::kRead, false},       {"sub/link.bin", Mode::kTruncate, false},
      {"sub/dangling.bin", Mode::kTruncate, false}, {"away/target.bin", Mode::kReadWrite, false},
      {"away/fresh.bin", Mode::kCreate, false},   {"alias/plain.bin", Mode::kRead, false},
      {"sub/../sub/plain.bin", Mode::kRead, false}, {"sub", Mode::kRead, false},
      {"", Mode::kRead, false},
  };
  NQ::DiskStorage disk;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inside);
    EXPECT_EQ(disk.OpenBeneath(folder.Path(), c.inside, c.mode) != nullptr, c.opens) << Storage::LastError();
  }
  // Catches what a null result alone would not: a target emptied or created through a link before
  // the open was refused.
  EXPECT_EQ(outside.ReadFile("target.bin"), "t");
  EXPECT_FALSE(boost::filesystem::exists(outside / "missing.bin"));
  EXPECT_FALSE(boost::filesystem::exists(outside / "fresh.bin"));
}

TEST(ScopedStorageTest, PutsTheStorageInPlaceAndTheOldOneBack) {
  EXPECT_EQ(&Storage::Current(), &Storage::Disk());
  // Each storage is declared before the scope that uses it, so the scope ends first and the
  // current storage does not refer to a destroyed object.
  NQ::MemoryStorage outer;
  {
    NQ::ScopedStorage first(outer);
    EXPECT_EQ(&Storage::Current(), &outer);
    NQ::MemoryStorage inner;
    {
      NQ::ScopedStorage second(inner);
      EXPECT_EQ(&Storage::Current(), &inner);
    }
    // The inner scope puts back the storage it found, which is the outer one and not the disk.
    EXPECT_EQ(&Storage::Current(), &outer);
  }
  EXPECT_EQ(&Storage::Current(), &Storage::Disk());
}

}  // namespace
