#pragma once
// Converts a source into a project (the command line's path) and checks
// the project against the source: size, frames, channels, sample type,
// voxel size and unit, and every voxel of every frame at full resolution.
// Checks too that the conversion's input refuses a file with the cause its
// reader gave.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/voxels/readers/dataprovider.h"

namespace voxel_fixtures {

// Uses gtest assertions; `folder` receives the project "converted".
void ExpectConversionMatchesSource(DataProvider source, const std::string& folder,
                                   const std::string& unitUtf8);

// Opens the file at the path given with a reader under test, checks that
// the open failed and returns the reader's refusal.
using RefusingOpen = std::function<std::string(const std::string& path)>;

// `open` refuses `path` with `cause`, and the conversion's input with
// "<path>: <cause>" (a TCF file opened as the TCFReader::Image `tcfImage`).
void ExpectRefused(const std::string& path, const std::string& cause, const RefusingOpen& open,
                   int tcfImage = 0);

// `path` is refused as ExpectRefused checks, as truncated: it ends at its
// length and its header promises `missing` bytes more.
void ExpectRefusedAsShort(const std::string& path, uint64_t missing, const RefusingOpen& open,
                          int tcfImage = 0);

// Copies of the file `whole`, cut at 25%, 50% and 99% of its length, one
// after the other at `cutPath`, are refused as ExpectRefused checks, as
// truncated with the copy's length and the whole file's.
void ExpectCutCopiesRefused(const std::string& whole, const std::string& cutPath,
                            const RefusingOpen& open, int tcfImage = 0);

}  // namespace voxel_fixtures
