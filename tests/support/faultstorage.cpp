/*
 * Passes operations on to a wrapped storage while counting them, failing chosen ones and modelling
 * what a power cut would leave. For each name, m_live holds the file it refers to now and
 * m_durable the one it would refer to after a cut, both as indexes into m_durableContents. Syncing
 * a file updates its contents there, and syncing a folder updates its names. PowerCut writes the
 * durable state back and makes files opened earlier fail. One mutex guards all of this, for the
 * storage and its files alike.
 */
#include "support/faultstorage.h"

#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace testing_support {

namespace {

using NQ::Storage;

std::string ParentName(const std::string& name) {
  return Storage::path(name).parent_path().generic_string();
}

// The added slash keeps siblings apart: "a/bc" is not below "a/b", while "a/b/c" and "a/b" itself
// are.
bool IsBelow(const std::string& name, const std::string& folder) {
  return name == folder || name.starts_with(folder + "/");
}

}  // namespace

// Forwards to the wrapped file under the storage's lock, counting and
// failing as the storage decides; dead after a power cut.
class FaultStorage::File : public NQ::StorageFile {
 public:
  File(FaultStorage& storage, std::unique_ptr<NQ::StorageFile> wrapped, std::string name,
       int file, uint64_t generation)
      : m_storage(storage),
        m_wrapped(std::move(wrapped)),
        m_name(std::move(name)),
        m_file(file),
        m_generation(generation) {}

  bool ReadAt(uint64_t offset, void* destination, size_t length, size_t* count) const override {
    std::lock_guard<std::mutex> lock(m_storage.m_mutex);
    size_t read = 0;
    const bool whole = Alive() && m_wrapped->ReadAt(offset, destination, length, &read);
    // Adds whatever count the wrapped file reported, even if the read failed; a read after a power
    // cut adds zero.
    m_storage.m_bytesRead[m_name] += read;
    if (count) *count = read;
    return whole;
  }

  bool WriteAt(uint64_t offset, const void* data, size_t length) override {
    std::lock_guard<std::mutex> lock(m_storage.m_mutex);
    // Alive comes first, so a write to a dead file is neither counted as a step nor able to use up
    // a fault.
    if (!Alive() || !m_storage.Allow(Operation::kWrite, m_name)) return false;
    if (m_storage.IsShortWrite()) {
      // Half the data really lands before the failure is reported: a write of 9 bytes leaves 4.
      m_wrapped->WriteAt(offset, data, length / 2);
      return Storage::Fail("Injected short write");
    }
    return m_wrapped->WriteAt(offset, data, length);
  }

  uint64_t Size() const override {
    std::lock_guard<std::mutex> lock(m_storage.m_mutex);
    return Alive() ? m_wrapped->Size() : 0;
  }

  bool Truncate(uint64_t size) override {
    std::lock_guard<std::mutex> lock(m_storage.m_mutex);
    return Alive() && m_storage.Allow(Operation::kTruncate, m_name) && m_wrapped->Truncate(size);
  }

  bool Sync() override {
    std::lock_guard<std::mutex> lock(m_storage.m_mutex);
    if (!Alive() || !m_storage.Allow(Operation::kSync, m_name) || !m_wrapped->Sync()) return false;
    // Reached only after the wrapped sync succeeded, so a failed sync leaves the earlier durable
    // contents in place.
    m_storage.Synced(m_file, *m_wrapped);
    return true;
  }

 private:
  // REQUIRES: the storage's lock held.
  bool Alive() const {
    return m_generation == m_storage.m_generation ||
           Storage::Fail("The file was opened before the power cut");
  }

  FaultStorage& m_storage;
  const std::unique_ptr<NQ::StorageFile> m_wrapped;
  const std::string m_name;
  const int m_file;  // index of the durable contents; kNoFile for a read-only file
  const uint64_t m_generation;
};

FaultStorage::FaultStorage(NQ::Storage& wrapped) : m_wrapped(wrapped) {}

FaultStorage::~FaultStorage() = default;

void FaultStorage::FailNth(Operation operation, uint64_t nth, int errorNumber) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The empty name matches any file, and seen starts at 0, so nth counts matching steps from this
  // call on.
  m_faults.push_back({operation, {}, nth, 0, errorNumber});
}

void FaultStorage::FailNthOn(Operation operation, uint64_t nth, const path& name,
                             int errorNumber) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back({operation, ComparableName(name), nth, 0, errorNumber});
}

void FaultStorage::ShortWriteNth(uint64_t nth) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stored as an absolute count: after 5 writes, an nth of 2 cuts the seventh short.
  m_shortWriteAt = m_counts[Operation::kWrite] + nth;
}

void FaultStorage::CrashAtStep(uint64_t nth) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_crashAt = m_counts[Operation::kAnyStep] + nth;
}

// Counts attempts, including those that were made to fail.
uint64_t FaultStorage::GetCount(Operation operation) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_counts.find(operation);
  return found == m_counts.end() ? 0 : found->second;
}

uint64_t FaultStorage::GetBytesReadBelow(const path& folder) const {
  const std::string key = ComparableName(folder);
  std::lock_guard<std::mutex> lock(m_mutex);
  uint64_t bytes = 0;
  for (const auto& [name, read] : m_bytesRead) bytes += IsBelow(name, key) ? read : 0;
  return bytes;
}

// Requires the lock held, and runs before the wrapped operation so that a refused step changes
// nothing there. Each call advances both the operation's own count and the count of all steps.
bool FaultStorage::Allow(Operation operation, const std::string& name, const std::string& other) {
  ++m_counts[operation];
  const uint64_t step = ++m_counts[Operation::kAnyStep];
  // Unlike a single fault, this fails every step from the chosen one on, until PowerCut clears it.
  if (m_crashAt != 0 && step >= m_crashAt) return Fail("Injected crash");
  for (auto fault = m_faults.begin(); fault != m_faults.end(); ++fault) {
    const bool matches =
        (fault->operation == Operation::kAnyStep || fault->operation == operation) &&
        (fault->name.empty() || fault->name == name || fault->name == other);
    if (matches && ++fault->seen == fault->nth) {
      const int errorNumber = fault->errorNumber;
      // A fault fires once. Returning here also keeps later faults from counting this step, so two
      // calls of FailNth for the first write fail the first write and then the second.
      m_faults.erase(fault);
      return Fail("Injected failure", errorNumber);
    }
  }
  return true;
}

// Meaningful only straight after Allow has counted the write. The count is then at least 1, so an
// m_shortWriteAt of 0 matches nothing.
bool FaultStorage::IsShortWrite() { return m_counts[Operation::kWrite] == m_shortWriteAt; }

// Takes what the wrapped storage holds at first sight of a name as already durable, so it must run
// before an operation changes that name. A name that is no readable file gets kNoFile; a name
// already known is left alone.
void FaultStorage::Track(const std::string& key) {
  if (m_live.count(key)) return;
  int file = kNoFile;
  std::string contents;
  if (m_wrapped.IsFile(key) && m_wrapped.ReadWholeFile(key, contents)) {
    file = static_cast<int>(m_durableContents.size());
    m_durableContents.push_back(std::move(contents));
  }
  m_live[key] = m_durable[key] = file;
}

int& FaultStorage::Live(const std::string& key) {
  Track(key);
  return m_live[key];
}

// Copies the whole file, so that later writes without a sync do not reach the durable contents.
// Files opened for reading carry kNoFile and change nothing.
void FaultStorage::Synced(int file, const NQ::StorageFile& contents) {
  if (file == kNoFile) return;
  std::string bytes(contents.Size(), '\0');
  contents.ReadAt(0, bytes.data(), bytes.size());
  m_durableContents[static_cast<size_t>(file)] = std::move(bytes);
}

// Drops the names from both maps, so the next Track reads them afresh. Removing or renaming a
// folder therefore counts as durable at once, and PowerCut does not undo it.
void FaultStorage::ForgetBelow(const std::string& folderKey) {
  for (auto it = m_live.begin(); it != m_live.end();) {
    if (IsBelow(it->first, folderKey)) {
      m_durable.erase(it->first);
      it = m_live.erase(it);
    } else {
      ++it;
    }
  }
}

void FaultStorage::PowerCut() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [key, file] : m_durable) {
    if (file != kNoFile) {
      m_wrapped.WriteWholeFile(key, m_durableContents[static_cast<size_t>(file)]);
    } else if (m_wrapped.IsFile(key)) {
      m_wrapped.Remove(key);
    }
  }
  m_live.clear();
  m_durable.clear();
  m_durableContents.clear();
  m_faults.clear();
  m_shortWriteAt = 0;
  m_crashAt = 0;
  // Files from before the cut hold the old number and fail from now on. The operation counts and
  // bytes read are kept.
  ++m_generation;
}

std::unique_ptr<NQ::StorageFile> FaultStorage::Open(const path& file, OpenMode mode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool writes = mode != OpenMode::kRead;
  const std::string key = ComparableName(file);
  if (writes && !Allow(Operation::kOpen, key)) return nullptr;
  // Must come before the wrapped Open, which may create the file; tracked afterwards, a new file
  // would pass for a durable one.
  Track(key);
  std::unique_ptr<NQ::StorageFile> opened = m_wrapped.Open(file, mode);
  if (!opened) return nullptr;
  int& live = Live(key);
  if (live == kNoFile && writes) {
    // A new file: nothing of it is durable yet.
    live = static_cast<int>(m_durableContents.size());
    m_durableContents.emplace_back();
  }
  return std::make_unique<File>(*this, std::move(opened), key, writes ? live : kNoFile,
                                m_generation);
}

NQ::Storage::Entry FaultStorage::Stat(const path& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_wrapped.Stat(name);
}

bool FaultStorage::List(const path& folder, std::vector<std::string>& names) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_wrapped.List(folder, names);
}

bool FaultStorage::CreateFolder(const path& folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Folders are not tracked, so a created one survives PowerCut without any sync.
  return Allow(Operation::kCreateFolder, ComparableName(folder)) && m_wrapped.CreateFolder(folder);
}

bool FaultStorage::Remove(const path& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string key = ComparableName(name);
  if (!Allow(Operation::kRemove, key)) return false;
  if (m_wrapped.IsFolder(name)) {
    ForgetBelow(key);
    return m_wrapped.Remove(name);
  }
  Track(key);
  if (!m_wrapped.Remove(name)) return false;
  // Only the live name goes. Until the parent folder is synced, m_durable still has the file and
  // PowerCut brings it back.
  m_live[key] = kNoFile;
  return true;
}

bool FaultStorage::Rename(const path& from, const path& to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string source = ComparableName(from);
  const std::string target = ComparableName(to);
  if (!Allow(Operation::kRename, source, target)) return false;
  if (m_wrapped.IsFolder(from)) {
    ForgetBelow(source);
    ForgetBelow(target);
    return m_wrapped.Rename(from, to);
  }
  Track(source);
  Track(target);
  if (!m_wrapped.Rename(from, to)) return false;
  // The target takes over the source's file. If "a.tmp" is file 3 and "a" file 1, "a" is now live
  // as 3 but stays durable as 1 until SyncFolder, so a power cut in between restores the old "a".
  m_live[target] = m_live[source];
  m_live[source] = kNoFile;
  return true;
}

bool FaultStorage::GetFreeBytes(const path& folder, uint64_t& bytes) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_wrapped.GetFreeBytes(folder, bytes);
}

bool FaultStorage::SyncFolder(const path& folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string key = ComparableName(folder);
  if (!Allow(Operation::kSyncFolder, key) || !m_wrapped.SyncFolder(folder)) return false;
  for (const auto& [name, file] : m_live) {
    // Covers direct children only: syncing "d" settles "d/x" but not "d/s/x". Names gone since the
    // last sync are kNoFile in m_live, so their removal becomes durable here too.
    if (ParentName(name) == key) m_durable[name] = file;
  }
  return true;
}

}  // namespace testing_support
