#pragma once
// A file of the current storage (nqstorage.h), the disk unless a test put
// another storage in place; open from construction to destruction. Paths
// are UTF-8 on this platform; positions and sizes are 64-bit. Used by one
// thread at a time.
//
// Like a C stream it buffers: small reads read ahead and small writes are
// gathered, so writes reach the storage (and show in other open files) at
// Flush, at a seek-and-write elsewhere, before a read, or at destruction.
// A write that fails, at once or while being flushed, fails every later
// write and every later Flush with that failure's cause (Storage::LastError),
// so a writer that checks only its last Flush, on whichever thread, still
// learns of it and why.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqfile.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace NQ {

class StorageFile;

class DiskFile : public IFile {
 public:
  // Opens at once; a failed open (missing file, refused access, a folder,
  // a mode out of range) leaves the file invalid and reports nothing.
  DiskFile(const boost::filesystem::path& path, MODE mode);
  // Holds no file (invalid) until an Open.
  DiskFile();
  ~DiskFile() override;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  const char* GetPointer() const override;
  char* GetPointer() override;
  // Closes the file held and opens the path again with `mode`.
  bool Open(const boost::filesystem::path& path, MODE mode) override;
  // Closes the file held and opens `inside` below `folder` as
  // Storage::OpenBeneath does: no symbolic link below the folder followed.
  bool OpenBeneath(const boost::filesystem::path& folder, const boost::filesystem::path& inside,
                   MODE mode);
  bool Valid() const override;
  void Seek(size_t position) const override;
  size_t Tell() const override;
  // The size including bytes not flushed yet; the position is unchanged.
  size_t GetSize() const override;
  bool Read(char* destination, size_t size, size_t* countRead = nullptr) const override;
  bool Write(const wchar_t* data, size_t size) override;
  bool Write(const char* data, size_t size) override;
  // Hands the gathered writes to the storage (not a sync to the disk);
  // false when they or an earlier write failed.
  bool Flush() override;

 private:
  void Close();
  // Closes the file held and opens anew with `open`, handed the storage's
  // form of `mode`; false (invalid) when `mode` is out of range or the open
  // fails.
  bool Reopen(MODE mode, const std::function<std::unique_ptr<StorageFile>(Storage::OpenMode)>& open);
  // Writes the gathered bytes out; false when the storage refused them.
  bool FlushWrites() const;
  // Records the storage's refusal just met: later writes and flushes fail.
  void RecordRefusal() const;
  // False, with the recorded refusal as this thread's last storage error.
  bool Refused() const;
  bool ReadThroughBuffer(char* destination, size_t size, size_t& count) const;

  std::unique_ptr<StorageFile> m_file;
  bool m_canRead = false;
  bool m_canWrite = false;
  bool m_appends = false;  // every write goes to the end
  // The position and the one buffer are the file's mutable state: reads,
  // seeks and tells are const operations of IFile.
  mutable uint64_t m_position = 0;
  mutable std::vector<char> m_buffer;  // read-ahead or gathered writes
  mutable uint64_t m_bufferStart = 0;  // file offset of m_buffer[0]
  mutable bool m_bufferHoldsWrites = false;
  mutable bool m_writeFailed = false;
  mutable std::string m_refusal;  // the cause of the write that failed
  mutable int m_refusalNumber = 0;
};

}  // namespace NQ
