#pragma once
// A file on disk, open from construction to destruction. Paths are UTF-8
// on this platform; seek and tell are 64-bit. Used by one thread at a time.
#include <cstdio>

#include "nqframework/nqfilesystem/nqfile.h"

namespace NQ {

class DiskFile : public IFile {
 public:
  // Opens at once; a failed open (missing file, refused access, a mode out
  // of range) leaves the file invalid and reports nothing.
  DiskFile(const boost::filesystem::path& path, MODE mode);
  ~DiskFile() override;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  const char* GetPointer() const override;
  char* GetPointer() override;
  // Closes the stream held and opens the path again with `mode`.
  bool Open(const boost::filesystem::path& path, MODE mode) override;
  bool Valid() const override;
  void Seek(size_t position) const override;
  size_t Tell() const override;
  // Seeks to the end and back; the position is unchanged afterwards.
  size_t GetSize() const override;
  bool Read(char* destination, size_t size, size_t* countRead = nullptr) const override;
  bool Write(const wchar_t* data, size_t size) override;
  bool Write(const char* data, size_t size) override;
  void Flush() override;

 private:
  void CloseStream();

  FILE* m_stream = nullptr;
};

}  // namespace NQ
