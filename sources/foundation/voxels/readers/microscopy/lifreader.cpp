#include "foundation/voxels/readers/microscopy/lifreader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "foundation/voxels/readers/shared/xmlsearch.h"
#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr int32_t kTestValue = 0x70;
// Test value, length and test byte, then the XML length.
constexpr int64_t kHeaderBytes = 13;
// Bytes of the XML length field and the test byte counted in the length.
constexpr int64_t kLengthOverhead = 5;
constexpr int kDimX = 1, kDimY = 2, kDimZ = 3, kDimTime = 4;

// A memory block's fixed fields before its description: test value,
// length, test byte, the memory size (4 bytes in version 1, 8 in 2), test
// byte, description length.
int64_t BlockHeadBytes(int version) { return 4 + 4 + 1 + (version == 1 ? 4 : 8) + 1 + 4; }

// A byte count as a factor of ClaimedBytes: past int64 it is more than any
// file holds.
int64_t AsFactor(uint64_t bytes) { return bytes > uint64_t(INT64_MAX) ? -1 : int64_t(bytes); }

// The bytes of a sample of `resolution` bits.
uint64_t SampleBytes(int resolution) { return resolution <= 8 ? 1 : resolution <= 16 ? 2 : 4; }

struct Dimension {
  int elements = 1;
  double length = 0.0;
  // Metres in one unit of `length`: the "Unit" the file gives, metres when
  // it gives none; 0 for a unit that is no length.
  double metresPer = 1.0;
  bool hasStep = false;
  uint64_t step = 0;
};

Dimension ReadDimension(pugi::xml_node node) {
  Dimension dimension;
  dimension.elements = node.attribute("NumberOfElements").as_int(0);
  dimension.length = std::strtod(node.attribute("Length").as_string(""), nullptr);
  const std::string unit = node.attribute("Unit").as_string("");
  dimension.metresPer = unit.empty() ? 1.0 : VoxelUnit::MetresPer(unit);
  const pugi::xml_attribute step = node.attribute("BytesInc");
  dimension.hasStep = !step.empty();
  dimension.step = step.as_ullong(0);
  return dimension;
}

// One voxel of each axis in the file's lengths over its elements; 0 where
// the file gives no usable length (a single plane's length is often 0).
glm::dvec3 VoxelLengths(const Dimension (&axes)[3], bool inMetres) {
  glm::dvec3 voxel(0.0);
  for (int axis = 0; axis < 3; ++axis) {
    const double length = axes[axis].length / axes[axis].elements * (inMetres ? axes[axis].metresPer : 1.0);
    voxel[axis] = std::isfinite(length) && length > 0.0 ? length : 0.0;
  }
  return voxel;
}

// The voxel size in the unit the x and y lengths suggest (nm, micrometres,
// mm or metres, as other readers choose it); an axis without a usable
// length gets 1. Lengths in a unit that is no length stay as the file
// gives them, without a unit text.
VoxelUnit VoxelSizeOf(const Dimension (&axes)[3]) {
  const bool metric = std::all_of(std::begin(axes), std::end(axes), [](const Dimension& axis) {
    return axis.metresPer > 0.0;
  });
  const glm::dvec3 voxel = VoxelLengths(axes, metric);
  VoxelUnit unit{glm::vec3(1.0f), "", 1.0};
  if (metric && (voxel.x > 0.0 || voxel.y > 0.0)) {
    unit = VoxelUnit::FromMetres(voxel.x > 0.0 ? voxel.x : voxel.y, voxel.y > 0.0 ? voxel.y : voxel.x, 1.0f);
  }
  for (int axis = 0; axis < 3; ++axis) {
    unit.dimensions[axis] = voxel[axis] > 0.0 ? float(voxel[axis] * unit.factor) : 1.0f;
  }
  return unit;
}

// The warning of a description of several images, of which the first is
// read: "the LIF file holds 3 images; "a" is read and "b", "c" are left
// out"; "" for one image.
std::string OtherImagesWarning(const pugi::xml_document& document) {
  // An image is an "Element" holding an "Image" in its "Data".
  const pugi::xpath_node_set images = document.select_nodes("//Element[Data/Image]");
  if (images.size() < 2) return "";
  std::string others;
  for (size_t i = 1; i < images.size(); ++i)
    others += std::string(i > 1 ? ", " : "") + "\"" + images[i].node().attribute("Name").as_string("") + "\"";
  return "the LIF file holds " + std::to_string(images.size()) + " images; \"" +
         images[0].node().attribute("Name").as_string("") + "\" is read and " + others +
         (images.size() == 2 ? " is" : " are") + " left out";
}

}  // namespace

LIFReader::LIFReader() = default;
LIFReader::~LIFReader() = default;

void LIFReader::Clear() {
  m_file.reset();
  m_fileSize = 0;
  m_dataType = ProjectIO::UINT8;
  m_sampleBytes = 1;
  m_frameCount = 0;
  m_size = glm::ivec3(0);
  m_voxelDimensions = glm::vec3(1.0f);
  m_voxelUnit.clear();
  m_steps = glm::u64vec3(0);
  m_frameStep = 0;
  m_channelStarts.clear();
  m_blocks.clear();
  m_includedChannels.clear();
}

bool LIFReader::OpenFile(std::string path) {
  Clear();
  if (!ReadFile(path)) {
    Clear();
    return false;
  }
  if (GetFileChannelCount() > kMostChannelsRead) Warn(LeftOutChannelsWarning(path, GetFileChannelCount()));
  return true;
}

bool LIFReader::ReadAt(int64_t offset, void* destination, int64_t length) const {
  if (offset < 0 || length < 0 || offset > m_fileSize || length > m_fileSize - offset) return false;
  return m_file->ReadAt(uint64_t(offset), destination, size_t(length));
}

bool LIFReader::Reaches(uint64_t end) {
  const std::string truncation = TruncationOf(uint64_t(m_fileSize), end);
  return truncation.empty() || Refuse(truncation);
}

bool LIFReader::ReadPromised(int64_t offset, void* destination, int64_t length) {
  if (!Reaches(ClaimedEnd(uint64_t(offset), uint64_t(length)))) return false;
  return ReadAt(offset, destination, length) ||
         Refuse("the LIF file cannot be read at byte " + std::to_string(offset));
}

bool LIFReader::ReadFile(const std::string& path) {
  m_file = NQ::Storage::Current().Open(path, NQ::Storage::OpenMode::kRead);
  if (!m_file) return Refuse("Could not open specified LIF file: " + NQ::Storage::LastError());
  m_fileSize = static_cast<int64_t>(m_file->Size());
  uint8_t head[kHeaderBytes];
  if (!ReadPromised(0, head, kHeaderBytes)) return false;
  if (LittleEndian::Load<int32_t>(head) != kTestValue) {
    Warn("Incorrect test byte read before header of LIF file. Metadata is not guaranteed.");
  }
  const int64_t length = LittleEndian::Load<int32_t>(head + 4);
  if (length < kLengthOverhead) {
    return Refuse("the LIF header claims " + std::to_string(length) +
                  " bytes, fewer than its own fields");
  }
  // The length counts from byte 8.
  if (!Reaches(uint64_t(length) + 8)) return false;
  std::string xml(static_cast<size_t>(length - kLengthOverhead), '\0');
  return ReadPromised(kHeaderBytes, xml.data(), int64_t(xml.size())) && ReadDescription(xml, path);
}

bool LIFReader::ReadDescription(const std::string& xml, const std::string& path) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf16_le)) {
    return Refuse("the LIF description is not XML");
  }
  const int version =
      FindElement(document, "LMSDataContainerHeader").attribute("Version").as_int(0);
  if (version != 1 && version != 2) {
    return Refuse("LIF version " + std::to_string(version) + " is not supported (1 and 2 are)");
  }
  std::vector<pugi::xml_node> channels;
  for (pugi::xml_node child : FindElement(document, "Channels").children())
    if (child.type() == pugi::node_element) channels.push_back(child);
  if (channels.empty()) return Refuse("the LIF image has no channels");
  const int resolution = channels.back().attribute("Resolution").as_int(0);
  m_dataType = resolution <= 8    ? ProjectIO::UINT8
               : resolution <= 16 ? ProjectIO::UINT16
                                  : ProjectIO::UINT32;
  m_sampleBytes = SampleBytes(resolution);
  for (pugi::xml_node channel : channels) {
    if (SampleBytes(channel.attribute("Resolution").as_int(0)) != m_sampleBytes)
      return Refuse("LIF channels of different sample sizes are not supported");
  }

  Dimension axes[3], time;
  bool hasTime = false;
  int position = 0;
  for (pugi::xml_node child : FindElement(document, "Dimensions").children()) {
    if (child.type() != pugi::node_element) continue;
    const int id = child.attribute("DimID").as_int(0);
    const int axis = id == kDimX ? 0 : id == kDimY ? 1 : id == kDimZ ? 2 : id == 0 ? position : -1;
    if (id == kDimTime) {
      time = ReadDimension(child);
      hasTime = true;
    } else if (axis >= 0 && axis < 3) {
      axes[axis] = ReadDimension(child);
    } else if (ReadDimension(child).elements > 1) {
      // Tiles, wavelengths and the like would be read as their first one.
      return Refuse("LIF images along dimension " + std::to_string(id) +
                    " are not supported (x, y, z and time are)");
    }
    ++position;
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (axes[axis].elements < 1) {
      return Refuse("the LIF image has " + std::to_string(axes[axis].elements) +
                    " elements on axis " + std::to_string(axis));
    }
    m_size[axis] = axes[axis].elements;
  }
  const VoxelUnit voxel = VoxelSizeOf(axes);
  m_voxelDimensions = voxel.dimensions;
  m_voxelUnit = voxel.unit;
  const uint64_t plane = uint64_t(m_size.x) * uint64_t(m_size.y) * m_sampleBytes;
  const glm::u64vec3 packed(m_sampleBytes, uint64_t(m_size.x) * m_sampleBytes, plane);
  for (int axis = 0; axis < 3; ++axis)
    m_steps[axis] = axes[axis].hasStep ? axes[axis].step : packed[axis];
  const uint64_t channelBytes = plane * uint64_t(m_size.z);
  for (size_t c = 0; c < channels.size(); ++c) {
    const pugi::xml_attribute step = channels[c].attribute("BytesInc");
    m_channelStarts.push_back(step.empty() ? c * channelBytes : step.as_ullong(0));
  }
  if (hasTime && time.elements > 1 && time.hasStep) {
    m_frameCount = time.elements;
    m_frameStep = time.step;
  } else {
    m_frameCount = 0;
    for (pugi::xml_node child : FindElement(document, "TimeStampList").children())
      if (child.type() == pugi::node_element) ++m_frameCount;
    m_frameCount = std::max(m_frameCount, hasTime ? time.elements : 1);
  }
  SelectChannels({}, int(m_channelStarts.size()), m_includedChannels);
  if (!MapImageBlocks(kHeaderBytes + int64_t(xml.size()), version) || !CheckLayout(version)) return false;
  const std::string others = OtherImagesWarning(document);
  if (!others.empty()) Warn(path + ": " + others);
  return true;
}

bool LIFReader::MapImageBlocks(int64_t position, int version) {
  const int64_t headBytes = BlockHeadBytes(version);
  while (position < m_fileSize) {
    uint8_t head[4 + 4 + 1 + 8 + 1 + 4];
    if (!ReadPromised(position, head, headBytes)) return false;
    const int64_t memory = version == 1 ? int64_t(uint32_t(LittleEndian::Load<int32_t>(head + 9)))
                                        : LittleEndian::Load<int64_t>(head + 9);
    const int64_t description = LittleEndian::Load<int32_t>(head + headBytes - 4);
    if (memory < 0 || description < 0) {
      return Refuse("the LIF memory block at " + std::to_string(position) +
                    " claims a negative size");
    }
    position += headBytes;
    // Its UTF-16 description, then its data.
    if (!Reaches(ClaimedEnd(ClaimedEnd(uint64_t(position), uint64_t(2 * description)),
                            uint64_t(memory)))) {
      return false;
    }
    position += 2 * description;
    if (memory != 0) m_blocks.push_back({position, memory});
    position += memory;
  }
  return true;
}

uint64_t LIFReader::ChannelEnd(int channel) const {
  // Sizes are at most INT_MAX and steps at most the file's size (checked),
  // so 128 bits hold every product.
  unsigned __int128 end = m_channelStarts[channel] + m_sampleBytes;
  for (int axis = 0; axis < 3; ++axis) end += (unsigned __int128)(m_size[axis] - 1) * m_steps[axis];
  return end > (unsigned __int128)UINT64_MAX ? UINT64_MAX : uint64_t(end);
}

bool LIFReader::CheckLayout(int version) {
  for (int axis = 0; axis < 3; ++axis) {
    if (m_steps[axis] > uint64_t(m_fileSize)) {
      return Refuse("the LIF layout steps " + std::to_string(m_steps[axis]) + " bytes on axis " +
                    std::to_string(axis) + ", more than the file holds");
    }
  }
  uint64_t frameEnd = 0;
  for (size_t c = 0; c < m_channelStarts.size(); ++c)
    if (m_channelStarts[c] <= uint64_t(m_fileSize))
      frameEnd = std::max(frameEnd, ChannelEnd(int(c)));
    else
      frameEnd = UINT64_MAX;
  if (!ReachesEveryFrame(version, frameEnd)) return false;
  // Frames inside one block share it: the last one is the tightest.
  for (int frame = m_frameStep != 0 ? m_frameCount - 1 : 0; frame < m_frameCount; ++frame) {
    int64_t start = 0, available = 0;
    if (!FrameStart(frame, start, available)) {
      return Refuse("frame " + std::to_string(frame) +
                    " of the LIF image starts past the end of its memory block");
    }
    if (frameEnd > uint64_t(available)) {
      return Refuse("frame " + std::to_string(frame) + " of the LIF image needs " +
                    std::to_string(frameEnd) + " bytes, its memory block holds " +
                    std::to_string(available));
    }
  }
  return true;
}

bool LIFReader::ReachesEveryFrame(int version, uint64_t frameEnd) {
  // A file cut where a memory block ends lacks the blocks of the last
  // frames: at least their fixed fields and their bytes follow its end.
  const bool shared = m_frameStep != 0;
  const uint64_t frames = uint64_t(m_frameCount);
  const uint64_t missing =
      shared ? (m_blocks.empty() ? 1 : 0) : frames - std::min<uint64_t>(frames, m_blocks.size());
  if (missing == 0) return true;
  const uint64_t blockData =
      shared ? ClaimedEnd(ClaimedBytes({int64_t(frames - 1), AsFactor(m_frameStep)}), frameEnd)
             : frameEnd;
  const uint64_t block = ClaimedEnd(uint64_t(BlockHeadBytes(version)), blockData);
  return Reaches(
      ClaimedEnd(uint64_t(m_fileSize), ClaimedBytes({int64_t(missing), AsFactor(block)})));
}

bool LIFReader::FrameStart(int frame, int64_t& start, int64_t& available) const {
  if (frame < 0 || frame >= m_frameCount) return false;
  if (m_frameStep != 0) {
    if (m_blocks.empty()) return false;
    const unsigned __int128 skip = (unsigned __int128)m_frameStep * unsigned(frame);
    if (skip > (unsigned __int128)m_blocks[0].size) return false;
    start = m_blocks[0].offset + int64_t(skip);
    available = m_blocks[0].size - int64_t(skip);
    return true;
  }
  if (size_t(frame) >= m_blocks.size()) return false;
  start = m_blocks[frame].offset;
  available = m_blocks[frame].size;
  return true;
}

ProjectIO::Channels LIFReader::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(std::min<size_t>(m_includedChannels.size(), 4));
}

void LIFReader::SetIncludedChannels(const std::vector<int>& channels) {
  SelectChannels(channels, int(m_channelStarts.size()), m_includedChannels);
}

bool LIFReader::ReadChannel(int channel, int64_t start, const glm::ivec3& offset,
                            Raster& raster) const {
  const glm::ivec3 lo = glm::max(offset, glm::ivec3(0));
  const glm::ivec3 hi = glm::min(offset + raster.GetSize(), m_size);
  if (glm::any(glm::greaterThanEqual(lo, hi))) return true;
  const uint64_t count = uint64_t(hi.x - lo.x);
  // One row of the box as stored: from its first sample to its last.
  std::vector<uint8_t> row((count - 1) * m_steps.x + m_sampleBytes);
  for (int z = lo.z; z < hi.z; ++z) {
    for (int y = lo.y; y < hi.y; ++y) {
      const uint64_t at = m_channelStarts[channel] + uint64_t(lo.x) * m_steps.x +
                          uint64_t(y) * m_steps.y + uint64_t(z) * m_steps.z;
      if (!ReadAt(start + int64_t(at), row.data(), int64_t(row.size()))) {
        LOG_ERROR("LIF row (%d, %d) of channel %d cannot be read", y, z, channel);
        return false;
      }
      uint8_t* to = raster.GetScanLinePtr(y - offset.y, z - offset.z) +
                    uint64_t(lo.x - offset.x) * m_sampleBytes;
      if (m_steps.x == m_sampleBytes) {
        std::memcpy(to, row.data(), row.size());
        continue;
      }
      for (uint64_t x = 0; x < count; ++x)
        std::memcpy(to + x * m_sampleBytes, row.data() + x * m_steps.x, m_sampleBytes);
    }
  }
  return true;
}

Raster LIFReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const std::vector<int> channels = m_includedChannels;
  int64_t start = 0, available = 0;
  if (channels.empty() || !FrameStart(frame, start, available)) {
    LOG_ERROR("LIF frame %d has no memory block", frame);
    return Raster();
  }
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
  std::vector<Raster> rasters;
  for (int channel : channels) {
    Raster raster = Raster::ConstructEmpty(type, size);
    if (!raster.Valid() || !ReadChannel(channel, start, offset, raster)) return Raster();
    rasters.push_back(std::move(raster));
  }
  return CombineChannels(rasters);
}
