#include "nqframework/nqfilesystem/zipformat.h"

namespace NQ::ZipFormat {

std::optional<std::span<const uint8_t>> FindExtraField(std::span<const uint8_t> extra,
                                                       uint16_t headerID) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint16_t id = LittleEndian::Load<uint16_t>(extra.data() + at);
    const size_t length = LittleEndian::Load<uint16_t>(extra.data() + at + 2);
    if (length > extra.size() - at - 4) return std::nullopt;
    if (id == headerID) return extra.subspan(at + 4, length);
    at += 4 + length;
  }
  return std::nullopt;
}

bool TakeUInt64(std::span<const uint8_t>& field, uint64_t& value) {
  if (field.size() < 8) return false;
  value = LittleEndian::Load<uint64_t>(field.data());
  field = field.subspan(8);
  return true;
}

}  // namespace NQ::ZipFormat
