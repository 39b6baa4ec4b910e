// The byte codecs on hand-made streams: what the fixture writers do not
// produce (streamed Zstandard frames, outputs of several MiB, limits).
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <string>

#include "foundation/voxels/readers/zarr/codecs/crc32c.h"
#include "foundation/voxels/readers/zarr/codecs/crc32ccodec.h"
#include "foundation/voxels/readers/zarr/codecs/gzipcodec.h"
#include "foundation/voxels/readers/zarr/codecs/zlibcodec.h"
#include "foundation/voxels/readers/zarr/codecs/zstdcodec.h"

namespace {

// The same length always gives the same bytes, so a test can call this again for the expected
// data. The shifted term changes every 512 bytes and keeps the pattern from repeating every 256.
ZarrBuffer PatternBuffer(size_t bytes) {
  ZarrBuffer data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t((i * 7) ^ (i >> 9));
  return data;
}

// The window bits select the wrapper zlib writes: MAX_WBITS gives a zlib stream and 16 + MAX_WBITS
// a gzip one.
ZarrBuffer Deflate(const ZarrBuffer& data, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // With room for the largest possible output, a single deflate call with Z_FINISH completes the
  // stream.
  ZarrBuffer out(deflateBound(&stream, data.size()) + 64);
  stream.next_in = const_cast<uint8_t*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A frame that does not state its size, as streaming encoders write it.
ZarrBuffer StreamedZstd(const ZarrBuffer& data) {
  ZSTD_CStream* stream = ZSTD_createCStream();
  // No total size is announced to the encoder, so the frame header cannot state one.
  ZSTD_initCStream(stream, 3);
  ZarrBuffer out(ZSTD_compressBound(data.size()) + 64);
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  ZSTD_inBuffer input{data.data(), data.size(), 0};
  ZSTD_compressStream(stream, &output, &input);
  ZSTD_endStream(stream, &output);
  ZSTD_freeCStream(stream);
  out.resize(output.pos);
  return out;
}

TEST(Crc32cTest, KnownVectors) {
  const std::string digits = "123456789";
  EXPECT_EQ(Crc32c(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xE3069283u);
  const uint8_t zeros[32] = {};
  EXPECT_EQ(Crc32c(zeros, sizeof(zeros)), 0x8A9136AAu);
  // A length of zero must not touch the pointer, so null is allowed here.
  EXPECT_EQ(Crc32c(nullptr, 0), 0u);
}

TEST(Crc32cCodecTest, DropsAMatchingChecksumAndRefusesOthers) {
  ZarrBuffer buffer = PatternBuffer(1001);
  const uint32_t crc = Crc32c(buffer.data(), buffer.size());
  // The checksum follows the data with its lowest byte first, which makes 1001 + 4 = 1005 bytes.
  for (int i = 0; i < 4; ++i) buffer.push_back(uint8_t(crc >> (8 * i)));
  std::string error;
  // Decode works in place and cuts off the checksum, so the intact buffer is kept for the damaged
  // case below.
  ZarrBuffer good = buffer;
  ASSERT_TRUE(Crc32cCodec().Decode(good, 0, error));
  EXPECT_EQ(good, PatternBuffer(1001));
  // One changed bit in the data is enough for the stored checksum to no longer match.
  buffer[10] ^= 1;
  EXPECT_FALSE(Crc32cCodec().Decode(buffer, 0, error));
  ZarrBuffer tiny(3);
  EXPECT_FALSE(Crc32cCodec().Decode(tiny, 0, error));
  EXPECT_EQ(error, "the chunk is shorter than its CRC-32C checksum");
}

TEST(InflateCodecsTest, SeveralMiBInMemoryWithinTheLimitOnly) {
  const ZarrBuffer data = PatternBuffer(3 * 1048576 + 123);
  const GzipCodec gzip;
  const ZlibCodec zlib;
  // The codec is held by reference, so the two codec objects above must outlive this table.
  const struct {
    const char* name;
    const ZarrBytesToBytesCodec& codec;
    int windowBits;
  } cases[] = {{"gzip", gzip, 16 + MAX_WBITS}, {"zlib", zlib, MAX_WBITS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Decode replaces the buffer's contents, so the stream is made anew before each attempt.
    ZarrBuffer buffer = Deflate(data, c.windowBits);
    ASSERT_TRUE(c.codec.Decode(buffer, data.size(), error)) << error;
    EXPECT_EQ(buffer, data);
    buffer = Deflate(data, c.windowBits);
    // A limit one byte short must be refused, not answered with a shortened chunk.
    EXPECT_FALSE(c.codec.Decode(buffer, data.size() - 1, error));
    EXPECT_EQ(error, "the deflate stream decodes to more bytes than the chunk");
    buffer = Deflate(data, c.windowBits);
    // Nine bytes are more than the trailer of either format (8 for gzip, 4 for zlib), so the cut
    // reaches the compressed data itself.
    buffer.resize(buffer.size() - 9);
    EXPECT_FALSE(c.codec.Decode(buffer, data.size(), error));
    EXPECT_EQ(error, ZarrStreamTruncation(buffer.size()));
    // The other format's header is refused.
    buffer = Deflate(data, c.windowBits == MAX_WBITS ? 16 + MAX_WBITS : MAX_WBITS);
    EXPECT_FALSE(c.codec.Decode(buffer, data.size(), error));
  }
}

TEST(ZstdCodecTest, FramesWithAndWithoutTheirSize) {
  const ZarrBuffer data = PatternBuffer(2 * 1048576 + 77);
  std::string error;
  ZarrBuffer streamed = StreamedZstd(data);
  // Makes sure that the helper really gives a frame without its size; otherwise the checks below
  // would test the same path as the sized frame.
  ASSERT_EQ(ZSTD_getFrameContentSize(streamed.data(), streamed.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  ASSERT_TRUE(ZstdCodec().Decode(streamed, data.size(), error)) << error;
  EXPECT_EQ(streamed, data);
  streamed = StreamedZstd(data);
  EXPECT_FALSE(ZstdCodec().Decode(streamed, data.size() - 1, error));
  streamed = StreamedZstd(data);
  streamed.resize(streamed.size() / 2);
  EXPECT_FALSE(ZstdCodec().Decode(streamed, data.size(), error));
  // The length is taken after the call, so this relies on a failed Decode leaving the size of the
  // buffer alone.
  EXPECT_EQ(error, ZarrStreamTruncation(streamed.size()));

  ZarrBuffer sized(ZSTD_compressBound(data.size()));
  // ZSTD_compress knows the whole input and records its size in the frame. The buffer starts at
  // the upper bound and is then cut to the bytes written.
  sized.resize(ZSTD_compress(sized.data(), sized.size(), data.data(), data.size(), 1));
  ZarrBuffer copy = sized;
  ASSERT_TRUE(ZstdCodec().Decode(copy, data.size(), error)) << error;
  EXPECT_EQ(copy, data);
  // The limit of 1000 is far below the size of about 2 MiB stated in the frame.
  EXPECT_FALSE(ZstdCodec().Decode(sized, 1000, error));
}

}  // namespace
