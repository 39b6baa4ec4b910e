/*
 * Writes a small project file through BlockWriter and then damages it by editing its bytes on
 * disk. The constructor takes its blocks from Expected, which tests call again to compare with
 * what a reader returns, so both sides come from one formula. The damaging helpers load the whole
 * file, change the string and store it back; edits therefore add up, and Size and IndexOffset see
 * the file as the last edit left it.
 */
#include "projectfixture.h"

#include <glm/common.hpp>

#include <cstring>

#include "projectfileio/blockwriter.h"
#include "projectfileio/pyramidnumbering.h"

namespace testing_support {

bool SameBytes(const Raster& a, const Raster& b) {
  // Type and size are compared before the bytes, so the length of a holds for both buffers; two
  // invalid rasters do not count as equal.
  return a.Valid() && b.Valid() && a.GetDataType() == b.GetDataType() && a.GetSize() == b.GetSize() &&
         std::memcmp(a.GetData(), b.GetData(), a.GetLength()) == 0;
}

using ProjectIO::Format::FileHeader;

ProjectFixture::ProjectFixture(const ProjectSpec& spec, const std::string& name)
    : m_spec(spec), m_path(m_folder / (name + ".vqg")) {
  ProjectIO::BlockWriter writer;
  if (!writer.Create(m_path, Header())) return;
  for (int frame = 0; frame < spec.frames; ++frame) {
    for (uint64_t node = 0; node < NodesPerFrame(); ++node) {
      writer.AppendBlock(frame, static_cast<int64_t>(node), Expected(frame, node));
    }
  }
  if (spec.finish) writer.Finish();
}

FileHeader ProjectFixture::Header() const {
  FileHeader header;
  header.SetTreeK(m_spec.treeK);
  header.blockSize = m_spec.blockSize;
  header.frames = m_spec.frames;
  header.pyramidHeight = m_spec.pyramidHeight;
  header.channels = m_spec.channels;
  header.dataType = m_spec.dataType;
  for (size_t i = 0; i < header.uuid.size(); ++i) header.uuid[i] = static_cast<uint8_t>(i * 7 + 1);
  // One voxel short of the padded volume (z is never halved in a quadtree).
  const int scale = 1 << m_spec.pyramidHeight;
  // An octree of height 1 with 8 x 8 x 8 blocks gives 16 - 1 = 15 on each axis; a quadtree of
  // height 2 with 8 x 8 x 2 blocks gives 31 x 31 x 1.
  header.unpaddedSize = m_spec.blockSize * glm::ivec3(scale, scale, m_spec.treeK == 4 ? 1 : scale);
  header.unpaddedSize = glm::max(header.unpaddedSize - glm::ivec3(1), glm::ivec3(1));
  return header;
}

uint64_t ProjectFixture::NodesPerFrame() const {
  return ProjectIO::PyramidNumbering::NodesPerFrame(m_spec.treeK, m_spec.pyramidHeight);
}

Raster ProjectFixture::Pattern(const ProjectSpec& spec, int frame, int64_t node) {
  const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(spec.dataType, spec.channels);
  Raster raster = Raster::ConstructEmpty(type, spec.blockSize);
  uint8_t* data = raster.GetData();
  // Smooth low bytes and nearly constant high bytes, like microscopy data.
  for (uint64_t i = 0; i < raster.GetLength(); ++i) {
    // Values stay below 64. Byte 0 of node 3 in frame 1 is 15 + 11 = 26, and within a frame the
    // start value repeats only after 64 nodes.
    data[i] = static_cast<uint8_t>((i / 3 + static_cast<uint64_t>(node) * 5 + frame * 11) & 0x3F);
  }
  return raster;
}

Raster ProjectFixture::Expected(int frame, int64_t node) const {
  if (static_cast<uint64_t>(node) + 1 == NodesPerFrame()) {
    return Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(m_spec.dataType, m_spec.channels),
        m_spec.blockSize);
  }
  return Pattern(m_spec, frame, node);
}

std::string ProjectFixture::Bytes() const { return m_folder.ReadFile(m_path.filename().string()); }

void ProjectFixture::SetBytes(const std::string& bytes) const {
  m_folder.WriteFile(m_path.filename().string(), bytes);
}

void ProjectFixture::FlipByte(uint64_t offset) const {
  std::string bytes = Bytes();
  // XOR with a nonzero constant changes the byte whatever it held, and a second flip restores it.
  // The offset must lie inside the file.
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
  SetBytes(bytes);
}

void ProjectFixture::Truncate(uint64_t size) const { SetBytes(Bytes().substr(0, size)); }

void ProjectFixture::PutU32(uint64_t offset, uint32_t value) const {
  std::string bytes = Bytes();
  std::memcpy(&bytes[offset], &value, 4);
  SetBytes(bytes);
}

void ProjectFixture::PutU64(uint64_t offset, uint64_t value) const {
  std::string bytes = Bytes();
  std::memcpy(&bytes[offset], &value, 8);
  SetBytes(bytes);
}

uint64_t ProjectFixture::Size() const { return Bytes().size(); }

uint64_t ProjectFixture::IndexOffset() const {
  const std::string bytes = Bytes();
  uint64_t offset = 0;
  // The offset fills the first 8 of the last 12 bytes, so this needs a finished file whose end is
  // still in place.
  std::memcpy(&offset, bytes.data() + bytes.size() - 12, 8);
  return offset;
}

}  // namespace testing_support
