#pragma once
// ZarrCodecPipeline: the codecs of one Zarr array (or of a shard's inner
// chunks, or of a shard's index) in decoding order: the bytes-to-bytes
// codecs, then the array-to-bytes codec, then the array-to-array codecs.
// Built once by BuildCodecPipeline (format 3 "codecs") or from a format-2
// compressor while an array opens, then only read: any number of threads
// may decode through one pipeline at once.
//
// Build errors are shown with NotificationMessage (the messages below),
// come back in `error` for the caller, who names the metadata file, and
// fail the build; decode errors come back as text for the caller, who
// names the chunk.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

namespace Json {
class Value;
}

class ZarrCodecPipeline {
 public:
  ZarrCodecPipeline() = default;

  // Codecs are given in metadata order; each goes where it decodes.
  void AddBytesToBytes(std::shared_ptr<ZarrBytesToBytesCodec> codec);
  void SetArrayToBytes(std::shared_ptr<ZarrArrayToBytesCodec> codec);
  void AddArrayToArray(std::shared_ptr<ZarrArrayToArrayCodec> codec);
  // The most bytes any bytes-to-bytes codec may produce.
  void SetDecodedLimit(uint64_t limit) { m_decodedLimit = limit; }

  // Runs the bytes-to-bytes codecs on `buffer` (decoded in place).
  bool DecodeBytes(ZarrBuffer& buffer, std::string& error) const;
  // The whole chunk; `buffer` holds its stored bytes and is used up.
  Raster Decode(ZarrBuffer& buffer, std::string& error) const;
  // The box [offset, offset + size) of the chunk, which lies inside it.
  // Without array-to-array codecs only that box is decoded.
  Raster DecodePartial(ZarrBuffer& buffer, const glm::ivec3& offset, const glm::ivec3& size,
                       std::string& error) const;

  const std::vector<std::shared_ptr<ZarrBytesToBytesCodec>>& GetBytesToBytes() const {
    return m_bytesToBytes;
  }
  const std::shared_ptr<ZarrArrayToBytesCodec>& GetArrayToBytes() const { return m_arrayToBytes; }
  bool HasArrayToArray() const { return !m_arrayToArray.empty(); }

 private:
  Raster ApplyArrayToArray(Raster raster, std::string& error) const;

  std::vector<std::shared_ptr<ZarrBytesToBytesCodec>> m_bytesToBytes;
  std::shared_ptr<ZarrArrayToBytesCodec> m_arrayToBytes;
  std::vector<std::shared_ptr<ZarrArrayToArrayCodec>> m_arrayToArray;
  uint64_t m_decodedLimit = 0;
};

// Fills `pipeline` from a format-3 "codecs" list for chunks of `shape` and
// `samples`; `shape` comes back as the stored shape after any transposes.
// Accepted: "transpose" (spatial axes only, "Only spacial dimension
// transposition is supported.", and not on chunks spanning several
// channels or time points), "bytes", "sharding_indexed" ("Invalid sharding
// configuration."; `error` then adds the cause), "blosc", "gzip", "zstd",
// "crc32c"; any other name shows "This file uses an unsupported zarr codec:
// %s.", and a list without "bytes" or "sharding_indexed", or out of the
// order array, bytes, compression, is refused as well.
bool BuildCodecPipeline(const Json::Value& codecs, ZarrCodecPipeline& pipeline,
                        const ZarrSamples& samples, ZarrChunkShape& shape, int64_t fill,
                        std::string& error);

// The codec of a format-2 "compressor" object: none for null, else "blosc",
// "gzip", "zstd" or "zlib"; any other id shows "This file uses an
// unsupported compression algorithm: %s. Try decompressing it or converting
// it to blosc with lz4 outside of Velquor." and fails.
bool ParseCompressorV2(const Json::Value& compressor,
                       std::shared_ptr<ZarrBytesToBytesCodec>& result, std::string& error);

// False, with a message shown and kept in `error`, for chunks of more than
// kZarrMostChunkBytes.
bool CheckChunkBytes(const ZarrSamples& samples, const glm::ivec3& shape, std::string& error);

// Shows `message` as a notification and keeps it in `error`; false.
bool ShowZarrRefusal(const std::string& message, std::string& error);

// 2 x the stored bytes of a chunk of `shape` and `samples`, plus a MiB:
// no codec of a sound chunk expands it further.
uint64_t ZarrDecodedLimit(const ZarrSamples& samples, const glm::ivec3& shape);
