/*
 * Compares the bytes a header claims with those a file has. ClaimedBytes and ClaimedEnd saturate
 * instead of wrapping, so an absurd claim reaches TruncationOf as too large, never as a small
 * wrapped number. BytesAt clips its read to the file's end.
 */
#include "foundation/voxels/readers/shared/filelength.h"

#include <algorithm>
#include <limits>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

constexpr uint64_t kBeyondAnyFile = std::numeric_limits<uint64_t>::max();

}  // namespace

uint64_t ClaimedBytes(std::initializer_list<int64_t> factors) {
  uint64_t product = 1;
  for (const int64_t factor : factors) {
    // Tested before the cast, which would turn -1 into a huge count that a factor of 0 could hide.
    if (factor < 0) return kBeyondAnyFile;
    if (__builtin_mul_overflow(product, static_cast<uint64_t>(factor), &product)) {
      return kBeyondAnyFile;
    }
  }
  return product;
}

uint64_t ClaimedEnd(uint64_t offset, uint64_t bytes) {
  uint64_t end = 0;
  return __builtin_add_overflow(offset, bytes, &end) ? kBeyondAnyFile : end;
}

std::string TruncationOf(uint64_t length, uint64_t promised, const std::string& what) {
  if (length >= promised) return "";
  const std::string promise =
      promised == kBeyondAnyFile ? "more bytes than any file holds" : std::to_string(promised);
  return what + " is truncated: it ends at byte " + std::to_string(length) +
         "; the header promises " + promise;
}

NQ::FileHandle OpenForCheck(const std::string& path) {
  return NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
}

std::vector<uint8_t> BytesAt(const NQ::FileHandle& file, uint64_t at, size_t count) {
  if (!file.Valid() || at >= file.GetSize()) return {};
  // `at` is below the size here, so the subtraction cannot wrap: 20 bytes from byte 90 of 100 give
  // 10.
  std::vector<uint8_t> bytes(std::min<uint64_t>(count, file.GetSize() - at));
  file.Seek(at);
  size_t read = 0;
  file.Read(reinterpret_cast<char*>(bytes.data()), bytes.size(), &read);
  // Without this a short read would leave zeros at the end that look like file content.
  bytes.resize(read);
  return bytes;
}
