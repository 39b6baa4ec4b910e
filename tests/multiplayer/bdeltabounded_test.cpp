// The bounded delta writer the session server uses: every patch it makes
// must rebuild the new buffer through the ordinary reader, whichever way it
// took (shortest edits, or position by position past the bound).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "multiplayer/bdelta.h"

namespace {

using DeltaBytes = std::vector<uint8_t>;

// Copies the patch into a vector and frees the writer's buffer, so callers own nothing from the C
// side.
DeltaBytes Bounded(const DeltaBytes& from, const DeltaBytes& to, uint64_t maxEdits) {
  void* patch = nullptr;
  uint64_t size = 0;
  EXPECT_EQ(bdelta_create_bounded(from.data(), from.size(), to.data(), to.size(), maxEdits, &patch, &size),
            BDeltaOk);
  const auto* bytes = static_cast<const uint8_t*>(patch);
  DeltaBytes result(bytes, bytes + size);
  std::free(patch);
  return result;
}

DeltaBytes Applied(const DeltaBytes& from, const DeltaBytes& patch) {
  void* result = nullptr;
  uint64_t size = 0;
  EXPECT_EQ(bdelta_apply(from.data(), from.size(), patch.data(), patch.size(), &result, &size), BDeltaOk);
  const auto* bytes = static_cast<const uint8_t*>(result);
  DeltaBytes out(bytes, bytes + size);
  std::free(result);
  return out;
}

TEST(BDeltaBoundedTest, EveryPatchRebuildsTheNewBufferAndIsNeverLongerThanRaw) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    DeltaBytes from(1 + random() % 3000);
    for (uint8_t& b : from) b = static_cast<uint8_t>(random() % 4);
    DeltaBytes to = from;
    const int edits = static_cast<int>(random() % 200);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which is a valid place to insert but not to erase or
      // overwrite, hence the guards below.
      const size_t at = random() % (to.size() + 1);
      switch (random() % 3) {
        case 0: to.insert(to.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
        case 1: if (at < to.size()) to.erase(to.begin() + static_cast<long>(at)); break;
        default: if (at < to.size()) to[at] = static_cast<uint8_t>(random()); break;
      }
    }
    if (to.empty()) to.push_back(1);
    // Bound 0 leaves no room for an edit, 8 is soon passed, and 100000 is out of reach: the two
    // buffers together hold at most 3000 + 3199 bytes.
    for (uint64_t bound : {0ull, 8ull, 100000ull}) {
      const DeltaBytes patch = Bounded(from, to, bound);
      EXPECT_EQ(Applied(from, patch), to) << "bound " << bound;
      EXPECT_LE(patch.size(), to.size() + 1);
    }
  }
}

TEST(BDeltaBoundedTest, ScatteredChangesInAFixedRecordStayCheap) {
  // Thirty users moving: every 64-byte head transform changes a little.
  DeltaBytes from(8210, 0);
  DeltaBytes to = from;
  for (size_t slot = 0; slot < 31; ++slot) {
    // Values run from 1 to 78, so each written byte differs from the zero it replaces. The 16
    // bytes left between two records are matches that a good patch has to find again.
    for (size_t i = 0; i < 48; ++i) to[296 + slot * 64 + i] = static_cast<uint8_t>(slot + i + 1);
  }
  const DeltaBytes patch = Bounded(from, to, 256);
  EXPECT_EQ(Applied(from, patch), to);
  // The limit is 1488 + 248 + 64 = 1800 bytes, where the raw form would take 8211. Replacing 1488
  // bytes is far beyond the bound of 256 edits, so the cheaper result must survive the fallback.
  EXPECT_LT(patch.size(), 31u * 48 + 31 * 8 + 64) << "the changed bytes and a few operations";
}

}  // namespace
