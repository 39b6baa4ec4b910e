#pragma once
// ShardingIndexedCodec: the array-to-bytes codec of a sharded format-3
// array. A shard (one stored file, one outer chunk) holds inner chunks,
// each encoded by the shard's own codec list, and an index at its start or
// end: per inner chunk in C order over all axes (time and channels
// slowest, x fastest) two unsigned 64-bit integers, the chunk's byte
// offset in the shard and its byte count, in the byte order of the index's
// "bytes" codec, followed by a CRC-32C when the index codecs hold
// "crc32c". An offset of 2^64 - 1 marks an inner chunk that is not stored:
// it reads as the fill value.
//
// Shards and inner chunks may span several channels and time points (see
// ZarrChunkShape): a read of a shard's stored depth takes, per z run of one
// channel and time point, its planes of the inner chunks that hold them.
//
// Built and configured once while the array opens, then only read: any
// number of threads may decode through it. The index is decoded on every
// read (it is not kept), and only the inner chunks a read overlaps are
// decoded, each into a buffer kept per thread. A shard shorter than its
// index or than an entry's end is cut short ("the shard is truncated: it
// ends at byte N; the header promises M", before any inner chunk is
// read); a damaged index, a checksum that does not match or an inner chunk
// that does not decode fails the read as well.
#include <cstdint>
#include <vector>

#include "foundation/voxels/readers/zarr/codecs/zarrcodecpipeline.h"

class ShardingIndexedCodec : public ZarrArrayToBytesCodec {
 public:
  struct Entry {
    uint64_t offset = 0;
    uint64_t bytes = 0;
  };
  static constexpr uint64_t kMissing = ~uint64_t{0};

  ShardingIndexedCodec(const ZarrSamples& samples, const ZarrChunkShape& shard, int64_t fill);

  // Reads "chunk_shape" (one extent per axis of the shard), "codecs",
  // "index_codecs" and "index_location". False, with the cause in `error`,
  // when the inner shape does not divide the shard, a codec list cannot be
  // built, or the index codecs are other than "bytes" and "crc32c" (an
  // index must have a size known before it is read).
  bool ParseConfiguration(const Json::Value& configuration, std::string& error);

  Raster Decode(const ZarrBuffer& buffer, std::string& error) const override;
  // `offset` and `size` are in the shard's stored layout (ZarrChunkShape).
  Raster DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset, const glm::ivec3& size,
                       std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::ShardingIndexed; }

  // The index of `shard`, one entry per inner chunk in C order.
  bool ReadIndex(const ZarrBuffer& shard, std::vector<Entry>& index, std::string& error) const;
  // Bytes the stored index takes in a shard.
  uint64_t GetIndexBytes() const;
  glm::ivec3 GetInnerChunkShape() const { return m_inner.spatial; }
  bool IsIndexAtStart() const { return m_indexAtStart; }

 private:
  // Where the planes of one channel and time point of the shard (a plane
  // group) lie: the index entry of the first inner chunk that holds them
  // and the planes of that chunk's stored depth ahead of theirs.
  struct GroupPlace {
    size_t firstEntry = 0;
    int planesBefore = 0;
  };

  bool ParseChunkShape(const Json::Value& shape, std::string& error);
  size_t EntryCount() const;
  size_t SpatialEntries() const;
  GroupPlace PlaceOfGroup(int64_t group) const;
  // Fails, naming the truncation, when an entry ends past the shard.
  bool CheckEntries(const ZarrBuffer& shard, const std::vector<Entry>& index,
                    std::string& error) const;
  // Places into `result` at depth `depth` the part [offset, offset + size)
  // of the z run of plane group `group`.
  // `scratch` takes each inner chunk's bytes.
  bool DecodeGroup(const ZarrBuffer& shard, const std::vector<Entry>& index, int64_t group,
                   const glm::ivec3& offset, const glm::ivec3& size, int depth, Raster& result,
                   ZarrBuffer& scratch, std::string& error) const;
  // The part [from, from + count) of the stored inner chunk of `entry`.
  Raster DecodeInner(const ZarrBuffer& shard, const Entry& entry, const glm::ivec3& chunk,
                     const glm::ivec3& from, const glm::ivec3& count, ZarrBuffer& scratch,
                     std::string& error) const;

  ZarrCodecPipeline m_innerPipeline;
  ZarrCodecPipeline m_indexPipeline;
  ZarrChunkShape m_inner;
  glm::ivec3 m_counts{0};              // inner chunks per spatial axis
  std::vector<int> m_leadingCounts;    // inner chunks per leading axis
  bool m_indexAtStart = false;
  bool m_indexBigEndian = false;
  ZarrChunkShape m_shard;
  ZarrSamples m_samples;
  int64_t m_fill;
};
