#include "projectfileio/projectfileformat.h"

#include "foundation/voxels/datatype.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO::Format {

void FileHeader::Encode(std::span<uint8_t, kHeaderSize> out) const {
  uint8_t* p = out.data();
  StoreU32(p, kMagic);
  StoreU32(p + 4, version);
  const int32_t main[7] = {blockSize.x, blockSize.y, blockSize.z, frames,
                           pyramidHeight, channels, dataType};
  for (int i = 0; i < 7; ++i) StoreI32(p + kMainHeaderOffset + 4 * i, main[i]);
  std::memcpy(p + kUuidOffset, uuid.data(), kUuidSize);
  for (int i = 0; i < 3; ++i) StoreI32(p + kUnpaddedOffset + 4 * i, unpaddedSize[i]);
  StoreU64(p + kSignatureOffsetField, signatureOffset);
}

bool FileHeader::Decode(std::span<const uint8_t> in) {
  if (in.size() < kHeaderSize || LoadU32(in.data()) != kMagic) return false;
  const uint8_t* p = in.data();
  version = LoadU32(p + 4);
  int32_t main[7];
  for (int i = 0; i < 7; ++i) main[i] = LoadI32(p + kMainHeaderOffset + 4 * i);
  blockSize = {main[0], main[1], main[2]};
  frames = main[3];
  pyramidHeight = main[4];
  channels = main[5];
  dataType = main[6];
  std::memcpy(uuid.data(), p + kUuidOffset, kUuidSize);
  for (int i = 0; i < 3; ++i) unpaddedSize[i] = LoadI32(p + kUnpaddedOffset + 4 * i);
  signatureOffset = LoadU64(p + kSignatureOffsetField);
  return true;
}

uint64_t BlockBytes(const FileHeader& header) {
  const Raster::DataType type = DataTypeAndChannelToRasterType(
      static_cast<DataType>(header.dataType), static_cast<Channels>(header.channels));
  return Raster::GetLengthFor(type, header.blockSize);
}

bool ValidateHeader(const FileHeader& header, const char*& error) {
  if ((header.version & kVersionMask) != kVersion) {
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

void RecordFrame::Encode(std::span<uint8_t, kRecordHeaderSize> out) const {
  uint8_t* p = out.data();
  StoreU32(p, kBlockStart);
  StoreI32(p + 4, size);
  StoreI32(p + 8, timepoint);
  StoreI32(p + 12, pyramidPath);
  StoreI32(p + 16, kind);
}

bool RecordFrame::Decode(std::span<const uint8_t> in) {
  if (in.size() < kRecordHeaderSize || LoadU32(in.data()) != kBlockStart) return false;
  const uint8_t* p = in.data();
  size = LoadI32(p + 4);
  timepoint = LoadI32(p + 8);
  pyramidPath = LoadI32(p + 12);
  kind = LoadI32(p + 16);
  return size >= 1 && size <= kMaxRecordPayload;
}

}  // namespace ProjectIO::Format
