#include "classroomsync/filechecksum.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "misc/base64.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace ClassroomChecksum {

namespace {

std::string EncodeCrc(uLong crc) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                  static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
  return Base64Encode(bytes, 4);
}

uLong CrcOf(uLong crc, const char* data, size_t size) {
  return crc32_z(crc, reinterpret_cast<const Bytef*>(data), size);
}

}  // namespace

std::string OfBytes(const char* data, size_t size) {
  return EncodeCrc(CrcOf(crc32_z(0L, Z_NULL, 0), data, size));
}

std::string OfFile(const NQ::FileHandle& file) {
  const size_t size = file.GetSize();
  if (const char* contents = file.GetPointerConst()) return OfBytes(contents, size);
  uLong crc = crc32_z(0L, Z_NULL, 0);
  std::vector<char> piece(std::min(size, kPieceBytes));
  file.Seek(0);
  size_t total = 0;
  while (total < size) {
    size_t count = 0;
    file.Read(piece.data(), std::min(piece.size(), size - total), &count);
    if (count == 0) break;
    crc = CrcOf(crc, piece.data(), count);
    total += count;
  }
  return EncodeCrc(crc);
}

}  // namespace ClassroomChecksum
