/*
 * Encodes byte buffers with BlockCodec and decodes them again, checking which kind Encode picks,
 * that both decoders restore the input, and that damaged payloads are refused. The kind Encode
 * returns travels outside the payload: a caller hands it back to Decode or DecodeChecked with the
 * sample size and the exact output length. The checked decoder also reports a checksum, which must
 * match the one Format::Checksum gives for the payload.
 */
#include "projectfileio/blockcodec.h"

#include <gtest/gtest.h>

#include <random>

#include "projectfileio/projectfileformat.h"

namespace {

using ProjectIO::BlockCodec;
namespace Format = ProjectIO::Format;

// The first byte of a sample is i / 64 and the others are 1, so the data is repetitive and
// compresses well. With sampleSize 2 it begins 0, 1, 0, 1 and from index 64 on 1, 1; with
// sampleSize 1 it is plain runs of 64 equal bytes.
std::vector<uint8_t> Smooth(size_t length, int sampleSize) {
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) {
    data[i] = (i % sampleSize == 0) ? static_cast<uint8_t>((i / 64) & 0xFF) : 1;
  }
  return data;
}

TEST(BlockCodecTest, EveryKindRoundTripsByteExact) {
  struct Case {
    int sampleSize;
    int level;
    bool noise;
    int32_t kind;
  };
  // Noise in two-byte samples falls back to the raw kind, while one-byte samples get the LZ4
  // record kind even for noise. Level 9 yields the same kind as level 0.
  const Case cases[] = {
      {1, 0, false, Format::kKindLZ4Record}, {2, 0, false, Format::kKindShuffledLZ4},
      {4, 0, false, Format::kKindShuffledLZ4}, {2, 9, false, Format::kKindShuffledLZ4},
      {2, 0, true, Format::kKindRaw},          {1, 0, true, Format::kKindLZ4Record},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<uint8_t> data = Smooth(4096, c.sampleSize);
    if (c.noise) {
      for (auto& byte : data) byte = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> payload;
    const int32_t kind = BlockCodec::Encode(data.data(), data.size(), c.sampleSize, c.level, payload);
    EXPECT_EQ(kind, c.kind);
    std::vector<uint8_t> back(data.size());
    ASSERT_TRUE(BlockCodec::Decode(kind, payload.data(), payload.size(), c.sampleSize, back.data(),
                                   back.size()));
    EXPECT_EQ(back, data);
    // The checked decode gives the same bytes and the checksum a record
    // stores over this payload.
    std::vector<uint8_t> checked(data.size());
    uint32_t checksum = 0;
    ASSERT_TRUE(BlockCodec::DecodeChecked(kind, payload.data(), payload.size(), c.sampleSize,
                                          checked.data(), checked.size(), checksum));
    EXPECT_EQ(checked, data);
    // The checksum covers the encoded payload, not the decoded bytes.
    EXPECT_EQ(checksum, Format::Checksum(payload.data(), payload.size()));
  }
}

TEST(BlockCodecTest, ShuffleGroupsBytesBySignificance) {
  const uint8_t in[] = {1, 2, 3, 4, 5, 6};
  uint8_t out[6];
  // The samples are (1, 2), (3, 4) and (5, 6): their first bytes 1, 3, 5 come out together, then
  // their second bytes 2, 4, 6.
  BlockCodec::Shuffle(in, out, 6, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
  uint8_t back[6];
  BlockCodec::Unshuffle(out, back, 6, 2);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(in, in + 6));
}

TEST(BlockCodecTest, DamagedPayloadsFailWithoutOverrunning) {
  const std::vector<uint8_t> data = Smooth(4096, 2);
  std::vector<uint8_t> payload;
  const int32_t kind = BlockCodec::Encode(data.data(), data.size(), 2, 0, payload);
  std::vector<uint8_t> out(data.size());
  EXPECT_FALSE(BlockCodec::Decode(kind, payload.data(), payload.size() / 2, 2, out.data(), out.size()));
  EXPECT_FALSE(BlockCodec::Decode(99, payload.data(), payload.size(), 2, out.data(), out.size()));
  uint32_t checksum = 0;
  EXPECT_FALSE(BlockCodec::DecodeChecked(kind, payload.data(), payload.size() / 2, 2, out.data(),
                                         out.size(), checksum));
  EXPECT_FALSE(BlockCodec::DecodeChecked(99, payload.data(), payload.size(), 2, out.data(),
                                         out.size(), checksum));
  // A raw payload one byte shorter than the output, 4095 against 4096, is refused rather than
  // copied in part.
  EXPECT_FALSE(BlockCodec::Decode(Format::kKindRaw, data.data(), data.size() - 1, 2, out.data(),
                                  out.size()));
  // Kind 1 with a stored size that disagrees with the payload.
  std::vector<uint8_t> record;
  BlockCodec::Encode(data.data(), data.size(), 1, 0, record);
  // XOR changes the byte whatever it held, so the stored size is certain to differ.
  record[0] ^= 0x10;
  EXPECT_FALSE(BlockCodec::Decode(Format::kKindLZ4Record, record.data(), record.size(), 1,
                                  out.data(), out.size()));
}

}  // namespace
