/*
 * Tests the delta writer and reader against each other and against exact patch bytes. A patch
 * opens with 0x0A for the new bytes kept raw, or 0x0B for a list of operations on the old buffer.
 * An operation's header has its kind in the low two bits (1 copy, 2 skip, 3 insert) and above them
 * the number of big-endian length bytes, none meaning a length of 1. Create and Apply wrap the C
 * functions, copy their results into vectors and free them.
 */
#include "multiplayer/bdelta.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Buffer = std::vector<uint8_t>;

Buffer FromText(const std::string& text) { return Buffer(text.begin(), text.end()); }

Buffer Create(const Buffer& oldBytes, const Buffer& newBytes) {
  void* patch = nullptr;
  uint64_t size = 0;
  EXPECT_EQ(bdelta_create(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(),
                          &patch, &size),
            BDeltaOk);
  const auto* bytes = static_cast<const uint8_t*>(patch);
  Buffer result(bytes, bytes + size);
  // The extra byte lies outside the reported size, so reading it is valid only because the writer
  // allocates one byte more than it reports.
  EXPECT_EQ(bytes[size], 0) << "the zero byte after the patch";
  std::free(patch);
  return result;
}

BDeltaResult Apply(const Buffer& oldBytes, const Buffer& patch, Buffer& out) {
  // Both outputs start with values that are not zero, so the checks in the failure branch prove
  // that a refused patch resets them.
  void* result = reinterpret_cast<void*>(1);
  uint64_t size = 99;
  const BDeltaResult status =
      bdelta_apply(oldBytes.data(), oldBytes.size(), patch.data(), patch.size(), &result, &size);
  out.clear();
  if (status == BDeltaOk) {
    const auto* bytes = static_cast<const uint8_t*>(result);
    out.assign(bytes, bytes + size);
    std::free(result);
  } else {
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(size, 0u);
  }
  return status;
}

struct PatchCase {
  const char* name;
  Buffer oldBytes;
  Buffer newBytes;
  Buffer patch;
};

TEST(BDeltaTest, KnownPairsGiveTheExactPatchAndRoundTrip) {
  const Buffer hundred(100, 7);
  const Buffer seventyThousand(70000, 9);
  // For 70000 equal bytes the header 0x0D is a copy with three length bytes, and 01 11 70 is
  // 70000. A tie goes to the raw form: two equal bytes take three bytes either way. In the
  // fourth-letter case the operations are copy 3, skip 1, insert X and copy 6, eight bytes against
  // eleven raw.
  const std::vector<PatchCase> cases = {
      {"new empty", FromText("abc"), {}, {0x0A}},
      {"equal 100 bytes", hundred, hundred, {0x0B, 0x05, 0x64}},
      {"equal 70000 bytes", seventyThousand, seventyThousand, {0x0B, 0x0D, 0x01, 0x11, 0x70}},
      {"equal 1 byte", {5}, {5}, {0x0A, 5}},
      {"equal 2 bytes", {5, 6}, {5, 6}, {0x0A, 5, 6}},
      {"old empty", {}, FromText("abc"), {0x0A, 0x61, 0x62, 0x63}},
      {"fourth letter replaced", FromText("abcdefghij"), FromText("abcXefghij"),
       {0x0B, 0x05, 0x03, 0x02, 0x03, 0x58, 0x05, 0x06}},
      {"short replacement stays raw", FromText("abcdef"), FromText("abXdef"),
       {0x0A, 'a', 'b', 'X', 'd', 'e', 'f'}},
      {"last byte dropped", FromText("abcdefghijklmnop"), FromText("abcdefghijklmno"),
       {0x0B, 0x05, 0x0F}},
  };
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Create(c.oldBytes, c.newBytes), c.patch);
    Buffer rebuilt;
    ASSERT_EQ(Apply(c.oldBytes, c.patch, rebuilt), BDeltaOk);
    EXPECT_EQ(rebuilt, c.newBytes);
  }
}

TEST(BDeltaTest, OperationLengthsUseTheSmallestWidthAndReadersAcceptWiderOnes) {
  // A 300-byte skip: 0A 01 2C; a single insert: 03 and the byte.
  Buffer oldBytes(400, 1);
  Buffer out;
  // The second 0x0A is no form byte but a header: a skip with two length bytes. It passes 300 of
  // the 400 old bytes, and the closing copy takes three more.
  ASSERT_EQ(Apply(oldBytes, {0x0B, 0x0A, 0x01, 0x2C, 0x03, 0x42, 0x05, 0x03}, out), BDeltaOk);
  EXPECT_EQ(out, (Buffer{0x42, 1, 1, 1}));
  // A copy of 2 written with a four-byte length.
  ASSERT_EQ(Apply({4, 5, 6}, {0x0B, 0x11, 0, 0, 0, 2}, out), BDeltaOk);
  EXPECT_EQ(out, (Buffer{4, 5}));
}

TEST(BDeltaTest, BrokenPatchesAreRefusedWithoutReadingPastEitherBuffer) {
  struct Broken {
    const char* name;
    Buffer patch;
    BDeltaResult expected;
  };
  // The two errors differ in whom they blame: a patch that cannot be parsed is bad in itself,
  // while one that reaches beyond these three old bytes was made for another base.
  const std::vector<Broken> cases = {
      {"empty", {}, BDeltaBadPatch},
      {"unknown form", {0x0C, 1}, BDeltaBadPatch},
      {"op 0", {0x0B, 0x04, 1}, BDeltaBadPatch},
      {"n above 4", {0x0B, 0x14, 0, 0, 0, 0, 1}, BDeltaBadPatch},
      {"length cut short", {0x0B, 0x09, 0x01}, BDeltaBadPatch},
      {"literal cut short", {0x0B, 0x07, 0x05, 'a', 'b'}, BDeltaBadPatch},
      {"copy past the old end", {0x0B, 0x05, 0x05}, BDeltaWrongBase},
      {"skip past the old end", {0x0B, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, BDeltaWrongBase},
  };
  const Buffer oldBytes = {1, 2, 3};
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    EXPECT_EQ(Apply(oldBytes, c.patch, out), c.expected);
  }
}

TEST(BDeltaTest, SeededRandomEditsRoundTripNeverGrowAndNeverEndWithASkip) {
  std::mt19937 random(46);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Buffer oldBytes(random() % 600);
    // Just four byte values, so equal runs turn up in many places and the writer has many
    // alignments to choose from.
    for (uint8_t& b : oldBytes) b = static_cast<uint8_t>(random() % 4);
    Buffer newBytes = oldBytes;
    const int edits = static_cast<int>(random() % 12);
    for (int e = 0; e < edits; ++e) {
      // The remainder by zero is avoided when earlier edits have emptied the buffer; an insert at
      // 0 is then still possible.
      const size_t at = newBytes.empty() ? 0 : random() % newBytes.size();
      switch (random() % 3) {
        case 0: newBytes.insert(newBytes.begin() + at, static_cast<uint8_t>(random())); break;
        case 1: if (!newBytes.empty()) newBytes.erase(newBytes.begin() + at); break;
        default: if (!newBytes.empty()) newBytes[at] = static_cast<uint8_t>(random()); break;
      }
    }
    const Buffer patch = Create(oldBytes, newBytes);
    // The raw form costs one byte more than the new buffer, so a longer patch would mean the
    // writer did not fall back to it.
    EXPECT_LE(patch.size(), newBytes.size() + 1);
    Buffer rebuilt;
    ASSERT_EQ(Apply(oldBytes, patch, rebuilt), BDeltaOk);
    EXPECT_EQ(rebuilt, newBytes);
    if (patch[0] == 0x0B && patch.size() > 1) {
      // Walk the operations to find the last one's code.
      size_t pos = 1;
      uint8_t lastOp = 0;
      while (pos < patch.size()) {
        const uint8_t header = patch[pos++];
        lastOp = header & 3;
        uint64_t length = 1;
        const int n = header >> 2;
        if (n > 0) {
          length = 0;
          for (int i = 0; i < n; ++i) length = (length << 8) | patch[pos++];
        }
        // Insert is the one operation whose bytes lie in the patch itself; without stepping over
        // them the walk would take literals for headers.
        if (lastOp == 3) pos += length;
      }
      // A skip at the end produces no output, so it would only lengthen the patch.
      EXPECT_NE(lastOp, 2) << "a patch ends with a skip";
    }
  }
}

TEST(BDeltaTest, NullOutputsAreAllowed) {
  const Buffer oldBytes = FromText("hello world");
  const Buffer newBytes = FromText("hello there world");
  uint64_t size = 0;
  // Each output may be null without the other being so: first only the size is asked for, then
  // only the patch.
  EXPECT_EQ(bdelta_create(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(),
                          nullptr, &size),
            BDeltaOk);
  EXPECT_GT(size, 0u);
  void* patch = nullptr;
  EXPECT_EQ(bdelta_create(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(),
                          &patch, nullptr),
            BDeltaOk);
  std::free(patch);
}

}  // namespace
