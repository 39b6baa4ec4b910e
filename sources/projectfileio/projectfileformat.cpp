/*
 * Converts the file header, the block record headers and the index record to little-endian bytes
 * and back, and checks a header's values before sizes are derived from them. Decoding a header
 * tests just its length and magic, so a reader calls ValidateHeader next and then uses the block
 * size and index capacity that follow from it. The index functions wrap BlockIndexTable's own
 * layout: from version 2 on they put a checksum and tag in front of the trailer, and take them out
 * again before the table decodes the bytes. No state is kept between calls.
 */
#include "projectfileio/projectfileformat.h"

#include <cstring>

#include "foundation/voxels/raster/datatype.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/recordchecksum.h"

namespace ProjectIO::Format {

// The fields fill the 72 bytes without a gap (4 + 4 + 28 + 16 + 12 + 8), so no byte of `out` keeps
// an old value.
void FileHeader::Encode(std::span<uint8_t, kHeaderSize> out) const {
  uint8_t* p = out.data();
  LittleEndian::Store<uint32_t>(p, kMagic);
  LittleEndian::Store<uint32_t>(p + 4, version);
  // The order here is the file layout and must match the indexes Decode uses: pyramidHeight is
  // main[4] and lies at byte 8 + 4 * 4 = 24.
  const int32_t main[7] = {blockSize.x, blockSize.y, blockSize.z, frames,
                           pyramidHeight, channels, dataType};
  for (int i = 0; i < 7; ++i) LittleEndian::Store<int32_t>(p + kMainHeaderOffset + 4 * i, main[i]);
  std::memcpy(p + kUuidOffset, uuid.data(), kUuidSize);
  for (int i = 0; i < 3; ++i) {
    LittleEndian::Store<int32_t>(p + kUnpaddedOffset + 4 * i, unpaddedSize[i]);
  }
  LittleEndian::Store<uint64_t>(p + kSignatureOffsetField, signatureOffset);
}

// A short span or wrong magic leaves the fields unchanged. After that the values are taken as they
// come, and `version` keeps its flag bits.
bool FileHeader::Decode(std::span<const uint8_t> in) {
  if (in.size() < kHeaderSize || LittleEndian::Load<uint32_t>(in.data()) != kMagic) return false;
  const uint8_t* p = in.data();
  version = LittleEndian::Load<uint32_t>(p + 4);
  int32_t main[7];
  for (int i = 0; i < 7; ++i) main[i] = LittleEndian::Load<int32_t>(p + kMainHeaderOffset + 4 * i);
  blockSize = {main[0], main[1], main[2]};
  frames = main[3];
  pyramidHeight = main[4];
  channels = main[5];
  dataType = main[6];
  std::memcpy(uuid.data(), p + kUuidOffset, kUuidSize);
  for (int i = 0; i < 3; ++i) {
    unpaddedSize[i] = LittleEndian::Load<int32_t>(p + kUnpaddedOffset + 4 * i);
  }
  signatureOffset = LittleEndian::Load<uint64_t>(p + kSignatureOffsetField);
  return true;
}

// The casts accept whatever numbers the header holds, so ValidateHeader checks channels and data
// type before it calls this.
uint64_t BlockBytes(const FileHeader& header) {
  const Raster::DataType type = DataTypeAndChannelToRasterType(
      static_cast<DataType>(header.dataType), static_cast<Channels>(header.channels));
  return Raster::GetLengthFor(type, header.blockSize);
}

namespace {

// The unpadded size is unknown (all 0) or lies inside the volume the block
// size and height span (z is never halved in a quadtree).
bool UnpaddedSizeFits(const FileHeader& header) {
  const glm::ivec3& size = header.unpaddedSize;
  if (size == glm::ivec3(0)) return true;
  for (int i = 0; i < 3; ++i) {
    const int height = (i == 2 && header.TreeK() == 4) ? 0 : header.pyramidHeight;
    // Widened before the shift because a block of 4096 at height 20 spans 2^32 voxels, more than
    // an int32 holds. The height must already be known to lie in 0 to 20, as a negative shift is
    // undefined.
    const int64_t padded = static_cast<int64_t>(header.blockSize[i]) << height;
    if (size[i] < 1 || size[i] > padded) return false;
  }
  return true;
}

}  // namespace

uint32_t Checksum(const void* data, uint64_t length) {
  return RecordChecksum::Of(static_cast<const uint8_t*>(data), length);
}

std::vector<uint8_t> EncodeIndexRecord(uint32_t version, const BlockIndexTable& index) {
  std::vector<uint8_t> bytes = index.Encode();
  if (!HasChecksums(version)) return bytes;
  // The checksum covers the header and the entries but not the trailer. With 10 entries that is 12
  // + 80 = 92 bytes, followed by the 8 check bytes and the 12 trailer bytes, 112 in all.
  const size_t checked = bytes.size() - kIndexTrailerSize;
  uint8_t check[kIndexCheckSize];
  LittleEndian::Store<uint32_t>(check, Checksum(bytes.data(), checked));
  LittleEndian::Store<uint32_t>(check + 4, kIndexCheckTag);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(checked), check, check + sizeof check);
  return bytes;
}

// The capacity should come from a validated header: below 2^30 entries, 8 * capacity cannot
// overflow. A version 1 record is decoded straight into the caller's table.
bool DecodeIndexRecord(uint32_t version, std::span<const uint8_t> bytes, uint64_t capacity,
                       BlockIndexTable& index, bool& checksumFailed) {
  checksumFailed = false;
  const uint64_t size = IndexRecordSize(version, capacity);
  if (bytes.size() < size) return false;
  if (!HasChecksums(version)) return index.Decode(bytes, capacity);
  // Without its check the record has the first version's layout.
  const uint64_t checked = kIndexHeaderSize + 8 * capacity;
  const uint8_t* check = bytes.data() + checked;
  if (LittleEndian::Load<uint32_t>(check + 4) != kIndexCheckTag) return false;
  std::vector<uint8_t> plain(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(checked));
  plain.insert(plain.end(), check + kIndexCheckSize, check + kIndexCheckSize + kIndexTrailerSize);
  // Decoded into a table of its own, so a checksummed record that fails leaves the caller's index
  // as it was.
  BlockIndexTable decoded;
  if (!decoded.Decode(plain, capacity)) return false;
  // Compared after the layout has been accepted, so that checksumFailed means a well-formed record
  // with damaged bytes and not some other data.
  if (LittleEndian::Load<uint32_t>(check) != Checksum(bytes.data(), checked)) {
    checksumFailed = true;
    return false;
  }
  index = std::move(decoded);
  return true;
}

// The order matters: the height is checked before UnpaddedSizeFits shifts by it, and dimensions,
// channels and type before BlockBytes multiplies them. `error` is set on failure and left alone on
// success.
bool ValidateHeader(const FileHeader& header, const char*& error) {
  // The high bits hold flags, so they are masked off first: 0x00010002 is a version 2 quadtree
  // file.
  const uint32_t version = header.version & kVersionMask;
  if (version < kFirstVersion || version > kVersion) {
    error = "unknown version";
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (header.blockSize[i] < 1 || header.blockSize[i] > kMaxBlockDimension) {
      error = "block size outside 1 to 4096";
      return false;
    }
  }
  if (header.frames < 1) {
    error = "no frames";
    return false;
  }
  if (header.pyramidHeight < 0 || header.pyramidHeight > kMaxPyramidHeight) {
    error = "pyramid height outside 0 to 20";
    return false;
  }
  if (header.channels < 1 || header.channels > 4) {
    error = "channel count outside 1 to 4";
    return false;
  }
  if (header.dataType < 0 || header.dataType > 4) {
    error = "data type outside 0 to 4";
    return false;
  }
  if (!UnpaddedSizeFits(header)) {
    error = "unpadded size outside the padded volume";
    return false;
  }
  // The limit per dimension is not enough, since 4096 cubed is 2^36 voxels. A block of exactly
  // 2^30 bytes still passes, while an index of exactly 2^30 entries is refused below.
  const uint64_t bytes = BlockBytes(header);
  if (bytes == 0 || bytes > kMaxBlockBytes) {
    error = "block bytes above 2^30";
    return false;
  }
  const uint64_t capacity =
      PyramidNumbering::IndexCapacity(header.TreeK(), header.frames, header.pyramidHeight);
  if (capacity == 0 || capacity >= kMaxIndexEntries) {
    error = "index too big";
    return false;
  }
  return true;
}

// Writes the 20 bytes common to both versions; the payload checksum of version 2 and the end
// marker are not part of them.
void RecordFrame::Encode(std::span<uint8_t, kRecordHeaderSize> out) const {
  uint8_t* p = out.data();
  LittleEndian::Store<uint32_t>(p, kBlockStart);
  LittleEndian::Store<int32_t>(p + 4, size);
  LittleEndian::Store<int32_t>(p + 8, timepoint);
  LittleEndian::Store<int32_t>(p + 12, pyramidPath);
  LittleEndian::Store<int32_t>(p + 16, kind);
}

// The fields are overwritten even when the size is then refused, so they mean nothing after false.
// Time point, node id and kind are not checked here and are left to the caller.
bool RecordFrame::Decode(std::span<const uint8_t> in) {
  if (in.size() < kRecordHeaderSize || LittleEndian::Load<uint32_t>(in.data()) != kBlockStart) {
    return false;
  }
  const uint8_t* p = in.data();
  size = LittleEndian::Load<int32_t>(p + 4);
  timepoint = LittleEndian::Load<int32_t>(p + 8);
  pyramidPath = LittleEndian::Load<int32_t>(p + 12);
  kind = LittleEndian::Load<int32_t>(p + 16);
  // The size is signed in the file, and a negative one would turn into a huge length once used as
  // unsigned.
  return size >= 1 && size <= kMaxRecordPayload;
}

}  // namespace ProjectIO::Format
