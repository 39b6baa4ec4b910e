#include "audio/mp4tracksizes.h"

#include <algorithm>
#include <cstdint>

namespace Mp4TrackSizes {

namespace {

constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kMoov = Tag("moov");
constexpr uint32_t kTrak = Tag("trak");
constexpr int kSmallHeaderBytes = 8;
constexpr int kLargeHeaderBytes = 16;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

struct BoxHeader {
  uint32_t type = 0;
  int64_t size = 0;  // bounded by the parent's end
  int headerBytes = kSmallHeaderBytes;
};

// The box at `at`, its size bounded by its parent's `end` as the demuxer
// bounds it (a size of 0 runs to `end`); false when no whole header of a
// box at least that long fits.
bool ReadBox(const ReadAt& read, int64_t at, int64_t end, BoxHeader& box) {
  uint8_t bytes[kLargeHeaderBytes];
  if (end - at < kSmallHeaderBytes || !read(at, bytes, kSmallHeaderBytes)) return false;
  const uint32_t small = BigEndian32(bytes);
  box.type = BigEndian32(bytes + 4);
  box.headerBytes = kSmallHeaderBytes;
  int64_t size = small;
  if (small == 1) {
    if (end - at < kLargeHeaderBytes || !read(at + kSmallHeaderBytes, bytes + kSmallHeaderBytes, 8)) return false;
    const uint64_t large = uint64_t(BigEndian32(bytes + 8)) << 32 | BigEndian32(bytes + 12);
    if (large > uint64_t(INT64_MAX)) return false;
    size = int64_t(large);
    box.headerBytes = kLargeHeaderBytes;
  } else if (small == 0) {
    size = end - at;
  }
  if (size < box.headerBytes) return false;
  box.size = std::min(size, end - at);
  return true;
}

// Where a 'trak' header starts among the children in [begin, end) of a
// track box; `end` when none does.
int64_t CoveredTrackStart(const ReadAt& read, int64_t begin, int64_t end) {
  BoxHeader child;
  for (int64_t at = begin; ReadBox(read, at, end, child); at += child.size) {
    if (child.type == kTrak) return at;
  }
  return end;
}

void FixTracks(const ReadAt& read, int64_t begin, int64_t end, std::vector<SizeFix>& fixes) {
  BoxHeader box;
  for (int64_t at = begin; ReadBox(read, at, end, box);) {
    int64_t size = box.size;
    if (box.type == kTrak && box.headerBytes == kSmallHeaderBytes) {
      const int64_t covered = CoveredTrackStart(read, at + kSmallHeaderBytes, at + box.size);
      if (covered < at + box.size) {
        size = covered - at;
        fixes.push_back({at, uint32_t(size)});
      }
    }
    at += size;
  }
}

// Box types are four printable characters: any other first bytes are not
// an MP4's, and a file of another kind is not walked past its start.
bool IsBoxType(uint32_t type) {
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (type >> shift) & 0xff;
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

std::vector<SizeFix> Find(int64_t fileSize, const ReadAt& read) {
  std::vector<SizeFix> fixes;
  BoxHeader box;
  for (int64_t at = 0; ReadBox(read, at, fileSize, box) && IsBoxType(box.type); at += box.size) {
    if (box.type == kMoov) {
      FixTracks(read, at + box.headerBytes, at + box.size, fixes);
      break;
    }
  }
  return fixes;
}

}  // namespace Mp4TrackSizes
