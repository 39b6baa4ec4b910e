/*
 * Walks the header entry by entry while a running part number and byte offset step through the
 * parts behind it, collecting the doubles of the range parts. Each size is checked before the
 * bytes it covers are read, and each refusal goes through one helper that empties the result.
 */
#include "foundation/voxels/readers/tiff/imagejranges.h"

#include <cstring>

namespace {

constexpr uint32_t kIJMagic = 0x494a494a;   // "IJIJ"
constexpr uint32_t kIJRanges = 0x72616e67;  // "rang"
constexpr size_t kIJMagicBytes = 4;
constexpr size_t kIJEntryBytes = 8;

uint64_t IJWord(const uint8_t* raw, size_t bytes, bool bigEndian) {
  uint64_t value = 0;
  for (size_t b = 0; b < bytes; ++b) value |= uint64_t(raw[b]) << (8 * (bigEndian ? bytes - 1 - b : b));
  return value;
}

double IJDouble(const uint8_t* raw, bool bigEndian) {
  const uint64_t bits = IJWord(raw, sizeof(double), bigEndian);
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool RefuseIJMetadata(const char* why, std::vector<double>& ranges, std::string& problem) {
  ranges.clear();
  problem = std::string("ImageJ's metadata tag is damaged: ") + why;
  return false;
}

}  // namespace

namespace ImageJRanges {

bool Read(const std::vector<uint8_t>& data, const std::vector<uint32_t>& counts, bool bigEndian,
          std::vector<double>& ranges, std::string& problem) {
  ranges.clear();
  problem.clear();
  if (data.empty() && counts.empty()) return true;
  // A header of 20 bytes passes: 20 - 4 = 16, two entries of 8. The test against 4 comes first
  // because the unsigned subtraction would otherwise wrap.
  if (counts.empty() || counts[0] < kIJMagicBytes || (counts[0] - kIJMagicBytes) % kIJEntryBytes != 0 ||
      counts[0] > data.size())
    return RefuseIJMetadata("its header does not fit", ranges, problem);
  if (IJWord(data.data(), 4, bigEndian) != kIJMagic) return RefuseIJMetadata("it does not start with IJIJ", ranges, problem);
  size_t part = 1;            // index into counts
  uint64_t offset = counts[0];  // where the next part starts
  for (size_t entry = kIJMagicBytes; entry < counts[0]; entry += kIJEntryBytes) {
    const uint32_t type = static_cast<uint32_t>(IJWord(data.data() + entry, 4, bigEndian));
    const uint64_t parts = IJWord(data.data() + entry + 4, 4, bigEndian);
    // part never exceeds counts.size(), so the subtraction cannot wrap; the test also bounds the
    // loop below, whatever count the file claims.
    if (parts > counts.size() - part) return RefuseIJMetadata("it names more parts than it counts", ranges, problem);
    for (uint64_t i = 0; i < parts; ++i, ++part) {
      const uint32_t bytes = counts[part];
      // offset never passes data.size(), so comparing with the remainder is exact where a sum
      // might overflow.
      if (bytes > data.size() - offset) return RefuseIJMetadata("a part runs past its end", ranges, problem);
      if (type == kIJRanges) {
        if (bytes % sizeof(double) != 0) return RefuseIJMetadata("a range part is not whole numbers", ranges, problem);
        for (uint32_t b = 0; b < bytes; b += sizeof(double)) ranges.push_back(IJDouble(data.data() + offset + b, bigEndian));
      }
      // Parts of other types move the offset too, since later parts are found only by adding up
      // the sizes before them.
      offset += bytes;
    }
  }
  return true;
}

}  // namespace ImageJRanges
