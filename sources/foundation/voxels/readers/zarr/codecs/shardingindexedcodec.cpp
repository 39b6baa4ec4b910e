#include "foundation/voxels/readers/zarr/codecs/shardingindexedcodec.h"

#include <json/json.h>

#include <algorithm>

#include <glm/glm.hpp>

#include "foundation/voxels/readers/zarr/codecs/bytescodec.h"
#include "foundation/voxels/readers/zarr/codecs/zarrjson.h"

namespace {

constexpr uint64_t kEntryBytes = 16;

uint64_t ReadUInt64(const uint8_t* bytes, bool bigEndian) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t(bytes[bigEndian ? 7 - i : i]) << (8 * i);
  return value;
}

std::string ChunkName(const glm::ivec3& chunk) {
  return "inner chunk (" + std::to_string(chunk.x) + ", " + std::to_string(chunk.y) + ", " +
         std::to_string(chunk.z) + ")";
}

}  // namespace

ShardingIndexedCodec::ShardingIndexedCodec(ProjectIO::DataType type, const glm::ivec3& shardShape,
                                           int64_t fill)
    : m_shardShape(shardShape), m_dataType(type), m_fill(fill) {}

bool ShardingIndexedCodec::ParseConfiguration(const Json::Value& configuration) {
  if (!configuration.isObject()) return false;
  const Json::Value& location = ZarrMember(configuration, "index_location");
  if (!location.isNull() && location != "start" && location != "end") return false;
  m_indexAtStart = location == "start";
  const Json::Value& shape = ZarrMember(configuration, "chunk_shape");
  if (!shape.isArray() || shape.size() < 3) return false;
  const int m = static_cast<int>(shape.size());
  for (int i = 0; i < m; ++i) {
    if (!shape[i].isInt() || shape[i].asInt() < 1) return false;
    if (i < m - 3 && shape[i].asInt() != 1) return false;
  }
  for (int axis = 0; axis < 3; ++axis) {
    m_innerShape[axis] = shape[m - 1 - axis].asInt();
    if (m_shardShape[axis] % m_innerShape[axis] != 0) return false;
  }
  m_counts = m_shardShape / m_innerShape;
  // An index of more entries than this would take hundreds of MiB per read.
  constexpr uint64_t kMostEntries = uint64_t{1} << 24;
  if (uint64_t(m_counts.x) * uint64_t(m_counts.y) * uint64_t(m_counts.z) > kMostEntries)
    return false;
  glm::ivec3 inner = m_innerShape;
  if (!BuildCodecPipeline(ZarrMember(configuration, "codecs"), m_innerPipeline, m_dataType, inner,
                          m_fill))
    return false;
  // Four 32-bit voxels hold one entry's two 64-bit values.
  glm::ivec3 indexShape(4 * m_counts.x, m_counts.y, m_counts.z);
  if (!BuildCodecPipeline(ZarrMember(configuration, "index_codecs"), m_indexPipeline,
                          ProjectIO::UINT32, indexShape, 0))
    return false;
  const auto bytes = std::dynamic_pointer_cast<BytesCodec>(m_indexPipeline.GetArrayToBytes());
  if (!bytes || m_indexPipeline.HasArrayToArray()) return false;
  for (const auto& codec : m_indexPipeline.GetBytesToBytes())
    if (codec->GetType() != ZarrCodecType::Crc32c) return false;
  m_indexBigEndian = bytes->IsBigEndian();
  return true;
}

uint64_t ShardingIndexedCodec::GetIndexBytes() const {
  return kEntryBytes * uint64_t(EntryCount()) + 4 * m_indexPipeline.GetBytesToBytes().size();
}

bool ShardingIndexedCodec::ReadIndex(const ZarrBuffer& shard, std::vector<Entry>& index,
                                     std::string& error) const {
  const uint64_t length = GetIndexBytes();
  if (shard.size() < length) {
    error = "the shard (" + std::to_string(shard.size()) + " bytes) is shorter than its index (" +
            std::to_string(length) + " bytes)";
    return false;
  }
  const auto first = m_indexAtStart ? shard.begin() : shard.end() - ptrdiff_t(length);
  ZarrBuffer bytes(first, first + ptrdiff_t(length));
  if (!m_indexPipeline.DecodeBytes(bytes, error)) {
    error = "shard index: " + error;
    return false;
  }
  if (bytes.size() != kEntryBytes * uint64_t(EntryCount())) {
    error = "the shard index decodes to the wrong length";
    return false;
  }
  index.resize(EntryCount());
  for (size_t i = 0; i < index.size(); ++i) {
    index[i].offset = ReadUInt64(bytes.data() + kEntryBytes * i, m_indexBigEndian);
    index[i].bytes = ReadUInt64(bytes.data() + kEntryBytes * i + 8, m_indexBigEndian);
  }
  return true;
}

Raster ShardingIndexedCodec::DecodeInner(const ZarrBuffer& shard, const Entry& entry,
                                         const glm::ivec3& chunk, const glm::ivec3& from,
                                         const glm::ivec3& count, ZarrBuffer& scratch,
                                         std::string& error) const {
  if (entry.offset == kMissing) return MakeZarrFilledRaster(m_dataType, count, m_fill);
  if (entry.offset > shard.size() || entry.bytes > shard.size() - entry.offset) {
    error = ChunkName(chunk) + " lies past the end of the shard";
    return Raster();
  }
  const auto first = shard.begin() + ptrdiff_t(entry.offset);
  scratch.assign(first, first + ptrdiff_t(entry.bytes));
  Raster part = m_innerPipeline.DecodePartial(scratch, from, count, error);
  if (!part.Valid()) error = ChunkName(chunk) + ": " + error;
  return part;
}

Raster ShardingIndexedCodec::Decode(const ZarrBuffer& buffer, std::string& error) const {
  return DecodePartial(buffer, glm::ivec3(0), m_shardShape, error);
}

Raster ShardingIndexedCodec::DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset,
                                           const glm::ivec3& size, std::string& error) const {
  std::vector<Entry> index;
  if (!ReadIndex(buffer, index, error)) return Raster();
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel), size);
  if (!result.Valid()) {
    error = "no memory for the shard";
    return Raster();
  }
  const glm::ivec3 end = glm::min(m_shardShape, offset + size);
  const glm::ivec3 firstChunk = offset / m_innerShape;
  const glm::ivec3 lastChunk = (end - 1) / m_innerShape;
  ZarrBuffer scratch;
  glm::ivec3 chunk;
  for (chunk.z = firstChunk.z; chunk.z <= lastChunk.z; ++chunk.z)
    for (chunk.y = firstChunk.y; chunk.y <= lastChunk.y; ++chunk.y)
      for (chunk.x = firstChunk.x; chunk.x <= lastChunk.x; ++chunk.x) {
        const glm::ivec3 origin = chunk * m_innerShape;
        const glm::ivec3 from = glm::max(offset - origin, glm::ivec3(0));
        const glm::ivec3 count = glm::min(offset + size - origin, m_innerShape) - from;
        const Entry& entry = index[(size_t(chunk.z) * m_counts.y + chunk.y) * m_counts.x + chunk.x];
        Raster part = DecodeInner(buffer, entry, chunk, from, count, scratch, error);
        if (!part.Valid()) return Raster();
        result.Place(part, glm::max(origin - offset, glm::ivec3(0)));
      }
  return result;
}
