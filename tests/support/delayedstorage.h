#pragma once
// DelayedStorage: a Storage for tests that wraps another one and holds its
// files' reads, or their writes of one length, back a while before they
// run, so that a test can make one step meet another under way (a save
// overtaking queued appends, a close meeting a read). It counts the reads
// under way: between a read's start, before its wait, and its end.
//
// Threads: any; it adds no lock of its own.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqstorage.h"

namespace testing_support {

class DelayedStorage : public NQ::Storage {
 public:
  struct Delays {
    std::chrono::milliseconds read{0};   // before every read
    std::chrono::milliseconds write{0};  // before every write of writeBytes
    size_t writeBytes = 0;
  };

  DelayedStorage(NQ::Storage& wrapped, Delays delays) : m_wrapped(wrapped), m_delays(delays) {}

  std::unique_ptr<NQ::StorageFile> Open(const path& file, OpenMode mode) override;
  Entry Stat(const path& name) const override { return m_wrapped.Stat(name); }
  bool List(const path& folder, std::vector<std::string>& names) const override {
    return m_wrapped.List(folder, names);
  }
  bool CreateFolder(const path& folder) override { return m_wrapped.CreateFolder(folder); }
  bool Remove(const path& name) override { return m_wrapped.Remove(name); }
  bool Rename(const path& from, const path& to) override { return m_wrapped.Rename(from, to); }
  bool SyncFolder(const path& folder) override { return m_wrapped.SyncFolder(folder); }

  int ReadsUnderWay() const { return m_reading; }

 private:
  class File;

  NQ::Storage& m_wrapped;
  const Delays m_delays;
  std::atomic<int> m_reading{0};
};

}  // namespace testing_support
