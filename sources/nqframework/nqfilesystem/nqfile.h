#pragma once
// The abstract file behind every read and write of the engine's own file
// layer: files on disk (DiskFile) and three kinds of memory file. Nobody
// holds an IFile by itself; FileHandle shares ownership of one.
//
// Failures are false results, never exceptions or log lines. The position
// is the implementation's mutable state, so Read, Seek and Tell are const.
// An IFile has no lock: one thread uses a file at a time, and whoever shares
// a file across threads serialises the calls.
#include <cstddef>
#include <cstdint>

#include <boost/filesystem/path.hpp>

namespace NQ {

class IFile {
 public:
  // Open modes; every mode transfers bytes untranslated.
  enum MODE : int32_t {
    FILE_READ = 0,           // read an existing file
    FILE_WRITE = 1,          // create or truncate, write
    FILE_APPEND = 2,         // create or keep, write at the end
    FILE_APPEND_PLUS = 3,    // create or keep, read anywhere, write at the end
    FILE_READ_UPDATE = 4,    // read and write an existing file
    FILE_WRITE_UPDATE = 5,   // create or truncate, read and write
    FILE_APPEND_UPDATE = 6,  // as FILE_APPEND_PLUS
  };

  virtual ~IFile();

  // The contents in memory, or null when the file does not live in memory.
  virtual const char* GetPointer() const = 0;
  // The same, writable; null where writing through a pointer is not allowed.
  virtual char* GetPointer() = 0;
  // Reopens the file with a new mode; only disk files can.
  virtual bool Open(const boost::filesystem::path& path, MODE mode) = 0;
  // True while the stream or buffer is set. Only Valid, GetPointer and the
  // destructor may be called on an invalid file.
  virtual bool Valid() const = 0;
  // Absolute position from the start.
  virtual void Seek(size_t position) const = 0;
  virtual size_t Tell() const = 0;
  virtual size_t GetSize() const = 0;
  // Reads up to `size` bytes; `countRead` (when given) receives the count
  // copied. True only when all `size` bytes were read.
  virtual bool Read(char* destination, size_t size, size_t* countRead = nullptr) const = 0;
  // Writes `size` bytes (a byte count, not a character count) starting at
  // the wide text. Wide text never goes into the engine's formats; this
  // exists for callers that dump a wide buffer as it is in memory.
  virtual bool Write(const wchar_t* data, size_t size) = 0;
  // True only when all `size` bytes were written.
  virtual bool Write(const char* data, size_t size) = 0;
  // Hands buffered writes on. False when they, or an earlier write, could
  // not be stored: a writer that must not keep a cut file checks it last.
  virtual bool Flush();
};

}  // namespace NQ
