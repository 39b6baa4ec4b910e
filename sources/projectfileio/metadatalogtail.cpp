/*
 * Picks the log with the highest number in a folder, reads it whole and steps from record header
 * to record header to its end. NewestLogEndsWhole supplies the bytes and EndsWhole judges them;
 * neither keeps state between calls. The walk trusts no length before checking it against both the
 * block and the bytes left.
 */
#include "projectfileio/metadatalogtail.h"

#include <cstdint>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqstorage.h"

namespace ProjectIO {
namespace {

constexpr size_t kBlockSize = 32768;
constexpr size_t kHeaderSize = 7;  // checksum (4), length (2), type (1)
enum RecordType : uint8_t { kZero = 0, kFull = 1, kFirst = 2, kMiddle = 3, kLast = 4 };

// The newest log of the folder, by its number; empty when there is none.
boost::filesystem::path NewestLog(const boost::filesystem::path& folder) {
  boost::filesystem::path newest;
  uint64_t highest = 0;
  boost::system::error_code error;
  for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= 4 || !name.ends_with(".log")) continue;
    const std::string digits = name.substr(0, name.size() - 4);
    // Eighteen digits stay below 10^18, so std::stoull cannot overflow and throw on an odd file
    // name.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18) continue;
    const uint64_t number = std::stoull(digits);
    if (newest.empty() || number > highest) newest = it->path(), highest = number;
  }
  return newest;
}

}  // namespace

bool MetadataLogTail::NewestLogEndsWhole(const boost::filesystem::path& folder) {
  const boost::filesystem::path log = NewestLog(folder);
  if (log.empty()) return true;
  std::string bytes;
  return NQ::Storage::Current().ReadWholeFile(log, bytes) && EndsWhole(bytes);
}

bool MetadataLogTail::EndsWhole(std::string_view log) {
  bool inRecord = false;  // after a first fragment, before its last
  size_t at = 0;
  while (at < log.size()) {
    // A header never straddles two blocks. At 32765 only 3 bytes are left, fewer than the 7 of a
    // header, so the walk goes on at 32768.
    const size_t leftInBlock = kBlockSize - at % kBlockSize;
    if (leftInBlock < kHeaderSize) {  // the block's zero trailer
      at += leftInBlock;
      continue;
    }
    if (log.size() - at < kHeaderSize) return false;
    // The low byte comes first: 0x34 then 0x12 gives 0x1234, or 4660. The casts keep bytes above
    // 127 from turning negative.
    const size_t length = static_cast<uint8_t>(log[at + 4]) | static_cast<uint8_t>(log[at + 5]) << 8;
    const auto type = static_cast<uint8_t>(log[at + 6]);
    if (type == kZero && length == 0) {  // space a writer set aside and never filled
      at += leftInBlock;
      continue;
    }
    if (kHeaderSize + length > leftInBlock || kHeaderSize + length > log.size() - at) return false;
    const bool continues = type == kMiddle || type == kLast;
    // A middle or last fragment needs an open record, and a full or first one needs none open.
    if ((type != kFull && type != kFirst && !continues) || continues != inRecord) return false;
    inRecord = type == kFirst || type == kMiddle;
    at += kHeaderSize + length;
  }
  return !inRecord;
}

}  // namespace ProjectIO
