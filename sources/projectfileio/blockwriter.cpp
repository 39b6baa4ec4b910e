/*
 * Turns voxel blocks into records of a project file and keeps the index that finds them. A block
 * passes from AppendBlock through compression to AppendEncoded and WriteRecord, which reserves a
 * range of the file, fills it and then enters it in the index. Create must succeed before the
 * first append, and Finish writes the index behind the last record. A failed write sets m_failed,
 * which makes later record writes and Finish return false until Create starts again.
 */
#include "projectfileio/blockwriter.h"

#include <algorithm>

#include "foundation/voxels/raster/datatype.h"
#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/blockcodec.h"

namespace ProjectIO {

namespace {
// Stops at the first byte that is not zero, so blocks with data near their start cost little.
bool IsAllZero(const uint8_t* data, uint64_t length) {
  return std::all_of(data, data + length, [](uint8_t b) { return b == 0; });
}
}  // namespace

BlockWriter::BlockWriter(NQ::Storage& storage) : m_storage(storage) {}

// Defined here because the header only forward-declares StorageFile, and the unique_ptr needs the
// complete type to delete it.
BlockWriter::~BlockWriter() = default;

// A level of -3 becomes 0 and 20 becomes 12. AppendBlock reads m_level without the lock, so set it
// while no append is running.
void BlockWriter::SetCompressionLevel(int level) { m_level = std::clamp(level, 0, 12); }

bool BlockWriter::Create(const boost::filesystem::path& path, const Format::FileHeader& header) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_path = path;
  m_header = header;
  // Of the caller's version only the quadtree flag survives. The writing flag is set from the
  // start, so the file is marked unfinished until Finish clears it.
  m_header.version =
      Format::kVersion | (header.version & Format::kFlagQuadtree) | Format::kFlagWriting;
  m_header.signatureOffset = 0;
  const char* error = "";
  // Validation comes before the file is opened, because opening truncates: a refused header leaves
  // an existing file at this path intact.
  if (!Format::ValidateHeader(m_header, error)) {
    LOG_ERROR("Cannot create project file \"%s\": %s.", path.string().c_str(), error);
    return false;
  }
  m_blockBytes = Format::BlockBytes(m_header);
  m_sampleSize = Raster::GetSampleSize(DataTypeAndChannelToRasterType(
      static_cast<DataType>(m_header.dataType), static_cast<Channels>(m_header.channels)));
  // The index is replaced first because its Create only grows; without this, entries from an
  // earlier file would stay in it.
  m_index = BlockIndexTable();
  m_index.Create(m_header.TreeK(), m_header.frames, m_header.pyramidHeight);
  m_file = m_storage.Open(path, NQ::Storage::OpenMode::kTruncate);
  uint8_t bytes[Format::kHeaderSize];
  m_header.Encode(std::span<uint8_t, Format::kHeaderSize>(bytes));
  m_failed = false;
  if (!m_file || !m_file->WriteAt(0, bytes, sizeof bytes)) return Fail("cannot write the header");
  m_nextOffset = Format::kFirstRecordOffset;
  return true;
}

// REQUIRES: m_mutex held.
bool BlockWriter::Fail(const char* what) {
  m_failed = true;
  LOG_ERROR("Writing project file \"%s\" failed: %s (%s).", m_path.string().c_str(), what,
            NQ::Storage::LastError().c_str());
  return false;
}

bool BlockWriter::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_file && !m_failed;
}

bool BlockWriter::AppendBlock(int frame, int64_t node, const Raster& raster, ZeroBlock zero) {
  const Raster::DataType expected = DataTypeAndChannelToRasterType(
      static_cast<DataType>(m_header.dataType), static_cast<Channels>(m_header.channels));
  // The shape is checked before the zero test, so a raster of the wrong type is refused even when
  // it is all zero.
  if (!raster.Valid() || raster.GetDataType() != expected || raster.GetSize() != m_header.blockSize ||
      raster.GetLength() != m_blockBytes) {
    LOG_ERROR("Block %lld of frame %d does not have the project's voxel type and block size.",
              static_cast<long long>(node), frame);
    return false;
  }
  if (zero == ZeroBlock::kLeftOut && IsAllZero(raster.GetData(), raster.GetLength())) return true;
  // Reused by each thread: no new, zero-filled payload per block.
  thread_local std::vector<uint8_t> payload;
  const int32_t kind =
      BlockCodec::Encode(raster.GetData(), raster.GetLength(), m_sampleSize, m_level, payload);
  // The payload buffer is passed by reference and is finished with when this returns, so the
  // thread's next block may overwrite it.
  return AppendEncoded(frame, node, kind, payload);
}

bool BlockWriter::AppendEncoded(int frame, int64_t node, int32_t kind,
                                const std::vector<uint8_t>& payload) {
  Format::RecordFrame record;
  record.size = static_cast<int32_t>(payload.size());
  record.timepoint = frame;
  record.pyramidPath = static_cast<int32_t>(node);
  record.kind = kind;
  if (payload.empty() || payload.size() > static_cast<uint64_t>(Format::kMaxRecordPayload)) {
    LOG_ERROR("Block %lld of frame %d has a payload of %zu bytes.", static_cast<long long>(node),
              frame, payload.size());
    return false;
  }
  return WriteRecord(record, payload);
}

// Works in three stages: build head and tail, reserve a range under the lock, write it unlocked,
// then lock again to publish it. Two threads never share a range, because m_nextOffset moves on
// before the lock is released.
bool BlockWriter::WriteRecord(const Format::RecordFrame& record,
                              const std::vector<uint8_t>& payload) {
  uint8_t head[Format::kRecordHeaderSize + Format::kRecordChecksumSize];
  record.Encode(std::span<uint8_t, Format::kRecordHeaderSize>(head, Format::kRecordHeaderSize));
  LittleEndian::Store<uint32_t>(head + Format::kRecordHeaderSize,
                                Format::Checksum(payload.data(), payload.size()));
  const uint64_t length = Format::RecordOverhead(m_header.version) + payload.size();
  uint8_t tail[4 + Format::kRecordAlignment] = {};
  LittleEndian::Store<uint32_t>(tail, Format::kBlockEnd);
  uint64_t offset = 0;
  {
    // Only the record's place is taken under the lock; writers fill their
    // places side by side.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed || !m_file) return false;
    // Checked before a place is taken, so a refused block leaves no gap in the file. It also means
    // the later Set finds its position.
    if (m_index.EntryIndex(record.timepoint, record.pyramidPath) < 0) {
      LOG_ERROR("Block %d of frame %d lies outside the project's index.", record.pyramidPath,
                record.timepoint);
      return false;
    }
    offset = m_nextOffset;
    m_nextOffset = Format::AlignRecord(offset + length);
  }
  const uint64_t end = offset + length;
  // The tail is the end mark plus as many zero bytes as m_nextOffset was rounded up by. If the
  // record ends on an aligned offset, it is the 4 bytes of the mark alone.
  const size_t tailSize = 4 + static_cast<size_t>(Format::AlignRecord(end) - end);
  const bool written = m_file->WriteAt(offset, head, sizeof head) &&
                       m_file->WriteAt(offset + sizeof head, payload.data(), payload.size()) &&
                       m_file->WriteAt(offset + sizeof head + payload.size(), tail, tailSize);
  if (written) StartWritebackBehind(offset, end);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The reserved range is not given back, since other threads may already hold places behind it;
  // the whole file counts as failed instead.
  if (!written) return Fail("a block record could not be written");
  // Readers of a project being converted open the file on their own and
  // see each record once the index names it, after its writes returned.
  m_index.Set(record.timepoint, record.pyramidPath, offset);
  return true;
}

void BlockWriter::StartWritebackBehind(uint64_t offset, uint64_t end) {
  // Places are taken in file order, so the records of the step before the
  // one just left are (nearly always) all written by now.
  constexpr uint64_t kStep = uint64_t{32} << 20;
  const uint64_t step = end / kStep;
  // Runs only for a record that crosses a 32 MiB boundary. One from 95 to 97 MiB ends in step 3,
  // so the device writes of step 1 (32 to 64 MiB) are started. Below step 2 there is no step far
  // enough behind.
  if (offset / kStep != step && step >= 2) m_file->StartWriteback((step - 2) * kStep, kStep);
}

bool BlockWriter::Finish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failed || !m_file) return false;
  // Set before encoding, because the index trailer carries this offset.
  m_index.indexOffset = m_nextOffset;
  const std::vector<uint8_t> bytes = Format::EncodeIndexRecord(m_header.version, m_index);
  if (!m_file->WriteAt(m_nextOffset, bytes.data(), bytes.size())) {
    return Fail("the index could not be written");
  }
  // Only once the records and the index are durable may the header stop
  // saying the file is unfinished: a crash in between leaves a file that
  // readers refuse, never one whose index is missing.
  if (!m_file->Sync()) return Fail("the index could not be synced");
  m_header.version &= ~Format::kFlagWriting;
  uint8_t version[4];
  LittleEndian::Store<uint32_t>(version, m_header.version);
  if (!m_file->WriteAt(Format::kVersionOffset, version, sizeof version) || !m_file->Sync()) {
    return Fail("the header could not be finished");
  }
  // With the file gone, IsOpen turns false and a second Finish or a further record write is
  // refused.
  m_file.reset();
  return true;
}

uint64_t BlockWriter::GetRecordOffset(int frame, int64_t node) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_index.RecordOffset(frame, node);
}

// Holds the blocks whose writes have completed; one still being written by another thread is not
// in the copy.
BlockIndexTable BlockWriter::GetIndex() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_index;
}

}  // namespace ProjectIO
