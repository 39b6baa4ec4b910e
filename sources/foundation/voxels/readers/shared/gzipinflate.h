#pragma once
// InflateGzip: decompresses a gzip (or zlib) stream into memory, for readers
// of formats that store their samples compressed. The stream starts at the
// file's current position; concatenated gzip members are read as one
// stream. Runs on the caller's thread and uses the file alone meanwhile.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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

// Fills `out` with exactly `bytes` decompressed bytes. Fails, with `out`
// emptied, when the stream is damaged or ends (or the file ends) before
// `bytes` bytes or before the stream's own end, when it holds more than
// `bytes` (found at the first byte more), when `bytes` is more than the
// remaining compressed bytes could ever hold, or when `cancel` is set
// meanwhile. Concatenated members after the one that completes `bytes`
// are not read.
InflateResult InflateGzip(const NQ::FileHandle& file, uint64_t bytes, std::vector<uint8_t>& out,
                          const std::atomic<bool>& cancel);
