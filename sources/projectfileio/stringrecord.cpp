/*
 * Packs text behind a four-byte signed count and unpacks it again, checking the count against the
 * bytes present before copying.
 */
#include "projectfileio/stringrecord.h"

#include <cstdint>

#include "misc/littleendian.h"

namespace ProjectIO {

std::string EncodeStringRecord(std::string_view text) {
  const int32_t length = static_cast<int32_t>(text.size());
  std::string bytes(sizeof(length), '\0');
  LittleEndian::Store(bytes.data(), length);
  bytes.append(text);
  return bytes;
}

bool DecodeStringRecord(std::string_view bytes, std::string& text) {
  int32_t length = 0;
  if (bytes.size() < sizeof(length)) return false;
  length = LittleEndian::Load<int32_t>(bytes.data());
  // The subtraction cannot wrap, since the size check above has passed; bytes after the counted
  // text are ignored.
  if (length < 0 || static_cast<size_t>(length) > bytes.size() - sizeof(length)) return false;
  text.assign(bytes.substr(sizeof(length), static_cast<size_t>(length)));
  return true;
}

}  // namespace ProjectIO
