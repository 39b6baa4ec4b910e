/*
 * Feeds InflateGzip gzip streams held in memory and checks the bytes its sink receives against the
 * result it returns. Pattern makes the plain data, the fixture compresses it, and InMemory wraps
 * the compressed bytes as a file handle. InflateInto collects the output for tests that need no
 * special sink, while the refusal test passes its own lambdas. The caller states the decompressed
 * length up front, so a wrong claim is tested as a failure just like damaged bytes.
 */
#include "foundation/voxels/readers/shared/gzipinflate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/voxels/gzipfixture.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"

namespace {

NQ::FileHandle InMemory(const std::vector<uint8_t>& bytes) {
  return NQ::FileHandle(
      new NQ::MemoryFile(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Inflates into `out`, piece after piece as the sink receives them.
InflateResult InflateInto(const NQ::FileHandle& file, uint64_t bytes, std::vector<uint8_t>& out,
                          const std::atomic<bool>& cancel) {
  // The sink accepts each piece, so a failure seen through this helper never comes from a refusal.
  // It appends without clearing, so callers pass an empty vector.
  return InflateGzip(file, bytes, [&](const uint8_t* data, size_t length) {
    out.insert(out.end(), data, data + length);
    return true;
  }, cancel);
}

std::vector<uint8_t> Pattern(size_t count) {
  std::vector<uint8_t> data(count);
  // The i / 251 term keeps the data from simply repeating every 256 bytes: index 0 gives 0, but
  // index 256 gives 1792 + 1, which is 1 as a byte. A block dropped or swapped therefore shows in
  // the comparison.
  for (size_t i = 0; i < count; ++i) data[i] = uint8_t(i * 7 + i / 251);
  return data;
}

TEST(InflateGzipTest, DecompressesFromTheCurrentPositionAcrossMembers) {
  const std::vector<uint8_t> first = Pattern(3 << 20), second = Pattern(1000);
  std::vector<uint8_t> bytes = {'h', 'e', 'a', 'd'};
  for (const auto* part : {&first, &second}) {
    const std::vector<uint8_t> member = voxel_fixtures::Gzip(*part);
    bytes.insert(bytes.end(), member.begin(), member.end());
  }
  const NQ::FileHandle file = InMemory(bytes);
  // Skips the four bytes of "head", which are no gzip header; inflating must start here and not at
  // the start of the file.
  file.Seek(4);
  std::vector<uint8_t> out;
  const std::atomic<bool> cancel{false};
  // The claimed length is the sum over both members, 3145728 + 1000, so stopping after the first
  // member would fall short.
  const InflateResult result = InflateInto(file, first.size() + second.size(), out, cancel);
  ASSERT_TRUE(result.ok) << result.error;
  std::vector<uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(out, expected);
}

TEST(InflateGzipTest, StreamsOfAnotherLengthDamagedOrCancelledFailWithNothing) {
  const std::vector<uint8_t> data = Pattern(1 << 16);
  const std::vector<uint8_t> whole = voxel_fixtures::Gzip(data);
  std::vector<uint8_t> damaged = whole;
  // Starts past the ten-byte fixed gzip header, so the stream still looks like gzip and the damage
  // lies further in. The compressed data must be at least 60 bytes long.
  for (size_t i = 20; i < 60; ++i) damaged[i] ^= 0x5A;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t expected;
    bool cancelled;
  };
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2),
       data.size(), false},
      {"more than the stream holds", whole, data.size() + 1, false},
      {"less than the stream holds", whole, data.size() - 1, false},
      {"more than any stream could hold", whole, uint64_t(1) << 40, false},
      {"damaged", damaged, data.size(), false},
      {"not compressed", data, data.size(), false},
      {"cancelled", whole, data.size(), true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    // The flag is already set when inflating begins, so this covers an early cancel, not one in
    // mid-stream.
    const std::atomic<bool> cancel{c.cancelled};
    const InflateResult result = InflateInto(InMemory(c.bytes), c.expected, out, cancel);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_FALSE(result.error.empty()) << c.name;
    // Never a byte beyond those expected, and nothing for a stream that
    // could not hold them.
    EXPECT_LE(out.size(), std::min<uint64_t>(c.expected, data.size())) << c.name;
  }
}

// A stream far larger than one piece reaches the sink in pieces of at most
// 1 MiB, and a sink that refuses one (a full disk) stops it there.
TEST(InflateGzipTest, PiecesReachTheSinkInOrderAndARefusalStopsTheStream) {
  const std::vector<uint8_t> data = Pattern(5 << 20);
  const NQ::FileHandle file = InMemory(voxel_fixtures::Gzip(data));
  const std::atomic<bool> cancel{false};
  std::vector<uint8_t> out;
  size_t pieces = 0, largest = 0;
  const InflateResult whole = InflateGzip(file, data.size(), [&](const uint8_t* piece, size_t length) {
    out.insert(out.end(), piece, piece + length);
    ++pieces, largest = std::max(largest, length);
    return true;
  }, cancel);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(out, data);
  // 5 MiB in pieces of at most 1 MiB needs five or more.
  EXPECT_GE(pieces, 5u);
  EXPECT_LE(largest, size_t(1) << 20);
  // The first pass moved the file position, and inflating starts from wherever it stands.
  file.Seek(0);
  size_t offered = 0;
  const InflateResult refused = InflateGzip(file, data.size(), [&](const uint8_t*, size_t) {
    // Accepts the first piece (1 < 2) and refuses the second (2 < 2), so a final count of 2 proves
    // no third piece was offered.
    return ++offered < 2;
  }, cancel);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "the decompressed data could not be kept");
  EXPECT_EQ(offered, 2u);
}

// A stream cut short says how far it got, for the reader's byte counts.
TEST(InflateGzipTest, AStreamThatEndsEarlySaysHowManyBytesItHeld) {
  const std::vector<uint8_t> data = Pattern(1 << 20);
  const std::vector<uint8_t> whole = voxel_fixtures::Gzip(data);
  const std::vector<uint8_t> half(whole.begin(), whole.begin() + whole.size() / 2);
  std::vector<uint8_t> out;
  const std::atomic<bool> cancel{false};
  const InflateResult result = InflateInto(InMemory(half), data.size(), out, cancel);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.truncated);
  // Half the compressed bytes need not yield half the data, so only the open range between 0 and
  // 1048576 is checked.
  EXPECT_GT(result.ended, 0u);
  EXPECT_LT(result.ended, data.size());
}

}  // namespace
