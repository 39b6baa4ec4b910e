#pragma once
// Files cut short at chosen bytes, for the readers' tests: a reader must
// refuse each cut naming where the file ends and what its headers promise.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/imagefixtures.h"

namespace voxel_fixtures {

struct FileCut {
  const char* where;  // in words, for a failure's message
  size_t length;      // the bytes kept
  size_t promised;    // the end the refusal names
};

// Writes each cut of `bytes` to `path` and opens it with a new `Reader`
// (bool OpenFile(path), GetRefusal()); gtest assertions.
template <typename Reader>
void ExpectCutsRefused(const std::string& path, const std::vector<uint8_t>& bytes,
                       const std::vector<FileCut>& cuts) {
  for (const FileCut& cut : cuts) {
    WritePrefix(path, bytes, cut.length);
    Reader reader;
    EXPECT_FALSE(reader.OpenFile(path)) << cut.where;
    EXPECT_EQ(reader.GetRefusal(), TruncationText(cut.length, cut.promised)) << cut.where;
  }
}

}  // namespace voxel_fixtures
