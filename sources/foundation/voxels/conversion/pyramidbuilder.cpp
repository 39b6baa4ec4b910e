#include "foundation/voxels/conversion/pyramidbuilder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "foundation/voxels/conversion/planecutter.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "nqframework/nqbase/nqlog.h"
#include "taskmanager/taskmanager.h"

struct PyramidBuilder::Slab {
  int frame = 0;
  int level = 0;
  int index = 0;  // z position among the slabs of its level
  glm::ivec2 grid{0, 0};
  // Row by row; an invalid raster is an all-zero block (padding).
  std::vector<Raster> blocks;
  // Per block, true when a block below it holds data (set as the parent
  // slab is built from its children). Bytes, not bits: the blocks of a
  // parent are built on several workers at once.
  std::vector<uint8_t> dataBelow;
  MemoryReservation reservation;
  std::atomic<int> pending{0};  // reads or parent blocks (or halves) still to come
  // Held while this finest slab lives; its release lets the feeder go on.
  std::shared_ptr<void> inFlight;
  // A parent built in halves: its two children's tasks meet in its blocks
  // under this lock.
  std::mutex halves;
};

namespace {

bool IsAllZero(const Raster& block) {
  const uint8_t* data = block.GetData();
  const uint64_t length = block.GetLength();
  uint64_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (word != 0) return false;
  }
  for (; i < length; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

}  // namespace

PyramidBuilder::PyramidBuilder(DataProvider source, const PyramidGeometry& geometry,
                               BlockDownsampler::Mode mode, ZeroBlocks zeroBlocks, BlockWriter writer,
                               TaskManager& pool, int workers, MemoryReserver reserver)
    : m_source(std::move(source)),
      m_geometry(geometry),
      m_type(ProjectIO::DataTypeAndChannelToRasterType(m_source.GetDataType(),
                                                       m_source.GetChannelsCount())),
      m_mode(mode),
      m_zeroBlocks(zeroBlocks),
      m_writer(std::move(writer)),
      m_pool(pool),
      m_workers(std::max(workers, 1)),
      m_reserver(std::move(reserver)),
      m_readsPlanes(!m_source.HasSupportOfArbitraryReads()),
      m_rowSource(dynamic_cast<PlaneRowSource*>(m_source.GetReader().get())),
      // Free blocks are kept up to what the limit lets slabs hold at once.
      m_blockBuffers(GetBlockBytes(), GetBlockBytes() ? m_reserver.GetLimit() / GetBlockBytes() : 0) {}

PyramidBuilder::~PyramidBuilder() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_idle.wait(lock, [this] { return m_outstanding == 0; });
}

uint64_t PyramidBuilder::GetBlockBytes() const {
  return Raster::GetLengthFor(m_type, m_geometry.GetBlockSize());
}

uint64_t PyramidBuilder::GetSlabBytes(int level) const {
  const glm::ivec3 blocks = m_geometry.GetBlocksAtLevel(level);
  return GetBlockBytes() * static_cast<uint64_t>(blocks.x) * blocks.y;
}

uint64_t PyramidBuilder::GetMemoryForSlabs() const {
  // The coarser slabs being built add at most a third of a finest slab.
  // Without halves, while slab s waits for its sibling s + 1 the feeder must
  // still get s + 1.
  const uint64_t slab = GetSlabBytes(m_geometry.GetHeight());
  return (BuildsParentsInHalves() ? slab : slab * 2) + slab / 3;
}

uint64_t PyramidBuilder::GetMemoryPerWorker() const {
  const glm::ivec3 size = m_geometry.GetVolumeSize();
  const uint64_t read = m_readsPlanes
                            ? Raster::GetLengthFor(m_type, glm::ivec3(size.x, size.y, 1))
                            : GetBlockBytes();
  return read + GetBlockBytes();
}

int PyramidBuilder::GetReadsOfSlab(int index) const {
  const glm::ivec3 size = m_geometry.GetVolumeSize();
  const glm::ivec3 block = m_geometry.GetBlockSize();
  const int first = index * block.z;
  const int planes = std::clamp(size.z - first, 0, block.z);
  if (m_readsPlanes || planes == 0) return planes;
  const glm::ivec2 source = GetSourceBlocks();
  return source.x * source.y;
}

glm::ivec2 PyramidBuilder::GetSourceBlocks() const {
  const glm::ivec3 size = m_geometry.GetVolumeSize();
  const glm::ivec3 block = m_geometry.GetBlockSize();
  return glm::ivec2((size.x + block.x - 1) / block.x, (size.y + block.y - 1) / block.y);
}

uint64_t PyramidBuilder::GetUnitsPerFrame() const {
  uint64_t reads = 0;
  const int slabs = m_geometry.GetBlocksAtLevel(m_geometry.GetHeight()).z;
  for (int s = 0; s < slabs; ++s) reads += GetReadsOfSlab(s);
  return reads + m_geometry.GetNodeCount();
}

bool PyramidBuilder::BuildFrame(int frame) {
  if (!m_geometry.Valid() || GetBlockBytes() == 0) {
    Fail("The volume has no voxels to convert");
    return false;
  }
  // The workers' reads and compression buffers count against the limit
  // for the whole frame.
  const MemoryReservation working =
      m_reserver.Reserve(GetMemoryPerWorker() * static_cast<uint64_t>(m_workers));
  const int slabs = m_geometry.GetBlocksAtLevel(m_geometry.GetHeight()).z;
  try {
    for (int s = 0; s < slabs && !Failed(); ++s) {
      if (!FeedFinestSlab(frame, s)) break;
    }
  } catch (...) {
    // The tasks already queued see the failure and end; they are waited for.
    FailWith(std::current_exception());
  }
  std::map<std::pair<int, int>, SlabPtr> unpaired;  // left by a failure; freed unlocked
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_outstanding == 0; });
    unpaired.swap(m_waiting);
  }
  return !Failed();
}

PyramidBuilder::SlabPtr PyramidBuilder::NewSlab(int frame, int level, int index) const {
  auto slab = std::make_shared<Slab>();
  slab->frame = frame;
  slab->level = level;
  slab->index = index;
  const glm::ivec3 blocks = m_geometry.GetBlocksAtLevel(level);
  slab->grid = glm::ivec2(blocks.x, blocks.y);
  const auto count = static_cast<size_t>(blocks.x) * blocks.y;
  slab->blocks.resize(count);
  slab->dataBelow.assign(count, 0);
  return slab;
}

bool PyramidBuilder::FeedFinestSlab(int frame, int index) {
  const SlabPtr slab = NewSlab(frame, m_geometry.GetHeight(), index);
  const int reads = GetReadsOfSlab(index);
  if (reads == 0) {  // only padding: every block stays zero
    SlabDone(slab);
    return true;
  }
  {
    // Feeding further ahead gains nothing (the workers read the slabs in
    // order) and would take fresh memory where freed blocks can be reused.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_slabFreed.wait(lock, [this] { return m_slabsInFlight < kSlabsInFlight || Failed(); });
    ++m_slabsInFlight;
  }
  slab->inFlight = std::shared_ptr<void>(nullptr, [this](void*) {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_slabsInFlight;
    m_slabFreed.notify_all();
  });
  slab->reservation = m_reserver.Reserve(GetSlabBytes(slab->level));
  // Blocks wholly past the source in x or y are padding and left out.
  const glm::ivec2 source = GetSourceBlocks();
  for (int j = 0; j < source.y; ++j) {
    for (int i = 0; i < source.x; ++i) {
      std::shared_ptr<uint8_t[]> buffer = m_blockBuffers.Take();
      if (!buffer) {
        FailForMemory();
        return false;
      }
      slab->blocks[i + j * slab->grid.x] =
          Raster::ConstructFromData(m_type, m_geometry.GetBlockSize(), std::move(buffer));
    }
  }
  const int firstPlane = index * m_geometry.GetBlockSize().z;
  // Planes of the last slab past the source's depth are cleared, not read.
  const int clears = m_readsPlanes ? m_geometry.GetBlockSize().z - reads : 0;
  slab->pending = reads + clears;
  for (int r = 0; r < reads; ++r) {
    if (m_readsPlanes) {
      Queue([this, slab, z = firstPlane + r] { ReadPlane(slab, z); });
    } else {
      Queue([this, slab, r] { ReadBox(slab, r); });
    }
  }
  for (int c = 0; c < clears; ++c) {
    Queue([this, slab, z = firstPlane + reads + c] { ClearPlane(slab, z); });
  }
  return true;
}

void PyramidBuilder::ReadPlane(const SlabPtr& slab, int z) {
  if (!Failed() && !ReadPlaneRows(slab, z)) {
    const glm::ivec3 size = m_geometry.GetVolumeSize();
    const Raster plane = m_source.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1),
                                            slab->frame);
    if (!plane.Valid() || plane.GetDataType() != m_type) {
      Fail(ReadFailure("Failed to read plane " + std::to_string(z) + " of frame " +
                       std::to_string(slab->frame)));
    } else if (!PlaneCutter::Cut(plane, z - slab->index * m_geometry.GetBlockSize().z,
                                 slab->grid, slab->blocks)) {
      Fail("Plane " + std::to_string(z) + " does not fit the volume");
    }
  }
  ++m_unitsDone;
  PartDone(slab);
}

bool PyramidBuilder::ReadPlaneRows(const SlabPtr& slab, int z) {
  if (m_rowSource == nullptr) return false;
  const int localZ = z - slab->index * m_geometry.GetBlockSize().z;
  if (!PlaneCutter::Fits(localZ, slab->grid, slab->blocks)) return false;
  const glm::ivec3 size = m_geometry.GetVolumeSize();
  const bool read = m_rowSource->ReadPlaneRows(z, slab->frame, [&](int y, const uint8_t* row) {
    PlaneCutter::CutRow(row, size.x, y, localZ, slab->grid, slab->blocks);
  });
  if (read) PlaneCutter::ClearPadding(glm::ivec2(size.x, size.y), localZ, slab->grid, slab->blocks);
  return read;
}

void PyramidBuilder::ClearPlane(const SlabPtr& slab, int z) {
  const int localZ = z - slab->index * m_geometry.GetBlockSize().z;
  if (!Failed()) PlaneCutter::ClearPadding(glm::ivec2(0, 0), localZ, slab->grid, slab->blocks);
  PartDone(slab);
}

void PyramidBuilder::ReadBox(const SlabPtr& slab, int read) {
  if (!Failed()) {
    const glm::ivec3 size = m_geometry.GetVolumeSize();
    const glm::ivec3 block = m_geometry.GetBlockSize();
    const int columns = (size.x + block.x - 1) / block.x;
    const int i = read % columns;
    const int j = read / columns;
    const glm::ivec3 offset(i * block.x, j * block.y, slab->index * block.z);
    const glm::ivec3 extent = glm::min(block, size - offset);
    const Raster box = m_source.ReadBlock(offset, extent, slab->frame);
    if (!box.Valid() || box.GetDataType() != m_type || box.GetSize() != extent) {
      Fail(ReadFailure("Failed to read the block at (" + std::to_string(offset.x) + ", " +
                       std::to_string(offset.y) + ", " + std::to_string(offset.z) +
                       ") of frame " + std::to_string(slab->frame)));
    } else {
      Raster& target = slab->blocks[i + j * slab->grid.x];
      target.Place(box, glm::ivec3(0));
      for (int z = 0; z < block.z; ++z) {
        const glm::ivec2 filled = z < extent.z ? glm::ivec2(extent.x, extent.y) : glm::ivec2(0);
        PlaneCutter::ClearBlockPadding(target, z, filled);
      }
    }
  }
  ++m_unitsDone;
  PartDone(slab);
}

void PyramidBuilder::PartDone(const SlabPtr& slab) {
  if (--slab->pending == 0) SlabDone(slab);
}

void PyramidBuilder::SlabDone(const SlabPtr& slab) {
  if (Failed()) return;
  for (size_t b = 0; b < slab->blocks.size(); ++b) {
    if (slab->blocks[b].GetData()) {
      Queue([this, slab, b] { WriteBlock(slab, static_cast<int>(b)); }, true);
    } else {
      ++m_unitsDone;  // padding: nothing to write
    }
  }
  if (slab->level > 0) PairWithSibling(slab);
}

void PyramidBuilder::WriteBlock(const SlabPtr& slab, int block) {
  const Raster& raster = slab->blocks[block];
  // An all-zero block with data below it is written when the reader needs
  // it to reach that data.
  if (!Failed() && raster.Valid() && (slab->dataBelow[block] || !IsAllZero(raster))) {
    const glm::ivec3 cell(block % slab->grid.x, block / slab->grid.x, slab->index);
    const uint64_t node = m_geometry.GetNode(slab->level, cell);
    if (!m_writer(slab->frame, node, raster)) {
      Fail("Failed to write block " + std::to_string(node) + " of frame " +
           std::to_string(slab->frame));
    }
  }
  ++m_unitsDone;
}

bool PyramidBuilder::BuildsParentsInHalves() const {
  // With an even depth, the lower half of a parent's planes comes from its
  // lower children only and the upper half from its upper children, so each
  // child slab builds its half and goes without waiting for its sibling.
  return m_geometry.GetK() == 8 && m_geometry.GetBlockSize().z % 2 == 0;
}

void PyramidBuilder::PairWithSibling(const SlabPtr& slab) {
  if (m_geometry.GetK() == 4) {  // one slab per level: it is its own parent's only child
    BuildParent(slab, nullptr);
    return;
  }
  const bool halves = BuildsParentsInHalves();
  SlabPtr other;  // the waiting sibling, or the parent being built in halves
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto key = std::make_pair(slab->level, slab->index / 2);
    auto found = m_waiting.find(key);
    if (found == m_waiting.end()) {
      first = true;
      if (halves) other = NewParent(slab);
      m_waiting.emplace(key, halves ? other : slab);
    } else {
      other = std::move(found->second);
      m_waiting.erase(found);
    }
  }
  if (halves) {
    BuildParentHalf(other, slab);
  } else if (first) {
    return;
  } else if (other->index < slab->index) {
    BuildParent(other, slab);
  } else {
    BuildParent(slab, other);
  }
}

PyramidBuilder::SlabPtr PyramidBuilder::NewParent(const SlabPtr& child) {
  const SlabPtr parent = NewSlab(child->frame, child->level - 1, child->index / 2);
  // The parent's bytes come out of its child's, which it outgrows.
  const uint64_t bytes = GetSlabBytes(parent->level);
  if (child->reservation.GetSize() >= bytes) parent->reservation = child->reservation.SplitOff(bytes);
  parent->pending = static_cast<int>(parent->blocks.size()) * 2;
  return parent;
}

void PyramidBuilder::BuildParentHalf(const SlabPtr& parent, const SlabPtr& child) {
  const bool lower = child->index % 2 == 0;
  for (size_t b = 0; b < parent->blocks.size(); ++b) {
    const int block = static_cast<int>(b);
    if (HasChildren(*parent, lower ? child.get() : nullptr, lower ? nullptr : child.get(), block)) {
      Queue([this, parent, child, block] { BuildHalfBlock(parent, child, block); }, true);
    } else {
      PartDone(parent);  // padding: this half adds nothing
    }
  }
}

void PyramidBuilder::BuildHalfBlock(const SlabPtr& parent, const SlabPtr& child, int block) {
  if (!Failed()) {
    const bool lower = child->index % 2 == 0;
    const Slab* first = lower ? child.get() : nullptr;
    const Slab* second = lower ? nullptr : child.get();
    Raster half = ParentBlock(*parent, first, second, block);
    if (half.Valid()) {
      const bool dataBelow = IsAboveData(*parent, first, second, block);
      std::lock_guard<std::mutex> lock(parent->halves);
      if (dataBelow) parent->dataBelow[block] = 1;
      Raster& target = parent->blocks[block];
      if (!target.Valid()) {
        target = std::move(half);  // the other half is zero until its children come
      } else {
        const glm::ivec3 size = target.GetSize();
        const uint64_t halfBytes = target.GetLength() / 2;
        const int firstPlane = lower ? 0 : size.z / 2;
        std::memcpy(target.GetScanLinePtr(0, firstPlane), half.GetScanLinePtr(0, firstPlane),
                    halfBytes);
      }
    }
  }
  PartDone(parent);
}

void PyramidBuilder::BuildParent(const SlabPtr& first, const SlabPtr& second) {
  const SlabPtr parent = NewSlab(first->frame, first->level - 1, first->index / 2);
  // The parent's bytes come out of its children's, which they outgrow.
  const uint64_t bytes = GetSlabBytes(parent->level);
  MemoryReservation& richer = (second && second->reservation.GetSize() >
                                             first->reservation.GetSize())
                                  ? second->reservation
                                  : first->reservation;
  if (richer.GetSize() >= bytes) parent->reservation = richer.SplitOff(bytes);
  parent->pending = static_cast<int>(parent->blocks.size());
  for (size_t b = 0; b < parent->blocks.size(); ++b) {
    const int block = static_cast<int>(b);
    if (HasChildren(*parent, first.get(), second.get(), block)) {
      Queue([this, parent, first, second, block] {
        BuildParentBlock(parent, first, second, block);
      }, true);
    } else {
      PartDone(parent);  // padding: the block stays left out
    }
  }
}

void PyramidBuilder::BuildParentBlock(const SlabPtr& parent, const SlabPtr& first,
                                      const SlabPtr& second, int block) {
  if (!Failed()) {
    parent->blocks[block] = ParentBlock(*parent, first.get(), second.get(), block);
    parent->dataBelow[block] = IsAboveData(*parent, first.get(), second.get(), block);
  }
  PartDone(parent);
}

int PyramidBuilder::ChildIndex(const Slab& parent, const Slab& source, int block, int digit) {
  const int ci = 2 * (block % parent.grid.x) + (digit & 1);
  const int cj = 2 * (block / parent.grid.x) + ((digit >> 1) & 1);
  return ci + cj * source.grid.x;
}

const Raster* PyramidBuilder::Child(const Slab& parent, const Slab* first, const Slab* second,
                                    int block, int digit) const {
  const Slab* source = (digit & 4) ? second : first;
  if (source == nullptr) return nullptr;  // an absent child slab is all zero
  const Raster& child = source->blocks[ChildIndex(parent, *source, block, digit)];
  return child.GetData() ? &child : nullptr;
}

bool PyramidBuilder::IsAboveData(const Slab& parent, const Slab* first, const Slab* second,
                                 int block) const {
  if (m_zeroBlocks != ZeroBlocks::kAboveData) return false;
  for (int digit = 0; digit < m_geometry.GetK(); ++digit) {
    const Slab* source = (digit & 4) ? second : first;
    const Raster* child = Child(parent, first, second, block, digit);
    if (child != nullptr &&
        (source->dataBelow[ChildIndex(parent, *source, block, digit)] || !IsAllZero(*child))) {
      return true;
    }
  }
  return false;
}

bool PyramidBuilder::HasChildren(const Slab& parent, const Slab* first, const Slab* second,
                                 int block) const {
  for (int digit = 0; digit < m_geometry.GetK(); ++digit) {
    if (Child(parent, first, second, block, digit)) return true;
  }
  return false;
}

Raster PyramidBuilder::ParentBlock(const Slab& parent, const Slab* first, const Slab* second,
                                   int block) {
  const int k = m_geometry.GetK();
  const int i = block % parent.grid.x;
  const int j = block / parent.grid.x;
  std::vector<Raster> children(k);
  bool any = false;
  for (int digit = 0; digit < k; ++digit) {
    if (const Raster* child = Child(parent, first, second, block, digit)) {
      children[digit] = *child;
      any = true;
    }
  }
  if (!any) return Raster();
  // The children's voxels that hold the volume, from their first one.
  const glm::ivec3 childBlock = m_geometry.GetBlockSize();
  const glm::ivec3 origin(2 * i * childBlock.x, 2 * j * childBlock.y,
                          k == 8 ? 2 * parent.index * childBlock.z : 0);
  const glm::ivec3 inside = m_geometry.GetVolumeExtentAtLevel(parent.level + 1) - origin;
  Raster result = BlockDownsampler::Downsample(children, k, m_type, childBlock, m_mode, inside);
  if (!result.Valid()) Fail("Failed to build a block of a coarser level");
  return result;
}

void PyramidBuilder::Queue(std::function<void()> work, bool first) {
  auto* task = new TaskManager::Task([this, work = std::move(work)]() mutable {
    RunPart(work);
    // What the work holds (slabs, which tell the builder when they go) is
    // released while the builder is sure to be there.
    work = nullptr;
    PartFinished();
  });
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_outstanding;
  }
  try {
    if (first) {
      m_pool.AddTaskToFront(task);
    } else {
      m_pool.AddTask(task);
    }
  } catch (...) {
    PartFinished();  // the pool deleted the task unrun
    throw;
  }
}

void PyramidBuilder::RunPart(std::function<void()>& work) noexcept {
  try {
    work();
  } catch (...) {
    FailWith(std::current_exception());
  }
}

void PyramidBuilder::PartFinished() noexcept {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (--m_outstanding == 0) m_idle.notify_all();
}

std::string PyramidBuilder::ReadFailure(const std::string& what) const {
  return OpenRefusal::WithCause(m_source.GetReader().get(), what);
}

void PyramidBuilder::FailWith(const std::exception_ptr& thrown) noexcept {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    FailForMemory();
  } catch (const std::exception& e) {
    Fail(std::string("Conversion task failed: ") + e.what());
  } catch (...) {
    Fail("Conversion task failed with an unknown exception");
  }
}

void PyramidBuilder::Fail(const std::string& reason) noexcept {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failed.exchange(true)) return;
  m_slabFreed.notify_all();
  try {
    m_error = reason;
    LOG_ERROR("%s", reason.c_str());
  } catch (const std::bad_alloc&) {
    m_outOfMemory = true;  // the reason itself could not be kept
  }
}

void PyramidBuilder::FailForMemory() noexcept {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_outOfMemory = true;
  if (m_failed.exchange(true)) return;
  m_slabFreed.notify_all();
}

void PyramidBuilder::Cancel(const std::string& reason) { Fail(reason); }

std::string PyramidBuilder::GetError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Running out of memory is the cause wherever it struck: what failed
  // after it (a read that got no buffer) only follows from it.
  return m_outOfMemory.load() ? kOutOfMemory : m_error;
}
