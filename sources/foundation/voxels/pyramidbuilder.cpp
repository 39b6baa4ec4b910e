/*
 * Turns each frame of a volume into a pyramid of blocks, each coarser level made from the finer
 * one. BuildFrame feeds the finest level slab by slab as read tasks; the task that finishes a
 * slab's last part queues its writes and, once the sibling slab is there too, the tasks for their
 * parent, down to level 0. The outstanding count, the waiting slabs and the error text are shared
 * under m_mutex. Frames must go one at a time, since the waiting slabs are keyed without a frame.
 */
#include "foundation/voxels/pyramidbuilder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "foundation/voxels/planecutter.h"
#include "nqframework/nqlog.h"
#include "taskmanager/taskmanager.h"

struct PyramidBuilder::Slab {
  int frame = 0;
  int level = 0;
  int index = 0;  // z position among the slabs of its level
  glm::ivec2 grid{0, 0};
  // Row by row; an invalid raster is an all-zero block (padding).
  std::vector<Raster> blocks;
  MemoryReservation reservation;
  std::atomic<int> pending{0};  // reads or parent blocks still to come
};

namespace {

// Tests bytes, not values, so a float block holding -0.0 counts as non-zero. An empty raster gives
// true.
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

// m_type is taken from m_source because source has already been moved from.
PyramidBuilder::PyramidBuilder(DataProvider source, const PyramidGeometry& geometry,
                               BlockDownsampler::Mode mode, BlockWriter writer, TaskManager& pool,
                               int workers, MemoryReserver reserver)
    : m_source(std::move(source)),
      m_geometry(geometry),
      m_type(ProjectIO::DataTypeAndChannelToRasterType(m_source.GetDataType(),
                                                       m_source.GetChannelsCount())),
      m_mode(mode),
      m_writer(std::move(writer)),
      m_pool(pool),
      m_workers(std::max(workers, 1)),
      m_reserver(std::move(reserver)),
      m_readsPlanes(!m_source.HasSupportOfArbitraryReads()) {}

// Queued tasks hold this, so the builder must outlive the last of them.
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
  // While slab s waits for its sibling s + 1 the feeder must still get s + 1;
  // the coarser slabs waiting for siblings add at most a third of a slab.
  const uint64_t slab = GetSlabBytes(m_geometry.GetHeight());
  // Each coarser slab is a quarter of the finer one, and 1/4 + 1/16 + ... stays below 1/3. Slabs
  // of 300 MB make 700 MB.
  return slab * 2 + slab / 3;
}

uint64_t PyramidBuilder::GetMemoryPerWorker() const {
  const glm::ivec3 size = m_geometry.GetVolumeSize();
  const uint64_t read = m_readsPlanes
                            ? Raster::GetLengthFor(m_type, glm::ivec3(size.x, size.y, 1))
                            : GetBlockBytes();
  return read + GetBlockBytes();
}

// With 100 planes in blocks 13 deep, slab 7 starts at 91 and holds 9 planes. A slab that starts at
// or past the end clamps to 0 and is all padding.
int PyramidBuilder::GetReadsOfSlab(int index) const {
  const glm::ivec3 size = m_geometry.GetVolumeSize();
  const glm::ivec3 block = m_geometry.GetBlockSize();
  const int first = index * block.z;
  const int planes = std::clamp(size.z - first, 0, block.z);
  if (m_readsPlanes || planes == 0) return planes;
  // Rounded up, so a partly filled last block gets a read. A width of 5 cut into 8 blocks of 1 has
  // 5 columns to read and 3 of padding.
  const int columns = (size.x + block.x - 1) / block.x;
  const int rows = (size.y + block.y - 1) / block.y;
  return columns * rows;
}

// Matches the increments of m_unitsDone: one per read and one per block of each level, written or
// skipped.
uint64_t PyramidBuilder::GetUnitsPerFrame() const {
  uint64_t reads = 0;
  const int slabs = m_geometry.GetBlocksAtLevel(m_geometry.GetHeight()).z;
  for (int s = 0; s < slabs; ++s) reads += GetReadsOfSlab(s);
  return reads + m_geometry.GetNodeCount();
}

bool PyramidBuilder::BuildFrame(int frame) {
  // GetBlockBytes is also 0 for a type that Raster doesn't know, so an unsupported source stops
  // here before memory is reserved.
  if (!m_geometry.Valid() || GetBlockBytes() == 0) {
    Fail("The volume has no voxels to convert");
    return false;
  }
  // The workers' reads and compression buffers count against the limit
  // for the whole frame.
  const MemoryReservation working =
      m_reserver.Reserve(GetMemoryPerWorker() * static_cast<uint64_t>(m_workers));
  const int slabs = m_geometry.GetBlocksAtLevel(m_geometry.GetHeight()).z;
  for (int s = 0; s < slabs && !Failed(); ++s) {
    if (!FeedFinestSlab(frame, s)) break;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  // Tasks queue their successors while still counted themselves, so once feeding has ended, zero
  // means that the whole frame is done and not just a stage of it.
  m_idle.wait(lock, [this] { return m_outstanding == 0; });
  // After a failure a slab can be left without its sibling. Dropping it keeps it from pairing with
  // a slab of another frame.
  m_waiting.clear();
  return !Failed();
}

bool PyramidBuilder::FeedFinestSlab(int frame, int index) {
  auto slab = std::make_shared<Slab>();
  slab->frame = frame;
  slab->level = m_geometry.GetHeight();
  slab->index = index;
  const glm::ivec3 blocks = m_geometry.GetBlocksAtLevel(slab->level);
  slab->grid = glm::ivec2(blocks.x, blocks.y);
  slab->blocks.resize(static_cast<size_t>(blocks.x) * blocks.y);
  const int reads = GetReadsOfSlab(index);
  if (reads == 0) {  // only padding: every block stays zero
    SlabDone(slab);
    return true;
  }
  slab->reservation = m_reserver.Reserve(GetSlabBytes(slab->level));
  for (Raster& block : slab->blocks) {
    block = Raster::ConstructEmpty(m_type, m_geometry.GetBlockSize());
    if (!block.Valid()) {
      Fail("Out of memory for the blocks of a slab");
      return false;
    }
  }
  // Must be set before the first Queue: a worker could otherwise finish a read and count down from
  // 0.
  slab->pending = reads;
  const int firstPlane = index * m_geometry.GetBlockSize().z;
  for (int r = 0; r < reads; ++r) {
    if (m_readsPlanes) {
      Queue([this, slab, z = firstPlane + r] { ReadPlane(slab, z); });
    } else {
      Queue([this, slab, r] { ReadBox(slab, r); });
    }
  }
  return true;
}

// Planes of one slab can be cut in parallel without a lock, as each has its own z in the shared
// blocks. A failed read still counts as a part.
void PyramidBuilder::ReadPlane(const SlabPtr& slab, int z) {
  if (!Failed()) {
    const glm::ivec3 size = m_geometry.GetVolumeSize();
    const Raster plane = m_source.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1),
                                            slab->frame);
    if (!plane.Valid() || plane.GetDataType() != m_type) {
      Fail("Failed to read plane " + std::to_string(z) + " of frame " +
           std::to_string(slab->frame));
    } else if (!PlaneCutter::Cut(plane, z - slab->index * m_geometry.GetBlockSize().z,
                                 slab->grid, slab->blocks)) {
      Fail("Plane " + std::to_string(z) + " does not fit the volume");
    }
  }
  ++m_unitsDone;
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
    // Blocks at the far edges can reach past the volume; the part outside keeps its zeros. A width
    // of 1001 in blocks of 251 leaves 248 for the last.
    const glm::ivec3 extent = glm::min(block, size - offset);
    const Raster box = m_source.ReadBlock(offset, extent, slab->frame);
    if (!box.Valid() || box.GetDataType() != m_type || box.GetSize() != extent) {
      Fail("Failed to read the block at (" + std::to_string(offset.x) + ", " +
           std::to_string(offset.y) + ", " + std::to_string(offset.z) + ") of frame " +
           std::to_string(slab->frame));
    } else {
      slab->blocks[i + j * slab->grid.x].Place(box, glm::ivec3(0));
    }
  }
  ++m_unitsDone;
  PartDone(slab);
}

// The atomic decrement gives 0 to a single caller, so SlabDone runs once per slab, and it makes
// the other tasks' blocks visible to that caller.
void PyramidBuilder::PartDone(const SlabPtr& slab) {
  if (--slab->pending == 0) SlabDone(slab);
}

// From here on the blocks are only read, so writing them and building the parent can overlap. The
// tasks' SlabPtr copies keep the slab alive.
void PyramidBuilder::SlabDone(const SlabPtr& slab) {
  if (Failed()) return;
  for (size_t b = 0; b < slab->blocks.size(); ++b) {
    Queue([this, slab, b] { WriteBlock(slab, static_cast<int>(b)); });
  }
  if (slab->level > 0) PairWithSibling(slab);
}

void PyramidBuilder::WriteBlock(const SlabPtr& slab, int block) {
  const Raster& raster = slab->blocks[block];
  if (!Failed() && raster.Valid() && !IsAllZero(raster)) {
    const glm::ivec3 cell(block % slab->grid.x, block / slab->grid.x, slab->index);
    const uint64_t node = m_geometry.GetNode(slab->level, cell);
    if (!m_writer(slab->frame, node, raster)) {
      Fail("Failed to write block " + std::to_string(node) + " of frame " +
           std::to_string(slab->frame));
    }
  }
  ++m_unitsDone;
}

void PyramidBuilder::PairWithSibling(const SlabPtr& slab) {
  if (m_geometry.GetK() == 4) {  // one slab per level: it is its own parent's only child
    BuildParent(slab, nullptr);
    return;
  }
  SlabPtr sibling;
  {
    // Searching and storing under one lock lets exactly one of two siblings find the other. Slabs
    // 6 and 7 share key 3. The lock ends before BuildParent, because Queue takes m_mutex again.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto key = std::make_pair(slab->level, slab->index / 2);
    auto found = m_waiting.find(key);
    if (found == m_waiting.end()) {
      m_waiting.emplace(key, slab);
      return;
    }
    sibling = std::move(found->second);
    m_waiting.erase(found);
  }
  // The lower slab must come first, since BuildParentBlock takes children with bit 2 set from
  // second.
  if (sibling->index < slab->index) {
    BuildParent(sibling, slab);
  } else {
    BuildParent(slab, sibling);
  }
}

void PyramidBuilder::BuildParent(const SlabPtr& first, const SlabPtr& second) {
  auto parent = std::make_shared<Slab>();
  parent->frame = first->frame;
  parent->level = first->level - 1;
  parent->index = first->index / 2;
  const glm::ivec3 blocks = m_geometry.GetBlocksAtLevel(parent->level);
  parent->grid = glm::ivec2(blocks.x, blocks.y);
  parent->blocks.resize(static_cast<size_t>(blocks.x) * blocks.y);
  // The parent's bytes come out of its children's, which they outgrow.
  const uint64_t bytes = GetSlabBytes(parent->level);
  MemoryReservation& richer = (second && second->reservation.GetSize() >
                                             first->reservation.GetSize())
                                  ? second->reservation
                                  : first->reservation;
  // Splitting means that a task needn't ask m_reserver for memory while other slabs hold it. Two
  // padding slabs have nothing to split.
  if (richer.GetSize() >= bytes) parent->reservation = richer.SplitOff(bytes);
  parent->pending = static_cast<int>(parent->blocks.size());
  for (size_t b = 0; b < parent->blocks.size(); ++b) {
    Queue([this, parent, first, second, b] {
      BuildParentBlock(parent, first, second, static_cast<int>(b));
    });
  }
}

void PyramidBuilder::BuildParentBlock(const SlabPtr& parent, const SlabPtr& first,
                                      const SlabPtr& second, int block) {
  if (!Failed()) {
    const int k = m_geometry.GetK();
    const int i = block % parent->grid.x;
    const int j = block / parent->grid.x;
    std::vector<Raster> children(k);
    bool any = false;
    // The digit's bits pick the child in x, y and z, as in PyramidGeometry::GetNode. Block 5 of a
    // 4-wide parent is (1, 1); its digit 6 is column 2, row 3 of second. With k = 4 bit 2 is never
    // set, so second may be null.
    for (int digit = 0; digit < k; ++digit) {
      const Slab& source = (digit & 4) ? *second : *first;
      const int ci = 2 * i + (digit & 1);
      const int cj = 2 * j + ((digit >> 1) & 1);
      children[digit] = source.blocks[ci + cj * source.grid.x];
      any = any || children[digit].Valid();
    }
    // With no valid child the block stays an invalid raster, which stands for zeros on this level
    // too.
    if (any) {
      // The children's voxels that hold the volume, from their first one.
      const glm::ivec3 childBlock = m_geometry.GetBlockSize();
      const glm::ivec3 origin(2 * i * childBlock.x, 2 * j * childBlock.y,
                              k == 8 ? 2 * parent->index * childBlock.z : 0);
      const glm::ivec3 inside = m_geometry.GetVolumeExtentAtLevel(parent->level + 1) - origin;
      parent->blocks[block] = BlockDownsampler::Downsample(children, k, m_type, childBlock,
                                                           m_mode, inside);
      if (!parent->blocks[block].Valid()) Fail("Failed to build a block of a coarser level");
    }
  }
  PartDone(parent);
}

// Counts the task before handing it over, so a fast worker can't bring the count to 0 too early.
void PyramidBuilder::Queue(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_outstanding;
  }
  m_pool.AddTask([this, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      // Fail locks m_mutex itself, so it must run before the lock below.
      Fail(std::string("Conversion task failed: ") + e.what());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_outstanding == 0) m_idle.notify_all();
  });
}

// The first reason wins; later ones are neither stored nor logged. Tasks that see the flag skip
// their work but still count down.
void PyramidBuilder::Fail(const std::string& reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failed.exchange(true)) return;
  m_error = reason;
  LOG_ERROR("%s", reason.c_str());
}

void PyramidBuilder::Cancel(const std::string& reason) { Fail(reason); }

std::string PyramidBuilder::GetError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}
