#pragma once
// What the three memory files share: a buffer, its logical size and a
// position. Reads copy what is there; writes overwrite in place and never
// grow the buffer (MemoryFileAppenable grows it). Ownership of the buffer
// is the subclass's business. Used by one thread at a time.
#include "nqframework/nqfilesystem/nqfile.h"

namespace NQ {

class MemoryFileBase : public IFile {
 public:
  MemoryFileBase(const MemoryFileBase&) = delete;
  MemoryFileBase& operator=(const MemoryFileBase&) = delete;

  const char* GetPointer() const override;
  char* GetPointer() override;
  // Memory files cannot be reopened: always false.
  bool Open(const boost::filesystem::path& path, MODE mode) override;
  bool Valid() const override;
  // Unchecked: a position past the end makes reads fail and, for the
  // appendable file, makes the next write grow the file up to it.
  void Seek(size_t position) const override;
  size_t Tell() const override;
  size_t GetSize() const override;
  // Copies the smaller of `size` and the bytes after the position and moves
  // the position past them; true only when all `size` bytes were there.
  bool Read(char* destination, size_t size, size_t* countRead = nullptr) const override;
  // Wide text has no place in memory files: always false.
  bool Write(const wchar_t* data, size_t size) override;
  // Writes only when all bytes fit before the end; otherwise writes nothing,
  // keeps the position and fails.
  bool Write(const char* data, size_t size) override;

 protected:
  MemoryFileBase(char* buffer, size_t size);

  // Copies `size` bytes to the position and moves past them.
  void WriteAtPosition(const char* data, size_t size);

  char* m_buffer;
  size_t m_size;
  mutable size_t m_position = 0;
};

}  // namespace NQ
