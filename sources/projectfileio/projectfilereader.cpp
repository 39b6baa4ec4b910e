#include "projectfileio/projectfilereader.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "foundation/voxels/datatype.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqlog.h"
#include "projectfileio/blockcodec.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

namespace {
// One free block per loader thread: a loader that evicted a block for room
// decodes into its buffer, and the memory held past the budget stays small.
const size_t kFreeBlockBuffers = std::max(2u, std::thread::hardware_concurrency());
}  // namespace

ProjectFileReader::ProjectFileReader(NQ::Storage& storage) : m_storage(storage) {}

ProjectFileReader::~ProjectFileReader() { Close(); }

void ProjectFileReader::Close() { m_file.reset(); }

bool ProjectFileReader::Refuse(const std::string& reason) {
  m_error = "Project file \"" + m_path.string() + "\" is refused: " + reason + ".";
  LOG_ERROR("%s", m_error.c_str());
  Close();
  return false;
}

uint64_t ProjectFileReader::CurrentSize() const {
  if (!m_growing) return m_fileSize;
  return m_file ? m_file->Size() : 0;
}

bool ProjectFileReader::ReadAt(uint64_t offset, void* destination, uint64_t length) const {
  const uint64_t size = CurrentSize();
  if (!m_file || offset > size || length > size - offset) return false;
  return m_file->ReadAt(offset, destination, static_cast<size_t>(length));
}

bool ProjectFileReader::OpenFile(const boost::filesystem::path& path) {
  Close();
  m_path = path;
  m_recovered = false;
  m_error.clear();
  m_growing = false;
  if (m_storage.IsFolder(path)) return Refuse("it is not a file");
  m_file = m_storage.Open(path, NQ::Storage::OpenMode::kRead);
  if (!m_file) return Refuse("it cannot be opened");
  m_fileSize = m_file->Size();
  return ReadHeader();
}

bool ProjectFileReader::ReadHeader() {
  uint8_t bytes[Format::kHeaderSize];
  if (!ReadAt(0, bytes, sizeof bytes)) return Refuse("it is shorter than a project header");
  if (!m_header.Decode(bytes)) return Refuse("it does not start with \"velq\"");
  const char* error = "";
  if (!Format::ValidateHeader(m_header, error)) return Refuse(error);
  m_blockBytes = Format::BlockBytes(m_header);
  m_rasterType = DataTypeAndChannelToRasterType(static_cast<DataType>(m_header.dataType),
                                                static_cast<Channels>(m_header.channels));
  m_sampleSize = Raster::GetSampleSize(m_rasterType);
  m_blockBuffers = std::make_unique<BufferPool>(m_blockBytes, kFreeBlockBuffers);
  return true;
}

bool ProjectFileReader::OpenWhileWriting(const boost::filesystem::path& path) {
  if (!OpenFile(path)) return false;
  m_index = BlockIndexTable();
  m_growing = true;
  return true;
}

bool ProjectFileReader::Open(const boost::filesystem::path& path) {
  if (!OpenFile(path)) return false;
  m_index = BlockIndexTable();
  uint32_t tag = 0;
  const bool hasTrailer = m_fileSize >= Format::kHeaderSize + Format::kIndexTrailerSize &&
                          ReadAt(m_fileSize - 4, &tag, 4) && tag == Format::kIndexTag;
  if (hasTrailer) return ReadIndex();
  if (m_header.version & Format::kFlagWriting) {
    return Refuse("it is unfinished: its writing stopped before the index was written");
  }
  if (m_header.IsSigned()) return Refuse("the index of a signed project is missing");
  return RebuildIndex();
}

bool ProjectFileReader::ReadIndex() {
  uint64_t indexOffset = 0;
  ReadAt(m_fileSize - Format::kIndexTrailerSize, &indexOffset, 8);
  const uint64_t capacity = PyramidNumbering::IndexCapacity(m_header.TreeK(), m_header.frames, m_header.pyramidHeight);
  const uint64_t expectedSize =
      Format::kIndexHeaderSize + 8 * capacity + Format::kIndexTrailerSize;
  if (indexOffset < Format::kFirstRecordOffset || indexOffset > m_fileSize ||
      m_fileSize - indexOffset != expectedSize) {
    return Refuse("the index offset lies outside the file");
  }
  std::vector<uint8_t> bytes(expectedSize);
  if (!ReadAt(indexOffset, bytes.data(), expectedSize) || !m_index.Decode(bytes, capacity)) {
    return Refuse("the index count does not match the header");
  }
  if (m_index.indexOffset != indexOffset) return Refuse("the index names another offset");
  return CheckEntries(indexOffset);
}

bool ProjectFileReader::CheckEntries(uint64_t recordsEnd) {
  for (uint64_t entry : m_index.entries) {
    if (entry < 2) continue;
    if (entry < Format::kFirstRecordOffset || entry >= recordsEnd ||
        recordsEnd - entry < Format::kRecordOverhead + 1) {
      return Refuse("an index entry points outside the block records");
    }
  }
  const uint64_t signature = m_header.signatureOffset;
  if (m_header.IsSigned() && (signature < Format::kFirstRecordOffset || signature >= recordsEnd)) {
    return Refuse("the signature record lies outside the file");
  }
  return true;
}

bool ProjectFileReader::RebuildIndex() {
  m_index.Create(m_header.TreeK(), m_header.frames, m_header.pyramidHeight);
  uint64_t offset = Format::kFirstRecordOffset;
  uint64_t records = 0;
  for (;;) {
    uint8_t head[Format::kRecordHeaderSize];
    Format::RecordFrame frame;
    if (!ReadAt(offset, head, sizeof head) || !frame.Decode(head)) break;
    const uint64_t end = offset + Format::kRecordOverhead + static_cast<uint64_t>(frame.size);
    uint32_t blockEnd = 0;
    if (end > m_fileSize || !ReadAt(end - 4, &blockEnd, 4) || blockEnd != Format::kBlockEnd) break;
    // The last record of a block wins: a rewritten block follows its old one.
    if (!m_index.Set(frame.timepoint, frame.pyramidPath, offset)) break;
    ++records;
    offset = Format::AlignRecord(end);
  }
  m_index.indexOffset = offset;
  m_recovered = true;
  Log(1, "Project file \"%s\" had lost its index; rebuilt it from %llu block records.",
      m_path.string().c_str(), static_cast<unsigned long long>(records));
  WriteRebuiltIndex(offset);
  return true;
}

void ProjectFileReader::WriteRebuiltIndex(uint64_t recordsEnd) {
  const std::vector<uint8_t> bytes = m_index.Encode();
  const std::unique_ptr<NQ::StorageFile> file =
      m_storage.Open(m_path, NQ::Storage::OpenMode::kReadWrite);
  const bool written = file && file->Truncate(recordsEnd) &&
                       file->WriteAt(recordsEnd, bytes.data(), bytes.size()) && file->Sync();
  if (!written) {
    Log(1, "The rebuilt index of \"%s\" could not be written back; it is kept in memory.",
        m_path.string().c_str());
    return;
  }
  m_fileSize = recordsEnd + bytes.size();
}

Raster ProjectFileReader::ReadBlock(int frame, int64_t node,
                                    const MemoryReservation& reservation) const {
  return ReadBlockAt(m_index.RecordOffset(frame, node), frame, node, reservation);
}

Raster ProjectFileReader::ReadBlockAt(uint64_t offset, int frame, int64_t node,
                                      const MemoryReservation& reservation) const {
  if (offset == 0) {
    Raster zero = Raster::ConstructEmpty(m_rasterType, m_header.blockSize);
    zero.AssignMemoryReservation(reservation);
    return zero;
  }
  uint8_t head[Format::kRecordHeaderSize];
  Format::RecordFrame record;
  if (!ReadAt(offset, head, sizeof head) || !record.Decode(head) || record.timepoint != frame ||
      record.pyramidPath != node) {
    LOG_ERROR("Block %lld of frame %d: no valid record header at offset %llu.",
              static_cast<long long>(node), frame, static_cast<unsigned long long>(offset));
    return Raster();
  }
  const uint64_t payloadEnd = offset + Format::kRecordOverhead + static_cast<uint64_t>(record.size);
  if (payloadEnd > CurrentSize()) {
    LOG_ERROR("Block %lld of frame %d: the record at offset %llu runs past the end of the file.",
              static_cast<long long>(node), frame, static_cast<unsigned long long>(offset));
    return Raster();
  }
  thread_local std::vector<uint8_t> payload;
  payload.resize(static_cast<size_t>(record.size) + 4);
  std::shared_ptr<uint8_t[]> voxels = m_blockBuffers->Take();
  if (!voxels || !ReadAt(offset + Format::kRecordHeaderSize, payload.data(), payload.size()) ||
      LittleEndian::Load<uint32_t>(payload.data() + record.size) != Format::kBlockEnd ||
      !BlockCodec::Decode(record.kind, payload.data(), static_cast<uint64_t>(record.size),
                          m_sampleSize, voxels.get(), m_blockBytes)) {
    LOG_ERROR("Block %lld of frame %d: the record at offset %llu is damaged.",
              static_cast<long long>(node), frame, static_cast<unsigned long long>(offset));
    return Raster();
  }
  Raster raster = Raster::ConstructFromData(m_rasterType, m_header.blockSize, std::move(voxels));
  raster.AssignMemoryReservation(reservation);
  return raster;
}

}  // namespace ProjectIO
