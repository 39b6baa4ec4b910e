/*
 * Keeps a mask file as a header, block records and an index table at the very end, with a copy of
 * the table in a backup file. Init comes first, because the geometry it sets decides every size
 * and check; Create or Open then attaches the file. AppendBlock puts a record where the index
 * stood and writes the index behind it, while WriteBlock changes voxels in place. One mutex guards
 * the file and the table: entry points such as Open take it, and helpers such as OpenLocked and
 * WriteIndexLocked run with it already held.
 */
#include "projectfileio/maskfile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/voxels/raster/datatype.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/recordheader.h"

namespace ProjectIO {

namespace {

// The system's answer when a file may be read but not written.
bool IsWriteRefusal(int errorNumber) { return errorNumber == EROFS || errorNumber == EACCES || errorNumber == EPERM; }

using Mode = NQ::Storage::OpenMode;
constexpr uint64_t kBackupHeaderSize = 16;  // index offset, file size

// A new file beside `target` that ReplaceFile then renames over it.
boost::filesystem::path TemporaryBeside(const boost::filesystem::path& target) {
  boost::filesystem::path temporary = target;
  // The suffix is added, not swapped for the extension, so the mask and its backup get different
  // temporary names: "scan.vqk.new" and "scan.mib.new".
  temporary += ".new";
  return temporary;
}

bool WriteWholeAndReplace(const boost::filesystem::path& target, const std::vector<uint8_t>& bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return NQ::Storage::Current().WriteBesideAndReplace(TemporaryBeside(target), target, view);
}

}  // namespace

// Rounds each side up to a multiple of 4: 30 becomes 33 / 4 * 4 = 32, and 32 stays 32.
glm::ivec3 MaskFile::PaddedBlockSize(const glm::ivec3& blockSize) { return (blockSize + 3) / 4 * 4; }

// Nine little-endian int32 values fill the first 36 bytes, and any header bytes after them stay
// zero. CheckHeader compares a file with this same encoding, so a change here makes existing mask
// files fail to open.
std::vector<uint8_t> MaskFile::EncodeHeader(const glm::ivec3& padded, int frames, int pyramidHeight) {
  std::vector<uint8_t> bytes(Format::kMaskHeaderSize);
  const int32_t values[9] = {static_cast<int32_t>(Format::kMaskMagic), static_cast<int32_t>(Format::kMaskVersion),
                             padded.x, padded.y, padded.z, frames, pyramidHeight, 1, DataType::UINT16};
  for (int i = 0; i < 9; ++i) LittleEndian::Store<int32_t>(bytes.data() + 4 * i, values[i]);
  return bytes;
}

// A nearest resize maps each output voxel to the input voxel holding its
// centre: exactly the stretched layout in both directions.
Raster MaskFile::ToImageBlock(const Raster& stored, const glm::ivec3& blockSize) {
  if (!stored.Valid() || stored.GetSize() == blockSize) return stored;
  // Voxels are mask ids, so they must not be blended: halfway between ids 2 and 4 a mean would
  // give the unrelated id 3.
  return stored.Resize(blockSize, false);
}

Raster MaskFile::ToStoredBlock(const Raster& imageBlock) {
  const glm::ivec3 padded = PaddedBlockSize(imageBlock.GetSize());
  if (!imageBlock.Valid() || imageBlock.GetSize() == padded) return imageBlock;
  return imageBlock.Resize(padded, false);
}

boost::filesystem::path MaskFile::BackupPath(const boost::filesystem::path& maskPath) {
  boost::filesystem::path backup = maskPath;
  // "scan.vqk" has its backup in "scan.mib" beside it.
  return backup.replace_extension(".mib");
}

MaskFile::MaskFile() = default;
MaskFile::~MaskFile() = default;

// Prepares memory only and detaches any file opened before; nothing on disk is read or changed. On
// false the table is reset, and neither Create nor Open can be used until an Init succeeds.
bool MaskFile::Init(const boost::filesystem::path& path, int treeK, const glm::ivec3& blockSize, int frames,
                    int pyramidHeight) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.reset();
  m_editable = false;
  m_path = path;
  m_treeK = treeK;
  m_frames = frames;
  m_pyramidHeight = pyramidHeight;
  m_paddedBlockSize = PaddedBlockSize(blockSize);
  m_blockBytes = Raster::GetLengthFor(Raster::R16, m_paddedBlockSize);
  m_index = BlockIndexTable();
  // The payload limit also bounds the byte count that AppendBlock later narrows to an int32 in the
  // record header.
  if (m_blockBytes == 0 || m_blockBytes > static_cast<uint64_t>(Format::kMaxRecordPayload) || frames < 1 ||
      !m_index.Create(treeK, frames, pyramidHeight)) {
    m_index = BlockIndexTable();
    return false;
  }
  // With no records yet, the index starts directly behind the header.
  m_index.indexOffset = Format::kMaskHeaderSize;
  return true;
}

int64_t MaskFile::GetNodesPerFrame() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_index.nodesPerFrame;
}

uint64_t MaskFile::IndexBytes() const { return m_index.EncodedSize(); }

// Replaces whatever stands under the mask's name with a header and an index. The table is written
// as it is, so it must hold no record offsets at this point; Broken clears them for that reason
// among others.
bool MaskFile::Create() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.reset();
  m_editable = false;
  if (m_index.capacity == 0) return false;
  m_index.indexOffset = Format::kMaskHeaderSize;
  std::vector<uint8_t> bytes = EncodeHeader(m_paddedBlockSize, m_frames, m_pyramidHeight);
  const std::vector<uint8_t> index = m_index.Encode();
  bytes.insert(bytes.end(), index.begin(), index.end());
  // Renamed into place: a file under the mask's name is always complete.
  if (!WriteWholeAndReplace(m_path, bytes)) {
    if (IsWriteRefusal(NQ::Storage::LastErrorNumber())) {
      LOG_WARNING("The mask file %s cannot be created (%s): masks drawn in this project are not saved",
                  m_path.string().c_str(), NQ::Storage::LastFailureText().c_str());
    } else {
      LOG_ERROR("Cannot create the mask file %s: %s", m_path.string().c_str(), NQ::Storage::LastError().c_str());
    }
    return false;
  }
  m_file = NQ::Storage::Current().Open(m_path, Mode::kReadWrite);
  m_editable = m_file != nullptr;
  // A failed backup is only logged: the mask stays editable, without a table to recover from.
  if (m_editable) WriteBackup();
  return m_editable;
}

bool MaskFile::CheckHeader(NQ::StorageFile& file) const {
  uint8_t bytes[Format::kMaskHeaderSize];
  if (!file.ReadAt(0, bytes, sizeof bytes)) return false;
  const std::vector<uint8_t> expected = EncodeHeader(m_paddedBlockSize, m_frames, m_pyramidHeight);
  // The version's upper bits are project-file options; a mask file sets none
  // that change its layout.
  const uint32_t version = LittleEndian::Load<uint32_t>(bytes + 4) & Format::kVersionMask;
  // The magic and everything behind the version must match byte for byte, so a mask with another
  // block size, frame count or pyramid height is refused.
  const bool matches = std::memcmp(bytes, expected.data(), 4) == 0 && version == Format::kMaskVersion &&
                       std::memcmp(bytes + 8, expected.data() + 8, sizeof bytes - 8) == 0;
  if (!matches) Log(2, "The mask file's header does not match the project.");
  return matches;
}

// Works on a local table and assigns `index` only when every check has passed, so a failed read
// leaves the caller's table alone.
bool MaskFile::DecodeIndex(std::span<const uint8_t> bytes, uint64_t offset, BlockIndexTable& index) const {
  BlockIndexTable read;
  if (!read.Decode(bytes, static_cast<uint64_t>(m_index.capacity)) || read.nodesPerFrame != m_index.nodesPerFrame ||
      read.indexOffset != offset) {
    return false;
  }
  // Every record must lie whole between the header and the index.
  for (uint64_t entry : read.entries) {
    // The lowest bit of an entry is the stale flag and the rest is the record's offset: 1025 means
    // a stale block at 1024. Entries 0 and 1 have no record, so record offsets have to be even and
    // at least 2.
    const uint64_t record = entry & ~uint64_t{1};
    // A record may end exactly at the index offset, as the last one in the file does.
    if (entry >= 2 && (record < Format::kMaskHeaderSize || record + Format::kRecordOverhead + m_blockBytes > offset))
      return false;
  }
  index = std::move(read);
  return true;
}

bool MaskFile::ReadIndexAt(NQ::StorageFile& file, uint64_t offset, uint64_t fileSize,
                           BlockIndexTable& index) const {
  std::vector<uint8_t> bytes(IndexBytes());
  // The index must reach exactly to the end of the file: with 4000 index bytes in a file of 10000,
  // only offset 6000 passes. The offset is compared with the size before the subtraction, which
  // would otherwise wrap around.
  if (offset < Format::kMaskHeaderSize || offset > fileSize || fileSize - offset != bytes.size()) return false;
  return file.ReadAt(offset, bytes.data(), bytes.size()) && DecodeIndex(bytes, offset, index);
}

bool MaskFile::ReadTrailingIndex(NQ::StorageFile& file, BlockIndexTable& index) const {
  const uint64_t size = file.Size();
  uint8_t trailer[Format::kIndexTrailerSize];
  // The size is tested first, because the trailer's position is found by subtracting from it. The
  // trailer holds the index offset in its first 8 bytes and the tag behind them.
  if (size < Format::kMaskHeaderSize + Format::kIndexTrailerSize ||
      !file.ReadAt(size - sizeof trailer, trailer, sizeof trailer) ||
      LittleEndian::Load<uint32_t>(trailer + 8) != Format::kIndexTag) {
    return false;
  }
  return ReadIndexAt(file, LittleEndian::Load<uint64_t>(trailer), size, index);
}

// `fileSize` is filled before the last checks, so it means something only when the result is true.
bool MaskFile::ReadBackup(BlockIndexTable& index, uint64_t& fileSize) const {
  std::unique_ptr<NQ::StorageFile> backup = NQ::Storage::Current().Open(BackupPath(m_path), Mode::kRead);
  if (backup == nullptr) return false;
  uint8_t head[kBackupHeaderSize];
  if (backup->Size() != kBackupHeaderSize + IndexBytes() || !backup->ReadAt(0, head, sizeof head)) return false;
  const uint64_t offset = LittleEndian::Load<uint64_t>(head);
  fileSize = LittleEndian::Load<uint64_t>(head + 8);
  // The backup's table is checked as if it stood at the recorded offset of
  // a file of the recorded size.
  std::vector<uint8_t> bytes(IndexBytes());
  return fileSize >= offset && fileSize - offset == bytes.size() && offset >= Format::kMaskHeaderSize &&
         backup->ReadAt(kBackupHeaderSize, bytes.data(), bytes.size()) && DecodeIndex(bytes, offset, index);
}

bool MaskFile::WriteBackup() const {
  std::vector<uint8_t> bytes(kBackupHeaderSize);
  LittleEndian::Store<uint64_t>(bytes.data(), m_index.indexOffset);
  // Records the size the mask file has when its index ends it, which is the size Recover cuts the
  // file to.
  LittleEndian::Store<uint64_t>(bytes.data() + 8, m_index.indexOffset + IndexBytes());
  const std::vector<uint8_t> index = m_index.Encode();
  bytes.insert(bytes.end(), index.begin(), index.end());
  if (WriteWholeAndReplace(BackupPath(m_path), bytes)) return true;
  LOG_WARNING("The mask index backup %s could not be written: %s", BackupPath(m_path).string().c_str(),
              NQ::Storage::LastError().c_str());
  return false;
}

bool MaskFile::Recover(NQ::StorageFile& file) {
  BlockIndexTable backup;
  uint64_t size = 0;
  if (!ReadBackup(backup, size)) return false;
  const BlockIndexTable previous = m_index;
  // WriteIndexLocked writes m_index, so the backup's table must be in place before the call; the
  // former table returns if the repair fails.
  m_index = backup;
  // Suppose the index stood at 10000 when an append was interrupted. The cut drops what lies
  // beyond the old end and the old table is written at 10000 again, over the unfinished record;
  // the records before it are not touched.
  if (!file.Truncate(size) || !WriteIndexLocked()) {
    VQASSERT(false, "%s", NQ::Storage::LastError().c_str());
    m_index = previous;
    return false;
  }
  Log(0, "The .vqk file has been recovered with last backup.");
  return true;
}

MaskFile::OpenResult MaskFile::Broken(bool report) {
  if (report) VQASSERT(false, "Vqk file is broken.");
  m_file.reset();
  m_editable = false;
  // The entries are zeroed but the table keeps its size, so the geometry from Init still holds and
  // Create can start a new file.
  m_index.entries.assign(m_index.entries.size(), 0);
  m_index.indexOffset = Format::kMaskHeaderSize;
  return OpenResult::kBroken;
}

MaskFile::OpenResult MaskFile::Open(bool writable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return OpenLocked(writable, true);
}

// Opens for reading only and without an assertion on a broken file. It never repairs, so it
// answers kBroken even where a writable Open could recover from the backup.
MaskFile::OpenResult MaskFile::Inspect() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return OpenLocked(false, false);
}

MaskFile::OpenResult MaskFile::OpenLocked(bool writable, bool reportBroken) {
  m_file.reset();
  m_editable = false;
  NQ::Storage& storage = NQ::Storage::Current();
  if (m_path.empty() || !storage.IsFile(m_path)) return OpenResult::kMissing;
  // A table without capacity means that no Init has succeeded, so there is no geometry to check
  // the file against.
  if (m_index.capacity == 0) return Broken(reportBroken);
  m_file = storage.Open(m_path, writable ? Mode::kReadWrite : Mode::kRead);
  if (m_file == nullptr && writable && IsWriteRefusal(NQ::Storage::LastErrorNumber())) {
    // A project on a read-only share or of another user: its masks are
    // still there to be seen.
    LOG_WARNING("The mask file %s cannot be written (%s): its masks are shown and edits to them are not saved",
                m_path.string().c_str(), NQ::Storage::LastFailureText().c_str());
    writable = false;
    m_file = storage.Open(m_path, Mode::kRead);
  }
  if (m_file == nullptr || !CheckHeader(*m_file)) return Broken(reportBroken);
  if (ReadTrailingIndex(*m_file, m_index)) {
    m_editable = writable;
    // The backup is renewed from the index just verified, before any edit can disturb the file.
    if (writable) WriteBackup();
    return OpenResult::kOpened;
  }
  // An index that is missing or does not add up is what an interrupted
  // write leaves; the backup holds the last one written whole.
  if (!writable || !Recover(*m_file)) return Broken(reportBroken);
  m_editable = true;
  return OpenResult::kRecovered;
}

bool MaskFile::IsEditable() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_editable;
}

bool MaskFile::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_file != nullptr;
}

void MaskFile::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.reset();
  m_editable = false;
}

uint64_t MaskFile::GetEntry(int frame, int64_t node) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_index.Get(frame, node);
}

// Entry 1 is a stale node without a record, hence the comparison with 2 and not with 0.
bool MaskFile::HasRecord(int frame, int64_t node) const { return GetEntry(frame, node) >= 2; }

bool MaskFile::HasRecordInFrame(int frame) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stops at the first record found; a frame without masks costs a pass over all its nodes.
  for (int64_t node = 0; node < m_index.nodesPerFrame; ++node) {
    if (m_index.Get(frame, node) >= 2) return true;
  }
  return false;
}

bool MaskFile::IsStale(int frame, int64_t node) const { return (GetEntry(frame, node) & 1) != 0; }

bool MaskFile::SetStale(int frame, int64_t node, bool stale) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint64_t entry = m_index.Get(frame, node);
  // Touches only the lowest bit: 1024 becomes 1025 and back, and 0 becomes 1. The change is in
  // memory until the index is next written.
  return m_index.Set(frame, node, stale ? (entry | 1) : (entry & ~uint64_t{1}));
}

uint64_t MaskFile::GetDataOffset(int frame, int64_t node) const {
  // The lock covers just the lookup and is released before the assertion can report.
  const uint64_t record = [&] {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_index.RecordOffset(frame, node);
  }();
  VQASSERT(record != 0, "Mask block meta data is corrupted.");
  // The result points at the voxels, behind the record's header; 0 means there is no record.
  return record == 0 ? 0 : record + Format::kRecordHeaderSize;
}

// Returned by value: a snapshot that does not follow later appends or flag changes.
BlockIndexTable MaskFile::GetIndex() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_index;
}

uint64_t MaskFile::GetIndexOffset() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_index.indexOffset;
}

// The table at the index offset, the file cut behind it and synced, then
// the backup: see the header for why this order survives any crash.
bool MaskFile::WriteIndexLocked() {
  const std::vector<uint8_t> bytes = m_index.Encode();
  const uint64_t end = m_index.indexOffset + bytes.size();
  // The cut removes leftovers of a longer file, since reading accepts an index only if it ends the
  // file.
  if (!m_file->WriteAt(m_index.indexOffset, bytes.data(), bytes.size()) || !m_file->Truncate(end) ||
      !m_file->Sync()) {
    return false;
  }
  // Reached only after the sync succeeded; when a write fails, the backup still describes the
  // previous table.
  WriteBackup();
  return true;
}

bool MaskFile::WriteIndex() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_editable) return false;
  if (WriteIndexLocked()) return true;
  LOG_ERROR("The index of the mask file %s could not be written: %s", m_path.string().c_str(),
            NQ::Storage::LastError().c_str());
  return false;
}

// Gives a node its record and returns the record's offset. The result is 0 when the node lies
// outside the table, already has a record, the file is not editable or a write fails; no record
// can start at 0, where the header is.
uint64_t MaskFile::AppendBlock(int frame, int64_t node) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The table may have room past the last time point; nothing goes there.
  const int64_t position = frame < m_frames ? m_index.EntryIndex(frame, node) : -1;
  if (position < 0) {
    VQASSERT(position >= 0, "Out of index.");
    return 0;
  }
  if (!m_editable || m_index.entries[static_cast<size_t>(position)] >= 2) return 0;
  const uint64_t record = m_index.indexOffset;
  Log(0, "Offset for block %d set to %llu.", static_cast<int>(position), static_cast<unsigned long long>(record));
  // The voxels start as zeros, an empty mask, until WriteBlock fills them. The record is written
  // at its full size at once, so later edits never move anything.
  std::vector<uint8_t> bytes(Format::kRecordOverhead + m_blockBytes, 0);
  Format::RecordFrame head;
  head.size = static_cast<int32_t>(m_blockBytes);
  head.timepoint = frame;
  head.pyramidPath = static_cast<int32_t>(node);
  head.kind = Format::kKindRaw;
  head.Encode(std::span<uint8_t, Format::kRecordHeaderSize>(bytes.data(), Format::kRecordHeaderSize));
  LittleEndian::Store<uint32_t>(bytes.data() + bytes.size() - 4, Format::kBlockEnd);
  const BlockIndexTable previous = m_index;
  // The stale flag survives: a stale node given a record is still stale.
  m_index.entries[static_cast<size_t>(position)] |= record;
  // With the index at 10000 and a record of 5000 bytes in all, the record takes 10000 to 14999 and
  // the index moves to 15000.
  m_index.indexOffset = record + bytes.size();
  // The record overwrites the index on disk, so between these two writes the backup is the only
  // whole table.
  if (!m_file->WriteAt(record, bytes.data(), bytes.size()) || !WriteIndexLocked()) {
    VQASSERT(false, "Failed to append to mask file");
    // Only memory is rolled back here. The index in the file may be gone by now, and the backup is
    // what a later writable Open recovers from.
    m_index = previous;
    return 0;
  }
  Log(0, "Block %d of Frame %d is appended to the .vqk file", static_cast<int>(node), frame);
  Log(0, "Appending mask index to end of the file, after block %d of Frame %d.", static_cast<int>(node), frame);
  return record;
}

// Overwrites the voxels of a record that AppendBlock made earlier. The raster must have the padded
// size, as ToStoredBlock gives it. Neither the index nor the stale flag changes, so the table need
// not be written again.
bool MaskFile::WriteBlock(int frame, int64_t node, const Raster& voxels) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint64_t record = m_index.RecordOffset(frame, node);
  const bool fits = voxels.Valid() && voxels.GetDataType() == Raster::R16 && voxels.GetSize() == m_paddedBlockSize;
  // An editable file is also an open one, as every place that drops m_file clears the flag too;
  // that makes this test enough before m_file is used.
  if (!m_editable || record == 0 || !fits ||
      !m_file->WriteAt(record + Format::kRecordHeaderSize, voxels.GetData(), m_blockBytes) || !m_file->Sync()) {
    LOG_ERROR("Failed saving mask block %d", static_cast<int>(node));
    return false;
  }
  return true;
}

Raster MaskFile::ReadBlock(int frame, int64_t node) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint64_t record = m_index.RecordOffset(frame, node);
  // A node without a record gives an invalid raster silently, whereas a damaged record is logged
  // below.
  if (record == 0 || m_file == nullptr) return Raster();
  uint8_t bytes[Format::kRecordHeaderSize] = {};
  const bool complete = m_file->ReadAt(record, bytes, sizeof bytes);
  RecordHeader header;
  // The size in the record must equal the size expected from Init, because the buffer and the
  // position of the end marker are both derived from the latter.
  if (!header.Parse(bytes, complete, record) || static_cast<uint64_t>(header.size) != m_blockBytes) {
    LOG_ERROR("Invalid header %d : %d at %lld", frame, static_cast<int>(node), static_cast<long long>(record));
    return Raster();
  }
  std::shared_ptr<uint8_t[]> data(new uint8_t[m_blockBytes]);
  uint8_t end[4] = {};
  if (!m_file->ReadAt(record + Format::kRecordHeaderSize, data.get(), m_blockBytes) ||
      !m_file->ReadAt(record + Format::kRecordHeaderSize + m_blockBytes, end, sizeof end) ||
      LittleEndian::Load<uint32_t>(end) != Format::kBlockEnd) {
    LOG_ERROR("Invalid body %d : %d at %lld", frame, static_cast<int>(node), static_cast<long long>(record));
    return Raster();
  }
  // The raster has the padded size; ToImageBlock brings it to the size of the image block.
  return Raster::ConstructFromData(Raster::R16, m_paddedBlockSize, std::move(data));
}

}  // namespace ProjectIO
