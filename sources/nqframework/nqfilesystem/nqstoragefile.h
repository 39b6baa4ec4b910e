#pragma once
// NQ::StorageFile: one open file of a Storage. Every transfer names its
// offset, so there is no shared position: several threads may read at once,
// and reads may run while writers write. Writes to ranges that do not
// overlap may come from several threads at once; size changes (Truncate)
// come from one thread with no write running.
//
// Contents written are visible to every open file of the same name at once;
// they are durable only after Sync (see nqstorage.h). Failures are false
// results with the reason in Storage::LastError.
#include <cstddef>
#include <cstdint>

namespace NQ {

class StorageFile {
 public:
  virtual ~StorageFile() = default;

  // Reads up to `length` bytes at `offset`; `count` (when given) receives
  // the bytes read. True only when all `length` bytes were read.
  virtual bool ReadAt(uint64_t offset, void* destination, size_t length,
                      size_t* count = nullptr) const = 0;
  // Writes all `length` bytes at `offset`; a gap before it reads as zeros.
  // False when any byte could not be written, in which case a prefix of
  // the bytes may have been written. A file opened for reading only fails.
  virtual bool WriteAt(uint64_t offset, const void* data, size_t length) = 0;
  // The size in bytes; 0 when it cannot be had.
  virtual uint64_t Size() const = 0;
  // Cuts or extends (with zeros) the file to `size` bytes.
  virtual bool Truncate(uint64_t size) = 0;
  // Makes the contents durable.
  virtual bool Sync() = 0;
  // Starts writing `length` bytes at `offset` to the device without waiting,
  // so that a later Sync has less left to wait for. Only a hint: nothing is
  // durable before Sync, and a storage without a device ignores it.
  virtual void StartWriteback(uint64_t offset, uint64_t length) {}

  // WriteAt at the current end.
  bool Append(const void* data, size_t length);
};

}  // namespace NQ
