/*
 * Drives the fault-injecting storage over a memory storage and checks both what the calls report
 * and what reaches the storage underneath. Faults are armed first, steps are then made through the
 * wrapper, and stored bytes are mostly read back from the wrapped storage directly, past any
 * fault. The power cut cases come from a table, each run on fresh storages.
 */
#include "support/faultstorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "nqframework/nqfilesystem/nqmemorystorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace {

using testing_support::FaultStorage;
using Operation = FaultStorage::Operation;
using Mode = NQ::Storage::OpenMode;

// A fault storage over a memory storage holding the folder "/d".
class FaultStorageTest : public testing::Test {
 protected:
  // Made in the wrapped storage directly, so it adds nothing to the step counts checked below.
  FaultStorageTest() { memory_.CreateFolder("/d"); }

  // A failed read gives a marker, which keeps a file that is gone apart from one that is there but
  // empty.
  std::string Contents(const std::string& name) {
    std::string bytes;
    return memory_.ReadWholeFile(name, bytes) ? bytes : "<missing>";
  }

  // Must stay declared before faults_, which holds a reference to it: built first, destroyed last.
  NQ::MemoryStorage memory_;
  FaultStorage faults_{memory_};
};

TEST_F(FaultStorageTest, FailsTheNthCallOfAKindOrOnAName) {
  faults_.FailNth(Operation::kWrite, 2);
  const std::unique_ptr<NQ::StorageFile> file = faults_.Open("/d/f", Mode::kTruncate);
  EXPECT_TRUE(file->Append("a", 1));
  EXPECT_FALSE(file->Append("b", 1));
  EXPECT_EQ(NQ::Storage::LastError(), "Injected failure");
  EXPECT_TRUE(file->Append("c", 1));
  EXPECT_EQ(Contents("/d/f"), "ac");

  faults_.FailNthOn(Operation::kRename, 1, "/d/g");
  // This rename does not touch the watched name, so it leaves the fault pending; the next has it
  // as its target and fails, and the third passes because a fault fires once.
  EXPECT_TRUE(faults_.Rename("/d/f", "/d/h"));
  EXPECT_FALSE(faults_.Rename("/d/h", "/d/g"));
  EXPECT_TRUE(faults_.Rename("/d/h", "/d/g"));

  faults_.FailNth(Operation::kAnyStep, 1);
  EXPECT_FALSE(faults_.CreateFolder("/d/e"));
  EXPECT_EQ(faults_.GetCount(Operation::kWrite), 3u);
  EXPECT_EQ(faults_.GetCount(Operation::kRename), 3u);
  // 1 open + 3 writes + 3 renames + 1 folder = 8: the calls made to fail are counted too.
  EXPECT_EQ(faults_.GetCount(Operation::kAnyStep), 8u);  // with the open and the folder
}

TEST_F(FaultStorageTest, AShortWriteStoresHalfItsBytes) {
  faults_.ShortWriteNth(1);
  EXPECT_FALSE(faults_.WriteWholeFile("/d/f", "abcdef"));
  EXPECT_EQ(Contents("/d/f"), "abc");
}

TEST_F(FaultStorageTest, ACrashFailsEveryStepUntilThePowerCut) {
  faults_.CrashAtStep(2);
  EXPECT_TRUE(faults_.CreateFolder("/d/e"));
  // The folder was step 1, so the crash begins inside this call and still holds for the removal
  // after it.
  EXPECT_FALSE(faults_.WriteWholeFile("/d/f", "x"));
  EXPECT_FALSE(faults_.Remove("/d/e"));
  EXPECT_TRUE(faults_.IsFolder("/d/e"));  // reads go on
  faults_.PowerCut();
  EXPECT_TRUE(faults_.Remove("/d/e"));
}

// What a power cut keeps, by the model in faultstorage.h. Every case starts
// from "/d/old" holding "old", durable.
struct PowerCutCase {
  const char* name;
  std::function<void(FaultStorage&)> act;
  std::string old;  // "/d/old" afterwards; "<missing>" when gone
  std::string made;  // "/d/new" afterwards
};

// Appends, so "old" becomes "old+more" in an existing file. With `sync` only the contents become
// durable; the name of a new file still needs a SyncFolder from the caller.
bool Write(FaultStorage& storage, const char* name, const char* bytes, bool sync) {
  const std::unique_ptr<NQ::StorageFile> file = storage.Open(name, Mode::kCreate);
  return file->Append(bytes, std::strlen(bytes)) && (!sync || file->Sync());
}

const PowerCutCase kPowerCuts[] = {
    {"unsynced append", [](FaultStorage& s) { Write(s, "/d/old", "+more", false); }, "old",
     "<missing>"},
    {"synced append", [](FaultStorage& s) { Write(s, "/d/old", "+more", true); }, "old+more",
     "<missing>"},
    {"new file without a folder sync", [](FaultStorage& s) { Write(s, "/d/new", "new", true); },
     "old", "<missing>"},
    {"new file with a folder sync",
     [](FaultStorage& s) {
       Write(s, "/d/new", "new", true);
       s.SyncFolder("/d");
     },
     "old", "new"},
    {"new file whose contents were never synced",
     [](FaultStorage& s) {
       Write(s, "/d/new", "new", false);
       s.SyncFolder("/d");
     },
     "old", ""},
    {"rename over without a folder sync",
     [](FaultStorage& s) {
       Write(s, "/d/new", "new", true);
       // Neither the creation of "/d/new" nor this rename is durable, so the cut undoes both,
       // although the contents were synced.
       s.Rename("/d/new", "/d/old");
     },
     "old", "<missing>"},
    {"rename over with a folder sync",
     [](FaultStorage& s) {
       Write(s, "/d/new", "new", true);
       s.ReplaceFile("/d/new", "/d/old");
     },
     "new", "<missing>"},
    {"removal without a folder sync", [](FaultStorage& s) { s.Remove("/d/old"); }, "old",
     "<missing>"},
    {"removal with a folder sync",
     [](FaultStorage& s) {
       s.Remove("/d/old");
       s.SyncFolder("/d");
     },
     "<missing>", "<missing>"},
};

TEST_F(FaultStorageTest, APowerCutKeepsOnlyWhatWasMadeDurable) {
  for (const PowerCutCase& c : kPowerCuts) {
    SCOPED_TRACE(c.name);
    NQ::MemoryStorage memory;
    memory.CreateFolder("/d");
    // Written before the fault storage exists, so these bytes count as already durable.
    memory.WriteWholeFile("/d/old", "old");
    FaultStorage faults(memory);
    c.act(faults);
    faults.PowerCut();
    std::string bytes;
    EXPECT_EQ(memory.ReadWholeFile("/d/old", bytes) ? bytes : "<missing>", c.old);
    EXPECT_EQ(memory.ReadWholeFile("/d/new", bytes) ? bytes : "<missing>", c.made);
  }
}

TEST_F(FaultStorageTest, FilesOpenedBeforeAPowerCutAreDead) {
  const std::unique_ptr<NQ::StorageFile> file = faults_.Open("/d/f", Mode::kTruncate);
  ASSERT_TRUE(file->Append("x", 1));
  faults_.PowerCut();
  char byte = 0;
  EXPECT_FALSE(file->ReadAt(0, &byte, 1));
  EXPECT_FALSE(file->Append("y", 1));
  EXPECT_FALSE(file->Sync());
  // Size has no way to report failure, so a dead file shows as empty, though one byte was
  // appended.
  EXPECT_EQ(file->Size(), 0u);
}

}  // namespace
