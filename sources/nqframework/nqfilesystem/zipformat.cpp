#include "nqframework/nqfilesystem/zipformat.h"

namespace NQ::ZipFormat {

namespace {
uint16_t LoadUInt16(std::span<const uint8_t> in, size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}
}  // namespace

std::optional<std::span<const uint8_t>> FindExtraField(std::span<const uint8_t> extra,
                                                       uint16_t headerID) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint16_t id = LoadUInt16(extra, at);
    const size_t length = LoadUInt16(extra, at + 2);
    if (length > extra.size() - at - 4) return std::nullopt;
    if (id == headerID) return extra.subspan(at + 4, length);
    at += 4 + length;
  }
  return std::nullopt;
}

bool TakeUInt64(std::span<const uint8_t>& field, uint64_t& value) {
  if (field.size() < 8) return false;
  value = 0;
  for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(field[i]) << (8 * i);
  field = field.subspan(8);
  return true;
}

}  // namespace NQ::ZipFormat
