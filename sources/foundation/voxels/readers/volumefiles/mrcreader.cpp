/*
 * Opening a file parses and checks the header, derives size, frames, sample type and voxel size
 * from it, and compares the file length with what these promise. The machine stamp comes first
 * because every later header number is swapped, or not, by what it says. Reading then goes one
 * plane at a time: rows straight from the file when the axes are in x, y, z order, otherwise
 * gathered from a whole frame held in memory. Both routes deliver bytes as stored, and
 * ReadImagePlane turns them into native, unsigned samples. The file position and held frame are
 * shared, so one mutex covers both routes.
 */
#include "foundation/voxels/readers/volumefiles/mrcreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/planerequest.h"
#include "foundation/voxels/readers/shared/signedsamples.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr size_t kMRCHeaderBytes = 1024;
constexpr size_t kMapWordAt = 208;
constexpr int kFirstStackGroup = 401, kLastStackGroup = 630;

// The unit that keeps the smaller of x and y at or above 1, from nm up to m.
void ScaleNanometres(glm::vec3& voxel, std::string& unit) {
  struct Step {
    float above;
    float factor;
    const char* unit;
  };
  // Largest unit first, since the first step exceeded wins. A voxel of 1500 x 2000 nm passes 1000
  // but not 1e6 and becomes 1.5 x 2 micrometres; z takes the same factor without being compared.
  static const Step kSteps[] = {
      {1e9f, 1e-9f, "m"}, {1e6f, 1e-6f, "mm"}, {1000.0f, 0.001f, "\xB5m"}};
  const float smaller = std::min(voxel.x, voxel.y);
  unit = "nm";
  for (const Step& step : kSteps) {
    if (smaller > step.above) {
      voxel *= step.factor;
      unit = step.unit;
      return;
    }
  }
}

// Each axis number sets its own bit, so 1, 2, 3 in any order give 0b1110, while 1, 1, 3 give
// 0b1010 and fail.
bool IsPermutation(const glm::ivec3& map) {
  int seen = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (map[axis] < 1 || map[axis] > 3) return false;
    seen |= 1 << map[axis];
  }
  return seen == 0b1110;
}

}  // namespace

void MRCReader::OpenFile(const std::string& path) {
  m_file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!m_file.Valid()) {
    Refuse("Failed to open MRC file with path " + path);
    return;
  }
  // Past this point the map is a permutation of 1 to 3, so the indexing below stays in range, and
  // a stack's MZ is positive and divides NZ.
  if (!ReadHeader()) return;
  // The header counts columns, rows and sections; MAPC, MAPR and MAPS say
  // which of x, y and z each runs along.
  for (int axis = 0; axis < 3; ++axis) m_size[m_header.map[axis] - 1] = m_header.n[axis];
  // A stack's sections are all its volumes in a row: NZ 120 with MZ 40 is 3 frames of 40 planes.
  if (IsStack()) {
    m_size.z = m_header.m.z;
    m_frames = m_header.n.z / m_header.m.z;
  }
  DescribeSamples();
  DescribeVoxelSize();
  m_dataOffset = kMRCHeaderBytes + static_cast<uint64_t>(m_header.extendedBytes);
  // Needs the size, frames, sample type and data offset set above. On refusal the size already
  // filled in is cleared again, so the reader reports itself empty.
  if (!CheckFileSize()) {
    m_size = glm::ivec3(0);
    m_frames = 0;
  }
}

// Depends on m_swap, so it gives right values only after ReadMachineStamp.
bool MRCReader::ReadInt(size_t position, int32_t& value) const {
  m_file.Seek(position);
  if (!m_file.ReadInt(value)) return false;
  if (m_swap) value = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
  return true;
}

// Goes through ReadInt so that the swap is done on the bits, before they are taken as a float.
bool MRCReader::ReadFloat(size_t position, float& value) const {
  int32_t bits = 0;
  if (!ReadInt(position, bits)) return false;
  std::memcpy(&value, &bits, sizeof(value));
  return true;
}

bool MRCReader::ReadMachineStamp() {
  char word[4] = {};
  m_file.Seek(kMapWordAt);
  if (!m_file.Read(word, sizeof(word))) {
    return Refuse(TruncationOf(m_file.GetSize(), kMRCHeaderBytes));
  }
  if (std::memcmp(word, "MAP ", sizeof(word)) != 0) {
    return Refuse("Magic word missing, aborting.");
  }
  uint8_t stamp[2] = {};
  // The stamp directly follows the map word, so the read continues at byte 212 without a seek.
  if (!m_file.Read(reinterpret_cast<char*>(stamp), sizeof(stamp))) {
    return Refuse("Failed while reading machine stamp, aborting.");
  }
  m_swap = stamp[0] == 0x11 && stamp[1] == 0x11;
  const bool little = stamp[0] == 0x44 && (stamp[1] == 0x41 || stamp[1] == 0x44);
  if (!m_swap && !little) Warn("Invalid machine stamp. Assuming little endian data.");
  return true;
}

bool MRCReader::ReadHeader() {
  if (!ReadMachineStamp()) return false;
  Header& h = m_header;
  for (int axis = 0; axis < 3; ++axis) ReadInt(4 * axis, h.n[axis]);
  if (h.n.x <= 0 || h.n.y <= 0 || h.n.z <= 0) {
    return Refuse("One or more image dimensions is not positive");
  }
  if (!ReadInt(12, h.mode)) return Refuse("Failed while reading the MRC mode");
  if (h.mode != 0 && h.mode != 1 && h.mode != 2 && h.mode != 6 && h.mode != 12 && h.mode != 16) {
    return Refuse("MRC mode " + std::to_string(h.mode) + " samples are not supported");
  }
  // Not positive only warns here: plain volumes need the sampling just for the voxel size, and
  // DescribeVoxelSize checks it again.
  for (int axis = 0; axis < 3; ++axis) ReadInt(28 + 4 * axis, h.m[axis]);
  if (h.m.x <= 0 || h.m.y <= 0 || h.m.z <= 0) {
    Warn("One or more sampling counts (MX, MY, MZ) is not positive");
  }
  for (int axis = 0; axis < 3; ++axis) ReadFloat(40 + 4 * axis, h.cell[axis]);
  // A cell of all zeros is a voxel size left unset, which writers do.
  if (h.cell != glm::vec3(0.0f) && !(h.cell.x > 0.0f && h.cell.y > 0.0f && h.cell.z > 0.0f)) {
    Warn("One or more cell lengths is not positive");
  }
  for (int axis = 0; axis < 3; ++axis) ReadInt(64 + 4 * axis, h.map[axis]);
  // Writers that store no order leave the three words zero.
  if (h.map == glm::ivec3(0)) h.map = glm::ivec3(1, 2, 3);
  ReadFloat(76, h.minimum);
  ReadFloat(80, h.maximum);
  ReadInt(88, h.spaceGroup);
  // Runs after the three-zero order was replaced and the space group read, as it depends on both.
  if (const std::string refusal = AxisOrderRefusal(); !refusal.empty()) return Refuse(refusal);
  // A stack divides the sections by MZ: a sampling that is not positive
  // cannot split them.
  if (IsStack() && (h.m.z <= 0 || h.n.z % h.m.z != 0)) {
    return Refuse("Error in dimensions for volume stack: nz should be divisible by mz.");
  }
  if (!ReadInt(92, h.extendedBytes)) h.extendedBytes = 0;
  // A negative size would turn into a huge data offset once cast to unsigned.
  if (h.extendedBytes < 0) {
    return Refuse("Extended header size " + std::to_string(h.extendedBytes) + " is negative");
  }
  return true;
}

std::string MRCReader::GetWindowString() const {
  const int mode = m_header.mode;
  if (mode != 0 && mode != 1 && mode != 2 && mode != 6 && mode != 12) return "";
  // The limits must move with the samples: in mode 0, DMIN -28 and DMAX 72 become 100 and 200. RGB
  // files have no window.
  const double offset = mode == 0 ? 128.0 : mode == 1 ? 32768.0 : 0.0;
  return DisplayWindow::SampleRangeText(m_header.minimum, m_header.maximum, offset, m_dataType);
}

std::vector<glm::dvec2> MRCReader::GetFloatDisplayRanges() const {
  if (m_header.mode != 2 && m_header.mode != 12) return {};
  return DisplayWindow::FloatRange(m_header.minimum, m_header.maximum);
}

std::string MRCReader::AxisOrderRefusal() const {
  const glm::ivec3 map = m_header.map;
  const std::string order =
      std::to_string(map.x) + ", " + std::to_string(map.y) + ", " + std::to_string(map.z);
  if (!IsPermutation(map)) return "MRC axis order " + order + " is no order of the axes 1, 2 and 3";
  if (IsStack() && !IsInXYZOrder()) {
    return "MRC stacks of volumes in the axis order " + order + " are not supported (1, 2, 3 is)";
  }
  return "";
}

bool MRCReader::IsInXYZOrder() const { return m_header.map == glm::ivec3(1, 2, 3); }

ProjectIO::SampleMapping MRCReader::GetStoredSampleMapping() const {
  return SignedSampleMapping(m_dataType, m_signed);
}

bool MRCReader::IsStack() const {
  return m_header.spaceGroup >= kFirstStackGroup && m_header.spaceGroup <= kLastStackGroup;
}

void MRCReader::DescribeSamples() {
  switch (m_header.mode) {
    case 0: m_dataType = ProjectIO::UINT8, m_signed = true; break;
    case 1: m_dataType = ProjectIO::UINT16, m_signed = true; break;
    case 2: m_dataType = ProjectIO::FLOAT; break;
    case 6: m_dataType = ProjectIO::UINT16; break;
    case 12: m_dataType = ProjectIO::HALF_FLOAT; break;
    // Only mode 16 gets here, as ReadHeader refuses the modes not listed.
    default: m_dataType = ProjectIO::UINT8, m_channels = ProjectIO::ThreeChannels; break;
  }
}

void MRCReader::DescribeVoxelSize() {
  const glm::vec3 cell = m_header.cell;
  if (cell == glm::vec3(0.0f)) return;
  // Ångström to nanometres per sample.
  const glm::vec3 voxel = cell * 0.1f / glm::vec3(m_header.m);
  for (int axis = 0; axis < 3; ++axis) {
    // The sampling is tested by itself because a negative length over a negative count would still
    // give a positive voxel. Nothing is stored until all three axes pass.
    if (!(std::isfinite(voxel[axis]) && voxel[axis] > 0.0f && m_header.m[axis] > 0)) {
      Warn("The cell lengths and sampling counts give no voxel size; the voxel size is left 1 x 1 x 1");
      return;
    }
  }
  m_voxelDimensions = voxel;
  ScaleNanometres(m_voxelDimensions, m_voxelUnit);
}

bool MRCReader::CheckFileSize() {
  const uint64_t voxel =
      Raster::GetBytesPerVoxel(ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels));
  // For example, 100 x 100 x 10 samples of mode 1 without an extended header end at 1024 + 200000
  // = 201024 bytes.
  const uint64_t expected = ClaimedEnd(
      m_dataOffset, ClaimedBytes({static_cast<int64_t>(voxel), m_size.x, m_size.y, m_size.z,
                                  m_frames}));
  const uint64_t fileSize = m_file.GetSize();
  const std::string truncation = TruncationOf(fileSize, expected);
  if (!truncation.empty()) return Refuse(truncation);
  if (fileSize != expected) LOG_ERROR("Incorrect file size");
  return true;
}

Raster MRCReader::ReadImagePlane(int z, int frame) {
  Raster plane =
      Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels),
                             glm::ivec3(m_size.x, m_size.y, 1));
  if (!plane.Valid()) return plane;
  const bool read = IsInXYZOrder() ? ReadSection(z, frame, plane) : GatherPlane(z, frame, plane);
  if (!read) return Raster();
  // The swap has to precede the sign shift, which works on the sample's value: on swapped 16-bit
  // samples it would change the wrong byte.
  if (m_swap) plane.FixBigEndian();
  if (m_signed) plane.FixSigned();
  return plane;
}

bool MRCReader::ReadSection(int z, int frame, Raster& plane) {
  const uint64_t row = plane.GetScanLineSize();
  // Volumes lie one after another, so with 40 planes each, plane 5 of frame 2 is plane 85 of the
  // file.
  const uint64_t planeIndex = static_cast<uint64_t>(frame) * m_size.z + static_cast<uint64_t>(z);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.Seek(m_dataOffset + row * static_cast<uint64_t>(m_size.y) * planeIndex);
  // One seek is enough, because the rows are stored without gaps and each read leaves the position
  // at the next.
  for (int y = 0; y < m_size.y; ++y) {
    if (!m_file.Read(reinterpret_cast<char*>(plane.GetScanLinePtr(y)), row)) break;
  }
  return true;
}

bool MRCReader::GatherPlane(int z, int frame, Raster& plane) {
  const size_t voxel = plane.GetBytesPerVoxel();
  const glm::ivec3 n = m_header.n;
  const size_t frameBytes = voxel * size_t(n.x) * size_t(n.y) * size_t(n.z);
  // Held through the copying as well, since another call could refill m_frameBytes meanwhile.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_heldFrame != frame) {
    // Cleared before the buffer is touched, so that a failed resize or read cannot leave the old
    // frame number standing for changed bytes.
    m_heldFrame = -1;
    try {
      m_frameBytes.resize(frameBytes);
    } catch (const std::bad_alloc&) {
      LOG_ERROR("An MRC volume of %zu bytes in another axis order does not fit in memory", frameBytes);
      return false;
    }
    m_file.Seek(m_dataOffset + frameBytes * static_cast<uint64_t>(frame));
    if (!m_file.Read(reinterpret_cast<char*>(m_frameBytes.data()), frameBytes)) return false;
    m_heldFrame = frame;
  }
  // From here map.x names the coordinate that columns run along, and likewise for rows and
  // sections. With map 3, 1, 2 and counts 10, 20, 30, voxel (4, 5, 6) has column 6, row 4 and
  // section 5, so its index is (5 * 20 + 4) * 10 + 6 = 1046.
  const glm::ivec3 map = m_header.map - 1;
  for (int y = 0; y < m_size.y; ++y) {
    uint8_t* row = plane.GetScanLinePtr(y);
    for (int x = 0; x < m_size.x; ++x) {
      const glm::ivec3 at(x, y, z);
      const size_t column = size_t(at[map.x]), fileRow = size_t(at[map.y]), section = size_t(at[map.z]);
      const size_t index = (section * size_t(n.y) + fileRow) * size_t(n.x) + column;
      std::memcpy(row + size_t(x) * voxel, m_frameBytes.data() + index * voxel, voxel);
    }
  }
  return true;
}

Raster MRCReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  // A negative index means the request is not one whole plane.
  const int z = PlaneIndexOfRequest(offset, size, m_size.x, m_size.y, m_size.z);
  VQASSERT(z >= 0, "Reading arbitrary block from MRC not supported");
  // A plane or frame past the end has no samples in the file.
  if (z < 0 || offset.z >= m_size.z || frame < 0 || frame >= m_frames) return Raster();
  return ReadImagePlane(z, frame);
}
