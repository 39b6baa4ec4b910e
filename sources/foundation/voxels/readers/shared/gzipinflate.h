#pragma once
// InflateGzip: decompresses a gzip (or zlib) stream piece by piece, for
// readers of formats that store their samples compressed; the pieces go to
// the caller as they come, so a stream of any size needs one piece of
// memory. The stream starts at the file's current position; concatenated
// gzip members are read as one stream. Runs on the caller's thread and uses
// the file alone meanwhile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"

// Deflate shrinks data by at most about 1032 to 1: a stream said to hold
// more than this many bytes per compressed byte is short before it is read.
inline constexpr uint64_t kMostGzipInflation = 1100;

struct InflateResult {
  bool ok = false;
  std::string error;       // why it failed, for the caller's log line
  bool truncated = false;  // the stream ends early
  uint64_t ended = 0;      // then: the bytes it held (all, when only its end is missing)
};

// Takes the next `length` decompressed bytes (at most 1 MiB, valid during
// the call); false stops the decompression, for a reason the caller keeps.
using InflateSink = std::function<bool(const uint8_t* data, size_t length)>;

// Hands exactly `bytes` decompressed bytes to `sink`, in order. Fails when
// the stream is damaged or ends (or the file ends) before `bytes` bytes or
// before the stream's own end, when it holds more than `bytes` (found at
// the first byte more, which is not handed on), when `bytes` is more than
// the remaining compressed bytes could ever hold (before anything is handed
// on), when `sink` refuses a piece, or when `cancel` is set meanwhile; the
// sink may then have had a part of the bytes, which the caller drops.
// Concatenated members after the one that completes `bytes` are not read.
InflateResult InflateGzip(const NQ::FileHandle& file, uint64_t bytes, const InflateSink& sink,
                          const std::atomic<bool>& cancel);
