#pragma once
// What a ProjectIO::Project forwards to: one opened project of some storage
// kind (the standard ".vqg" file now; other kinds later). The facade keeps
// the metadata-backed values itself, through GetDBAccessor.
//
// Threads: every operation may be called from any thread; implementations
// lock what they share. The stillWanted check of GetBlock runs on the
// implementation's loader threads.
#include <cstdint>
#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>
#include <glm/vec3.hpp>

#include "foundation/memorymanagement/memoryreserver.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

// The block geometry of a project.
struct ProjectLayout {
  glm::ivec3 blockSize{0, 0, 0};
  int treeK = 8;
  int pyramidHeight = 0;
  int frames = 0;
  Channels channels = SingleChannel;
  DataType dataType = UINT8;
  glm::ivec3 unpaddedSize{0, 0, 0};
  bool isSigned = false;
};

class IProjectImpl {
 public:
  virtual ~IProjectImpl() = default;

  virtual ProjectLayout GetLayout() const = 0;
  virtual boost::filesystem::path GetPathToVqgFile() const = 0;
  // Open and readable.
  virtual bool IsValid() const = 0;
  // Being written by a conversion; blocks already written can be read.
  virtual bool IsConverting() const = 0;

  virtual Raster GetBlock(int frame, int64_t node, bool queue,
                          std::function<bool()> stillWanted) = 0;
  virtual Raster GetBlockSynchronous(int frame, int64_t node, MemoryReservation reservation,
                                     bool keepInCache) = 0;
  // The cached block, else one read on the caller's thread into the cache
  // as the loader would read it; invalid when it is not read so. This
  // default reads nothing: a project that serves its blocks only through
  // its loader keeps it.
  virtual Raster GetBlockNow(int frame, int64_t node) { return GetBlock(frame, node, false, nullptr); }
  virtual bool DoesBlockExist(int frame, int64_t node) const = 0;
  // True when there is no block for (frame, node) but one below it is
  // stored (EmptyAncestors): a traversal looks below it all the same.
  virtual bool IsEmptyAncestor(int frame, int64_t node) const = 0;
  // True once a read of the block found its record damaged or the block
  // outside the project; GetBlock does not queue it again.
  virtual bool IsBlockDamaged(int frame, int64_t node) const = 0;

  virtual MemoryReserver GetReserver() const = 0;
  virtual uint64_t GetCacheSize() const = 0;
  virtual uint64_t GetMaxCacheSize() const = 0;
  virtual void SetCacheSize(uint64_t bytes) = 0;

  virtual DBAccessor GetDBAccessor() const = 0;
  // Stops the loaders, empties the cache and closes the file; the project
  // is not valid afterwards.
  virtual void Close() = 0;
};

}  // namespace ProjectIO
