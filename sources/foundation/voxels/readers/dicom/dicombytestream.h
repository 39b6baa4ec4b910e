#pragma once
// DICOMByteStream: a read position over one open file for the DICOM header
// walk and the item walk of compressed pixel data. Every read and skip is
// bounded by the file's size: one that would pass the end fails and leaves
// the position where it was, so a walk over a damaged file ends instead of
// reading past it or looping. Reads go through a small window of the file,
// as the walks take a few bytes at a time; the window starts at a typical
// header's size and grows with each refill.
//
// One thread at a time; the file must outlive the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace NQ {
class StorageFile;
}

class DICOMByteStream {
 public:
  explicit DICOMByteStream(const NQ::StorageFile& file);

  uint64_t Size() const { return m_size; }
  uint64_t Position() const { return m_position; }
  bool AtEnd() const { return m_position >= m_size; }
  // False (position unchanged) for an offset past the end.
  bool Seek(uint64_t offset);
  // False (position unchanged) when fewer than `length` bytes remain.
  bool Skip(uint64_t length);
  bool Read(void* destination, size_t length);
  // Unsigned integers stored little endian, or big endian when asked.
  bool ReadU16(uint16_t& value, bool bigEndian = false);
  bool ReadU32(uint32_t& value, bool bigEndian = false);

 private:
  bool Fill(uint64_t offset, size_t length);

  const NQ::StorageFile& m_file;
  uint64_t m_size;
  uint64_t m_position = 0;
  uint64_t m_windowStart = 0;
  std::vector<unsigned char> m_window;
  size_t m_nextWindow;  // bytes the next refill reads, at least
};
