#pragma once
// Mp4TrackSizes: the track boxes of an MP4 whose size lies by running over
// the tracks after them. A 'trak' box holds one track's boxes and never
// another 'trak'; one whose size, bounded by its 'moov', covers a 'trak'
// header among its own children has a lying size, and the track it covers
// is a sibling that the demuxer would otherwise skip with it (the sound of
// a video, when the video's track lies). Such a track's size is read as
// ending where the covered 'trak' starts; every other size is left as the
// file has it, so a file without such a lie gives nothing to fix.
//
// Only 32-bit box sizes are fixed (a 'trak' with a 64-bit size is left
// alone), and only the top level's 'moov' is walked; the top level's walk
// ends at the first box whose type is not four printable characters, so a
// file of another kind (WAV, MP3) costs one header's read.
//
// Threads: any; the walk reads only through the reader it is given.
#include <cstdint>
#include <functional>
#include <vector>

namespace Mp4TrackSizes {

// A 32-bit big-endian box size at `offset` in the file, to be read as `size`.
struct SizeFix {
  int64_t offset = 0;
  uint32_t size = 0;
};

// Reads `length` bytes at `offset`; false when they are not all in the file.
using ReadAt = std::function<bool(int64_t offset, uint8_t* destination, int length)>;

// The fixes for the file of `fileSize` bytes; empty when it has no track
// whose size covers another.
std::vector<SizeFix> Find(int64_t fileSize, const ReadAt& read);

}  // namespace Mp4TrackSizes
