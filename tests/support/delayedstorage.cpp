/*
 * Wraps each opened file so that its reads, and its writes of one chosen length, sleep before they
 * are forwarded. The files count their reads in the storage's own counter by reference, so the
 * storage must outlive them.
 */
#include "support/delayedstorage.h"

#include <thread>
#include <utility>

#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace testing_support {

class DelayedStorage::File : public NQ::StorageFile {
 public:
  File(std::unique_ptr<NQ::StorageFile> file, const Delays& delays, std::atomic<int>& reading)
      : m_file(std::move(file)), m_delays(delays), m_reading(reading) {}

  bool ReadAt(uint64_t offset, void* destination, size_t length, size_t* count) const override {
    // Counted before the sleep, so a test can already see the read while it waits.
    ++m_reading;
    std::this_thread::sleep_for(m_delays.read);
    const bool read = m_file->ReadAt(offset, destination, length, count);
    --m_reading;
    return read;
  }
  bool WriteAt(uint64_t offset, const void* data, size_t length) override {
    // The length must match exactly: with writeBytes at 4096, a write of 4095 is not delayed.
    if (length == m_delays.writeBytes) std::this_thread::sleep_for(m_delays.write);
    return m_file->WriteAt(offset, data, length);
  }
  uint64_t Size() const override { return m_file->Size(); }
  bool Truncate(uint64_t size) override { return m_file->Truncate(size); }
  bool Sync() override { return m_file->Sync(); }

 private:
  std::unique_ptr<NQ::StorageFile> m_file;
  const Delays m_delays;
  std::atomic<int>& m_reading;
};

std::unique_ptr<NQ::StorageFile> DelayedStorage::Open(const path& file, OpenMode mode) {
  std::unique_ptr<NQ::StorageFile> opened = m_wrapped.Open(file, mode);
  return opened ? std::make_unique<File>(std::move(opened), m_delays, m_reading) : nullptr;
}

}  // namespace testing_support
