/*
 * Decodes a box of a shard by reading the index, checking that no stored entry ends past the
 * shard, then decoding the inner chunks the box overlaps and placing their parts into one raster.
 * ParseConfiguration has to succeed first: it sets the inner shape, the counts and the two
 * pipelines that reads rely on. A read walks the stored depth one plane group at a time, and
 * PlaceOfGroup turns a group number into a first index entry and a plane offset. Inner chunk bytes
 * go through a thread-local buffer, so concurrent reads do not share it.
 */
#include "foundation/voxels/readers/zarr/codecs/shardingindexedcodec.h"

#include <json/json.h>

#include <algorithm>
#include <deque>

#include <glm/glm.hpp>

#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/zarr/codecs/bytescodec.h"
#include "foundation/voxels/readers/zarr/codecs/zarrjson.h"

namespace {

constexpr uint64_t kEntryBytes = 16;
// An index of more entries than this would take hundreds of MiB per read.
constexpr uint64_t kMostEntries = uint64_t{1} << 24;

uint64_t ReadUInt64(const uint8_t* bytes, bool bigEndian) {
  uint64_t value = 0;
  // Byte i of the value, counted from the lowest, sits at position i in little-endian order and at
  // 7 - i in big-endian order.
  for (int i = 0; i < 8; ++i) value |= uint64_t(bytes[bigEndian ? 7 - i : i]) << (8 * i);
  return value;
}

std::string InnerChunkName(const glm::ivec3& chunk) {
  return "inner chunk (" + std::to_string(chunk.x) + ", " + std::to_string(chunk.y) + ", " +
         std::to_string(chunk.z) + ")";
}

// The buffer inner chunks are copied into, kept per thread and per nesting
// depth (an inner chunk may itself be a shard, whose own inner chunks must
// not overwrite it): read after read reuses the memory.
class InnerChunkBuffer {
 public:
  InnerChunkBuffer() : m_depth(Depth()++) {
    // Depth grows by one per live object, so adding a single buffer is enough. The outermost shard
    // uses buffer 0 and a shard nested in it buffer 1. Objects must be destroyed in reverse order
    // of construction, as locals are, or two depths would share a buffer.
    if (Pool().size() <= m_depth) Pool().emplace_back();
  }
  ~InnerChunkBuffer() { --Depth(); }
  InnerChunkBuffer(const InnerChunkBuffer&) = delete;
  InnerChunkBuffer& operator=(const InnerChunkBuffer&) = delete;
  ZarrBuffer& Get() { return Pool()[m_depth]; }

 private:
  static size_t& Depth() {
    thread_local size_t depth = 0;
    return depth;
  }
  // A deque: growing it leaves the outer depths' buffers where they are.
  static std::deque<ZarrBuffer>& Pool() {
    thread_local std::deque<ZarrBuffer> pool;
    return pool;
  }

  size_t m_depth;
};

}  // namespace

ShardingIndexedCodec::ShardingIndexedCodec(const ZarrSamples& samples,
                                           const ZarrChunkShape& shard, int64_t fill)
    : m_shard(shard), m_samples(samples), m_fill(fill) {}

bool ShardingIndexedCodec::ParseChunkShape(const Json::Value& shape, std::string& error) {
  const size_t leading = m_shard.leading.size();
  if (!shape.isArray() || shape.size() != leading + 3) {
    error = "the inner chunk shape does not have one extent per axis";
    return false;
  }
  // Every extent is checked before the loops below, which divide by them: a zero must not get that
  // far.
  for (const Json::Value& extent : shape) {
    if (!extent.isInt() || extent.asInt() < 1) {
      error = "the inner chunk shape is not a list of positive whole numbers";
      return false;
    }
  }
  m_inner.leading.clear();
  m_leadingCounts.clear();
  bool divides = true;
  for (size_t k = 0; k < leading; ++k) {
    const int extent = shape[static_cast<int>(k)].asInt();
    divides = divides && m_shard.leading[k] % extent == 0;
    m_inner.leading.push_back(extent);
    m_leadingCounts.push_back(m_shard.leading[k] / extent);
  }
  for (int axis = 0; axis < 3; ++axis) {
    // The JSON lists the slowest axis first, so x is the last element: with two leading axes, x, y
    // and z come from elements 4, 3 and 2.
    m_inner.spatial[axis] = shape[static_cast<int>(leading + 2 - axis)].asInt();
    divides = divides && m_shard.spatial[axis] % m_inner.spatial[axis] == 0;
  }
  if (!divides) {
    error = "the inner chunk shape does not divide the shard shape";
    return false;
  }
  m_counts = m_shard.spatial / m_inner.spatial;
  // SpatialEntries reads m_counts, so this has to follow its assignment. The ratio of plane groups
  // equals the product of m_leadingCounts, because each leading extent is known to divide evenly
  // by now.
  if (uint64_t(SpatialEntries()) * uint64_t(m_shard.PlaneGroups() / m_inner.PlaneGroups()) >
      kMostEntries) {
    error = "the shard holds more inner chunks than are read";
    return false;
  }
  return true;
}

bool ShardingIndexedCodec::ParseConfiguration(const Json::Value& configuration,
                                              std::string& error) {
  if (!configuration.isObject()) {
    error = "the codec has no configuration";
    return false;
  }
  const Json::Value& location = ZarrMember(configuration, "index_location");
  if (!location.isNull() && location != "start" && location != "end") {
    error = "the index location is neither \"start\" nor \"end\"";
    return false;
  }
  // A null location passed the test above and gives false here, so the index is then taken from
  // the end of the shard.
  m_indexAtStart = location == "start";
  if (!ParseChunkShape(ZarrMember(configuration, "chunk_shape"), error)) return false;
  ZarrChunkShape inner = m_inner;
  if (!BuildCodecPipeline(ZarrMember(configuration, "codecs"), m_innerPipeline, m_samples, inner,
                          m_fill, error))
    return false;
  // Four 32-bit voxels hold one entry's two 64-bit values.
  ZarrChunkShape indexShape{glm::ivec3(4 * m_counts.x, m_counts.y, m_counts.z), m_leadingCounts};
  // Counts of (2, 2, 1) with no leading axes give 8 x 2 x 1 samples of four bytes, 64 bytes in
  // all, the same as four entries of kEntryBytes.
  if (!BuildCodecPipeline(ZarrMember(configuration, "index_codecs"), m_indexPipeline,
                          ProjectIO::UINT32, indexShape, 0, error))
    return false;
  const auto bytes = std::dynamic_pointer_cast<BytesCodec>(m_indexPipeline.GetArrayToBytes());
  // ReadIndex runs only the bytes-to-bytes stage and picks the integers out itself, so an
  // array-to-array codec would go unapplied. Each checksum let through adds four bytes, which is
  // what GetIndexBytes counts.
  bool sized = bytes && !m_indexPipeline.HasArrayToArray();
  for (const auto& codec : m_indexPipeline.GetBytesToBytes())
    sized = sized && codec->GetType() == ZarrCodecType::Crc32c;
  if (!sized) {
    error = "the index codecs are other than \"bytes\" and \"crc32c\"";
    return false;
  }
  m_indexBigEndian = bytes->IsBigEndian();
  return true;
}

size_t ShardingIndexedCodec::SpatialEntries() const {
  return size_t(m_counts.x) * size_t(m_counts.y) * size_t(m_counts.z);
}

size_t ShardingIndexedCodec::EntryCount() const {
  size_t count = SpatialEntries();
  for (const int leading : m_leadingCounts) count *= size_t(leading);
  return count;
}

uint64_t ShardingIndexedCodec::GetIndexBytes() const {
  // Six entries with one checksum take 16 * 6 + 4 = 100 bytes.
  return kEntryBytes * uint64_t(EntryCount()) + 4 * m_indexPipeline.GetBytesToBytes().size();
}

bool ShardingIndexedCodec::ReadIndex(const ZarrBuffer& shard, std::vector<Entry>& index,
                                     std::string& error) const {
  const uint64_t length = GetIndexBytes();
  // This must come before the iterators are formed: with an index at the end, a shorter shard
  // would put the start ahead of its first byte.
  if (shard.size() < length) {
    error = TruncationOf(shard.size(), length, "the shard");
    return false;
  }
  const auto first = m_indexAtStart ? shard.begin() : shard.end() - ptrdiff_t(length);
  // A copy, because the pipeline decodes in place and the shard's own bytes are const and still
  // needed for the inner chunks.
  ZarrBuffer bytes(first, first + ptrdiff_t(length));
  if (!m_indexPipeline.DecodeBytes(bytes, error)) {
    error = "shard index: " + error;
    return false;
  }
  // The loop below reads 16 bytes per entry without a bounds check, so the decoded length has to
  // match exactly.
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

// Finds the farthest end among the stored entries and compares it with the shard's length once.
// DecodeInner copies an entry's bytes with no check of its own, so this must pass before any group
// is decoded.
bool ShardingIndexedCodec::CheckEntries(const ZarrBuffer& shard, const std::vector<Entry>& index,
                                        std::string& error) const {
  uint64_t end = 0;
  for (const Entry& entry : index)
    if (entry.offset != kMissing) end = std::max(end, ClaimedEnd(entry.offset, entry.bytes));
  error = TruncationOf(shard.size(), end, "the shard");
  return error.empty();
}

ShardingIndexedCodec::GroupPlace ShardingIndexedCodec::PlaceOfGroup(int64_t group) const {
  // `group` counts the shard's plane groups in C order over its leading
  // axes; each axis splits into inner chunks and a place within one.
  int64_t stride = m_shard.PlaneGroups();
  size_t chunk = 0;
  int64_t within = 0;
  // With leading extents (4, 2) in the shard and (2, 1) in the inner chunks, group 7 has
  // coordinates (3, 1). They fall in leading chunk (1, 1), number 1 * 2 + 1 = 3, with one group
  // ahead of it inside that chunk.
  for (size_t k = 0; k < m_shard.leading.size(); ++k) {
    stride /= m_shard.leading[k];
    const int64_t coordinate = (group / stride) % m_shard.leading[k];
    chunk = chunk * size_t(m_leadingCounts[k]) + size_t(coordinate / m_inner.leading[k]);
    within = within * m_inner.leading[k] + coordinate % m_inner.leading[k];
  }
  // Each leading chunk owns SpatialEntries consecutive index entries, and each group ahead within
  // the inner chunk takes one z run of it.
  return {chunk * SpatialEntries(), static_cast<int>(within * m_inner.spatial.z)};
}

Raster ShardingIndexedCodec::DecodeInner(const ZarrBuffer& shard, const Entry& entry,
                                         const glm::ivec3& chunk, const glm::ivec3& from,
                                         const glm::ivec3& count, ZarrBuffer& scratch,
                                         std::string& error) const {
  if (entry.offset == kMissing) return MakeZarrFilledRaster(m_samples.GetType(), count, m_fill);
  const auto first = shard.begin() + ptrdiff_t(entry.offset);
  scratch.assign(first, first + ptrdiff_t(entry.bytes));
  Raster part = m_innerPipeline.DecodePartial(scratch, from, count, error);
  if (!part.Valid()) error = InnerChunkName(chunk) + ": " + error;
  return part;
}

bool ShardingIndexedCodec::DecodeGroup(const ZarrBuffer& shard, const std::vector<Entry>& index,
                                       int64_t group, const glm::ivec3& offset,
                                       const glm::ivec3& size, int depth, Raster& result,
                                       ZarrBuffer& scratch, std::string& error) const {
  const GroupPlace place = PlaceOfGroup(group);
  const glm::ivec3 end = glm::min(m_shard.spatial, offset + size);
  const glm::ivec3 firstChunk = offset / m_inner.spatial;
  // The end is exclusive, hence the minus one: an end of 64 with inner chunks of 32 stops at chunk
  // 1.
  const glm::ivec3 lastChunk = (end - 1) / m_inner.spatial;
  glm::ivec3 chunk;
  for (chunk.z = firstChunk.z; chunk.z <= lastChunk.z; ++chunk.z)
    for (chunk.y = firstChunk.y; chunk.y <= lastChunk.y; ++chunk.y)
      for (chunk.x = firstChunk.x; chunk.x <= lastChunk.x; ++chunk.x) {
        const glm::ivec3 origin = chunk * m_inner.spatial;
        // Along one axis with inner chunks of 32, offset 30 and size 10, chunk 0 gives from 30 and
        // count 2, placed at 0. Chunk 1 gives from 0 and count 8, placed at 2.
        const glm::ivec3 from = glm::max(offset - origin, glm::ivec3(0));
        const glm::ivec3 count = glm::min(offset + size - origin, m_inner.spatial) - from;
        // C order with x fastest: counts (4, 3, 2) and chunk (1, 2, 1) give (1 * 3 + 2) * 4 + 1 =
        // 21 entries past the group's first.
        const size_t entry =
            place.firstEntry + (size_t(chunk.z) * m_counts.y + chunk.y) * m_counts.x + chunk.x;
        // The box is relative to one group's z run, while an inner chunk may store several runs
        // back to back, so the planes ahead are added only for this call.
        Raster part = DecodeInner(shard, index[entry], chunk,
                                  from + glm::ivec3(0, 0, place.planesBefore), count, scratch,
                                  error);
        if (!part.Valid()) return false;
        result.Place(part, glm::max(origin - offset, glm::ivec3(0)) + glm::ivec3(0, 0, depth));
      }
  return true;
}

Raster ShardingIndexedCodec::Decode(const ZarrBuffer& buffer, std::string& error) const {
  return DecodePartial(buffer, glm::ivec3(0), m_shard.Stored(), error);
}

Raster ShardingIndexedCodec::DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset,
                                           const glm::ivec3& size, std::string& error) const {
  std::vector<Entry> index;
  if (!ReadIndex(buffer, index, error) || !CheckEntries(buffer, index, error)) return Raster();
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(m_samples.GetType(), ProjectIO::SingleChannel), size);
  if (!result.Valid()) {
    error = "no memory for the shard";
    return Raster();
  }
  // The stored depth is one z run per plane group: each run is read from
  // the inner chunks that hold its planes.
  const int64_t run = m_shard.spatial.z;
  const int64_t end = std::min<int64_t>(int64_t(offset.z) + size.z, m_shard.Stored().z);
  InnerChunkBuffer scratch;
  // With a run of 10, offset.z 15 and size.z 20, group 1 gives planes 5 to 9 at depth 0, group 2
  // all ten at depth 5, and group 3 planes 0 to 4 at depth 15.
  for (int64_t group = offset.z / run; group * run < end; ++group) {
    const int64_t first = std::max<int64_t>(offset.z, group * run);
    const int64_t last = std::min<int64_t>(end, (group + 1) * run);
    const glm::ivec3 partOffset(offset.x, offset.y, static_cast<int>(first - group * run));
    const glm::ivec3 partSize(size.x, size.y, static_cast<int>(last - first));
    if (!DecodeGroup(buffer, index, group, partOffset, partSize,
                     static_cast<int>(first - offset.z), result, scratch.Get(), error))
      return Raster();
  }
  return result;
}
