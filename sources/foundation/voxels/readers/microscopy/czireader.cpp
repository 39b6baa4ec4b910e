#include "foundation/voxels/readers/microscopy/czireader.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/voxels/readers/microscopy/czisegments.h"
#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "foundation/voxels/readers/shared/xmlsearch.h"
#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// A CZI file rarely has more than a dozen dimensions per sub-block; the
// format has about fifteen letters. Far more is a damaged count.
constexpr int32_t kMostDimensions = 64;
// A compressed sub-block is decoded whole; one of more than this is taken
// for a damaged size rather than allocated.
constexpr uint64_t kMostDecodedBytes = uint64_t(1) << 30;
// Spectral sets reach a few dozen channels and long recordings some
// thousands of time points; indices far past these are damage, and each
// channel costs a name and a selection entry before any pixel is read.
constexpr int kMostChannels = 1024;
constexpr int kMostTimePoints = 1 << 20;
constexpr int32_t kUncompressed = 0, kZstd = 5, kZstdWithHeader = 6;
// A zstd block regenerates at most 128 KiB and takes at least 4 bytes (a
// 3-byte header and the one byte it repeats).
constexpr int64_t kZstdMostPerByte = (128 * 1024) / 4;

int ElementInt(pugi::xml_node root, const char* name) {
  return FindElement(root, name).text().as_int(0);
}

// The pixel size of one axis in micrometres: the "Distance" element whose
// "Id" is the axis, its first child element's text in metres. Missing,
// zero, negative or not a number gives 1.
float DistanceMicrometres(const pugi::xml_document& document, const char* axis) {
  const pugi::xml_node distance = document.find_node([axis](pugi::xml_node node) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), "Distance") == 0 &&
           std::strcmp(node.attribute("Id").value(), axis) == 0;
  });
  const char* text = distance.first_child().text().as_string("");
  const double metres = std::strtod(text, nullptr);
  const float micrometres = static_cast<float>(metres * 1e6);
  return std::isfinite(micrometres) && micrometres > 0.0f ? micrometres : 1.0f;
}

// The sample type of a pixel type CZIReader reads; false for the others.
bool SampleType(int32_t pixelType, ProjectIO::DataType& type) {
  switch (pixelType) {
    case CZI::kGray8: type = ProjectIO::UINT8; return true;
    case CZI::kGray16: type = ProjectIO::UINT16; return true;
    case CZI::kGray32: type = ProjectIO::UINT32; return true;
    case CZI::kGray32Float: type = ProjectIO::FLOAT; return true;
    default: return false;
  }
}

std::string UnsupportedPixelType(const std::string& name) {
  return "CZI pixel type \"" + name + "\" is not supported (Gray8, Gray16, Gray32, Gray32Float)";
}

int32_t PixelTypeOfName(const std::string& name) {
  for (int32_t type = 0; type <= CZI::kGray64; ++type)
    if (CZI::PixelTypeName(type) == name) return type;
  return -2;
}

uint64_t BytesOf(ProjectIO::DataType type) {
  return type == ProjectIO::UINT8 ? 1 : type == ProjectIO::UINT16 ? 2 : 4;
}

// The start and size of the dimension `letter`; (0, 1) when the sub-block
// has none. False when it has the dimension twice.
bool FindDimension(const std::vector<CZI::DimensionEntry>& entries, char letter,
                   const CZI::DimensionEntry*& found) {
  found = nullptr;
  for (const CZI::DimensionEntry& entry : entries) {
    if (entry.dimension != letter) continue;
    if (found != nullptr) return false;
    found = &entry;
  }
  return true;
}

}  // namespace

CZIReader::CZIReader() = default;
CZIReader::~CZIReader() = default;

void CZIReader::Clear() {
  m_file.reset();
  m_fileSize = 0;
  m_channelNames.clear();
  m_channelCount = 0;
  m_frameCount = 0;
  m_namedChannels = 0;
  m_namedFrames = 0;
  m_size = glm::ivec3(0);
  m_voxelDimensions = glm::vec3(1.0f);
  m_dataType = ProjectIO::UINT8;
  m_pixelType = -1;
  m_planes.clear();
  m_includedChannels.clear();
}

bool CZIReader::OpenFile(std::string path) {
  Clear();
  if (!ReadFile(path)) {
    Clear();
    return false;
  }
  if (m_channelCount > kMostChannelsRead) Warn(LeftOutChannelsWarning(path, m_channelCount));
  return true;
}

bool CZIReader::ReadAt(int64_t offset, void* destination, int64_t length) const {
  if (offset < 0 || length < 0 || offset > m_fileSize || length > m_fileSize - offset) return false;
  return m_file->ReadAt(uint64_t(offset), destination, size_t(length));
}

bool CZIReader::Reaches(uint64_t end) {
  const std::string truncation = TruncationOf(uint64_t(m_fileSize), end);
  return truncation.empty() || Refuse(truncation);
}

bool CZIReader::ReadPromised(int64_t offset, void* destination, int64_t length) {
  if (offset < 0) return Refuse("the CZI file names a segment at byte " + std::to_string(offset));
  if (!Reaches(ClaimedEnd(uint64_t(offset), uint64_t(length)))) return false;
  return ReadAt(offset, destination, length) ||
         Refuse("the CZI file cannot be read at byte " + std::to_string(offset));
}

bool CZIReader::ReadFile(const std::string& path) {
  m_file = NQ::Storage::Current().Open(path, NQ::Storage::OpenMode::kRead);
  if (!m_file) return Refuse("the CZI file cannot be opened: " + NQ::Storage::LastError());
  m_fileSize = static_cast<int64_t>(m_file->Size());
  std::array<uint8_t, CZI::kSegmentHeaderBytes + CZI::kFileHeaderBytes> head{};
  // What there is of the first segment header names the format; a file
  // that is one but ends inside its file header is cut short.
  ReadAt(0, head.data(), std::min<int64_t>(m_fileSize, CZI::kSegmentHeaderBytes));
  if (CZI::ClassifyCziSegmentId(std::span(head).first<CZI::kSegmentIdBytes>()) !=
      CZI::kFileSegment) {
    return Refuse("Input file does not start with a ZISRAWFILE segment.");
  }
  if (!ReadPromised(0, head.data(), head.size())) return false;
  const uint8_t* fileHeader = head.data() + CZI::kSegmentHeaderBytes;
  const int64_t directory = LittleEndian::Load<int64_t>(fileHeader + CZI::kDirectoryPositionAt);
  const int64_t metadata = LittleEndian::Load<int64_t>(fileHeader + CZI::kMetadataPositionAt);
  const int64_t attachments =
      LittleEndian::Load<int64_t>(fileHeader + CZI::kAttachmentDirectoryPositionAt);
  if (directory == 0) return Refuse("Missing subblock position.");
  if (metadata == 0) return Refuse("Missing metadata position.");
  if (!ReadMetadata(metadata) || !ReadDirectory(directory, path)) return false;
  if (attachments != 0 && !CheckAttachments(attachments)) return false;
  // Channels the sub-blocks use beyond the metadata's names get the
  // default names.
  while (int(m_channelNames.size()) < m_channelCount)
    m_channelNames.push_back("Channel " + std::to_string(m_channelNames.size() + 1));
  SetIncludedChannels({});
  return true;
}

bool CZIReader::ReadMetadata(int64_t position) {
  std::array<uint8_t, CZI::kSegmentHeaderBytes + CZI::kMetadataHeaderBytes> head{};
  if (!ReadPromised(position, head.data(), head.size())) return false;
  if (CZI::ClassifyCziSegmentId(std::span(head).first<CZI::kSegmentIdBytes>()) !=
      CZI::kMetadataSegment) {
    Warn("WARNING: wrong metadata position.");
  }
  const int32_t xmlSize = LittleEndian::Load<int32_t>(head.data() + CZI::kSegmentHeaderBytes);
  const int64_t xmlStart = position + int64_t(head.size());
  if (xmlSize < 0) {
    return Refuse("the CZI metadata claims " + std::to_string(xmlSize) + " bytes of XML");
  }
  if (!Reaches(ClaimedEnd(uint64_t(xmlStart), uint64_t(xmlSize)))) return false;
  std::vector<char> xml(static_cast<size_t>(xmlSize));
  if (!ReadPromised(xmlStart, xml.data(), xmlSize)) return false;
  // A document that does not parse finds nothing: sizes from the
  // directory, one channel, one frame, voxels of 1 x 1 x 1.
  pugi::xml_document document;
  document.load_buffer(xml.data(), xml.size());
  m_size = glm::max(glm::ivec3(ElementInt(document, "SizeX"), ElementInt(document, "SizeY"),
                               ElementInt(document, "SizeZ")),
                    glm::ivec3(0));
  if (m_size.z == 0) m_size.z = 1;
  m_namedChannels = std::max(ElementInt(document, "SizeC"), 0);
  m_namedFrames = std::max(ElementInt(document, "SizeT"), 0);
  m_channelCount = std::max(m_namedChannels, 1);
  m_frameCount = std::max(m_namedFrames, 1);
  if (m_channelCount > kMostChannels || m_frameCount > kMostTimePoints) {
    return Refuse("the CZI metadata claims " + std::to_string(m_channelCount) + " channels and " +
                  std::to_string(m_frameCount) + " time points, more than " +
                  std::to_string(kMostChannels) + " and " + std::to_string(kMostTimePoints));
  }
  const pugi::xml_node channels = FindElement(FindElement(document, "Information"), "Channels");
  for (pugi::xml_node channel : channels.children())
    if (channel.type() == pugi::node_element)
      m_channelNames.push_back(channel.attribute("Name").as_string(""));
  m_voxelDimensions = {DistanceMicrometres(document, "X"), DistanceMicrometres(document, "Y"),
                       DistanceMicrometres(document, "Z")};
  const pugi::xml_node pixelType = FindElement(document, "PixelType");
  if (pixelType) {
    const std::string name = pixelType.text().as_string("");
    m_pixelType = PixelTypeOfName(name);
    if (!SampleType(m_pixelType, m_dataType)) return Refuse(UnsupportedPixelType(name));
  }
  return true;
}

bool CZIReader::ReadDirectory(int64_t position, const std::string& path) {
  std::array<uint8_t, CZI::kSegmentHeaderBytes + CZI::kDirectoryHeaderBytes> head{};
  if (!ReadPromised(position, head.data(), head.size())) return false;
  if (CZI::ClassifyCziSegmentId(std::span(head).first<CZI::kSegmentIdBytes>()) !=
      CZI::kDirectorySegment) {
    Warn("WARNING: Incorrect directory segment ID.");
  }
  const int32_t count = LittleEndian::Load<int32_t>(head.data() + CZI::kSegmentHeaderBytes);
  int64_t entryAt = position + int64_t(head.size());
  if (count < 0) return Refuse("the CZI directory claims " + std::to_string(count) + " entries");
  // Each entry takes at least its fixed part.
  if (!Reaches(ClaimedEnd(uint64_t(entryAt), ClaimedBytes({count, CZI::kDirectoryEntryBytes}))))
    return false;
  std::vector<SubBlockInfo> blocks;
  glm::ivec3 low(INT_MAX), high(INT_MIN);
  for (int32_t i = 0; i < count; ++i) {
    std::array<uint8_t, CZI::kDirectoryEntryBytes> bytes;
    if (!ReadPromised(entryAt, bytes.data(), bytes.size())) return false;
    const CZI::DirectoryEntry entry = CZI::DecodeDirectoryEntry(bytes);
    entryAt += int64_t(bytes.size());
    if (entry.dimensionCount < 0 || entry.dimensionCount > kMostDimensions) {
      return Refuse("CZI directory entry " + std::to_string(i) + " claims " +
                    std::to_string(entry.dimensionCount) + " dimensions");
    }
    entryAt += entry.dimensionCount * int64_t(CZI::kDimensionEntryBytes);
    if (!Reaches(uint64_t(entryAt))) return false;
    if (entry.dimensionCount == 0) {
      Warn("WARNING: Segment has no dimension entries, skipping...");
      continue;
    }
    if (m_pixelType < 0) {
      // No pixel type in the metadata: the first sub-block's holds.
      m_pixelType = entry.pixelType;
      if (!SampleType(m_pixelType, m_dataType))
        return Refuse(UnsupportedPixelType(CZI::PixelTypeName(m_pixelType)));
    }
    if (entry.filePart != 0) {
      return Refuse("CZI files in several parts are not supported (sub-block " +
                    std::to_string(i) + " is in part " + std::to_string(entry.filePart) + ")");
    }
    SubBlockInfo info;
    bool usable = false;
    if (!ReadSubBlock(entry.filePosition, entry.dimensionCount, path, info, usable)) return false;
    if (!usable) continue;
    low = glm::min(low, info.position);
    // Checked to fit int32 below; the sum of two int32 fits int64.
    const glm::i64vec3 end = glm::i64vec3(info.position) + glm::i64vec3(info.extent);
    if (glm::any(glm::greaterThan(end, glm::i64vec3(INT_MAX)))) {
      return Refuse("CZI sub-block " + std::to_string(i) + " reaches past the largest coordinate");
    }
    high = glm::max(high, glm::ivec3(end));
    blocks.push_back(info);
  }
  if (blocks.empty()) return true;
  const glm::i64vec3 extent = glm::i64vec3(high) - glm::i64vec3(low);
  if (glm::any(glm::greaterThan(extent, glm::i64vec3(INT_MAX)))) {
    return Refuse("the CZI sub-blocks span more than the largest volume");
  }
  m_size = glm::ivec3(extent);
  for (SubBlockInfo& block : blocks) {
    block.position -= low;
    m_channelCount = std::max(m_channelCount, block.channel + 1);
    m_frameCount = std::max(m_frameCount, block.time + 1);
    for (int z = block.position.z; z < block.position.z + block.extent.z; ++z)
      m_planes[{block.channel, block.time, z}].push_back(block);
  }
  return true;
}

bool CZIReader::ReadSubBlock(int64_t position, int32_t dimensionCount, const std::string& path,
                             SubBlockInfo& info, bool& usable) {
  usable = false;
  const int64_t entryBytes =
      int64_t(CZI::kDirectoryEntryBytes) + dimensionCount * int64_t(CZI::kDimensionEntryBytes);
  std::vector<uint8_t> bytes(CZI::kSegmentHeaderBytes + CZI::kSubBlockHeaderBytes + entryBytes);
  if (!ReadPromised(position, bytes.data(), int64_t(bytes.size()))) return false;
  if (CZI::ClassifyCziSegmentId(std::span(bytes).first<CZI::kSegmentIdBytes>()) !=
      CZI::kSubBlockSegment) {
    Warn("WARNING: Incorrect sub-block segment ID.");
  }
  const uint8_t* data = bytes.data() + CZI::kSegmentHeaderBytes;
  const CZI::SubBlockHeader header = CZI::DecodeSubBlockHeader(
      std::span<const uint8_t, CZI::kSubBlockHeaderBytes>(data, CZI::kSubBlockHeaderBytes));
  const CZI::DirectoryEntry entry =
      CZI::DecodeDirectoryEntry(std::span<const uint8_t, CZI::kDirectoryEntryBytes>(
          data + CZI::kSubBlockHeaderBytes, CZI::kDirectoryEntryBytes));
  std::vector<CZI::DimensionEntry> dimensions;
  for (int32_t d = 0; d < dimensionCount; ++d) {
    const uint8_t* at = data + CZI::kSubBlockHeaderBytes + CZI::kDirectoryEntryBytes +
                        d * CZI::kDimensionEntryBytes;
    dimensions.push_back(CZI::DecodeDimensionEntry(
        std::span<const uint8_t, CZI::kDimensionEntryBytes>(at, CZI::kDimensionEntryBytes)));
  }
  const std::string where = "the CZI sub-block at " + std::to_string(position);
  if (header.metadataSize < 0 || header.attachmentSize < 0 || header.dataSize < 0) {
    return Refuse(where + " claims a negative size");
  }
  const int64_t segmentData = position + int64_t(CZI::kSegmentHeaderBytes);
  const int64_t pixels =
      segmentData +
      std::max<int64_t>(CZI::kSubBlockFixedBytes, int64_t(CZI::kSubBlockHeaderBytes) + entryBytes) +
      int64_t(header.metadataSize);
  // Its metadata, pixels and attachment, in that order, end the segment.
  if (!Reaches(ClaimedEnd(ClaimedEnd(uint64_t(pixels), uint64_t(header.dataSize)),
                          uint64_t(header.attachmentSize)))) {
    return false;
  }
  info.compression = entry.compression;
  info.dataOffset = pixels;
  info.dataSize = header.dataSize;
  const CZI::DimensionEntry* axes[3];
  const CZI::DimensionEntry* channel;
  const CZI::DimensionEntry* time;
  if (!FindDimension(dimensions, 'X', axes[0]) || !FindDimension(dimensions, 'Y', axes[1]) ||
      !FindDimension(dimensions, 'Z', axes[2]) || !FindDimension(dimensions, 'C', channel) ||
      !FindDimension(dimensions, 'T', time) || axes[0] == nullptr || axes[1] == nullptr) {
    Warn(path + ": CZI sub-blocks that lack X or Y or repeat a dimension are skipped");
    return true;
  }
  // Pyramid levels repeat the full resolution, which is what is read.
  const bool pyramid = entry.pyramidType != 0 || axes[0]->storedSize != axes[0]->size ||
                       axes[1]->storedSize != axes[1]->size;
  if (pyramid) return true;
  for (int axis = 0; axis < 3; ++axis) {
    info.position[axis] = axes[axis] ? axes[axis]->start : 0;
    info.extent[axis] = axes[axis] ? axes[axis]->size : 1;
  }
  if ((channel && channel->size > 1) || (time && time->size > 1) ||
      glm::any(glm::lessThan(info.extent, glm::ivec3(1)))) {
    Warn(path + ": CZI sub-blocks that span several channels or time points, or no voxels, "
                "are skipped");
    return true;
  }
  info.channel = channel ? channel->start : 0;
  info.time = time ? time->start : 0;
  if (info.channel < 0 || info.time < 0 || info.channel >= kMostChannels ||
      info.time >= kMostTimePoints) {
    return Refuse(where + " has channel " + std::to_string(info.channel) + " and time " +
                  std::to_string(info.time) + ", outside 0-" + std::to_string(kMostChannels - 1) +
                  " and 0-" + std::to_string(kMostTimePoints - 1));
  }
  // A count the metadata gives is what the writer wrote: an index past it
  // is damage, which would add empty frames or channels.
  if (m_namedFrames > 0 && info.time >= m_namedFrames) {
    return Refuse(where + " has time point " + std::to_string(info.time) + ", past the metadata's SizeT of " +
                  std::to_string(m_namedFrames));
  }
  if (m_namedChannels > 0 && info.channel >= m_namedChannels) {
    return Refuse(where + " has channel " + std::to_string(info.channel) + ", past the metadata's SizeC of " +
                  std::to_string(m_namedChannels));
  }
  if (entry.pixelType != m_pixelType) {
    return Refuse(where + " holds " + CZI::PixelTypeName(entry.pixelType) + " pixels, the image " +
                  CZI::PixelTypeName(m_pixelType));
  }
  if (header.dataSize == 0) return true;  // nothing stored: nothing to read
  const bool zstd = entry.compression == kZstd || entry.compression == kZstdWithHeader;
  if (!zstd && entry.compression != kUncompressed) {
    return Refuse("CZI sub-blocks compressed with " + CZI::CompressionName(entry.compression) +
                  " are not supported (uncompressed and zstd ones are read)");
  }
  // Each stored plane takes at least a byte even compressed: bounds the
  // planes the map gets before any pixel is read. Zstd data decodes to at
  // most kZstdMostPerByte bytes per byte stored, so what a read sizes for
  // it is what the file holds, not what the extent claims.
  const uint64_t planes = uint64_t(info.extent.z);
  const uint64_t stored =
      uint64_t(info.extent.x) * uint64_t(info.extent.y) * planes * BytesOf(m_dataType);
  const uint64_t most =
      zstd ? ClaimedBytes({header.dataSize, kZstdMostPerByte}) : uint64_t(header.dataSize);
  if (stored > most || planes > uint64_t(header.dataSize)) {
    return Refuse(where + " holds " + std::to_string(header.dataSize) +
                  " bytes, fewer than its size needs");
  }
  if (zstd && stored > kMostDecodedBytes) {
    return Refuse(where + " would decode to " + std::to_string(stored) +
                  " bytes, more than a sub-block may");
  }
  usable = true;
  return true;
}

bool CZIReader::CheckAttachments(int64_t position) {
  std::array<uint8_t, CZI::kSegmentHeaderBytes + CZI::kAttachmentDirectoryHeaderBytes> head{};
  if (!ReadPromised(position, head.data(), head.size())) return false;
  // Attachments are not read: a directory of another kind is left alone.
  if (CZI::ClassifyCziSegmentId(std::span(head).first<CZI::kSegmentIdBytes>()) !=
      CZI::kAttachmentDirectorySegment) {
    return true;
  }
  const int32_t count = LittleEndian::Load<int32_t>(head.data() + CZI::kSegmentHeaderBytes);
  if (count < 0) {
    return Refuse("the CZI attachment directory claims " + std::to_string(count) + " entries");
  }
  const int64_t entries = position + int64_t(head.size());
  if (!Reaches(ClaimedEnd(uint64_t(entries), ClaimedBytes({count, CZI::kAttachmentEntryBytes}))))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    // The attachment's file position (int64) and file part (int32).
    uint8_t at[12];
    if (!ReadPromised(entries + i * int64_t(CZI::kAttachmentEntryBytes) +
                          int64_t(CZI::kAttachmentPositionAt),
                      at, sizeof(at)))
      return false;
    // One kept in another part of a multi-part file is not this file's.
    if (LittleEndian::Load<int32_t>(at + 8) != 0) continue;
    // The attachment's segment header and the data size its data begins with.
    const int64_t attachment = LittleEndian::Load<int64_t>(at);
    if (!ReadPromised(attachment, head.data(), CZI::kSegmentHeaderBytes + 8)) return false;
    const int64_t dataSize = LittleEndian::Load<int64_t>(head.data() + CZI::kSegmentHeaderBytes);
    if (dataSize < 0) {
      return Refuse("the CZI attachment at " + std::to_string(attachment) +
                    " claims a negative size");
    }
    const uint64_t data =
        uint64_t(attachment) + CZI::kSegmentHeaderBytes + CZI::kAttachmentHeaderBytes;
    if (!Reaches(ClaimedEnd(data, uint64_t(dataSize)))) return false;
  }
  return true;
}

ProjectIO::Channels CZIReader::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(std::min<size_t>(m_includedChannels.size(), 4));
}

void CZIReader::SetIncludedChannels(const std::vector<int>& channels) {
  SelectChannels(channels, m_channelCount, m_includedChannels);
}

std::string CZIReader::GetVoxelUnit() const { return kMicrometreUnit; }

std::vector<CZIReader::SubBlockInfo> CZIReader::GetSubBlocks(int channel, int time, int z) const {
  const auto found = m_planes.find({channel, time, z});
  return found == m_planes.end() ? std::vector<SubBlockInfo>{} : found->second;
}

bool CZIReader::DecodeZstd(const SubBlockInfo& block, std::vector<uint8_t>& pixels) const {
  std::vector<uint8_t> stored(static_cast<size_t>(block.dataSize));
  if (!ReadAt(block.dataOffset, stored.data(), block.dataSize)) {
    LOG_ERROR("The CZI sub-block at %lld cannot be read", static_cast<long long>(block.dataOffset));
    return false;
  }
  // "zstd with header": a header of 1 byte (its own size) or 3 bytes (size,
  // chunk type 1, flags); flag bit 0 stores 16-bit samples as all low bytes,
  // then all high bytes.
  size_t header = 0;
  bool lowThenHigh = false;
  if (block.compression == kZstdWithHeader) {
    header = stored[0];
    const bool known = header == 1 || (header == 3 && stored.size() >= 3 && stored[1] == 1);
    if (!known) {
      LOG_ERROR("The CZI sub-block at %lld has an unknown zstd header",
                static_cast<long long>(block.dataOffset));
      return false;
    }
    lowThenHigh = header == 3 && (stored[2] & 1) != 0;
  }
  const uint64_t bytes = BytesOf(m_dataType);
  const uint64_t expected =
      uint64_t(block.extent.x) * uint64_t(block.extent.y) * uint64_t(block.extent.z) * bytes;
  // A frame that names its own size must name the sub-block's: nothing is
  // sized for what a lying extent claims.
  const unsigned long long content =
      ZSTD_getFrameContentSize(stored.data() + header, stored.size() - header);
  const char* failure = content == ZSTD_CONTENTSIZE_ERROR ? "not a zstd frame"
                        : content != ZSTD_CONTENTSIZE_UNKNOWN && content != expected
                            ? "its frame names another size"
                            : nullptr;
  if (failure == nullptr) {
    pixels.resize(expected);
    const size_t decoded = ZSTD_decompress(pixels.data(), pixels.size(), stored.data() + header,
                                           stored.size() - header);
    failure = ZSTD_isError(decoded) ? ZSTD_getErrorName(decoded)
              : decoded != expected ? "wrong length"
                                    : nullptr;
  }
  if (failure != nullptr) {
    LOG_ERROR("The CZI sub-block at %lld does not decode to its %llu bytes (%s)",
              static_cast<long long>(block.dataOffset), static_cast<unsigned long long>(expected),
              failure);
    return false;
  }
  if (lowThenHigh && bytes == 2) {
    const std::vector<uint8_t> split = pixels;
    const size_t count = split.size() / 2;
    for (size_t i = 0; i < count; ++i) {
      pixels[2 * i] = split[i];
      pixels[2 * i + 1] = split[count + i];
    }
  }
  return true;
}

bool CZIReader::PlaceSubBlock(const SubBlockInfo& block, const glm::ivec3& offset,
                              Raster& raster) const {
  const glm::ivec3 lo = glm::max(offset, block.position);
  const glm::ivec3 hi = glm::min(offset + raster.GetSize(), block.position + block.extent);
  if (glm::any(glm::greaterThanEqual(lo, hi))) return true;
  // The open let only uncompressed and zstd sub-blocks into the map.
  std::vector<uint8_t> decoded;
  if (block.compression != kUncompressed && !DecodeZstd(block, decoded)) return false;
  const uint64_t bytes = BytesOf(m_dataType);
  const uint64_t row = uint64_t(block.extent.x) * bytes;
  std::vector<uint8_t> slab(decoded.empty() ? uint64_t(hi.y - lo.y) * row : 0);
  for (int z = lo.z; z < hi.z; ++z) {
    // The rows lo.y .. hi.y of the sub-block's slice, whole.
    const uint64_t at = (uint64_t(z - block.position.z) * uint64_t(block.extent.y) +
                         uint64_t(lo.y - block.position.y)) *
                        row;
    const uint8_t* source = decoded.data() + (decoded.empty() ? 0 : at);
    if (decoded.empty()) {
      if (!ReadAt(block.dataOffset + int64_t(at), slab.data(), int64_t(slab.size()))) {
        LOG_ERROR("The CZI sub-block at %lld cannot be read",
                  static_cast<long long>(block.dataOffset));
        return false;
      }
      source = slab.data();
    }
    for (int y = lo.y; y < hi.y; ++y) {
      const uint8_t* from =
          source + uint64_t(y - lo.y) * row + uint64_t(lo.x - block.position.x) * bytes;
      std::memcpy(
          raster.GetScanLinePtr(y - offset.y, z - offset.z) + uint64_t(lo.x - offset.x) * bytes,
          from, uint64_t(hi.x - lo.x) * bytes);
    }
  }
  return true;
}

Raster CZIReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const std::vector<int> channels = m_includedChannels;
  if (channels.empty() || channels.size() > 4) return Raster();
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
  std::vector<Raster> rasters;
  for (int channel : channels) {
    Raster raster = Raster::ConstructEmpty(type, size);
    if (!raster.Valid()) {
      LOG_ERROR("CZI read at (%d, %d, %d) size (%d, %d, %d) refused", offset.x, offset.y, offset.z,
                size.x, size.y, size.z);
      return Raster();
    }
    for (int z = offset.z; z < offset.z + size.z; ++z) {
      const auto found = m_planes.find({channel, frame, z});
      if (found == m_planes.end()) continue;
      // Later sub-blocks overwrite earlier ones where they overlap; each
      // is placed for the slices it covers from its first one.
      for (const SubBlockInfo& block : found->second) {
        if (block.position.z != z && z != offset.z) continue;
        if (!PlaceSubBlock(block, offset, raster)) return Raster();
      }
    }
    rasters.push_back(std::move(raster));
  }
  return CombineChannels(rasters);
}
