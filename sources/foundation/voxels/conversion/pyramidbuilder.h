#pragma once
// PyramidBuilder: turns one frame of a source into every block of a
// multi-resolution pyramid (PyramidGeometry) and hands each block that is
// not all zero to a writer, and, when asked (ZeroBlocks), each all-zero
// block that has a block holding data below it.
//
// Work goes by slabs, the layers of blocks that share a range of planes
// (one slab per level for K = 4). The caller's thread feeds the finest
// slabs in order, each under a reservation of its bytes, with block
// buffers from a pool that the blocks of earlier slabs return to (never
// zero-filled: the reads write every byte, padding included); the pool's
// workers read the source (whole planes cut into blocks, row by row
// straight from the reader when it is a PlaneRowSource, or one box per
// block when the source reads any box), write the finished blocks and,
// build the parent slab from them (BlockDownsampler) and write it too, up
// to the root. When the blocks' depth is even (K = 8), each child slab
// builds its half of the parent's planes as soon as it is complete and
// goes without waiting for its sibling; otherwise a parent is built once
// both children are complete. Writes and parent builds go ahead of the
// reads still queued, so slabs are written and freed before further slabs
// are read. A parent takes its bytes from its children's reservations
// (SplitOff), so the memory held never exceeds what the feeder reserved:
// at most the slabs in flight, and the feeder waits in
// MemoryReserver::Reserve while they do not fit. Children are freed once
// their part of the parent is built and they are written.
//
// Failure: a read, write or parent build that fails (a reader's refusal, a
// full disk, an allocation or a thread the system refuses) fails the whole
// build; the tasks still queued see it and end, each completing, so
// BuildFrame always returns. Running out of memory is said as such
// (kOutOfMemory), whichever thread it struck.
//
// Threads: BuildFrame runs on one caller thread (not a worker of `pool`)
// and returns when every task it queued has finished. The writer is called
// from the pool's workers, concurrently; it must be thread-safe. Cancel and
// the getters may be called from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/memorymanagement/bufferpool.h"
#include "foundation/memorymanagement/memoryreserver.h"
#include "foundation/voxels/conversion/blockdownsampler.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/shared/planerowsource.h"
#include "foundation/voxels/pyramid/pyramidgeometry.h"

class TaskManager;

class PyramidBuilder {
 public:
  // Stores one finished block; false when it could not be stored (a full
  // disk), which fails the build.
  using BlockWriter = std::function<bool(int frame, uint64_t node, const Raster& block)>;

  // Which all-zero blocks reach the writer. The mean of a few dim voxels
  // among zeros is zero, so a parent can be all zero above children that
  // hold data. A project is drawn by refining from the root through the
  // blocks its file stores, so its parents over data are written however
  // dark (kAboveData); a mask file's reader takes a block left out from
  // its nearest stored ancestor and needs none of them (kNone). Finest
  // blocks that are all zero are never written.
  enum class ZeroBlocks { kNone, kAboveData };

  // `workers`: the number of tasks `pool` runs at once, whose working
  // memory each build reserves up front.
  PyramidBuilder(DataProvider source, const PyramidGeometry& geometry, BlockDownsampler::Mode mode,
                 ZeroBlocks zeroBlocks, BlockWriter writer, TaskManager& pool, int workers,
                 MemoryReserver reserver);
  // Waits for the tasks still queued.
  ~PyramidBuilder();
  PyramidBuilder(const PyramidBuilder&) = delete;
  PyramidBuilder& operator=(const PyramidBuilder&) = delete;

  // The bytes a build needs under the reserver's limit to make progress:
  // one finest slab (two when parents cannot be built in halves) with the
  // coarser slabs being built. More lets the feeder read ahead.
  // Each worker needs GetMemoryPerWorker more (a plane or box being read
  // and a block being compressed).
  uint64_t GetMemoryForSlabs() const;
  uint64_t GetMemoryPerWorker() const;

  // The reason given when an allocation failed anywhere in a build.
  static constexpr const char* kOutOfMemory =
      "Out of memory: an allocation of the conversion failed";

  // Builds all levels of `frame`. False when a read or write failed, the
  // source delivered a plane that does not fit, memory could not be had or
  // the build was cancelled; the reason is in GetError and was logged.
  bool BuildFrame(int frame);
  // Makes the running build stop as soon as its queued tasks have seen it.
  void Cancel(const std::string& reason);
  std::string GetError() const;

  // Progress of all frames built so far: one unit per plane (or source
  // block) read and per block of the pyramid.
  uint64_t GetUnitsPerFrame() const;
  uint64_t GetUnitsDone() const { return m_unitsDone.load(); }

 private:
  struct Slab;
  using SlabPtr = std::shared_ptr<Slab>;

  uint64_t GetBlockBytes() const;
  // A slab of `level` with no block filled in yet.
  SlabPtr NewSlab(int frame, int level, int index) const;
  uint64_t GetSlabBytes(int level) const;
  int GetReadsOfSlab(int index) const;
  bool FeedFinestSlab(int frame, int index);
  void ReadPlane(const SlabPtr& slab, int z);
  bool ReadPlaneRows(const SlabPtr& slab, int z);
  void ClearPlane(const SlabPtr& slab, int z);
  void ReadBox(const SlabPtr& slab, int block);
  void PartDone(const SlabPtr& slab);
  void SlabDone(const SlabPtr& slab);
  void WriteBlock(const SlabPtr& slab, int block);
  bool BuildsParentsInHalves() const;
  void PairWithSibling(const SlabPtr& slab);
  SlabPtr NewParent(const SlabPtr& child);
  void BuildParentHalf(const SlabPtr& parent, const SlabPtr& child);
  void BuildHalfBlock(const SlabPtr& parent, const SlabPtr& child, int block);
  void BuildParent(const SlabPtr& first, const SlabPtr& second);
  void BuildParentBlock(const SlabPtr& parent, const SlabPtr& first, const SlabPtr& second,
                        int block);
  // The block of `parent` from the children in `first` (lower z) and
  // `second`; null slabs and missing children are all zero. Invalid when
  // every child is.
  Raster ParentBlock(const Slab& parent, const Slab* first, const Slab* second, int block);
  // Child `digit` of parent block `block`, or null when it is left out
  // (padding) or its slab is absent.
  const Raster* Child(const Slab& parent, const Slab* first, const Slab* second, int block,
                      int digit) const;
  // The position among `source`'s blocks of child `digit` of `parent`'s
  // block `block`.
  static int ChildIndex(const Slab& parent, const Slab& source, int block, int digit);
  // With ZeroBlocks::kAboveData: true when a child of parent block `block`
  // holds data or has data below it. False otherwise.
  bool IsAboveData(const Slab& parent, const Slab* first, const Slab* second, int block) const;
  // True when some child of parent block `block` is there.
  bool HasChildren(const Slab& parent, const Slab* first, const Slab* second, int block) const;
  // Blocks of the finest level that hold source voxels, across x and y.
  glm::ivec2 GetSourceBlocks() const;
  // `first`: ahead of the tasks already queued. Throws std::bad_alloc when
  // the task cannot be queued (nothing of it is then counted).
  void Queue(std::function<void()> work, bool first = false);
  // Runs one queued piece of work; what it throws fails the build.
  void RunPart(std::function<void()>& work) noexcept;
  void PartFinished() noexcept;
  // Fails the build with what a piece of work or the feeder threw.
  // `what` failed, with the source reader's cause when it gave one
  // (OpenRefusal), as a reader whose data can only be checked when read does.
  std::string ReadFailure(const std::string& what) const;
  void FailWith(const std::exception_ptr& thrown) noexcept;
  void Fail(const std::string& reason) noexcept;
  void FailForMemory() noexcept;
  bool Failed() const { return m_failed.load(); }

  // Fixed at construction.
  DataProvider m_source;
  PyramidGeometry m_geometry;
  Raster::DataType m_type;
  BlockDownsampler::Mode m_mode;
  ZeroBlocks m_zeroBlocks;
  BlockWriter m_writer;
  TaskManager& m_pool;
  int m_workers;
  MemoryReserver m_reserver;
  bool m_readsPlanes;
  PlaneRowSource* m_rowSource;  // the source's reader, when it hands over rows
  BufferPool m_blockBuffers;    // finest blocks; locks itself

  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_outOfMemory{false};  // the failure was an allocation
  std::atomic<uint64_t> m_unitsDone{0};

  mutable std::mutex m_mutex;
  std::string m_error;                          // guarded by m_mutex
  // guarded by m_mutex: by (level, parent index), the slab waiting for its
  // sibling, or the parent being built in halves waiting for its second child.
  std::map<std::pair<int, int>, SlabPtr> m_waiting;
  int m_outstanding = 0;                        // guarded by m_mutex: queued tasks not finished
  std::condition_variable m_idle;
  // The finest slabs fed and not yet freed; the feeder keeps at most
  // kSlabsInFlight (while a third would not fit the limit, fewer).
  static constexpr int kSlabsInFlight = 2;
  int m_slabsInFlight = 0;  // guarded by m_mutex
  std::condition_variable m_slabFreed;
};
