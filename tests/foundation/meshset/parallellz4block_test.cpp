#include "foundation/meshset/parallellz4block.h"

#include <lz4.h>

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bytes that compress in long matches (a vertex grid), with stretches of
// noise that leave long literal runs at chunk ends.
std::vector<uint8_t> MeshLikeBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    const bool noisy = (i / 70000) % 3 == 1;
    bytes[i] = noisy ? static_cast<uint8_t>(random()) : static_cast<uint8_t>((i / 4) % 61 + (i % 4) * 7);
  }
  return bytes;
}

std::vector<uint8_t> DecodeLz4Block(const std::vector<char>& block, size_t size) {
  std::vector<uint8_t> out(size + 1);
  const int written = LZ4_decompress_safe(block.data(), reinterpret_cast<char*>(out.data()),
                                          static_cast<int>(block.size()), static_cast<int>(out.size()));
  out.resize(written < 0 ? 0 : size_t(written));
  return out;
}

// The joined block is one LZ4 block of the whole buffer: chunk joints
// after a match, after a run of literals of more than 15 and 270 bytes
// (length bytes of 255), a last chunk shorter than the others, chunks
// that are all literals, and one chunk alone.
TEST(ParallelLz4BlockTest, JoinedChunksDecodeToTheWholeBuffer) {
  struct Case {
    size_t size;
    size_t chunkSize;
    bool noise;
  };
  const Case cases[] = {
      {1000, 1 << 16, false},        {300000, 1 << 16, false}, {(1 << 18) + 17, 1 << 16, false},
      {300000, 1 << 16, true},       {400000, 70001, false},   {600000, 1 << 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes in chunks of " << c.chunkSize << (c.noise ? ", noise" : ""));
    std::vector<uint8_t> bytes = MeshLikeBytes(c.size, static_cast<uint32_t>(c.size));
    if (c.noise) {
      std::mt19937 random(3);
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    }
    const std::vector<char> block = ParallelLz4Block::Compress(bytes.data(), bytes.size(), 9, c.chunkSize);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(DecodeLz4Block(block, bytes.size()), bytes);
    if (!c.noise) {
      EXPECT_LT(block.size(), bytes.size() / 2);
    }
  }
}

// Without a chunk size a buffer is cut into about sixteen chunks of 64 KiB
// to a megabyte: two chunks of the smallest size, sixteen, and chunks of a
// megabyte each.
TEST(ParallelLz4BlockTest, TheChunksChosenForAnySizeDecodeToTheWholeBuffer) {
  for (const size_t size : {size_t(150000), size_t(1500000), size_t(17) << 20}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    const std::vector<uint8_t> bytes = MeshLikeBytes(size, static_cast<uint32_t>(size));
    const std::vector<char> block = ParallelLz4Block::Compress(bytes.data(), bytes.size(), 9);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(DecodeLz4Block(block, bytes.size()), bytes);
    EXPECT_LT(block.size(), bytes.size() / 2);
  }
}

TEST(ParallelLz4BlockTest, AnEmptyBufferIsTheEmptyBlock) {
  const uint8_t none = 0;
  const std::vector<char> block = ParallelLz4Block::Compress(&none, 0, 9);
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(DecodeLz4Block(block, 0), std::vector<uint8_t>());
}

}  // namespace
