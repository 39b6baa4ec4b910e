#include "foundation/voxels/pyramid/projectblockaccess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/pyramidnumbering.h"
#include "taskmanager/taskmanager.h"

namespace {

// How long an asynchronous fetch lets the loader deliver before it reads
// the block itself.
constexpr auto kLoaderWait = std::chrono::seconds(2);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

Raster ReadSynchronously(ProjectIO::Project& project, int frame, int64_t node) {
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  // The block's rows are padded to 4 bytes: a block one byte wide takes
  // four bytes a row.
  const uint64_t bytes = Raster::GetLengthFor(type, project.GetBlockSize()) * 2 + 8;
  return project.GetBlockSynchronous(frame, node, project.GetReserver().Reserve(bytes), true);
}

Raster FetchThroughLoader(ProjectIO::Project& project, int frame, int64_t node) {
  const auto always = [] { return true; };
  Raster raster = project.GetBlock(frame, node, true, always);
  const auto deadline = std::chrono::steady_clock::now() + kLoaderWait;
  while (!raster.Valid() && !project.IsBlockDamaged(frame, node) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
    raster = project.GetBlock(frame, node, false, always);
  }
  return raster.Valid() ? raster : ReadSynchronously(project, frame, node);
}

// Whether the numbering holds `level`: its paths' digits fit 64 bits and
// its voxel grid (2^level blocks a side) fits int offsets.
bool IsNumberedLevel(int k, const glm::ivec3& blockSize, int level) {
  const int64_t side = std::max({blockSize.x, blockSize.y, blockSize.z, 1});
  return level < 31 &&
         ProjectIO::PyramidNumbering::Power(k, level) <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
         (side << level) <= std::numeric_limits<int>::max();
}

// Whether `level` is one of the project's; logs what a level it lacks has.
bool IsPyramidLevel(ProjectIO::Project& project, int level, const char* outcome) {
  if (level >= 0 && level <= project.GetPyramidHeight()) return true;
  LOG_ERROR("Level %d is not in the pyramid (levels 0 to %d): %s", level, project.GetPyramidHeight(), outcome);
  return false;
}

}  // namespace

glm::vec3 GetBlockOffset(ProjectIO::Project project, int frame, int level, int path) {
  if (level <= 0) return glm::vec3(0.0f);
  if (!IsNumberedLevel(project.GetTreeK(), project.GetBlockSize(), level)) {
    LOG_ERROR("Level %d is deeper than the blocks are numbered: its blocks have no offset", level);
    return glm::vec3(0.0f);
  }
  return glm::vec3(ProjectIO::PyramidNumbering::BlockOffset(project.GetTreeK(),
                                                            project.GetBlockSize(), level, path));
}

Block GetBlockContainingPoint(ProjectIO::Project project, int frame, int level,
                              const glm::vec3& point, bool synchronous) {
  Block result;
  result.timepoint = frame;
  if (!IsPyramidLevel(project, level, "no block holds the point")) return result;
  const int k = project.GetTreeK();
  // Points outside the level belong to its border blocks.
  const int64_t node =
      ProjectIO::PyramidNumbering::NodeAtPoint(k, project.GetBlockSize(), level, point);
  result.offset = GetBlockOffset(project, frame, level,
                                 static_cast<int>(ProjectIO::PyramidNumbering::PathWithinLevel(k, node)));
  result.raster = synchronous ? ReadSynchronously(project, frame, node)
                              : FetchThroughLoader(project, frame, node);
  if (!result.raster.Valid()) {
    LOG_ERROR("Block %lld of frame %d could not be read", static_cast<long long>(node), frame);
  }
  return result;
}

namespace {

// Pool workers that read a filled box's blocks beside the caller.
constexpr size_t kFillHelpers = 3;

// The points AssembleCustomBlock samples, one in each block the box may
// overlap, in the order of the walk.
std::vector<glm::vec3> BlockSamples(ProjectIO::Project& project, int level, const glm::vec3& offset,
                                    const glm::vec3& size) {
  std::vector<glm::vec3> samples;
  const glm::vec3 b(project.GetBlockSize());
  if (b.x <= 0 || b.y <= 0 || b.z <= 0) return samples;
  if (!IsPyramidLevel(project, level, "the box has no blocks")) return samples;
  const int nx = static_cast<int>(std::floor(size.x / b.x)) + 2;
  const int ny = static_cast<int>(std::floor(size.y / b.y)) + 2;
  const int nz = size.z > 1 ? static_cast<int>(std::floor(size.z / b.z)) + 2 : 1;
  const float scale = static_cast<float>(1 << level);
  const glm::vec3 extent(scale * b.x, scale * b.y, project.GetTreeK() == 8 ? scale * b.z : b.z);
  const glm::vec3 start(glm::ivec3(offset + 0.5f));
  for (int i = 0; i < nz; ++i) {
    for (int j = 0; j < ny; ++j) {
      for (int k = 0; k < nx; ++k) {
        const glm::vec3 sample = start + glm::vec3(k * b.x, j * b.y, i * b.z);
        if (sample.x >= extent.x || sample.y >= extent.y || sample.z >= extent.z) continue;
        samples.push_back(sample);
      }
    }
  }
  return samples;
}

// Hands the piece of `block` (the block holding `sample`) that lies inside
// the box to `piece`: its answer, or true when the block holds no piece of
// the box.
bool HandOverPiece(ProjectIO::Project& project, const Block& block, const glm::vec3& offset,
                   const glm::vec3& size, const glm::vec3& sample, const ProjectIO::PieceFunction& piece) {
  const glm::vec3 b(project.GetBlockSize());
  const glm::vec3 pieceStart(glm::ivec3(glm::max(glm::vec3(0.0f), offset - block.offset)));
  const glm::vec3 pieceEnd(glm::max(glm::ivec3(glm::min(b, offset + size - block.offset)), glm::ivec3(0)));
  const glm::ivec3 rasterSize = block.raster.GetSize();
  if (glm::any(glm::lessThanEqual(pieceEnd, pieceStart)) ||
      glm::any(glm::lessThan(glm::vec3(rasterSize), pieceEnd))) {
    return true;
  }
  // A whole block is handed over as it is, without a copy.
  const bool whole = pieceStart == glm::vec3(0.0f) && glm::ivec3(pieceEnd) == rasterSize;
  const Raster cropped =
      whole ? block.raster : block.raster.Crop(glm::ivec3(pieceStart), glm::ivec3(pieceEnd - pieceStart));
  return !cropped.Valid() || piece(block, cropped, pieceStart, pieceEnd, sample);
}

// HandOverPiece for the block holding `sample`; true when it cannot be
// read, which `unread` (when given) tells apart.
bool VisitBlockPiece(ProjectIO::Project& project, int frame, int level, const glm::vec3& offset,
                     const glm::vec3& size, bool synchronous, const glm::vec3& sample,
                     const ProjectIO::PieceFunction& piece, bool* unread = nullptr) {
  const Block block = GetBlockContainingPoint(project, frame, level, sample, synchronous);
  if (unread != nullptr) *unread = !block.raster.Valid();
  return !block.raster.Valid() || HandOverPiece(project, block, offset, size, sample, piece);
}

// Runs visit(i) for every i below `count`, each once, on the caller and on
// up to kFillHelpers pool workers, and returns when all have run. A worker
// that starts late finds nothing left and touches only the shared state;
// a visit that throws is logged and counts as run, so the wait ends.
void VisitInParallel(size_t count, const std::function<void(size_t)>& visit) {
  struct Shared {
    std::atomic<size_t> next{0};
    size_t count = 0;
    const std::function<void(size_t)>* visit = nullptr;
    std::mutex mutex;
    std::condition_variable allDone;
    size_t done = 0;  // guarded by mutex
  };
  const auto shared = std::make_shared<Shared>();
  shared->count = count;
  shared->visit = &visit;
  const auto work = [](Shared& s) {
    for (size_t i = s.next.fetch_add(1); i < s.count; i = s.next.fetch_add(1)) {
      try {
        (*s.visit)(i);
      } catch (const std::exception& error) {
        LOG_ERROR("A block of a box could not be placed: %s", error.what());
      }
      std::lock_guard<std::mutex> lock(s.mutex);
      if (++s.done == s.count) s.allDone.notify_all();
    }
  };
  const size_t helpers = std::min(kFillHelpers, count > 0 ? count - 1 : 0);
  for (size_t h = 0; h < helpers; ++h) TaskManager::GetInstance().AddTask([shared, work] { work(*shared); });
  work(*shared);
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
}

// A zero box of the project's voxel type; invalid when it does not fit in
// memory.
Raster EmptyBox(const ProjectIO::Project& project, const glm::vec3& size) {
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  return Raster::ConstructEmpty(type, glm::ivec3(size));
}

// Places each piece into `result`, a box starting at `offset`.
ProjectIO::PieceFunction PlaceInto(Raster& result, const glm::vec3& offset) {
  return [&result, offset](const Block& block, const Raster& piece, const glm::vec3&, const glm::vec3&,
                           const glm::vec3&) {
    result.Place(piece, glm::ivec3(glm::max(block.offset - offset, glm::vec3(0.0f))));
    return true;
  };
}

}  // namespace

namespace ProjectIO {

bool AssembleCustomBlock(Project project, int frame, int level, const glm::vec3& offset,
                         const glm::vec3& size, bool synchronous, const PieceFunction& piece) {
  for (const glm::vec3& sample : BlockSamples(project, level, offset, size)) {
    if (!VisitBlockPiece(project, frame, level, offset, size, synchronous, sample, piece)) return false;
  }
  return true;
}

}  // namespace ProjectIO

Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous) {
  Raster result = EmptyBox(project, size);
  if (!result.Valid()) return result;
  ProjectIO::AssembleCustomBlock(project, frame, level, offset, size, synchronous, PlaceInto(result, offset));
  return result;
}

Raster GetCustomBlockOrError(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                             const glm::vec3& size, std::string& error) {
  Raster result = EmptyBox(project, size);
  if (!result.Valid()) {
    error = "the box does not fit in memory";
    return result;
  }
  const ProjectIO::PieceFunction place = PlaceInto(result, offset);
  for (const glm::vec3& sample : BlockSamples(project, level, offset, size)) {
    const Block block = GetBlockContainingPoint(project, frame, level, sample, true);
    if (!block.raster.Valid()) {
      error = "the block holding voxel (" + std::to_string(static_cast<int>(sample.x)) + ", " +
              std::to_string(static_cast<int>(sample.y)) + ", " + std::to_string(static_cast<int>(sample.z)) +
              ") of level " + std::to_string(level) + ", frame " + std::to_string(frame) +
              ", cannot be read: the project file is damaged or cut short (the log names the block)";
      return Raster();
    }
    HandOverPiece(project, block, offset, size, sample, place);
  }
  return result;
}

bool FillCustomBlock(Raster& result, ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                     const glm::vec3& size, bool synchronous) {
  const std::vector<glm::vec3> samples = BlockSamples(project, level, offset, size);
  const ProjectIO::PieceFunction place = PlaceInto(result, offset);
  std::atomic<bool> allRead{true};
  VisitInParallel(samples.size(), [&](size_t i) {
    bool unread = false;
    VisitBlockPiece(project, frame, level, offset, size, synchronous, samples[i], place, &unread);
    if (unread) allRead = false;
  });
  return allRead;
}

uint8_t GetMaxValue(const Raster& raster, const glm::ivec3& start, const glm::ivec3& end) {
  const glm::ivec3 size = raster.GetSize();
  const glm::ivec3 from = glm::max(start, glm::ivec3(0));
  const glm::ivec3 to = glm::min(end, glm::ivec3(static_cast<int>(raster.GetScanLineSize()),
                                                size.y, size.z));
  uint8_t maximum = 0;
  if (!raster.Valid()) return maximum;
  for (int z = from.z; z < to.z; ++z) {
    for (int y = from.y; y < to.y; ++y) {
      const uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = from.x; x < to.x; ++x) maximum = std::max(maximum, row[x]);
    }
  }
  return maximum;
}
