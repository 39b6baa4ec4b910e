#pragma once
// The three kinds of Zarr codec a chunk's bytes pass through on their way
// to a Raster, in the order they decode: bytes-to-bytes codecs (compressors,
// checksums) turn the stored bytes into the raw bytes, the one
// array-to-bytes codec ("bytes", "sharding_indexed") turns the raw bytes
// into a raster, and array-to-array codecs ("transpose") rearrange that
// raster. Only decoding exists.
//
// Codecs are built once when an array opens, then only read: any number of
// threads may decode through one codec at once. Every codec is owned
// through a shared pointer of its concrete class.
//
// A decode that fails sets `error` to the reason (one line, no chunk name:
// the caller names the chunk) and returns false or an empty Raster.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/readers/zarr/codecs/zarrsamples.h"
#include "misc/unwrittenallocator.h"

enum class ZarrCodecType : int {
  Blosc = 0,
  Crc32c = 1,
  Gzip = 2,
  Zstd = 3,
  Bytes = 4,
  ShardingIndexed = 5,
  Transpose = 6,
  Zlib = 7,
};

// Bytes that a resize leaves uninitialised: decoders overwrite every byte
// they keep, so zero-filling megabytes per chunk would be wasted work.
using ZarrBuffer = std::vector<uint8_t, UnwrittenAllocator<uint8_t>>;

class ZarrBytesToBytesCodec {
 public:
  virtual ~ZarrBytesToBytesCodec() = default;
  // Replaces `buffer` with its decoded bytes. Fails when the bytes do not
  // decode, or would decode to more than `limit` bytes (a damaged header
  // must not make a reader allocate gigabytes).
  virtual bool Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const = 0;
  virtual ZarrCodecType GetType() const = 0;
};

class ZarrArrayToBytesCodec {
 public:
  virtual ~ZarrArrayToBytesCodec() = default;
  // The whole chunk, single-channel raster of the array's data type.
  virtual Raster Decode(const ZarrBuffer& buffer, std::string& error) const = 0;
  // The box [offset, offset + size) of the chunk; the box lies inside it.
  virtual Raster DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset,
                               const glm::ivec3& size, std::string& error) const = 0;
  virtual ZarrCodecType GetType() const = 0;
};

class ZarrArrayToArrayCodec {
 public:
  virtual ~ZarrArrayToArrayCodec() = default;
  virtual bool Apply(Raster& raster) const = 0;
  virtual ZarrCodecType GetType() const = 0;
};

// A chunk's shape as its codecs see it: its spatial extents (x y z) and
// the extents of the axes before them (time, channels), slowest first. Its
// samples are stored as those of a 3-D chunk of the spatial x and y whose
// depth is z times the product of the leading extents (the C order of all
// its axes): the planes of one time point and channel are consecutive.
struct ZarrChunkShape {
  glm::ivec3 spatial{0};
  std::vector<int> leading;

  // The product of the leading extents: how many z runs the depth holds.
  int64_t PlaneGroups() const;
  // x, y and the stored depth; for a shape whose depth fits in an int.
  glm::ivec3 Stored() const;
};

// The cause of refusing a chunk whose compressed stream stops before its
// end, `length` bytes into it.
std::string ZarrStreamTruncation(uint64_t length);

// Stored bytes of one chunk of `shape` (x y z) and `samples`, saturating
// at UINT64_MAX for shapes no memory holds.
uint64_t ZarrChunkBytes(const ZarrSamples& samples, const glm::ivec3& shape);
// The largest chunk (or inner chunk of a shard) read: one decoded chunk
// must fit in memory several times over on every reading thread.
inline constexpr uint64_t kZarrMostChunkBytes = uint64_t{1} << 30;

// The single-channel raster of `type` and `size` with every voxel the fill
// value: an integer reduced to the sample width, or for FLOAT and
// HALF_FLOAT the float32 held in the low four bytes of `fill`.
Raster MakeZarrFilledRaster(ProjectIO::DataType type, const glm::ivec3& size, int64_t fill);
