#pragma once
// The value the engine passes around for an open file: shared ownership of
// an IFile plus the path it was opened from (an archive entry's name for a
// file from a zip archive, empty for the empty handle and for memory
// files made on the spot). Copies share the file and its position; the
// file goes with the last copy. A handle has no lock: copies used on
// different threads are serialised by their users.
//
// Besides forwarding the file's operations, a handle reads and writes
// single values little-endian, text
// lines and LZ4-compressed blocks. Every operation reports failure through
// its result; on the empty handle reads and writes fail, sizes are 0 and
// pointers null.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqfile.h"

namespace NQ {

class FileHandle {
 public:
  // The empty handle.
  FileHandle();
  // Takes ownership of `file`.
  explicit FileHandle(IFile* file, const boost::filesystem::path& path = {});

  // True when there is a file and the file is valid.
  bool Valid() const;
  // Drops this handle's share of the file; the path stays.
  void Close();
  const boost::filesystem::path& GetPath() const;
  // Reopens the file with a new mode; the handle's path stays as it is.
  bool Open(const boost::filesystem::path& path, IFile::MODE mode);

  char* GetPointer();
  const char* GetPointerConst() const;
  size_t GetSize() const;
  void Seek(size_t position) const;
  size_t Tell() const;
  // False when buffered or earlier writes could not be stored.
  bool Flush();
  bool Read(char* destination, size_t size, size_t* countRead = nullptr) const;
  bool Write(const char* data, size_t size);
  // Writes `size` bytes (not characters) of the wide text as they lie in
  // memory.
  bool Write(const wchar_t* data, size_t size);

  // One value each, in the machine's byte order, nothing between values.
  // A bool is written as 0 or 1; any non-zero byte reads as true.
  bool ReadBool(bool& value) const;
  bool ReadByte(int8_t& value) const;
  bool ReadInt16(int16_t& value) const;
  bool ReadUInt16(uint16_t& value) const;
  bool ReadInt(int32_t& value) const;
  bool ReadUInt(uint32_t& value) const;
  bool ReadInt64(int64_t& value) const;
  bool ReadUInt64(uint64_t& value) const;
  bool ReadFloat(float& value) const;
  bool ReadDouble(double& value) const;
  bool WriteBool(bool value);
  bool WriteByte(int8_t value);
  bool WriteInt16(int16_t value);
  bool WriteUInt16(uint16_t value);
  bool WriteInt(int32_t value);
  bool WriteUInt(uint32_t value);
  bool WriteInt64(int64_t value);
  bool WriteUInt64(uint64_t value);
  bool WriteFloat(float value);
  bool WriteDouble(double value);

  // Reads an int32 length and that many bytes. A negative length, or one
  // larger than the bytes left in the file, fails before anything is
  // allocated (logged as corrupt data).
  bool ReadString(std::string& text) const;
  // Writes the bytes only: no length, no terminating zero. Not the inverse
  // of ReadString; length-prefixed strings belong to the serialisation
  // layer.
  bool WriteString(const std::string& text);
  // Reads up to and including `delimiter` (not stored) or until a read
  // fails. With the default delimiter a trailing "\r" is dropped, so both
  // line ends read the same.
  void ReadLine(std::string& line, char delimiter = '\n') const;

  // Compressed block: an int32 stored size, then that many bytes of one
  // LZ4 block, or -1 and the `size` raw bytes when compression does not
  // shrink the data. The uncompressed size is not stored: the reader
  // supplies it. Blocks must be smaller than 0x7E000000 bytes; larger ones
  // raise an assertion report and fail.
  bool WriteCompressed(const char* data, size_t size);
  // Restores exactly `size` bytes. `count` receives the stored size of a
  // compressed block, or the raw bytes read. A stored size beyond the end
  // of the file or a block that does not decode to `size` bytes fails
  // without touching memory outside `destination`.
  bool ReadCompressed(char* destination, size_t size, size_t* count = nullptr) const;

 private:
  template <typename T>
  bool ReadValue(T& value) const;
  template <typename T>
  bool WriteValue(T value);
  // Bytes between the position and the end of the file.
  size_t Remaining() const;

  std::shared_ptr<IFile> m_file;
  boost::filesystem::path m_path;
};

using FileHandleList = std::vector<FileHandle>;

}  // namespace NQ
