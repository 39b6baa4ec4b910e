#include "audio/mp4tracksizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A box of `type` around `payload`, its 32-bit size `size` (0: the true one).
Bytes BoxOf(const char* type, const Bytes& payload, uint32_t size = 0) {
  const uint32_t stored = size != 0 ? size : static_cast<uint32_t>(8 + payload.size());
  Bytes box = {uint8_t(stored >> 24), uint8_t(stored >> 16), uint8_t(stored >> 8), uint8_t(stored)};
  box.insert(box.end(), type, type + 4);
  box.insert(box.end(), payload.begin(), payload.end());
  return box;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::vector<Mp4TrackSizes::SizeFix> FixesOf(const Bytes& file, int* reads = nullptr) {
  return Mp4TrackSizes::Find(static_cast<int64_t>(file.size()), [&](int64_t offset, uint8_t* destination, int length) {
    if (reads != nullptr) ++*reads;
    if (offset < 0 || offset + length > static_cast<int64_t>(file.size())) return false;
    std::memcpy(destination, file.data() + offset, static_cast<size_t>(length));
    return true;
  });
}

// Only a track whose size covers a track header among its children is
// fixed, to end where that track starts; the moov is found past other
// top-level boxes, and a 64-bit size is left alone.
TEST(Mp4TrackSizesTest, OnlyATrackCoveringAnotherIsFixedToEndWhereItStarts) {
  const Bytes media = BoxOf("mdia", Bytes(20, 7));
  const Bytes track = BoxOf("trak", Joined({BoxOf("tkhd", Bytes(12, 1)), media}));  // 56 bytes
  const Bytes head = Joined({BoxOf("ftyp", Bytes(8, 0)), BoxOf("mdat", Bytes(40, 9))});  // 64 bytes
  const Bytes lyingTrack = BoxOf("trak", Bytes(track.begin() + 8, track.end()), 0x7ffffff0);
  Bytes largeTrack = {0, 0, 0, 1, 't', 'r', 'a', 'k', 0, 0, 0, 0, 0x7f, 0xff, 0xff, 0xf0};
  largeTrack.insert(largeTrack.end(), track.begin() + 8, track.end());
  struct Case {
    const char* name;
    Bytes file;
    std::vector<int64_t> offsets;  // of the fixed sizes, each read as 56
  };
  const Case cases[] = {
      {"two honest tracks", Joined({head, BoxOf("moov", Joined({track, track}))}), {}},
      {"the first covers the second", Joined({head, BoxOf("moov", Joined({lyingTrack, track}))}), {64 + 8}},
      {"both lie, the last covers nothing", Joined({head, BoxOf("moov", Joined({lyingTrack, lyingTrack}))}),
       {64 + 8}},
      {"the first covers two", Joined({head, BoxOf("moov", Joined({lyingTrack, lyingTrack, track}))}),
       {64 + 8, 64 + 8 + 56}},
      {"a 64-bit size is left", Joined({head, BoxOf("moov", Joined({largeTrack, track}))}), {}},
      {"no moov", Joined({head, track, track}), {}},
      {"a moov past the file", Joined({head, BoxOf("moov", track, 0xfffffff0)}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Mp4TrackSizes::SizeFix> fixes = FixesOf(c.file);
    ASSERT_EQ(fixes.size(), c.offsets.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
      EXPECT_EQ(fixes[i].offset, c.offsets[i]);
      EXPECT_EQ(fixes[i].size, track.size());
    }
  }
}

// Every media file is looked at: one of another kind is read no further
// than its first header, even where its bytes would chain as box sizes.
TEST(Mp4TrackSizesTest, AFileOfAnotherKindIsReadOnlyAtItsStart) {
  Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  Bytes chained;
  for (int i = 0; i < 1000; ++i) chained.insert(chained.end(), {0, 0, 0, 8, 0, 0, 0, 0});
  for (const Bytes& file : {wav, chained}) {
    int reads = 0;
    EXPECT_TRUE(FixesOf(file, &reads).empty());
    EXPECT_EQ(reads, 1);
  }
}

}  // namespace
