#include "projectfileio/maskfilewriter.h"

#include <vector>

#include "foundation/voxels/raster/datatype.h"
#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

bool MaskFileWriter::Create(const boost::filesystem::path& path, int treeK,
                            const glm::ivec3& projectBlockSize, int frames, int pyramidHeight) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_path = path;
  m_blockSize = projectBlockSize;
  m_maskBlockSize = MaskFile::PaddedBlockSize(projectBlockSize);
  m_failed = false;
  if (PyramidNumbering::IndexCapacity(treeK, frames, pyramidHeight) >= Format::kMaxIndexEntries) {
    return Fail("the index would be too big");
  }
  m_index = BlockIndexTable();
  m_index.Create(treeK, frames, pyramidHeight);
  m_file = NQ::FileHandle(new NQ::DiskFile(path, NQ::IFile::FILE_WRITE_UPDATE), path);
  const int32_t header[7] = {m_maskBlockSize.x, m_maskBlockSize.y, m_maskBlockSize.z, frames,
                             pyramidHeight, 1, DataType::UINT16};
  if (!m_file.Valid() || !m_file.WriteUInt(Format::kMaskMagic) ||
      !m_file.WriteUInt(Format::kMaskVersion)) {
    return Fail("cannot write the header");
  }
  NQSerialisation::WriteMainHeader(m_file, header);
  m_index.indexOffset = Format::kMaskHeaderSize;
  return true;
}

bool MaskFileWriter::AppendBlock(int frame, int64_t node, const Raster& block) {
  if (!block.Valid() || block.GetDataType() != Raster::R16 || block.GetSize() != m_blockSize) {
    LOG_ERROR("A mask block of frame %d does not fit the mask file %s", frame,
              m_path.string().c_str());
    return false;
  }
  const Raster padded = MaskFile::ToStoredBlock(block);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failed) return false;
  if (m_index.EntryIndex(frame, node) < 0) return Fail("a block lies outside the index");
  Format::RecordFrame record;
  record.size = static_cast<int32_t>(padded.GetLength());
  record.timepoint = frame;
  record.pyramidPath = static_cast<int32_t>(node);
  record.kind = Format::kKindRaw;
  uint8_t head[Format::kRecordHeaderSize];
  record.Encode(std::span<uint8_t, Format::kRecordHeaderSize>(head));
  const uint64_t offset = m_index.indexOffset;
  m_file.Seek(offset);
  if (!m_file.Write(reinterpret_cast<const char*>(head), sizeof head) ||
      !m_file.Write(reinterpret_cast<const char*>(padded.GetData()), padded.GetLength()) ||
      !m_file.WriteUInt(Format::kBlockEnd)) {
    return Fail("a block record could not be written");
  }
  m_index.Set(frame, node, offset);
  m_index.indexOffset = offset + Format::kRecordOverhead + padded.GetLength();
  return true;
}

bool MaskFileWriter::Finish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failed || !m_file.Valid()) return false;
  const std::vector<uint8_t> bytes = m_index.Encode();
  m_file.Seek(m_index.indexOffset);
  if (!m_file.Write(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
    return Fail("the index could not be written");
  }
  m_file.Flush();
  m_file.Close();
  return true;
}

// REQUIRES: m_mutex held.
bool MaskFileWriter::Fail(const char* what) {
  m_failed = true;
  LOG_ERROR("Writing mask file \"%s\" failed: %s.", m_path.string().c_str(), what);
  return false;
}

}  // namespace ProjectIO
