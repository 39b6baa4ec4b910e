/*
 * Opens an Olympus file through the vendor library and assembles blocks of voxels from its
 * single-channel planes. OpenFile connects an accessor and lets ReadDescription take size, frame
 * count, sample type and channels from the first image area. ReadBlock then walks groups, levels
 * and areas, and ReadArea picks axis positions for each plane and copies its samples into the
 * interleaved block. The channel selection sets both the block's pixel layout and the planes
 * fetched, so it must stay the same during a read. Readers share one initialised library, counted
 * across instances.
 */
#include "foundation/voxels/readers/vendorlibrary/olympusreader.h"

#include <glm/glm.hpp>
#include <utf8cpp/utf8.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "foundation/voxels/readers/vendorlibrary/olympus/framemanager.h"
#include "nqframework/nqbase/nqlog.h"

// Counts the living readers that obtained the library: the step from 0 to 1 calls Initialize and
// the step from 1 to 0 calls Terminate.
std::atomic<int> OlympusReader::s_instanceCount{0};

namespace {

using Handle = IdalLibrary::Handle;

// Serialises the instance count with the library's Initialize and
// Terminate, so a reader made while the last one goes never reads through a
// terminated library.
std::mutex g_instanceMutex;

// Upper limit of channels interleaved in one block, for the default choice as well as a selection.
constexpr int kMostChannels = 4;

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  try {
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
  } catch (const utf8::exception&) {
    // An unpaired surrogate replaces the whole text with "?", including whatever was converted
    // before the exception.
    out = "?";
  }
  return out;
}

bool ToUtf16(const std::string& text, std::u16string& out) {
  // Validating first keeps the conversion below from throwing, and leaves `out` unchanged when the
  // text is refused.
  if (!utf8::is_valid(text.begin(), text.end())) return false;
  out.clear();
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return true;
}

// A group or area of the library, released when it goes.
class Released {
 public:
  using Release = int32_t (*)(Handle, Handle);
  Released(const IdalSession& session, Release release) : m_session(session), m_release(release) {}
  ~Released() {
    // Uses the accessor copied at construction, so this object must go before CloseAccessor runs.
    // A handle still 0 was never acquired and is skipped.
    if (m_handle != 0) m_release(m_session.accessor, m_handle);
  }
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  Handle* Out() { return &m_handle; }
  Handle Get() const { return m_handle; }

 private:
  IdalSession m_session;
  Release m_release;
  Handle m_handle = 0;
};

// Keeps presence and size of each axis apart, because a listed axis may have size 0.
// SelectAxisPositions tests the sizes for areas without a special region and the presence flags
// for line regions.
OlympusReader::AreaLayout LayoutOf(const std::vector<RoiInfo>& rois, const AxisList& axes) {
  OlympusReader::AreaLayout layout;
  layout.pointRegion = HasRoiOfType(rois, u"PointROI") || HasRoiOfType(rois, u"MultiPointROI");
  layout.mappingRegion = HasRoiOfType(rois, u"MappingROI");
  layout.lineRegion = HasRoiOfType(rois, u"LineROI") || HasRoiOfType(rois, u"FreeLineROI");
  layout.lambdaSize = AxisSize(axes, u"LAMBDA");
  layout.zSize = AxisSize(axes, u"ZSTACK");
  layout.timeSize = AxisSize(axes, u"TIMELAPSE");
  layout.hasLambda = HasAxis(axes, u"LAMBDA");
  layout.hasZ = HasAxis(axes, u"ZSTACK");
  layout.hasTime = HasAxis(axes, u"TIMELAPSE");
  return layout;
}

IdalAxisPosition Position(IdalAxis axis, int index) { return {axis, 0, index}; }

}  // namespace

OlympusReader::OlympusReader() {
  std::string error;
  m_library = IdalLibrary::Get(error);
  // A reader without a library is not counted, and the destructor skips it by the same test, so
  // the count stays balanced. The error text is dropped here; OpenFile asks for it again when it
  // has a path to report.
  if (m_library == nullptr) return;
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (s_instanceCount.fetch_add(1) == 0) m_library->Initialize(0);
}

OlympusReader::~OlympusReader() {
  // The file and accessor must be closed before the count drops, since the last reader terminates
  // the library.
  CloseAccessor();
  if (m_library == nullptr) return;
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (s_instanceCount.fetch_sub(1) == 1) m_library->Terminate();
}

// Releases in reverse order of opening: file, connection, accessor. Non-zero handles exist only
// when the library was loaded, so m_library needs no test, and clearing them makes a second call
// do nothing.
void OlympusReader::CloseAccessor() {
  if (m_file != 0) m_library->Close(m_accessor, m_file);
  if (m_accessor != 0) {
    m_library->Disconnect(m_accessor);
    m_library->ReleaseAccessor(&m_accessor);
  }
  m_file = m_accessor = 0;
}

bool OlympusReader::OpenFile(std::string path) {
  // The previous file and its description go first, so a failed open does not leave the old
  // image's size or channels behind. The channel selection is dropped too and must be set again
  // after each open.
  CloseAccessor();
  m_size = glm::ivec3(0);
  m_frameCount = 1;
  m_enabledChannels = 0;
  m_channelNames.clear();
  m_includedChannels.clear();
  std::string error;
  if (m_library == nullptr) {
    IdalLibrary::Get(error);
    LOG_ERROR("%s cannot be read: %s", path.c_str(), error.c_str());
    return false;
  }
  std::u16string wide;
  if (!ToUtf16(path, wide)) {
    LOG_ERROR("%s: the path is not UTF-8", path.c_str());
    return false;
  }
  if (m_library->GetAccessor(wide.c_str(), &m_accessor) != 0 || m_accessor == 0) {
    // Clears anything a failed call may have written, so that no later CloseAccessor releases it.
    m_accessor = 0;
    LOG_ERROR("%s: the Olympus library gives no accessor for it", path.c_str());
    return false;
  }
  if (m_library->Connect(m_accessor) != 0 || m_library->Open(m_accessor, wide.c_str(), 0, &m_file) != 0 ||
      m_file == 0) {
    // Without this, CloseAccessor would try to close a file handle that a failed Open may have
    // left behind.
    m_file = 0;
    CloseAccessor();
    LOG_ERROR("%s cannot be opened by the Olympus library", path.c_str());
    return false;
  }
  if (ReadDescription(path)) return true;
  CloseAccessor();
  m_size = glm::ivec3(0);
  return false;
}

bool OlympusReader::ReadDescription(const std::string& path) {
  const IdalSession session{m_library, m_accessor};
  // The area is declared after the group and is therefore released before it. Both go when this
  // function returns, which is before OpenFile closes the accessor on failure.
  Released group(session, m_library->ReleaseGroup);
  Released area(session, m_library->ReleaseArea);
  if (m_library->GetGroup(m_accessor, m_file, 0, group.Out()) != 0 ||
      m_library->GetArea(m_accessor, group.Get(), 0, 0, area.Out()) != 0) {
    LOG_ERROR("%s: the Olympus library gives no first image area", path.c_str());
    return false;
  }
  const ImageSize image = ReadImageSize(session, area.Get());
  const AxisList axes = ReadAxes(session, area.Get());
  const ChannelInfoList channels = ReadChannelInfo(session, area.Get());
  // The first image channel's depth stands for the whole file; 0 marks a missing depth and is
  // refused below.
  const int depth = channels.depths.empty() ? 0 : channels.depths.front();
  // No axis at all means a single slice or frame, but an axis that is present with size 0 stays 0
  // and makes the file refused.
  const int slices = HasAxis(axes, u"ZSTACK") ? AxisSize(axes, u"ZSTACK") : 1;
  m_frameCount = HasAxis(axes, u"TIMELAPSE") ? AxisSize(axes, u"TIMELAPSE") : 1;
  if (image.width < 1 || image.height < 1 || slices < 1 || m_frameCount < 1 || channels.enabledIds.empty() ||
      (depth != 1 && depth != 2 && depth != 4)) {
    LOG_ERROR("%s: images of %d x %d x %d pixels, %d frames, %zu channels of %d bytes are not read",
              path.c_str(), image.width, image.height, slices, m_frameCount, channels.enabledIds.size(), depth);
    return false;
  }
  m_size = glm::ivec3(image.width, image.height, slices);
  m_dataType = depth == 1 ? ProjectIO::UINT8 : depth == 2 ? ProjectIO::UINT16 : ProjectIO::UINT32;
  m_enabledChannels = static_cast<int>(channels.enabledIds.size());
  for (const std::u16string& name : channels.names) m_channelNames.push_back(ToUtf8(name));
  return true;
}

// The order of this list is the order of the samples in a voxel. An explicit selection wins;
// otherwise the first channels are taken, so six enabled channels give 0, 1, 2, 3.
std::vector<int> OlympusReader::ChannelsToRead() const {
  if (!m_includedChannels.empty()) return m_includedChannels;
  std::vector<int> channels;
  for (int c = 0; c < std::min(m_enabledChannels, kMostChannels); ++c) channels.push_back(c);
  return channels;
}

ProjectIO::Channels OlympusReader::GetChannelsCount() const {
  // Before a file is open the list is empty, and the answer is then 1 instead of 0.
  return static_cast<ProjectIO::Channels>(std::max<size_t>(ChannelsToRead().size(), 1));
}

std::vector<std::string> OlympusReader::GetChannelNames() {
  std::vector<std::string> names;
  for (int channel : ChannelsToRead()) {
    // The fallback counts from 1: channel index 2 without a stored name becomes "Channel 3".
    names.push_back(channel < static_cast<int>(m_channelNames.size()) ? m_channelNames[channel]
                                                                      : "Channel " + std::to_string(channel + 1));
  }
  return names;
}

void OlympusReader::SetIncludedChannels(const std::vector<int>& channels) {
  // A selection is taken whole or not at all, and a refused one leaves the previous in force. An
  // empty list passes and brings back the default choice. Before a file is open every index is
  // refused, as there are no enabled channels.
  bool valid = static_cast<int>(channels.size()) <= kMostChannels;
  for (int channel : channels) valid = valid && channel >= 0 && channel < m_enabledChannels;
  if (!valid) {
    LOG_ERROR("Olympus channels: a selection of 1 to %d of the %d channels is read", kMostChannels,
              m_enabledChannels);
    return;
  }
  m_includedChannels = channels;
}

std::vector<IdalAxisPosition> OlympusReader::SelectAxisPositions(
    const AreaLayout& layout, int lambda, int z, int frame, const std::vector<IdalAxisPosition>& previous) {
  // The kinds of region are tested in order, point before mapping before line, so an area with
  // several follows the first match. A point region has only time, so lambda and z are ignored.
  if (layout.pointRegion) return {Position(kIdalTime, frame)};
  if (layout.mappingRegion) {
    if (layout.hasZ) return {Position(kIdalZ, z), Position(kIdalTime, frame)};
    return {Position(kIdalTime, frame)};
  }
  std::vector<IdalAxisPosition> positions;
  // Only axes with a size are named. With 32 lambda positions, no z and 5 time points, lambda 3 of
  // frame 2 gives {lambda 3, time 2}.
  if (!layout.lineRegion) {
    if (layout.lambdaSize != 0) positions.push_back(Position(kIdalLambda, lambda));
    if (layout.zSize != 0) positions.push_back(Position(kIdalZ, z));
    // A plane without lambda or z is a time point even when the area has no
    // time axis.
    if (layout.timeSize != 0 || (layout.lambdaSize == 0 && layout.zSize == 0)) {
      positions.push_back(Position(kIdalTime, frame));
    }
    return positions;
  }
  // A line region is scanned along z or time; with a lambda axis or no axis
  // at all the area keeps its last choice.
  if (layout.hasLambda || (!layout.hasZ && !layout.hasTime)) return previous;
  if (layout.hasZ) positions.push_back(Position(kIdalZ, z));
  if (layout.hasTime) positions.push_back(Position(kIdalTime, frame));
  return positions;
}

bool OlympusReader::ReadArea(const IdalSession& session, Handle area, const glm::ivec3& offset,
                             const glm::ivec3& size, int frame, Raster& block) const {
  const std::vector<RoiInfo> rois = ReadRoiList(session, area, u"ImagingROIList", u"ImagingROIInfo");
  const AxisList axes = ReadAxes(session, area);
  const ChannelInfoList info = ReadChannelInfo(session, area);
  const AreaLayout layout = LayoutOf(rois, axes);
  const int lambdas = layout.hasLambda ? layout.lambdaSize : 1;
  const int slices = layout.hasZ ? layout.zSize : 1;
  const std::vector<int> channels = ChannelsToRead();
  // A voxel holds one sample per channel, side by side. With 4 bytes per voxel and two channels a
  // sample is 2 bytes, and slot 1 of x = 3 starts at byte 3 x 4 + 1 x 2 = 14 of its row.
  const uint64_t bpv = block.GetBytesPerVoxel();
  const uint64_t sample = bpv / channels.size();
  // Only the part inside the image is requested: at offset 900 with size 200 in an image 1000
  // wide, the width is 100 and the other 100 columns stay zero. ReadBlock has already ruled out
  // offsets past the edge, so both sides are at least 1.
  const int64_t width = std::min(size.x, m_size.x - offset.x);
  const int64_t height = std::min(size.y, m_size.y - offset.y);
  const IdalRect rect{offset.x, offset.y, width, height};
  std::vector<IdalAxisPosition> positions;
  for (int lambda = 0; lambda < lambdas; ++lambda) {
    for (int z = offset.z; z < offset.z + size.z && z < slices; ++z) {
      positions = SelectAxisPositions(layout, lambda, z, frame, positions);
      if (positions.empty()) continue;
      for (size_t slot = 0; slot < channels.size(); ++slot) {
        const size_t enabled = static_cast<size_t>(channels[slot]);
        // The channel count comes from the file's first area; an area with fewer channels leaves
        // this slot untouched.
        if (enabled >= info.imageIds.size()) continue;
        for (const std::u16string& id : info.imageIds[enabled]) {
          // Lives for one plane, so the image and its samples are released before the next is
          // requested. The `body` pointer below ends with it.
          FrameManager frameManager(session, area, id, positions.data(), static_cast<int>(positions.size()));
          // A position without a plane is not an error, unlike a plane that exists but cannot be
          // read.
          if (!frameManager.HasImage()) continue;
          const std::vector<uint8_t>* body = frameManager.ReadRect(rect);
          // The size must match exactly, because the copy below trusts width, height and sample
          // size and would otherwise read past the buffer or misplace rows.
          if (body == nullptr || body->size() != static_cast<uint64_t>(width * height) * sample) {
            LOG_ERROR("Olympus plane (lambda %d, z %d, frame %d) of channel %zu could not be read: %zu bytes of %llu",
                      lambda, z, frame, enabled, body == nullptr ? size_t{0} : body->size(),
                      static_cast<unsigned long long>(width * height * sample));
            return false;
          }
          for (int64_t y = 0; y < height; ++y) {
            // Rows are addressed relative to the block: with offset.z 4, slice 6 of the image goes
            // to slice 2.
            uint8_t* row = block.GetScanLinePtr(static_cast<int>(y), z - offset.z);
            const uint8_t* source = body->data() + static_cast<uint64_t>(y * width) * sample;
            for (int64_t x = 0; x < width; ++x) {
              std::memcpy(row + x * bpv + slot * sample, source + x * sample, sample);
            }
          }
        }
      }
    }
  }
  return true;
}

bool OlympusReader::ReadLevels(const IdalSession& session, Handle group, const glm::ivec3& offset,
                               const glm::ivec3& size, int frame, Raster& block) const {
  int32_t levels = 0;
  if (m_library->GetNumOfLevels(m_accessor, group, &levels) != 0) return false;
  for (int32_t level = 0; level < levels; ++level) {
    int32_t areas = 0;
    if (m_library->GetNumOfArea(m_accessor, group, level, &areas) != 0) return false;
    for (int32_t index = 0; index < areas; ++index) {
      // Declared inside the loop so that each area is released before the next is acquired, also
      // on the early return.
      Released area(session, m_library->ReleaseArea);
      if (m_library->GetArea(m_accessor, group, level, index, area.Out()) != 0 ||
          !ReadArea(session, area.Get(), offset, size, frame, block)) {
        return false;
      }
    }
  }
  return true;
}

Raster OlympusReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  if (m_file == 0) {
    LOG_ERROR("An Olympus block was asked of a reader without an open file");
    return Raster();
  }
  // A box may reach past the far edges of the image but may not start below zero or be empty. A
  // bad frame is refused here, before any plane is requested.
  if (glm::any(glm::lessThan(offset, glm::ivec3(0))) || glm::any(glm::lessThan(size, glm::ivec3(1))) ||
      frame < 0 || frame >= m_frameCount) {
    LOG_ERROR("Olympus block (%d, %d, %d) + (%d, %d, %d) of frame %d is not one of the image", offset.x,
              offset.y, offset.z, size.x, size.y, size.z, frame);
    return Raster();
  }
  const auto channels = static_cast<ProjectIO::Channels>(ChannelsToRead().size());
  Raster block = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_dataType, channels), size);
  if (!block.Valid()) {
    LOG_ERROR("No memory for an Olympus block of %d x %d x %d", size.x, size.y, size.z);
    return Raster();
  }
  // Nothing of the image lies in the box: it stays zero.
  if (offset.x >= m_size.x || offset.y >= m_size.y) return block;
  const IdalSession session{m_library, m_accessor};
  int32_t groups = 0;
  if (m_library->GetNumOfGroups(m_accessor, m_file, &groups) != 0) {
    LOG_ERROR("The Olympus library does not count the file's groups");
    return Raster();
  }
  for (int32_t index = 0; index < groups; ++index) {
    Released group(session, m_library->ReleaseGroup);
    if (m_library->GetGroup(m_accessor, m_file, index, group.Out()) != 0 ||
        !ReadLevels(session, group.Get(), offset, size, frame, block)) {
      LOG_ERROR("Olympus group %d could not be read", index);
      // One failure discards the whole block, so a caller does not receive a partly filled one as
      // if it were complete.
      return Raster();
    }
  }
  return block;
}
