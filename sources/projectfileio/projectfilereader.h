#pragma once
// Opens a project data file (projectfileformat.h) for reading: checks the
// header, the trailer and the index against the file size before trusting
// any of them, rebuilds a lost trailer by scanning the records, and reads
// and decodes single blocks.
//
// The file is read through a storage (nqstorage.h): the one given at
// construction, the current one by default.
//
// Threads: Open by the owner; after it, ReadBlock and the getters from any
// number of threads at once (positioned reads, no shared file position).
// The index never changes after Open.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/memorymanagement/bufferpool.h"
#include "foundation/memorymanagement/memoryreservation.h"
#include "foundation/voxels/raster.h"
#include "projectfileio/blockindextable.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectfileformat.h"

namespace NQ {
class StorageFile;
}  // namespace NQ

namespace ProjectIO {

class ProjectFileReader {
 public:
  // The storage must outlive the reader.
  explicit ProjectFileReader(NQ::Storage& storage = NQ::Storage::Current());
  ~ProjectFileReader();
  ProjectFileReader(const ProjectFileReader&) = delete;
  ProjectFileReader& operator=(const ProjectFileReader&) = delete;

  // False, with the reason logged and kept in GetError, for a file that is
  // missing, short, not a project, of another version, with header values
  // out of range, or with an index that does not fit the file. A file whose
  // trailer is missing (an interrupted append to a finished file) gets its
  // index rebuilt from the records and written back (and synced) when the
  // file is writable; a file still marked as being written is refused
  // instead.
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

  // The block of (frame, node): decoded voxels, a zero raster when the
  // index has no record for it, or an invalid raster (logged) when the
  // record is damaged. The raster keeps `reservation` alive.
  Raster ReadBlock(int frame, int64_t node, const MemoryReservation& reservation) const;
  // The same for a record at a known offset (0: none).
  Raster ReadBlockAt(uint64_t offset, int frame, int64_t node,
                     const MemoryReservation& reservation) const;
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
  void WriteRebuiltIndex(uint64_t recordsEnd);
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
  bool m_growing = false;  // opened while being written
  // Decoded blocks' memory: a block dropped by its last user (an evicted
  // cache entry) is decoded into again. Replaced at each open.
  mutable std::unique_ptr<BufferPool> m_blockBuffers;
  std::string m_error;
};

}  // namespace ProjectIO
