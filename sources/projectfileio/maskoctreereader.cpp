#include "projectfileio/maskoctreereader.h"

#include "nqframework/nqassert.h"
#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqlog.h"
#include "projectfileio/project.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/recordbody.h"
#include "projectfileio/recordheader.h"

namespace ProjectIO {

namespace {
int RoundUpTo4(int value) { return (value + 3) & ~3; }
}  // namespace

bool MaskOctreeReader::Init(const Project& project, DataType /*dataType*/, Channels /*channels*/,
                            const glm::ivec3& blockSize, int frameCount, int pyramidHeight) {
  return InitFromPath(project.GetPathToVqkFile(), project.GetTreeK(), blockSize, frameCount,
                      pyramidHeight);
}

bool MaskOctreeReader::InitFromPath(const boost::filesystem::path& path, int treeK,
                                    const glm::ivec3& blockSize, int frameCount,
                                    int pyramidHeight) {
  m_open = false;
  m_editable = true;
  m_index = BlockIndexTable();
  m_treeK = treeK;
  m_frames = frameCount;
  m_pyramidHeight = pyramidHeight;
  m_paddedBlockSize = {RoundUpTo4(blockSize.x), RoundUpTo4(blockSize.y), RoundUpTo4(blockSize.z)};
  if (path.empty() || !NQ::Storage::Current().IsFile(path)) return false;
  m_file = NQ::FileHandle(new NQ::DiskFile(path, NQ::IFile::FILE_READ), path);
  if (!m_file.Valid() || !CheckHeader() || !ReadIndex()) return Broken();
  m_open = true;
  return true;
}

bool MaskOctreeReader::Broken() {
  VQASSERT(false, "Vqk file is broken.");
  m_file.Close();
  m_index = BlockIndexTable();
  m_editable = false;
  return false;
}

bool MaskOctreeReader::CheckHeader() {
  uint8_t bytes[Format::kMaskHeaderSize];
  m_file.Seek(0);
  if (!m_file.Read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
  int32_t values[9];
  for (int i = 0; i < 9; ++i) values[i] = LittleEndian::Load<int32_t>(bytes + 4 * i);
  const bool matches = static_cast<uint32_t>(values[0]) == Format::kMaskMagic &&
                       (static_cast<uint32_t>(values[1]) & Format::kVersionMask) ==
                           Format::kMaskVersion &&
                       values[2] == m_paddedBlockSize.x && values[3] == m_paddedBlockSize.y &&
                       values[4] == m_paddedBlockSize.z && values[5] == m_frames &&
                       values[6] == m_pyramidHeight && values[7] == 1 && values[8] == UINT16;
  if (!matches) Log(2, "The mask file's header does not match the project.");
  return matches;
}

bool MaskOctreeReader::ReadIndex() {
  const uint64_t size = m_file.GetSize();
  if (size < Format::kMaskHeaderSize + Format::kIndexHeaderSize + Format::kIndexTrailerSize) {
    return false;
  }
  uint8_t trailer[Format::kIndexTrailerSize];
  m_file.Seek(size - sizeof trailer);
  if (!m_file.Read(reinterpret_cast<char*>(trailer), sizeof trailer) ||
      LittleEndian::Load<uint32_t>(trailer + 8) != Format::kIndexTag) {
    return false;
  }
  const uint64_t offset = LittleEndian::Load<uint64_t>(trailer);
  const uint64_t capacity = PyramidNumbering::IndexCapacity(m_treeK, m_frames, m_pyramidHeight);
  const uint64_t expected = Format::kIndexHeaderSize + 8 * capacity + Format::kIndexTrailerSize;
  if (capacity >= Format::kMaxIndexEntries || offset < Format::kMaskHeaderSize || offset > size ||
      size - offset != expected) {
    return false;
  }
  std::vector<uint8_t> bytes(expected);
  m_file.Seek(offset);
  if (!m_file.Read(reinterpret_cast<char*>(bytes.data()), expected) ||
      !m_index.Decode(bytes, capacity) ||
      static_cast<uint64_t>(m_index.nodesPerFrame) !=
          PyramidNumbering::NodesPerFrame(m_treeK, m_pyramidHeight)) {
    return false;
  }
  for (uint64_t entry : m_index.entries) {
    const uint64_t record = entry & ~uint64_t{1};
    if (entry >= 2 && (record < Format::kMaskHeaderSize || record >= offset)) return false;
  }
  return true;
}

bool MaskOctreeReader::GetHasBlocks() const {
  for (uint64_t entry : m_index.entries) {
    if (entry >= 2) return true;
  }
  return false;
}

bool MaskOctreeReader::DoesBlockExist(int frame, int64_t node) const {
  return m_index.RecordOffset(frame, node) != 0;
}

int64_t MaskOctreeReader::GetLevelIndexByPoint(int /*frame*/, int level,
                                               const glm::vec3& point) const {
  glm::vec3 levelPoint = point;
  const float scale = static_cast<float>(1 << std::max(m_pyramidHeight - level, 0));
  levelPoint.x /= scale;
  levelPoint.y /= scale;
  if (m_treeK == 8) levelPoint.z /= scale;
  return PyramidNumbering::NodeAtPoint(m_treeK, m_paddedBlockSize, level, levelPoint);
}

glm::vec3 MaskOctreeReader::GetBlockOffset(int /*frame*/, int /*level*/, int64_t node) const {
  return glm::vec3(PyramidNumbering::FullResolutionOffset(m_treeK, m_paddedBlockSize,
                                                          m_pyramidHeight, node));
}

Raster MaskOctreeReader::ReadBlock(int frame, int64_t node) {
  const uint64_t offset = m_index.RecordOffset(frame, node);
  if (!m_open || offset == 0) return Raster();
  m_file.Seek(offset);
  RecordHeader header;
  RecordBody body;
  const uint64_t expected = Raster::GetLengthFor(Raster::R16, m_paddedBlockSize);
  if (!header.Read(m_file) || static_cast<uint64_t>(header.size) != expected ||
      !body.Read(m_file, header.size)) {
    LOG_ERROR("Invalid mask block %d : %lld at %llu", frame, static_cast<long long>(node),
              static_cast<unsigned long long>(offset));
    return Raster();
  }
  return Raster::ConstructFromData(Raster::R16, m_paddedBlockSize, body.data);
}

MaskBlock MaskOctreeReader::GetBlockByPoint(int frame, int& level, const glm::vec3& point) {
  MaskBlock block;
  block.timepoint = frame;
  for (int at = level; at >= 0; --at) {
    const int64_t node = GetLevelIndexByPoint(frame, at, point);
    if (!DoesBlockExist(frame, node)) continue;
    block.raster = ReadBlock(frame, node);
    block.offset = GetBlockOffset(frame, at, node);
    block.path = static_cast<int32_t>(node);
    level = at;
    return block;
  }
  return block;
}

}  // namespace ProjectIO
