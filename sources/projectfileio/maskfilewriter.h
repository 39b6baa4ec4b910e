#pragma once
// MaskFileWriter: writes a whole mask file (".vqk", projectfileformat.h) in
// one pass, for a mask converted from a label image: the 36-byte header,
// then one raw 16-bit record (kind 2) per block that holds any id, in any
// order, then the index record. Blocks are stored at the mask block size,
// the project block size raised to a multiple of 4 on each axis, in the
// mask file's stretched layout (MaskFile), so they read back as painted
// blocks do.
//
// The file is written beside the mask file ("<mask>.converting") and
// renamed over it only once whole and synced, so the mask a project has
// (painted, or converted before) stays as it was until the new one is
// complete: a failure, or a writer destroyed before Finish, removes the
// file written so far. The backup of the replaced file (MaskFile) would
// describe the old file and goes with it.
//
// A block holding no id is stored too (all zero) where its stored parent's
// voxels reach into it across a seam (blocks of odd size), since a reader
// would otherwise take the parent's ids for it.
//
// Threads: AppendBlock from any thread (the file write and the index update
// hold m_mutex); Create and Finish by the owner with no append running.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/blockindextable.h"

namespace NQ {
class StorageFile;
}

namespace ProjectIO {

class MaskFileWriter {
 public:
  MaskFileWriter();
  ~MaskFileWriter();
  MaskFileWriter(const MaskFileWriter&) = delete;
  MaskFileWriter& operator=(const MaskFileWriter&) = delete;

  // Creates the file beside `path` and writes the header. False (logged)
  // when it cannot be written or the index would be too big.
  bool Create(const boost::filesystem::path& path, int treeK, const glm::ivec3& projectBlockSize,
              int frames, int pyramidHeight);
  // Appends the block (16-bit, one channel, the project block size). False
  // (logged) for another raster or a failed write; a failed write fails
  // every later call.
  bool AppendBlock(int frame, int64_t node, const Raster& block);
  // Writes the index record, syncs the file and renames it over the mask
  // file. False (logged) when any step fails: the mask file is then as it
  // was.
  bool Finish();
  // Removes what was written; the mask file stays as it was.
  void Abandon();

 private:
  // REQUIRES: m_mutex held, for all below. `cause`: the storage's reason,
  // or "" for a failure of the writer's own.
  bool Fail(const char* what, const std::string& cause);
  void Discard();
  // `padded`: a block of the mask block size.
  bool AppendLocked(int frame, int64_t node, const Raster& padded);
  bool OverhangsChild(const Raster& parent, int treeK, int digit) const;
  bool StoreEmptyChildrenUnderOverhangs();

  boost::filesystem::path m_path;       // fixed after Create
  boost::filesystem::path m_temporary;  // fixed after Create
  int m_treeK = 8;                      // fixed after Create
  int m_frames = 0;                     // fixed after Create
  glm::ivec3 m_blockSize{0};            // fixed after Create: the project's
  glm::ivec3 m_maskBlockSize{0};        // fixed after Create

  std::mutex m_mutex;
  std::unique_ptr<NQ::StorageFile> m_file;  // guarded by m_mutex; open until Finish
  BlockIndexTable m_index;                  // guarded by m_mutex; indexOffset is the next record's place
  bool m_failed = false;                    // guarded by m_mutex
};

}  // namespace ProjectIO
