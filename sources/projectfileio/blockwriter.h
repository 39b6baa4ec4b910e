#pragma once
// Writes a project data file: the header at creation, then block records
// appended in any order from any number of threads, then the index record
// and its trailer at Finish. Until Finish the file has no index and its
// header says it is being written, so readers refuse it. Finish makes the
// file durable: the index is synced before the header stops saying the
// file is being written, and the header is synced last. The file goes
// through a storage (nqstorage.h): the one given at construction, the
// current one by default.
//
// Threads: AppendBlock and AppendEncoded from any thread. Compression and
// the file writes run outside the lock: an append takes its record's place
// (the next record offset) under it, writes there alongside other appends,
// and names the record in the index under it again. Nothing is synced per
// record: the device writes of what lies a step behind the appends are
// started as they go, so that Finish's one sync has little left to wait
// for. Create and Finish by the owner, with no append running.
// Locks: m_mutex guards the next record offset, the index and the failed
// flag; the file pointer changes only in Create and Finish.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/blockindextable.h"
#include "projectfileio/projectfileformat.h"

namespace NQ {
class StorageFile;
}  // namespace NQ

namespace ProjectIO {

class BlockWriter {
 public:
  // The storage must outlive the writer.
  explicit BlockWriter(NQ::Storage& storage = NQ::Storage::Current());
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Creates or truncates `path` and writes `header` (its version is set to
  // the current format version, keeping the quadtree flag). False, logged,
  // when the header is not one a reader would accept or the file cannot be
  // written.
  bool Create(const boost::filesystem::path& path, const Format::FileHeader& header);
  // What AppendBlock does with a block that is all zero: leaves it out
  // (true, nothing written), or stores it like any other, as the
  // converter does with the all-zero parents a traversal from the root
  // needs to reach the data below them.
  enum class ZeroBlock { kLeftOut, kStored };
  // Compresses and appends one block. The raster must have the project's
  // voxel type and block size. False, logged, for a wrong raster, a node or
  // frame outside the index, or a failed write; a failed write also fails
  // every later call.
  bool AppendBlock(int frame, int64_t node, const Raster& raster, ZeroBlock zero = ZeroBlock::kLeftOut);
  // Appends a payload that is already encoded with `kind` (tools and tests).
  bool AppendEncoded(int frame, int64_t node, int32_t kind, const std::vector<uint8_t>& payload);
  // Writes the index record at the next record offset, ending with the index
  // offset and "INDX", clears the being-written flag and syncs, then closes
  // the file. The file is complete afterwards. False, logged, when any of
  // it fails.
  bool Finish();

  // 0: LZ4's fast mode (the default); 1 to 12: LZ4-HC at that level.
  // Values outside are taken as the nearest of them.
  void SetCompressionLevel(int level);

  const Format::FileHeader& GetHeader() const { return m_header; }
  // The record offset of a block written so far (0: none).
  uint64_t GetRecordOffset(int frame, int64_t node) const;
  // A copy of the index as it stands.
  BlockIndexTable GetIndex() const;
  const boost::filesystem::path& GetPath() const { return m_path; }
  bool IsOpen() const;

 private:
  bool WriteRecord(const Format::RecordFrame& frame, const std::vector<uint8_t>& payload);
  // Once the record at [offset, end) has left a step of the file, starts
  // the device writes of the step before that one.
  void StartWritebackBehind(uint64_t offset, uint64_t end);
  bool Fail(const char* what);

  NQ::Storage& m_storage;        // fixed
  boost::filesystem::path m_path;
  Format::FileHeader m_header;  // fixed after Create
  uint64_t m_blockBytes = 0;    // fixed after Create
  int m_sampleSize = 1;         // fixed after Create
  int m_level = 0;

  mutable std::mutex m_mutex;
  std::unique_ptr<NQ::StorageFile> m_file;  // set by Create, reset by Finish
  uint64_t m_nextOffset = 0;    // guarded by m_mutex
  BlockIndexTable m_index;      // guarded by m_mutex
  bool m_failed = false;        // guarded by m_mutex
};

}  // namespace ProjectIO
