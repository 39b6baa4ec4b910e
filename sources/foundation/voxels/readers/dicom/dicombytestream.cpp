#include "foundation/voxels/readers/dicom/dicombytestream.h"

#include <algorithm>
#include <cstring>

#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace {

// The first window holds a typical header whole; each refill doubles it up
// to the largest, so a walk over a long header or item table takes few
// reads, while the walk of a short header does not read the pixel data
// behind it (a walk comes before every plane read).
constexpr size_t kFirstWindowBytes = 8 * 1024;
constexpr size_t kLargestWindowBytes = 64 * 1024;

}  // namespace

DICOMByteStream::DICOMByteStream(const NQ::StorageFile& file)
    : m_file(file), m_size(file.Size()), m_nextWindow(kFirstWindowBytes) {}

bool DICOMByteStream::Seek(uint64_t offset) {
  if (offset > m_size) return false;
  m_position = offset;
  return true;
}

bool DICOMByteStream::Skip(uint64_t length) {
  if (length > m_size - m_position) return false;
  m_position += length;
  return true;
}

bool DICOMByteStream::Fill(uint64_t offset, size_t length) {
  if (offset >= m_windowStart && offset - m_windowStart + length <= m_window.size()) return true;
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(std::max(length, m_nextWindow), m_size - offset));
  m_nextWindow = std::min(2 * m_nextWindow, kLargestWindowBytes);
  m_window.resize(bytes);
  m_windowStart = offset;
  size_t count = 0;
  if (!m_file.ReadAt(offset, m_window.data(), bytes, &count)) m_window.resize(count);
  return length <= m_window.size();
}

bool DICOMByteStream::Read(void* destination, size_t length) {
  if (length == 0) return true;
  if (length > m_size - m_position || !Fill(m_position, length)) return false;
  std::memcpy(destination, m_window.data() + (m_position - m_windowStart), length);
  m_position += length;
  return true;
}

bool DICOMByteStream::ReadU16(uint16_t& value, bool bigEndian) {
  unsigned char bytes[2];
  if (!Read(bytes, 2)) return false;
  if (bigEndian) std::swap(bytes[0], bytes[1]);
  value = LittleEndian::Load<uint16_t>(bytes);
  return true;
}

bool DICOMByteStream::ReadU32(uint32_t& value, bool bigEndian) {
  unsigned char bytes[4];
  if (!Read(bytes, 4)) return false;
  if (bigEndian) std::reverse(bytes, bytes + 4);
  value = LittleEndian::Load<uint32_t>(bytes);
  return true;
}
