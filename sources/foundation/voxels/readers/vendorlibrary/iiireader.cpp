/*
 * Reads captures through a vendor library object and returns their planes as 16-bit rasters with
 * one component per channel read. OpenFile must succeed before anything can be read; m_capture
 * then selects which capture the queries and reads ask the library about. ChannelsToRead fixes the
 * channel order for names, window texts and rasters alike, so position n means the same channel in
 * each. ReadBlock checks the request, allocates one raster per channel, has ReadPlanes fill them
 * and combines the result.
 */
#include "foundation/voxels/readers/vendorlibrary/iiireader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/voxels/readers/vendorlibrary/slidebooklibrary.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// ReadBlock relies on this limit: its last switch case combines exactly four rasters.
constexpr int kIIIMostChannels = 4;
// Texts longer than this are not names or comments but damage.
constexpr int32_t kMostTextBytes = 1 << 16;
// The library numbers slices with 16 bits.
constexpr int kMostSlices = 65536;

// A text of the library: its length first, then the text into a buffer of
// that length and a NUL.
template <typename Fetch>
std::string LibraryText(Fetch fetch) {
  // The first call passes no buffer and only asks for the length. A length of zero or less, or one
  // above the limit, gives "" without a second call.
  const int32_t length = fetch(nullptr);
  if (length <= 0 || length > kMostTextBytes) return "";
  // The extra zero byte leaves room for the terminator: a length of 5 allocates 6 bytes.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  fetch(text.data());
  // Cutting at the first NUL drops unused or terminator bytes that the reported length may
  // include.
  text.resize(strnlen(text.c_str(), static_cast<size_t>(length)));
  return text;
}

// ln(v / 65535 x (1 - e^-4) + e^-4) in single precision, each step rounded
// to float as the window values were always written.
float WindowNumber(uint16_t value) {
  // Worked value: 32768 scales to about 0.50001, becomes about 0.50917 after the factor and the
  // addition, and gives about -0.675. Merging the steps or keeping them in double could change the
  // last printed digits.
  const float scale = 1.0f / 65535.0f;
  float x = static_cast<float>(value) * scale;
  x = static_cast<float>(static_cast<double>(x) * 0.9816843611112658);
  x = static_cast<float>(static_cast<double>(x) + 0.01831563888873418);
  return std::log(x);
}

// The longest finite float in "%f" form takes 47 characters (sign, 39 digits, point, 6 decimals),
// so 64 bytes hold it with its NUL.
void AppendNumber(std::string& text, float value) {
  char number[64];
  std::snprintf(number, sizeof(number), "%f", value);
  if (!text.empty()) text += ' ';
  text += number;
}

}  // namespace

// unique_ptr calls this only for a non-null pointer. The file is closed first, because the object
// is gone after the delete.
void IIIReader::FileDeleter::operator()(SlideBookFile* file) const {
  if (file->IsOpen()) file->Close();
  delete file;
}

IIIReader::IIIReader() = default;
IIIReader::~IIIReader() = default;

bool IIIReader::OpenFile(std::string path) {
  // State is dropped before the library is looked up, so a failed open leaves a reader without a
  // file, not one still on the previous file.
  m_file.reset();
  m_capture = 0;
  m_includedChannels.clear();
  m_window.clear();
  m_contrast.clear();
  std::string error;
  const SlideBookLibrary* library = SlideBookLibrary::Get(error);
  if (library == nullptr) {
    LOG_ERROR("%s cannot be read: %s", path.c_str(), error.c_str());
    return false;
  }
  // The returned object may be null or exist without being open, hence the order of the tests
  // below. A file with no captures is refused too, since capture 0 is selected by default.
  m_file.reset(library->NewSBReadFile(path.c_str(), 0));
  if (m_file == nullptr || !m_file->IsOpen() || m_file->CaptureCount() < 1) {
    LOG_ERROR("%s cannot be opened by the SlideBook library", path.c_str());
    m_file.reset();
    return false;
  }
  return true;
}

glm::ivec3 IIIReader::GetSize() const {
  if (m_file == nullptr) return glm::ivec3(0);
  return {m_file->XSize(m_capture), m_file->YSize(m_capture), m_file->ZSize(m_capture)};
}

int IIIReader::GetFrameCount() const { return m_file == nullptr ? 1 : m_file->TimePointCount(m_capture); }

glm::vec3 IIIReader::GetVoxelDimensions() {
  glm::vec3 voxel(0.0f);
  if (m_file != nullptr) m_file->VoxelSize(m_capture, voxel.x, voxel.y, voxel.z);
  return voxel;
}

int IIIReader::FileChannelCount() const { return m_file == nullptr ? 0 : m_file->ChannelCount(m_capture); }

// A selection is returned in its own order; without one, a capture of six channels gives 0, 1, 2,
// 3. With no file the list is empty, because OpenFile clears the selection and SetIncludedChannels
// then accepts no index. Loops over this list may therefore use m_file without testing it.
std::vector<int> IIIReader::ChannelsToRead() const {
  if (!m_includedChannels.empty()) return m_includedChannels;
  std::vector<int> channels;
  for (int c = 0; c < std::min(FileChannelCount(), kIIIMostChannels); ++c) channels.push_back(c);
  return channels;
}

// The count is cast straight to the enum, and is raised to 1 when there is no channel to read.
ProjectIO::Channels IIIReader::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(std::max<size_t>(ChannelsToRead().size(), 1));
}

std::vector<std::string> IIIReader::GetChannelNames() {
  std::vector<std::string> names;
  for (int channel : ChannelsToRead()) {
    names.push_back(LibraryText([&](char* buffer) { return m_file->ChannelName(buffer, m_capture, channel); }));
  }
  return names;
}

// The whole list is checked before it is stored, so a refusal keeps the previous selection and
// texts. An empty list passes and restores the default channels. Repeated indices are accepted:
// {2, 2} reads channel 2 into two components.
void IIIReader::SetIncludedChannels(const std::vector<int>& channels) {
  bool valid = static_cast<int>(channels.size()) <= kIIIMostChannels;
  for (int channel : channels) valid = valid && channel >= 0 && channel < FileChannelCount();
  if (!valid) {
    LOG_ERROR("SlideBook channels: a selection of 1 to %d of the %d channels is read", kIIIMostChannels,
              FileChannelCount());
    return;
  }
  m_includedChannels = channels;
  BuildTexts();
}

int IIIReader::GetVolumeCount() const { return m_file == nullptr ? 0 : m_file->CaptureCount(); }

std::vector<IReader::VolumeInfo> IIIReader::GetVolumeInfo() const {
  std::vector<VolumeInfo> volumes;
  // Each query names its capture explicitly, so listing leaves m_capture and the selection
  // unchanged.
  for (int capture = 0; capture < GetVolumeCount(); ++capture) {
    VolumeInfo info;
    info.name = LibraryText([&](char* buffer) { return m_file->CaptureName(buffer, capture); });
    info.comments = LibraryText([&](char* buffer) { return m_file->CaptureComments(buffer, capture); });
    info.date = LibraryText([&](char* buffer) { return m_file->CaptureDate(buffer, capture); });
    info.channelCount = std::to_string(m_file->ChannelCount(capture));
    info.dimensions = std::to_string(m_file->XSize(capture)) + " x " + std::to_string(m_file->YSize(capture)) +
                      " x " + std::to_string(m_file->ZSize(capture));
    volumes.push_back(info);
  }
  return volumes;
}

// The channel selection is dropped because its indices were checked against the previous capture
// and may not exist in this one. The texts are rebuilt last, as they depend on both.
void IIIReader::SetSelectedVolume(int volume) {
  if (volume < 0 || volume >= GetVolumeCount()) {
    LOG_ERROR("SlideBook capture %d: the file holds %d", volume, GetVolumeCount());
    return;
  }
  m_capture = volume;
  m_includedChannels.clear();
  BuildTexts();
}

// For two channels this gives four window numbers, first and second value of each channel in turn,
// and two contrasts. Both strings are cleared first because AppendNumber only appends.
void IIIReader::BuildTexts() {
  m_window.clear();
  m_contrast.clear();
  for (int channel : ChannelsToRead()) {
    AppendNumber(m_window, WindowNumber(m_file->FirstWindowValue(m_capture, channel)));
    AppendNumber(m_window, WindowNumber(m_file->SecondWindowValue(m_capture, channel)));
    AppendNumber(m_contrast, m_file->ChannelContrast(m_capture, channel));
  }
}

// Expects a range already checked by ReadBlock and one allocated raster per channel to read. On
// false the rasters may be partly filled, and ReadBlock discards them.
bool IIIReader::ReadPlanes(const glm::ivec3& offset, int slices, int frame, std::vector<Raster>& rasters) const {
  const std::vector<int> channels = ChannelsToRead();
  const glm::ivec3 size = GetSize();
  std::vector<uint16_t> plane(static_cast<size_t>(size.x) * static_cast<size_t>(size.y));
  const uint64_t rowBytes = static_cast<uint64_t>(size.x) * 2;
  // The destination does not depend on the plane set, so each set overwrites the one before it.
  for (int planeSet = 0; planeSet < m_file->PlaneSetCount(m_capture); ++planeSet) {
    for (size_t slot = 0; slot < channels.size(); ++slot) {
      for (int z = offset.z; z < offset.z + slices; ++z) {
        // The cast loses nothing: ReadBlock limits offset.z + slices to kMostSlices, so the
        // highest z is 65535.
        if (!m_file->ReadImagePlaneBuf(plane.data(), m_capture, planeSet, frame, static_cast<uint16_t>(z),
                                       channels[slot])) {
          LOG_ERROR("ReadImagePlaneBuf unexpectedly failed. (capture %d, plane set %d, frame %d, slice %d, channel %d)",
                    m_capture, planeSet, frame, z, channels[slot]);
          return false;
        }
        for (int y = 0; y < size.y; ++y) {
          // The source offset counts 16-bit pixels while rowBytes counts bytes. Raster slices
          // start at 0: with offset.z = 10, file slice 12 goes to raster slice 2.
          std::memcpy(rasters[slot].GetScanLinePtr(y, z - offset.z), plane.data() + static_cast<size_t>(y) * size.x,
                      rowBytes);
        }
      }
    }
  }
  return true;
}

Raster IIIReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  if (m_file == nullptr) {
    LOG_ERROR("A SlideBook block was asked of a reader without an open file");
    return Raster();
  }
  const glm::ivec3 image = GetSize();
  // Subtracting from image.z, once offset.z is known not to be negative, avoids overflow for a
  // huge size.z. With 50 slices and offset 45, size 5 passes and 6 fails.
  const bool inside = offset.z >= 0 && size.z >= 1 && size.z <= image.z - offset.z &&
                      offset.z + size.z <= kMostSlices && frame >= 0 && frame < GetFrameCount();
  if (!inside || image.x < 1 || image.y < 1) {
    LOG_ERROR("SlideBook slices %d to %d of frame %d are not in capture %d (%d x %d x %d, %d frames)", offset.z,
              offset.z + size.z - 1, frame, m_capture, image.x, image.y, image.z, GetFrameCount());
    return Raster();
  }
  std::vector<Raster> rasters;
  // Raster n belongs to entry n of ChannelsToRead, the slot order ReadPlanes writes in.
  for (size_t channel = 0; channel < ChannelsToRead().size(); ++channel) {
    rasters.push_back(Raster::ConstructEmpty(Raster::R16, {image.x, image.y, size.z}));
    if (!rasters.back().Valid()) {
      LOG_ERROR("No memory for a SlideBook block of %d x %d x %d", image.x, image.y, size.z);
      return Raster();
    }
  }
  // The list is empty when the capture has no channels, so the switch below sees one to four
  // rasters.
  if (rasters.empty() || !ReadPlanes(offset, size.z, frame, rasters)) return Raster();
  switch (rasters.size()) {
    case 1: return rasters[0];
    case 2: return Raster::Combine(rasters[0], rasters[1]);
    case 3: return Raster::Combine(rasters[0], rasters[1], rasters[2]);
    default: return Raster::Combine(rasters[0], rasters[1], rasters[2], rasters[3]);
  }
}
