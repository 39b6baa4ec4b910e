#pragma once
// A Storage for tests that wraps another one (usually the disk or a
// MemoryStorage) and makes chosen operations fail: the nth call of one kind
// or the nth mutating step of any kind, a short write, or a crash (a step
// and every one after it fail). It counts the calls, so a test can run a
// save once to learn its steps and then fail each step in turn.
//
// PowerCut drops what a power failure would lose, by this model:
// - a file's contents are what they were at its last successful Sync (a
//   file that existed before this storage first saw it counts as synced as
//   it was then; a new file never synced is empty);
// - a file's name (its creation, a rename to or from it, its removal) stands
//   only once SyncFolder of its folder succeeded after the change; until
//   then the name keeps what it durably held before;
// - folders are created, renamed and removed durably at once; files inside
//   a renamed folder are taken as durable as they stand.
// Afterwards everything is durable, and files opened before the cut fail
// every call, as they would in a process that did not survive it.
//
// Mutating steps: opening for writing, WriteAt, Truncate, Sync, SyncFolder,
// Rename, Remove, CreateFolder. Reads, Stat and List never fail.
//
// Threads: any; one lock serialises every call, including the wrapped
// storage's.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqstorage.h"

namespace testing_support {

class FaultStorage : public NQ::Storage {
 public:
  enum class Operation : int {
    kOpen = 0,  // with a mode that may write
    kWrite,
    kTruncate,
    kSync,
    kSyncFolder,
    kRename,
    kRemove,
    kCreateFolder,
    kAnyStep,  // any of the above
  };

  explicit FaultStorage(NQ::Storage& wrapped);
  ~FaultStorage() override;

  // The nth call of `operation` from now (1: the next) fails, once, with
  // the system's error number `errorNumber` (LastErrorNumber; ENOSPC, say,
  // for a full disk).
  void FailNth(Operation operation, uint64_t nth, int errorNumber = 0);
  // The same, counting only calls on `name` (a file's calls count under the
  // name it was opened by; a rename under both of its names).
  void FailNthOn(Operation operation, uint64_t nth, const path& name, int errorNumber = 0);
  // The nth write from now stores the first half of its bytes and fails.
  void ShortWriteNth(uint64_t nth);
  // The nth mutating step from now and every step after it fail.
  void CrashAtStep(uint64_t nth);
  // Calls made so far (kAnyStep: every mutating step).
  uint64_t GetCount(Operation operation) const;
  // Bytes read so far from the files opened by a name at or below
  // `folder`, so a test can tell a reader that reads its files once from
  // one that reads them again.
  uint64_t GetBytesReadBelow(const path& folder) const;
  // Drops what was never made durable (see above); ends the crash and
  // forgets the faults still pending.
  void PowerCut();

  std::unique_ptr<NQ::StorageFile> Open(const path& file, OpenMode mode) override;
  Entry Stat(const path& name) const override;
  bool List(const path& folder, std::vector<std::string>& names) const override;
  bool CreateFolder(const path& folder) override;
  bool Remove(const path& name) override;
  bool Rename(const path& from, const path& to) override;
  bool SyncFolder(const path& folder) override;
  // The wrapped storage's answer.
  bool GetFreeBytes(const path& folder, uint64_t& bytes) const override;

 private:
  class File;
  static constexpr int kNoFile = -1;

  // REQUIRES: m_mutex held (for every private function).
  // Counts the call on the names given; false (with the reason recorded)
  // when it must fail.
  bool Allow(Operation operation, const std::string& name, const std::string& other = {});
  bool IsShortWrite();
  // The file a tracked name holds now, tracking it first.
  int& Live(const std::string& key);
  void Track(const std::string& key);
  void Synced(int file, const NQ::StorageFile& contents);
  void ForgetBelow(const std::string& folderKey);

  struct Fault {
    Operation operation;
    std::string name;  // "": calls on any name
    uint64_t nth;      // the matching call that fails
    uint64_t seen;     // matching calls so far
    int errorNumber;   // LastErrorNumber of the failure
  };

  NQ::Storage& m_wrapped;
  mutable std::mutex m_mutex;
  // Everything below is guarded by m_mutex.
  std::map<Operation, uint64_t> m_counts;
  std::map<std::string, uint64_t> m_bytesRead;  // by the name a file was opened by
  std::vector<Fault> m_faults;
  uint64_t m_shortWriteAt = 0;  // the write count that is short; 0: none
  uint64_t m_crashAt = 0;       // the step count from which all fail; 0: none
  uint64_t m_generation = 0;    // files of older generations are dead
  // Durable contents by file; a file is an index into this.
  std::vector<std::string> m_durableContents;
  // Tracked names (normalised) and the file they hold now and durably.
  std::map<std::string, int> m_live;
  std::map<std::string, int> m_durable;
};

}  // namespace testing_support
