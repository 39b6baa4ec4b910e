#pragma once
// ShardingIndexedCodec: the array-to-bytes codec of a sharded format-3
// array. A shard (one stored file, one outer chunk) holds inner chunks,
// each encoded by the shard's own codec list, and an index at its start or
// end: per inner chunk in C order (z slowest, x fastest) two unsigned 64-bit
// integers, the chunk's byte offset in the shard and its byte count, in the
// byte order of the index's "bytes" codec, followed by a CRC-32C when the
// index codecs hold "crc32c". An offset of 2^64 - 1 marks an inner chunk
// that is not stored: it reads as the fill value.
//
// Built and configured once while the array opens, then only read: any
// number of threads may decode through it. The index is decoded on every
// read (it is not kept), and only the inner chunks a read overlaps are
// decoded. A damaged index, a checksum that does not match, an entry that
// points past the shard or an inner chunk that does not decode fails the
// read.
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

  ShardingIndexedCodec(ProjectIO::DataType type, const glm::ivec3& shardShape, int64_t fill);

  // Reads "chunk_shape", "codecs", "index_codecs" and "index_location".
  // False when the inner shape does not divide the shard, a codec list
  // cannot be built, or the index codecs are other than "bytes" and
  // "crc32c" (an index must have a size known before it is read).
  bool ParseConfiguration(const Json::Value& configuration);

  Raster Decode(const ZarrBuffer& buffer, std::string& error) const override;
  Raster DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset, const glm::ivec3& size,
                       std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::ShardingIndexed; }

  // The index of `shard`, one entry per inner chunk in C order.
  bool ReadIndex(const ZarrBuffer& shard, std::vector<Entry>& index, std::string& error) const;
  // Bytes the stored index takes in a shard.
  uint64_t GetIndexBytes() const;
  glm::ivec3 GetInnerChunkShape() const { return m_innerShape; }
  bool IsIndexAtStart() const { return m_indexAtStart; }

 private:
  int EntryCount() const { return m_counts.x * m_counts.y * m_counts.z; }
  // The part [from, from + count) of inner chunk `chunk` (x y z indices).
  Raster DecodeInner(const ZarrBuffer& shard, const Entry& entry, const glm::ivec3& chunk,
                     const glm::ivec3& from, const glm::ivec3& count, ZarrBuffer& scratch,
                     std::string& error) const;

  ZarrCodecPipeline m_innerPipeline;
  ZarrCodecPipeline m_indexPipeline;
  glm::ivec3 m_innerShape{0};
  glm::ivec3 m_counts{0};  // inner chunks per axis
  bool m_indexAtStart = false;
  bool m_indexBigEndian = false;
  glm::ivec3 m_shardShape;
  ProjectIO::DataType m_dataType;
  int64_t m_fill;
};
