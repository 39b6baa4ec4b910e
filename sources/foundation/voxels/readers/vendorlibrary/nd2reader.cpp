/*
 * Opens an ND2 file through the library's function table and copies requested boxes out of its
 * full frames. OpenFile reads attributes, metadata and loops in that order, because ReadLoops puts
 * the slice count into the size ReadAttributes has set; a bad loop or pixel layout closes the file
 * again. ReadBlock turns frame and slice into one sequence number, lets the library fill a picture
 * and copies the rows. It holds m_readMutex throughout, but OpenFile takes no lock and must finish
 * before reads begin.
 */
#include "foundation/voxels/readers/vendorlibrary/nd2reader.h"

#include <json/value.h>

#include <cstring>
#include <memory>

#include "foundation/voxels/readers/vendorlibrary/nd2library.h"
#include "foundation/voxels/readers/zarr/codecs/zarrjson.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// The loop types the reader gives a meaning to.
constexpr const char* kTimeLoop = "TimeLoop";
// Types are compared by exact text. Loops of other types still count in the frame numbering, but
// are read at their first position only.
constexpr const char* kZStackLoop = "ZStackLoop";
constexpr int32_t kLoopTypeSize = 128;

// A JSON text the library owns, released whatever happens to it.
Json::Value ParseLibraryText(const Nd2Library& library, char* text) {
  // The value stays null for a null text, and is reset to null when parsing fails so that no
  // partial result is used. The text is freed only after the parser has finished with it.
  Json::Value value;
  if (text == nullptr) return value;
  std::string errors;
  if (!CommentedJson::Parse(text, value, errors)) value = Json::Value();
  library.FileFreeString(text);
  return value;
}

// An integer member; 0 when it is missing or not an integer in int range.
int IntegerMember(const Json::Value& object, const char* name) {
  // A number too large for int, such as 5000000000, also gives 0, which LayoutIsRead later refuses
  // for a width or height.
  const Json::Value& member = ZarrMember(object, name);
  return member.isInt() ? member.asInt() : 0;
}

}  // namespace

Nd2Reader::~Nd2Reader() { Close(); }

// May be called repeatedly, since the handle is nulled after closing.
void Nd2Reader::Close() {
  if (m_file != nullptr) m_library->FileClose(m_file);
  m_file = nullptr;
}

void Nd2Reader::OpenFile(std::string path) {
  // Must come before m_library is assigned below, so the old handle is closed through the table
  // that opened it.
  Close();
  // Nothing of an earlier file stays: a new file sets everything anew.
  m_width = m_height = m_components = m_bitsPerComponent = 0;
  m_size = glm::ivec3(0);
  // One frame and unit voxels stand when the file has no time loop or no usable calibration.
  m_frameCount = 1;
  m_voxelDimensions = glm::vec3(1.0f);
  m_loops.clear();
  m_timeLoop = m_zLoop = -1;
  std::string error;
  m_library = Nd2Library::Get(error);
  if (m_library == nullptr) {
    LOG_ERROR("%s cannot be read: %s", path.c_str(), error.c_str());
    return;
  }
  m_file = m_library->FileOpenForReadUtf8(path.c_str());
  if (m_file == nullptr) {
    LOG_ERROR("%s cannot be opened by the ND2 library", path.c_str());
    return;
  }
  ReadAttributes();
  ReadMetadata();
  // The size is zeroed as well, because ReadAttributes has already filled it and a refused file
  // must not report an extent.
  if (!ReadLoops(path) || !LayoutIsRead(path)) {
    Close();
    m_size = glm::ivec3(0);
  }
}

void Nd2Reader::ReadAttributes() {
  const Json::Value attributes = ParseLibraryText(*m_library, m_library->FileGetAttributes(m_file));
  m_width = IntegerMember(attributes, "widthPx");
  m_height = IntegerMember(attributes, "heightPx");
  m_components = IntegerMember(attributes, "componentCount");
  m_bitsPerComponent = IntegerMember(attributes, "bitsPerComponentInMemory");
  // Depth is 1 until ReadLoops finds a z loop.
  m_size = glm::ivec3(m_width, m_height, 1);
}

void Nd2Reader::ReadMetadata() {
  const Json::Value metadata = ParseLibraryText(*m_library, m_library->FileGetMetadata(m_file));
  const Json::Value& volume = ZarrMember(ZarrElement(ZarrMember(metadata, "channels"), 0), "volume");
  const Json::Value& calibration = ZarrMember(volume, "axesCalibration");
  // Collected in a local so the member changes only when all three axes are numeric; one bad axis
  // keeps (1, 1, 1). Only the first channel's calibration is used, and lacking one does not refuse
  // the file.
  glm::vec3 voxel;
  for (int axis = 0; axis < 3; ++axis) {
    const Json::Value& value = ZarrElement(calibration, axis);
    if (!value.isNumeric()) return;
    voxel[axis] = value.asFloat();
  }
  m_voxelDimensions = voxel;
}

bool Nd2Reader::ReadLoops(const std::string& path) {
  const size_t count = m_library->FileGetCoordSize(m_file);
  for (size_t index = 0; index < count; ++index) {
    char type[kLoopTypeSize] = {};
    Loop loop;
    loop.count = m_library->FileGetCoordInfo(m_file, static_cast<uint32_t>(index), type, kLoopTypeSize);
    loop.type.assign(type, strnlen(type, sizeof(type)));
    // A count below 1 would make the products of LoopStep zero or, once cast to unsigned,
    // enormous.
    if (loop.count < 1) {
      LOG_ERROR("%s: loop %zu (%s) has %d positions", path.c_str(), index, loop.type.c_str(), loop.count);
      return false;
    }
    // The size before push_back is the index this loop is about to get.
    if (loop.type == kTimeLoop) m_timeLoop = static_cast<int>(m_loops.size());
    if (loop.type == kZStackLoop) m_zLoop = static_cast<int>(m_loops.size());
    m_loops.push_back(loop);
  }
  if (m_timeLoop >= 0) m_frameCount = m_loops[m_timeLoop].count;
  if (m_zLoop >= 0) m_size.z = m_loops[m_zLoop].count;
  // The library numbers frames with 32 bits.
  uint64_t frames = 1;
  // Testing after each factor keeps the 64-bit product from overflowing. Loops of 100000 and 50000
  // give 5000000000, above 4294967295, and are refused.
  for (const Loop& loop : m_loops) {
    frames *= static_cast<uint64_t>(loop.count);
    if (frames > UINT32_MAX) {
      LOG_ERROR("%s: its loops hold more frames than can be numbered", path.c_str());
      return false;
    }
  }
  return true;
}

bool Nd2Reader::LayoutIsRead(const std::string& path) const {
  const bool bits = m_bitsPerComponent == 8 || m_bitsPerComponent == 16 || m_bitsPerComponent == 32;
  if (m_width < 1 || m_height < 1 || m_components < 1 || m_components > 4 || !bits) {
    LOG_ERROR("%s: frames of %d x %d pixels of %d components of %d bits are not read", path.c_str(),
              m_width, m_height, m_components, m_bitsPerComponent);
    return false;
  }
  return true;
}

// LayoutIsRead admits 8, 16 and 32 bits only, so the fallback means 16 bits for an open file;
// 32-bit samples are taken as float.
ProjectIO::DataType Nd2Reader::GetDataType() const {
  if (m_bitsPerComponent == 8) return ProjectIO::UINT8;
  if (m_bitsPerComponent == 32) return ProjectIO::FLOAT;
  return ProjectIO::UINT16;
}

ProjectIO::Channels Nd2Reader::GetChannelsCount() const {
  return m_components >= 2 && m_components <= 4 ? static_cast<ProjectIO::Channels>(m_components)
                                                 : ProjectIO::SingleChannel;
}

// Frames between neighbouring positions of a loop: the product of the counts of all loops inside
// it. An absent loop (-1) gives 0 and so adds nothing to the sequence index.
uint64_t Nd2Reader::LoopStep(int index) const {
  if (index < 0) return 0;
  uint64_t step = 1;
  for (size_t inner = static_cast<size_t>(index) + 1; inner < m_loops.size(); ++inner) {
    step *= static_cast<uint64_t>(m_loops[inner].count);
  }
  return step;
}

// With loops of 5 times, 3 of another type and 10 slices, the time step is 30 and the z step 1, so
// frame 2, slice 4 is sequence 64.
uint64_t Nd2Reader::SequenceIndex(int frame, int slice) const {
  return static_cast<uint64_t>(frame) * LoopStep(m_timeLoop) +
         static_cast<uint64_t>(slice) * LoopStep(m_zLoop);
}

// Comparing with the remaining extent avoids overflow in offset + size: at width 512 and offset
// 500, size 12 passes and 13 fails.
bool Nd2Reader::RequestIsInside(const glm::ivec3& offset, const glm::ivec3& size, int frame) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (offset[axis] < 0 || size[axis] < 1 || size[axis] > m_size[axis] - offset[axis]) return false;
  }
  return frame >= 0 && frame < m_frameCount;
}

Raster Nd2Reader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  // Taken before the file test and held to the end, so the library calls of concurrent reads do
  // not overlap.
  std::lock_guard<std::mutex> lock(m_readMutex);
  if (m_file == nullptr) {
    LOG_ERROR("An ND2 block was asked of a reader without an open file");
    return Raster();
  }
  if (!RequestIsInside(offset, size, frame)) {
    LOG_ERROR("ND2 block (%d, %d, %d) + (%d, %d, %d) of frame %d lies outside the image", offset.x,
              offset.y, offset.z, size.x, size.y, size.z, frame);
    return Raster();
  }
  const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount());
  Raster raster = Raster::ConstructEmpty(type, size);
  if (!raster.Valid()) {
    LOG_ERROR("No memory for an ND2 block of %d x %d x %d", size.x, size.y, size.z);
    return Raster();
  }
  const uint64_t bpv = raster.GetBytesPerVoxel();
  // Rounds a row up to a multiple of 4 bytes: 101 pixels of 3 bytes are 303 bytes, stored as 304.
  const uint64_t rowBytes = (bpv * static_cast<uint64_t>(m_width) + 3) & ~uint64_t{3};
  Nd2Picture picture{};
  // The picture always holds a full frame, whatever the box; one picture serves all slices in
  // turn.
  const size_t pictureBytes = m_library->InitPicture(&picture, m_width, m_height, m_bitsPerComponent, m_components);
  const auto destroy = [this](Nd2Picture* made) { m_library->DestroyPicture(made); };
  // Releases the pixel buffer on every return below, still under the lock, which was declared
  // earlier. The record itself is a local, so the deleter must not delete it.
  std::unique_ptr<Nd2Picture, decltype(destroy)> guard(&picture, destroy);
  // A smaller buffer than the padded rows need would make the row copies read past its end.
  if (pictureBytes < rowBytes * static_cast<uint64_t>(m_height) || picture.pixels == nullptr) {
    LOG_ERROR("The ND2 library made no picture of %d x %d pixels", m_width, m_height);
    return Raster();
  }
  for (int slice = 0; slice < size.z; ++slice) {
    const uint64_t sequence = SequenceIndex(frame, offset.z + slice);
    // The cast keeps the value, because ReadLoops refuses files with more frames than 32 bits can
    // number.
    if (m_library->FileGetImageData(m_file, static_cast<uint32_t>(sequence), &picture) != 0) {
      LOG_ERROR("The ND2 library could not read frame %llu (frame %d, slice %d)",
                static_cast<unsigned long long>(sequence), frame, offset.z + slice);
      return Raster();
    }
    for (int row = 0; row < size.y; ++row) {
      // Byte offsets: with 304-byte rows and 3-byte pixels, a box at x = 10, y = 2 starts at 2 x
      // 304 + 30 = 638.
      const uint8_t* source = static_cast<const uint8_t*>(picture.pixels) + static_cast<uint64_t>(offset.y + row) * rowBytes +
                              static_cast<uint64_t>(offset.x) * bpv;
      std::memcpy(raster.GetScanLinePtr(row, slice), source, static_cast<size_t>(bpv) * size.x);
    }
  }
  return raster;
}
