#pragma once
// MaskFileWriter: writes a whole mask file (".vqk", projectfileformat.h) in
// one pass, for a mask converted from a label image: the 36-byte header,
// then one raw 16-bit record (kind 2) per block that holds any id, in any
// order, then the index record. Blocks are stored at the mask block size,
// the project block size raised to a multiple of 4 on each axis, in the
// mask file's stretched layout (MaskFile), so they read back as painted
// blocks do.
//
// Threads: AppendBlock from any thread (the file write and the index update
// hold m_mutex); Create and Finish by the owner with no append running.
#include <cstdint>
#include <mutex>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "projectfileio/blockindextable.h"

namespace ProjectIO {

class MaskFileWriter {
 public:
  // Creates or truncates `path` and writes the header. False (logged) when
  // the file cannot be written or the index would be too big.
  bool Create(const boost::filesystem::path& path, int treeK, const glm::ivec3& projectBlockSize,
              int frames, int pyramidHeight);
  // Appends the block (16-bit, one channel, the project block size). False
  // (logged) for another raster or a failed write; a failed write fails
  // every later call.
  bool AppendBlock(int frame, int64_t node, const Raster& block);
  // Writes the index record and closes the file.
  bool Finish();

 private:
  bool Fail(const char* what);

  boost::filesystem::path m_path;  // fixed after Create
  glm::ivec3 m_blockSize{0};       // fixed after Create: the project's
  glm::ivec3 m_maskBlockSize{0};   // fixed after Create

  std::mutex m_mutex;
  NQ::FileHandle m_file;        // guarded by m_mutex
  BlockIndexTable m_index;      // guarded by m_mutex; indexOffset is the next record's place
  bool m_failed = false;        // guarded by m_mutex
};

}  // namespace ProjectIO
