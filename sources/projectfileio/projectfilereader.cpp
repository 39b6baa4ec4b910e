/*
 * Opens a project data file, gets a table of record offsets for it, and turns single records into
 * rasters. OpenFile comes first in either way of opening: it sets the file size, header, block
 * byte count and buffer pool that the later steps build on. Open then reads the index through the
 * trailer or rebuilds it by scanning the records, and tries one stored block against the header. A
 * failure while opening ends in Refuse, which keeps the reason and closes the file. Afterwards
 * blocks are read through ReadAt, which holds offsets to the size CurrentSize gives.
 */
#include "projectfileio/projectfilereader.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "foundation/voxels/raster/datatype.h"
#include "misc/systemqueries.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/blockcodec.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

namespace {
// One free block per loader thread: a loader that evicted a block for room
// decodes into its buffer, and the memory held past the budget stays small.
const size_t kFreeBlockBuffers = std::max(2u, GetUsableProcessorCount());

// A decoded block's room, on small pages: the decoder writes it once in
// order and its readers copy it out in order, so a huge page would save
// them few misses, while where freed memory goes back to a host (a virtual
// machine reporting free pages) a huge page's first touch costs several
// times as much as its small pages', and a fresh process touches every
// block it reads.
uint8_t* NewBlockRoom(uint64_t bytes) { return new (std::nothrow) uint8_t[bytes]; }
}  // namespace

ProjectFileReader::ProjectFileReader(NQ::Storage& storage, BufferPool::Allocate allocateBlock)
    : m_storage(storage), m_allocateBlock(std::move(allocateBlock)) {}

ProjectFileReader::~ProjectFileReader() { Close(); }

void ProjectFileReader::Close() { m_file.reset(); }

// Returns false so that a check can end with "return Refuse(...)". The file is closed here, so a
// later ReadAt fails, but the header and index keep whatever was read before the refusal.
bool ProjectFileReader::Refuse(const std::string& reason) {
  m_error = "Project file \"" + m_path.string() + "\" is refused: " + reason + ".";
  LOG_ERROR("%s", m_error.c_str());
  Close();
  return false;
}

uint64_t ProjectFileReader::CurrentSize() const {
  // While the file grows its size is asked for at each call, so records appended after opening can
  // be read. Otherwise the size taken in OpenFile holds.
  if (!m_growing) return m_fileSize;
  return m_file ? m_file->Size() : 0;
}

bool ProjectFileReader::ReadAt(uint64_t offset, void* destination, uint64_t length) const {
  const uint64_t size = CurrentSize();
  // The length is compared with what is left, because offset + length could wrap around and pass.
  // With size 100, offset 90 and length 20, 20 > 10 refuses. The offset test has to come first, or
  // size - offset would wrap itself.
  if (!m_file || offset > size || length > size - offset) return false;
  return m_file->ReadAt(offset, destination, static_cast<size_t>(length));
}

bool ProjectFileReader::OpenFile(const boost::filesystem::path& path) {
  // What an earlier open left is cleared before the first check: Refuse names m_path, and ReadAt
  // picks its size limit by m_growing.
  Close();
  m_path = path;
  m_recovered = false;
  m_error.clear();
  m_growing = false;
  if (m_storage.IsFolder(path)) return Refuse("it is not a file");
  m_file = m_storage.Open(path, NQ::Storage::OpenMode::kRead);
  if (!m_file) return Refuse("it cannot be opened");
  // Has to be set before ReadHeader, whose ReadAt is bounded by it.
  m_fileSize = m_file->Size();
  return ReadHeader();
}

bool ProjectFileReader::ReadHeader() {
  uint8_t bytes[Format::kHeaderSize];
  if (!ReadAt(0, bytes, sizeof bytes)) return Refuse("it is shorter than a project header");
  if (!m_header.Decode(bytes)) return Refuse("it does not start with \"velq\"");
  const char* error = "";
  // Validation comes before the lines below, which compute sizes from the header's fields and cast
  // them to enums as they stand.
  if (!Format::ValidateHeader(m_header, error)) return Refuse(error);
  m_blockBytes = Format::BlockBytes(m_header);
  m_rasterType = DataTypeAndChannelToRasterType(static_cast<DataType>(m_header.dataType),
                                                static_cast<Channels>(m_header.channels));
  m_sampleSize = Raster::GetSampleSize(m_rasterType);
  // The pool hands out buffers of exactly m_blockBytes, so it depends on this header and cannot be
  // kept for a file with another block size.
  m_blockBuffers =
      std::make_unique<BufferPool>(m_blockBytes, kFreeBlockBuffers, m_allocateBlock ? m_allocateBlock : NewBlockRoom);
  return true;
}

bool ProjectFileReader::OpenWhileWriting(const boost::filesystem::path& path) {
  if (!OpenFile(path)) return false;
  m_index = BlockIndexTable();
  // Set only after OpenFile, which clears it. The header was thus read against the size at
  // opening, and reads from here on follow the growing file.
  m_growing = true;
  return true;
}

bool ProjectFileReader::Open(const boost::filesystem::path& path) {
  if (!OpenFile(path)) return false;
  m_index = BlockIndexTable();
  m_knowsStoredBlocks = true;
  uint32_t tag = 0;
  // The size test comes first so that neither m_fileSize - 4 here nor the trailer offset in
  // ReadIndex can wrap below zero or reach into the header.
  const bool hasTrailer = m_fileSize >= Format::kHeaderSize + Format::kIndexTrailerSize &&
                          ReadAt(m_fileSize - 4, &tag, 4) && tag == Format::kIndexTag;
  // Tested before the length checks, so that a file whose writing stopped early is reported as
  // unfinished and not as too short. The flag alone does not refuse: with the index tag in place
  // the file goes on to ReadIndex.
  if (!hasTrailer && (m_header.version & Format::kFlagWriting)) {
    return Refuse("it is unfinished: its writing stopped before the index was written");
  }
  // A placeholder is a header alone: every block empty (an empty index
  // answers "no block" everywhere, and nothing is sized by the header).
  if (path.extension() == ".vqr" && m_fileSize == Format::kHeaderSize) return true;
  // A finished file held its whole index once; a header whose index cannot
  // fit is damaged, and nothing is sized by it.
  const uint64_t capacity =
      PyramidNumbering::IndexCapacity(m_header.TreeK(), m_header.frames, m_header.pyramidHeight);
  if (m_fileSize < Format::kHeaderSize + Format::IndexRecordSize(m_header.version, capacity)) {
    return Refuse("it is too short for the index its header implies");
  }
  // A signed project is never given a rebuilt index. This test covers a missing trailer, and
  // ReadIndex refuses a signed project whose index fails its checksum.
  if (!hasTrailer && m_header.IsSigned()) return Refuse("the index of a signed project is missing");
  if (!(hasTrailer ? ReadIndex() : RebuildIndex())) return false;
  // Needs the filled index, from which it picks the block to try.
  return CheckBlockSize();
}

bool ProjectFileReader::CheckBlockSize() {
  // Without checksums a block that does not decode may just as well be damaged, so it would prove
  // nothing about the header.
  if (!Format::HasChecksums(m_header.version)) return true;
  // The first in table order, not in file order. Empty and lost entries are passed over because
  // neither value is an offset.
  const auto stored = std::find_if(m_index.entries.begin(), m_index.entries.end(),
                                   [](uint64_t entry) { return entry != 0 && entry != Format::kLostEntry; });
  if (stored == m_index.entries.end()) return true;
  const uint64_t offset = *stored;
  const uint64_t headerSize = Format::RecordHeaderSize(m_header.version);
  uint8_t head[Format::kRecordHeaderSize + Format::kRecordChecksumSize];
  Format::RecordFrame record;
  // The record's end is checked here because ReadPayload sizes its buffer by record.size.
  if (!ReadAt(offset, head, headerSize) || !record.Decode(head) ||
      offset + Format::RecordOverhead(m_header.version) + static_cast<uint64_t>(record.size) > m_fileSize) {
    return true;
  }
  try {
    std::shared_ptr<uint8_t[]> voxels = m_blockBuffers->Take();
    if (!voxels || ReadPayload(offset + headerSize, record, head, voxels.get())) return true;
  } catch (const std::bad_alloc&) {
    return true;
  }
  // A record that is not intact is damage of its own, which its read
  // reports; only an intact one that does not decode tells of the header.
  uint64_t next = 0;
  // ReadPayload gives false both for a damaged record and for one that does not decode. Reading
  // the record again, with a checksum over the raw payload and no decoding, tells the two apart.
  if (!ReadRecordFrame(offset, record, next)) return true;
  const glm::ivec3& size = m_header.blockSize;
  return Refuse("its blocks are not of the block size its header gives (" + std::to_string(size.x) + " x " +
                std::to_string(size.y) + " x " + std::to_string(size.z) + ")");
}

bool ProjectFileReader::ReadIndex() {
  uint64_t indexOffset = 0;
  // The trailer begins with the offset of the index record. If this read failed, indexOffset would
  // stay 0, the value that means "no record" in the table, and the range test below would refuse
  // it.
  ReadAt(m_fileSize - Format::kIndexTrailerSize, &indexOffset, 8);
  const uint64_t capacity = PyramidNumbering::IndexCapacity(m_header.TreeK(), m_header.frames, m_header.pyramidHeight);
  const uint64_t expectedSize = Format::IndexRecordSize(m_header.version, capacity);
  // The index record must end exactly at the end of the file. With a file of 10000 bytes and an
  // expected size of 1000, only offset 9000 passes. Testing indexOffset > m_fileSize first keeps
  // the subtraction from wrapping.
  if (indexOffset < Format::kFirstRecordOffset || indexOffset > m_fileSize ||
      m_fileSize - indexOffset != expectedSize) {
    return Refuse("the index offset lies outside the file");
  }
  std::vector<uint8_t> bytes(expectedSize);
  bool checksumFailed = false;
  if (!ReadAt(indexOffset, bytes.data(), expectedSize) ||
      !Format::DecodeIndexRecord(m_header.version, bytes, capacity, m_index, checksumFailed)) {
    // Only a failed checksum leads on to a rebuild; any other failure refuses the file.
    if (!checksumFailed) return Refuse("the index count does not match the header");
    if (m_header.IsSigned()) return Refuse("the index of a signed project is damaged");
    Log(1, "The index of project file \"%s\" fails its checksum.", m_path.string().c_str());
    // The rebuild starts from a new table, so nothing the failed decode left in m_index survives.
    // Its offsets come from records just read, which is why CheckEntries is not run on them.
    return RebuildIndex();
  }
  if (m_index.indexOffset != indexOffset) return Refuse("the index names another offset");
  return CheckEntries(indexOffset);
}

bool ProjectFileReader::CheckEntries(uint64_t recordsEnd) {
  // The lost marker has a meaning only in files with checksums. In others this becomes 0, so an
  // entry with the marker's value has to pass the range test like any offset.
  const uint64_t lost = Format::HasChecksums(m_header.version) ? Format::kLostEntry : 0;
  for (uint64_t entry : m_index.entries) {
    if (entry == 0 || entry == lost) continue;
    // A record needs room for its overhead and at least one payload byte before recordsEnd. If the
    // overhead were 40 and recordsEnd 1000, entry 959 would pass and 960 would not. The record's
    // real size is checked when it is read.
    if (entry < Format::kFirstRecordOffset || entry >= recordsEnd ||
        recordsEnd - entry < Format::RecordOverhead(m_header.version) + 1) {
      return Refuse("an index entry points outside the block records");
    }
  }
  const uint64_t signature = m_header.signatureOffset;
  if (m_header.IsSigned() && (signature < Format::kFirstRecordOffset || signature >= recordsEnd)) {
    return Refuse("the signature record lies outside the file");
  }
  return true;
}

// Checks go from cheap to costly: header, end within the file, end marker, then checksum. Whether
// the record belongs to the expected block is left to the caller, and `next` is written only on
// success.
bool ProjectFileReader::ReadRecordFrame(uint64_t offset, Format::RecordFrame& frame,
                                        uint64_t& next) const {
  const uint32_t version = m_header.version;
  const uint64_t headerSize = Format::RecordHeaderSize(version);
  uint8_t head[Format::kRecordHeaderSize + Format::kRecordChecksumSize];
  if (!ReadAt(offset, head, headerSize) || !frame.Decode(head)) return false;
  const uint64_t size = static_cast<uint64_t>(frame.size);
  const uint64_t end = offset + Format::RecordOverhead(version) + size;
  if (end > CurrentSize()) return false;
  uint32_t blockEnd = 0;
  if (!ReadAt(end - 4, &blockEnd, 4) || blockEnd != Format::kBlockEnd) return false;
  if (Format::HasChecksums(version)) {
    // The record lies inside the file, so its size is bounded by the file's.
    std::vector<uint8_t> payload(size);
    if (!ReadAt(offset + headerSize, payload.data(), size) ||
        Format::Checksum(payload.data(), size) !=
            LittleEndian::Load<uint32_t>(head + Format::kRecordHeaderSize)) {
      return false;
    }
  }
  next = Format::AlignRecord(end);
  return true;
}

bool ProjectFileReader::ReadIndexAt(uint64_t offset, BlockIndexTable& index) const {
  const uint64_t capacity = static_cast<uint64_t>(m_index.capacity);
  // The trailer need not have survived: the checksum covers what precedes it.
  const uint64_t checked = Format::kIndexHeaderSize + 8 * capacity + Format::kIndexCheckSize;
  uint8_t head[Format::kIndexHeaderSize];
  // A word equal to the capacity can turn up by chance in voxel data, so these three values are
  // compared before the whole table is read. They come from m_index, which RebuildIndex must have
  // created first.
  if (!ReadAt(offset, head, sizeof head) ||
      LittleEndian::Load<int32_t>(head) != m_index.capacity ||
      LittleEndian::Load<int32_t>(head + 4) != m_index.nodesPerFrame ||
      LittleEndian::Load<int32_t>(head + 8) != m_index.capacity) {
    return false;
  }
  std::vector<uint8_t> bytes(Format::IndexRecordSize(m_header.version, capacity), 0);
  if (!ReadAt(offset, bytes.data(), checked)) return false;
  // The decoder is given a full-size record, but only the checked part was read from the file. The
  // rest is zero apart from this tag, so callers should use the entries and not the index offset.
  LittleEndian::Store<uint32_t>(bytes.data() + bytes.size() - 4, Format::kIndexTag);
  bool checksumFailed = false;
  return Format::DecodeIndexRecord(m_header.version, bytes, capacity, index, checksumFailed);
}

uint64_t ProjectFileReader::NextCandidate(uint64_t offset) const {
  constexpr uint64_t kWindow = 1 << 16;
  const bool indexMayStart = Format::HasChecksums(m_header.version);
  const uint32_t capacity = static_cast<uint32_t>(m_index.capacity);
  std::vector<uint8_t> window(kWindow);
  for (uint64_t at = Format::AlignRecord(offset); at + 4 <= m_fileSize;) {
    // Rounded down to whole words, so no load runs past the bytes just read. With 103 bytes left,
    // 100 are read and the last word starts at 96. The loop condition leaves at least 4 bytes, so
    // each turn moves forward.
    const uint64_t length = std::min<uint64_t>(kWindow, (m_fileSize - at) & ~uint64_t{3});
    if (!ReadAt(at, window.data(), length)) break;
    for (uint64_t i = 0; i < length; i += 4) {
      const uint32_t value = LittleEndian::Load<uint32_t>(window.data() + i);
      if (value == Format::kBlockStart || (indexMayStart && value == capacity)) return at + i;
    }
    at += length;
  }
  return m_fileSize;
}

bool ProjectFileReader::RebuildIndex() {
  m_index = BlockIndexTable();
  m_index.Create(m_header.TreeK(), m_header.frames, m_header.pyramidHeight);
  const bool checked = Format::HasChecksums(m_header.version);
  BlockIndexTable finished;
  bool foundFinished = false;
  uint64_t records = 0;
  for (uint64_t offset = Format::kFirstRecordOffset; offset < m_fileSize;) {
    Format::RecordFrame frame;
    uint64_t next = 0;
    // A record counts only when the table also accepts its frame and path. Otherwise its bytes are
    // searched like damaged ones, and its size is not used to skip ahead.
    if (ReadRecordFrame(offset, frame, next) &&
        m_index.Set(frame.timepoint, frame.pyramidPath, offset)) {
      // The last record of a block wins: a rewritten block follows its old one.
      ++records;
      offset = next;
    } else if (checked && ReadIndexAt(offset, finished)) {
      foundFinished = true;
      // Steps over the checked part only. The trailer may have been overwritten, so a record could
      // start where it stood.
      offset += Format::IndexRecordSize(m_header.version, finished.entries.size()) -
                Format::kIndexTrailerSize;
    } else {
      // The current offset has just been rejected. Without the 4 bytes added, the search could
      // return it again and the scan would never end.
      offset = NextCandidate(offset + 4);
    }
  }
  // A repair appends the index after everything the file holds.
  m_index.indexOffset = Format::AlignRecord(m_fileSize);
  m_recovered = true;
  m_knowsStoredBlocks = foundFinished;
  if (checked) MarkLostBlocks(foundFinished ? &finished : nullptr);
  Log(1, "Project file \"%s\" had lost its index; rebuilt it from %llu block records (%llu blocks lost).",
      m_path.string().c_str(), static_cast<unsigned long long>(records),
      static_cast<unsigned long long>(CountLostBlocks()));
  return true;
}

void ProjectFileReader::MarkLostBlocks(const BlockIndexTable* finished) {
  // Entries past the last frame only pad the table.
  const uint64_t used = static_cast<uint64_t>(m_header.frames) * m_index.nodesPerFrame;
  for (size_t i = 0; i < used && i < m_index.entries.size(); ++i) {
    // With no finished index, each block not found counts as lost. With one, an entry of 0 there
    // means the block was empty and stays so, while any other value, the lost marker included,
    // makes it lost. ReadIndexAt has matched the capacities, so both tables share the position i.
    const bool stored = !finished || finished->entries[i] != 0;
    if (m_index.entries[i] == 0 && stored) m_index.entries[i] = Format::kLostEntry;
  }
}

bool ProjectFileReader::IsBlockLost(int frame, int64_t node) const {
  return Format::HasChecksums(m_header.version) && m_index.Get(frame, node) == Format::kLostEntry;
}

uint64_t ProjectFileReader::CountLostBlocks() const {
  if (!Format::HasChecksums(m_header.version)) return 0;
  return static_cast<uint64_t>(
      std::count(m_index.entries.begin(), m_index.entries.end(), Format::kLostEntry));
}

std::vector<ProjectFileReader::DamagedBlock> ProjectFileReader::FindDamagedBlocks() const {
  std::vector<DamagedBlock> damaged;
  for (int64_t i = 0; i < static_cast<int64_t>(m_index.entries.size()); ++i) {
    // Entries lie frame after frame. With 73 nodes per frame, i = 150 gives frame 2 and node 4.
    // The max keeps the divisor from being 0.
    const int frame = static_cast<int>(i / std::max(m_index.nodesPerFrame, 1));
    const int64_t node = i % std::max(m_index.nodesPerFrame, 1);
    const uint64_t offset = m_index.RecordOffset(frame, node);
    Format::RecordFrame record;
    uint64_t next = 0;
    if (IsBlockLost(frame, node)) {
      // Lost is tested first, since such an entry has no record to read. A record that is intact
      // but names another frame or node is reported as damaged too.
      damaged.push_back({frame, node, true});
    } else if (offset != 0 && (!ReadRecordFrame(offset, record, next) || record.timepoint != frame ||
                               record.pyramidPath != node)) {
      damaged.push_back({frame, node, false});
    }
  }
  return damaged;
}

Raster ProjectFileReader::ReadBlock(int frame, int64_t node, const MemoryReservation& reservation,
                                    bool* memoryShort) const {
  // Has to come before the offset is used: a lost block must end as an invalid raster and not pass
  // for an empty one.
  if (IsBlockLost(frame, node)) {
    LOG_ERROR("Block %lld of frame %d is lost: the file no longer holds it intact.",
              static_cast<long long>(node), frame);
    return Raster();
  }
  return ReadBlockAt(m_index.RecordOffset(frame, node), frame, node, reservation, memoryShort);
}

bool ProjectFileReader::DecodePayload(const Format::RecordFrame& record, const uint8_t* head,
                                      const uint8_t* payload, uint8_t* voxels) const {
  const uint64_t size = static_cast<uint64_t>(record.size);
  if (!Format::HasChecksums(m_header.version)) {
    return BlockCodec::Decode(record.kind, payload, size, m_sampleSize, voxels, m_blockBytes);
  }
  // Checked in the decode's pass: a pass of its own over the payload cost
  // the loaders about a sixth of their time.
  uint32_t checksum = 0;
  // The voxels are already written when the checksum is compared, so after false the buffer's
  // content must not be used.
  return BlockCodec::DecodeChecked(record.kind, payload, size, m_sampleSize, voxels, m_blockBytes,
                                   checksum) &&
         checksum == LittleEndian::Load<uint32_t>(head + Format::kRecordHeaderSize);
}

bool ProjectFileReader::ReadPayload(uint64_t at, const Format::RecordFrame& record, const uint8_t* head,
                                    uint8_t* voxels) const {
  // Each thread keeps its own buffer, so concurrent reads do not share it and its memory is reused
  // from block to block. It takes the end marker in the same read: a payload of 1000 bytes reads
  // 1004, with the marker at 1000.
  thread_local std::vector<uint8_t> payload;
  payload.resize(static_cast<size_t>(record.size) + 4);
  return ReadAt(at, payload.data(), payload.size()) &&
         LittleEndian::Load<uint32_t>(payload.data() + record.size) == Format::kBlockEnd &&
         DecodePayload(record, head, payload.data(), voxels);
}

Raster ProjectFileReader::ReadBlockAt(uint64_t offset, int frame, int64_t node,
                                      const MemoryReservation& reservation, bool* memoryShort) const {
  if (offset == 0) {
    Raster zero = Raster::ConstructEmpty(m_rasterType, m_header.blockSize);
    zero.AssignMemoryReservation(reservation);
    return zero;
  }
  const uint64_t headerSize = Format::RecordHeaderSize(m_header.version);
  uint8_t head[Format::kRecordHeaderSize + Format::kRecordChecksumSize];
  Format::RecordFrame record;
  // Comparing frame and node keeps a wrong offset from delivering another block's voxels.
  if (!ReadAt(offset, head, headerSize) || !record.Decode(head) || record.timepoint != frame ||
      record.pyramidPath != node) {
    LOG_ERROR("Block %lld of frame %d: no valid record header at offset %llu.",
              static_cast<long long>(node), frame, static_cast<unsigned long long>(offset));
    return Raster();
  }
  const uint64_t payloadEnd =
      offset + Format::RecordOverhead(m_header.version) + static_cast<uint64_t>(record.size);
  if (payloadEnd > CurrentSize()) {
    LOG_ERROR("Block %lld of frame %d: the record at offset %llu runs past the end of the file.",
              static_cast<long long>(node), frame, static_cast<unsigned long long>(offset));
    return Raster();
  }
  std::shared_ptr<uint8_t[]> voxels;
  bool intact = false;
  try {
    voxels = m_blockBuffers->Take();
    intact = voxels && ReadPayload(offset + headerSize, record, head, voxels.get());
  } catch (const std::bad_alloc&) {
    // ReadPayload can throw after the block buffer was taken. Dropping the buffer makes a null
    // `voxels` the one sign of short memory; otherwise the record would be reported as damaged.
    voxels.reset();
  }
  // Memory that was short says nothing about the file: a user told the
  // record is damaged would take the data for lost.
  if (!voxels) {
    // exchange returns the earlier value, so of several threads failing at once only one logs.
    if (!m_toldMemoryShort.exchange(true)) {
      LOG_ERROR("Block %lld of frame %d: not enough memory to read the record at offset %llu.",
                static_cast<long long>(node), frame, static_cast<unsigned long long>(offset));
    }
    if (memoryShort != nullptr) *memoryShort = true;
    return Raster();
  }
  // The flag is read before it is written, so ordinary reads on many threads do not keep writing
  // to the same shared atomic.
  if (m_toldMemoryShort.load(std::memory_order_relaxed)) m_toldMemoryShort.store(false);
  if (!intact) {
    LOG_ERROR("Block %lld of frame %d: the record at offset %llu is damaged.",
              static_cast<long long>(node), frame, static_cast<unsigned long long>(offset));
    return Raster();
  }
  Raster raster = Raster::ConstructFromData(m_rasterType, m_header.blockSize, std::move(voxels));
  raster.AssignMemoryReservation(reservation);
  return raster;
}

}  // namespace ProjectIO
