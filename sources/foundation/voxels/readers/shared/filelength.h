#pragma once
// What a reader checks before it reports a volume: that the bytes its
// header promises (pages, planes, strips and tiles, data offsets plus
// sizes, detached data files) are in the file, and so that nothing is
// sized for a volume whose bytes are not there.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"

// The product of `factors`; UINT64_MAX, more than any file holds, when it
// does not fit in 64 bits or a factor is negative.
uint64_t ClaimedBytes(std::initializer_list<int64_t> factors);

// The sum of two byte counts, UINT64_MAX when it does not fit.
uint64_t ClaimedEnd(uint64_t offset, uint64_t bytes);

// "" when `what` ("the file", "the data file x.raw") of `length` bytes
// holds the `promised` bytes (an end offset); else the cause of refusing
// it, as "the file is truncated: it ends at byte N; the header promises M".
std::string TruncationOf(uint64_t length, uint64_t promised, const std::string& what = "the file");

// The file at `path` (a working-folder path) opened for reading, for the
// checks of a format's own structure.
NQ::FileHandle OpenForCheck(const std::string& path);

// `count` bytes of `file` from byte `at`; fewer where the file ends.
std::vector<uint8_t> BytesAt(const NQ::FileHandle& file, uint64_t at, size_t count);
