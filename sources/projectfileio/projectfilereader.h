#pragma once
// Opens a project data file (projectfileformat.h) for reading: checks the
// header, the trailer and the index against the file size before trusting
// any of them, rebuilds a lost or damaged index in memory by scanning the
// records (reading never writes: ProjectRepair writes a rebuilt index), and
// reads, checks and decodes single blocks.
//
// The file is read through a storage (nqstorage.h): the one given at
// construction, the current one by default.
//
// Threads: Open by the owner; after it, ReadBlock and the getters from any
// number of threads at once (positioned reads, no shared file position).
// The index never changes after Open.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "foundation/memorymanagement/bufferpool.h"
#include "foundation/memorymanagement/memoryreservation.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/blockindextable.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectfileformat.h"

namespace NQ {
class StorageFile;
}  // namespace NQ

namespace ProjectIO {

class ProjectFileReader {
 public:
  // The storage must outlive the reader. Decoded blocks take their memory
  // from `allocateBlock` (new[] without throwing when empty; a test's double
  // fails it).
  explicit ProjectFileReader(NQ::Storage& storage = NQ::Storage::Current(),
                             BufferPool::Allocate allocateBlock = {});
  ~ProjectFileReader();
  ProjectFileReader(const ProjectFileReader&) = delete;
  ProjectFileReader& operator=(const ProjectFileReader&) = delete;

  // False, with the reason logged and kept in GetError, for a file that is
  // missing, short, not a project, of another version, with header values
  // out of range, too short for the index its header implies, or with an
  // index that does not fit the file. A file whose trailer is missing (an
  // interrupted append to a finished file) or whose index fails its
  // checksum gets its index rebuilt in memory from the records: the scan
  // steps past damaged bytes to the next intact record, and blocks the
  // finished file's index lists but the scan cannot find intact are lost.
  // A file still marked as being written is refused instead. A placeholder
  // (".vqr", a header alone) opens with every block empty. Never writes.
  bool Open(const boost::filesystem::path& path);
  // Opens a file still being written: header only, the index comes from the
  // writer (offsets given to ReadBlockAt).
  bool OpenWhileWriting(const boost::filesystem::path& path);
  void Close();

  const Format::FileHeader& GetHeader() const { return m_header; }
  const BlockIndexTable& GetIndex() const { return m_index; }
  const std::string& GetError() const { return m_error; }
  uint64_t GetFileSize() const { return m_fileSize; }
  uint64_t GetBlockBytes() const { return m_blockBytes; }
  Raster::DataType GetRasterType() const { return m_rasterType; }
  // True when Open had to rebuild the index.
  bool WasRecovered() const { return m_recovered; }
  // After a rebuild: false when the finished file's index was not found
  // intact, so that blocks the scan did not find may be lost as well as
  // empty (in a file with checksums they are then taken as lost).
  bool KnowsStoredBlocks() const { return m_knowsStoredBlocks; }
  // The index entry of (frame, node) says the block is lost.
  bool IsBlockLost(int frame, int64_t node) const;
  // Entries that say their block is lost.
  uint64_t CountLostBlocks() const;
  // A block the file no longer holds intact: lost, or a stored record
  // whose header, end marker or checksum fails.
  struct DamagedBlock {
    int frame;
    int64_t node;
    bool lost;
  };
  // Every such block in index order (reads every record's frame; nothing
  // is decoded).
  std::vector<DamagedBlock> FindDamagedBlocks() const;

  // The block of (frame, node): decoded voxels, a zero raster when the
  // index has no record for it, or an invalid raster (logged) when the
  // record is damaged, the block lost, or the memory to read it could not
  // be had (then `memoryShort`, when given, is set: the file may be intact,
  // and a later read may succeed; that is logged once until a block reads
  // again). The raster keeps `reservation` alive.
  Raster ReadBlock(int frame, int64_t node, const MemoryReservation& reservation,
                   bool* memoryShort = nullptr) const;
  // The same for a record at a known offset (0: none).
  Raster ReadBlockAt(uint64_t offset, int frame, int64_t node, const MemoryReservation& reservation,
                     bool* memoryShort = nullptr) const;
  // Reads `length` bytes at `offset`; false when they are not all inside
  // the file.
  bool ReadAt(uint64_t offset, void* destination, uint64_t length) const;

 private:
  // The file size: fixed at Open, or the current one while it is written.
  uint64_t CurrentSize() const;
  bool OpenFile(const boost::filesystem::path& path);
  bool ReadHeader();
  bool ReadIndex();
  bool CheckEntries(uint64_t recordsEnd);
  bool RebuildIndex();
  // A header whose block size was changed (the header has no checksum: one
  // flipped byte) passes every check above, and then every block fails to
  // decode as if the whole file were damaged. The first stored record
  // tells: an intact one (its checksum holds) that does not decode to the
  // header's block refuses the file, naming the header's size.
  bool CheckBlockSize();
  // The intact record at `offset` (frame, checksum and end marker); its
  // aligned end in `next`.
  bool ReadRecordFrame(uint64_t offset, Format::RecordFrame& frame, uint64_t& next) const;
  // An index record of the header's shape at `offset` whose checksum holds.
  bool ReadIndexAt(uint64_t offset, BlockIndexTable& index) const;
  // The next aligned offset after `offset` that starts a record or may
  // start an index record; the file size when there is none.
  uint64_t NextCandidate(uint64_t offset) const;
  // Decodes a record's payload into `voxels` (a whole block), checking it
  // against the checksum in `head` when the file has checksums; false when
  // it does not decode or check.
  bool DecodePayload(const Format::RecordFrame& record, const uint8_t* head, const uint8_t* payload,
                     uint8_t* voxels) const;
  // Reads the payload at `at` (after the record's header `head`) and
  // decodes it into `voxels`; false when it is cut, lacks its end marker or
  // does not decode or check. Throws std::bad_alloc when its buffer or the
  // decoder's cannot be had.
  bool ReadPayload(uint64_t at, const Format::RecordFrame& record, const uint8_t* head,
                   uint8_t* voxels) const;
  // Marks the blocks the scan did not find as lost: those `finished`
  // lists, or every one when it is null.
  void MarkLostBlocks(const BlockIndexTable* finished);
  bool Refuse(const std::string& reason);

  NQ::Storage& m_storage;
  boost::filesystem::path m_path;
  std::unique_ptr<NQ::StorageFile> m_file;
  uint64_t m_fileSize = 0;
  Format::FileHeader m_header;
  BlockIndexTable m_index;
  uint64_t m_blockBytes = 0;
  Raster::DataType m_rasterType = Raster::R8;
  int m_sampleSize = 1;
  bool m_recovered = false;
  bool m_knowsStoredBlocks = true;
  bool m_growing = false;  // opened while being written
  // Decoded blocks' memory: a block dropped by its last user (an evicted
  // cache entry) is decoded into again. Replaced at each open.
  BufferPool::Allocate m_allocateBlock;  // fixed
  mutable std::unique_ptr<BufferPool> m_blockBuffers;
  // Whether a block memory was short for has been logged since the last
  // block read: the loader asks again at every frame while memory is short.
  mutable std::atomic<bool> m_toldMemoryShort{false};
  std::string m_error;
};

}  // namespace ProjectIO
