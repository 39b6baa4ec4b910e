#pragma once
// Writes a project data file: the header at creation, then block records
// appended in any order from any number of threads, then the index record
// and its trailer at Finish. Until Finish the file has no index; a reader
// that meets such a file rebuilds the index by scanning the records.
//
// Threads: AppendBlock and AppendEncoded from any thread (compression runs
// outside the write lock; only the file write and the index update hold
// it). Create and Finish by the owner, with no append running.
// Locks: m_mutex guards the file handle, the next record offset, the index
// and the failed flag.
#include <cstdint>
#include <mutex>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "projectfileio/blockindextable.h"
#include "projectfileio/projectfileformat.h"

namespace ProjectIO {

class BlockWriter {
 public:
  // Creates or truncates `path` and writes `header` (its version is set to
  // the current format version, keeping the quadtree flag). False, logged,
  // when the header is not one a reader would accept or the file cannot be
  // written.
  bool Create(const boost::filesystem::path& path, const Format::FileHeader& header);
  // Compresses and appends one block. The raster must have the project's
  // voxel type and block size; all-zero blocks are left out (true, nothing
  // written). False, logged, for a wrong raster, a node or frame outside the
  // index, or a failed write; a failed write also fails every later call.
  bool AppendBlock(int frame, int64_t node, const Raster& raster);
  // Appends a payload that is already encoded with `kind` (tools and tests).
  bool AppendEncoded(int frame, int64_t node, int32_t kind, const std::vector<uint8_t>& payload);
  // Writes the index record at the next record offset, ending with the index
  // offset and "INDX", and flushes. The file is complete afterwards.
  bool Finish();

  // 0: LZ4's fast mode (the default); 1 to 12: LZ4-HC at that level.
  void SetCompressionLevel(int level) { m_level = level; }
  // The setting "projectCompressionLevel".
  static int CompressionLevelFromSettings();

  const Format::FileHeader& GetHeader() const { return m_header; }
  // The record offset of a block written so far (0: none).
  uint64_t GetRecordOffset(int frame, int64_t node) const;
  // A copy of the index as it stands.
  BlockIndexTable GetIndex() const;
  const boost::filesystem::path& GetPath() const { return m_path; }
  bool IsOpen() const;

 private:
  bool WriteRecord(const Format::RecordFrame& frame, const std::vector<uint8_t>& payload);
  bool Fail(const char* what);

  boost::filesystem::path m_path;
  Format::FileHeader m_header;  // fixed after Create
  uint64_t m_blockBytes = 0;    // fixed after Create
  int m_sampleSize = 1;         // fixed after Create
  int m_level = 0;

  mutable std::mutex m_mutex;
  NQ::FileHandle m_file;        // guarded by m_mutex
  uint64_t m_nextOffset = 0;    // guarded by m_mutex
  BlockIndexTable m_index;      // guarded by m_mutex
  bool m_failed = false;        // guarded by m_mutex
};

}  // namespace ProjectIO
