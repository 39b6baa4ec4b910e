/*
 * Reads and writes boxes of a project's voxel mask through one shared block walk, and copies mask
 * files on a worker thread. GetCustomBlock and PutCustomBlock first pass the box through
 * MaskBoxRefusal, then take m_readerMutex, make a reader if there is none, and let
 * ForEachMaskBlock hand them the stored parts inside the box. MaskPartDestination turns a part's
 * full-resolution position into box voxels for both directions. ReadBlock is a full-resolution
 * GetCustomBlock placed at the ROI box. The copy shares a BackgroundWork with its extractor:
 * TryStartBackgroundWork has to succeed before the task is queued, and FinishBackgroundWork
 * releases whoever waits.
 */
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/common.hpp>

#include "core.h"
#include "datalibraries/iprogressbar.h"
#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/maskoctreereader.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "taskmanager/taskmanager.h"

namespace {

// Also the grain of cancelling and progress: CopyMaskFile looks at the cancel flag and posts a
// fraction once per piece.
constexpr size_t kMaskCopyPieceBytes = 32768;
constexpr char kMaskCopyProgressText[] = "Duplicating the Mask File";

// Where voxel 0 of a part whose first voxel lies at `origin` (full
// resolution) falls in a box starting at `offset` with voxels of `span`:
// the box voxel holding the part's first voxel, or, for a part starting
// before the box, minus the part voxels that lie before it.
glm::ivec3 MaskPartDestination(const glm::vec3& origin, const glm::vec3& offset, const glm::vec3& span) {
  glm::ivec3 destination;
  for (int axis = 0; axis < 3; ++axis) {
    const float gap = origin[axis] - offset[axis];
    // Both branches drop the fraction toward zero. With a span of 4, a gap of 9 gives 2 and a gap
    // of -9 gives -2, where a plain floor would give -3. A part starting less than one voxel
    // before the box therefore lands on 0.
    destination[axis] = static_cast<int>(gap >= 0.0f ? std::floor(gap / span[axis]) : -std::floor(-gap / span[axis]));
  }
  return destination;
}

// Views a scan line as 16-bit ids, so the raster has to be R16; y and z are passed on as given,
// which leaves the clipping to the callers.
uint16_t* MaskRow(Raster& raster, int y, int z) { return reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(y, z)); }
const uint16_t* MaskRow(const Raster& raster, int y, int z) {
  return reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z));
}

// Copies the 16-bit `part` into `target` with voxel 0 at `destination`,
// each voxel repeated `factor` times per axis, clipped to the target and to
// the box [clipLow, clipHigh) of target voxels.
void PlaceMaskPart(Raster& target, const Raster& part, const glm::ivec3& destination, const glm::ivec3& factor,
                   const glm::ivec3& clipLow, const glm::ivec3& clipHigh) {
  // Starting at or after `destination` keeps the index differences below non-negative, so the
  // integer divisions pick the right source voxel. With destination -2 and factor 4, target voxels
  // 0 and 1 read part voxel 0, and target voxel 2 reads part voxel 1.
  const glm::ivec3 low = glm::max(glm::max(destination, glm::ivec3(0)), clipLow);
  const glm::ivec3 high = glm::min(glm::min(destination + part.GetSize() * factor, target.GetSize()), clipHigh);
  for (int z = low.z; z < high.z; ++z) {
    for (int y = low.y; y < high.y; ++y) {
      uint16_t* to = MaskRow(target, y, z);
      const uint16_t* from = MaskRow(part, (y - destination.y) / factor.y, (z - destination.z) / factor.z);
      // Without repetition along x a row is one contiguous run, so it is copied whole instead of
      // dividing for each voxel.
      if (factor.x == 1) {
        std::copy(from + (low.x - destination.x), from + (high.x - destination.x), to + low.x);
        continue;
      }
      for (int x = low.x; x < high.x; ++x) to[x] = from[(x - destination.x) / factor.x];
    }
  }
}

// Copies the box of `size` at `from` in `source` to `at` in `block`, clipped
// to the source; returns the non-zero voxels copied.
uint64_t CopyIntoMaskBlock(const Raster& source, const glm::ivec3& from, Raster& block, const glm::ivec3& at,
                           const glm::ivec3& size) {
  // The bounds count voxels of the box, not of the source. With from -3, size 8 and a source 4
  // wide, they are 3 and 7, which reads source voxels 0 to 3; block voxels outside that range keep
  // their ids.
  const glm::ivec3 low = glm::max(-from, glm::ivec3(0));
  const glm::ivec3 high = glm::min(size, source.GetSize() - from);
  uint64_t painted = 0;
  for (int z = low.z; z < high.z; ++z) {
    for (int y = low.y; y < high.y; ++y) {
      const uint16_t* in = MaskRow(source, from.y + y, from.z + z);
      uint16_t* out = MaskRow(block, at.y + y, at.z + z);
      for (int x = low.x; x < high.x; ++x) {
        const uint16_t id = in[from.x + x];
        // Zero ids are copied as well, so writing an unpainted voxel erases what the block held
        // there. They are left out of the returned count.
        out[at.x + x] = id;
        painted += id != 0;
      }
    }
  }
  return painted;
}

// Gives PutCustomBlock the number of painted voxels it was asked to store, to compare with what
// CopyIntoMaskBlock reports.
uint64_t CountMaskedVoxels(const Raster& raster) {
  const glm::ivec3 size = raster.GetSize();
  uint64_t painted = 0;
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      const uint16_t* row = MaskRow(raster, y, z);
      painted += static_cast<uint64_t>(std::count_if(row, row + size.x, [](uint16_t id) { return id != 0; }));
    }
  }
  return painted;
}

// Box positions go through int voxel indices and float spans: beyond this
// (full-resolution voxels) neither is exact.
constexpr float kMaskBoxRange = 16777216.0f;

// A NaN fails the comparison just as an infinity or a too distant position does, so this one test
// also rejects boxes that are not finite.
bool IsMaskBoxPosition(const glm::vec3& position) {
  return glm::all(glm::lessThanEqual(glm::abs(position), glm::vec3(kMaskBoxRange)));
}

// One axis is enough, and equality counts, because the limits passed in are exclusive ends.
bool AnyAtOrBeyond(const glm::vec3& point, const glm::vec3& limit) {
  return point.x >= limit.x || point.y >= limit.y || point.z >= limit.z;
}

// Writes mask blocks straight into a project's mask file, for projects
// whose octree does not edit the mask (hosts without rendering).
class DirectMaskBlockStore {
 public:
  explicit DirectMaskBlockStore(const ProjectIO::Project& project) : m_project(project) {}
  bool Write(int frame, int64_t node, const Raster& voxels) {
    // The file is opened by the first block that needs it, so a write whose blocks all go through
    // the ROI manager does not open it here.
    if (!m_opened) Open();
    return m_usable && m_file.WriteBlock(frame, node, voxels);
  }

 private:
  void Open() {
    // Set before the attempt, so a failed opening is not repeated for each further block; those
    // writes return false through m_usable.
    m_opened = true;
    if (!m_file.Init(m_project.GetPathToVqkFile(), m_project.GetTreeK(), m_project.GetBlockSize(),
                     m_project.GetFrameCount(), m_project.GetPyramidHeight())) {
      return;
    }
    const ProjectIO::MaskFile::OpenResult result = m_file.Open(true);
    m_usable = result == ProjectIO::MaskFile::OpenResult::kOpened ||
               result == ProjectIO::MaskFile::OpenResult::kRecovered;
  }

  // Held by reference: the project has to outlive the store.
  const ProjectIO::Project& m_project;
  ProjectIO::MaskFile m_file;
  // Tells that opening was tried, not that it worked; m_usable holds the outcome.
  bool m_opened = false;
  bool m_usable = false;
};

}  // namespace

MaskOctreeRasterExtractor::MaskOctreeRasterExtractor(Core* core) : MaskOctreeRasterExtractor(core, nullptr) {}

MaskOctreeRasterExtractor::MaskOctreeRasterExtractor(Core* core, IProgressBar* progress)
    : m_core(core), m_progress(progress) {
  // With no project open the voxel size stays 1 until InitAsReader sets it.
  if (const VoxelProject* project = CurrentProject()) m_voxelSize = project->GetProjectFile().GetVoxelSize();
}

MaskOctreeRasterExtractor::~MaskOctreeRasterExtractor() {
  // The flag goes up before the wait, so a running copy stops at its next piece instead of being
  // waited for to the end of the file.
  m_work->shouldCancel = true;
  WaitForBackgroundWork();
}

// With K 8, height 5 and level 3 there are 2 steps and the span is (4, 4, 4); with K 4 it is (4,
// 4, 1). At level 5 both give (1, 1, 1).
glm::vec3 MaskOctreeRasterExtractor::LevelVoxelSpan(int treeK, int pyramidHeight, int level) {
  const float steps = static_cast<float>(pyramidHeight - level);
  const float planar = std::pow(2.0f, steps);
  return glm::vec3(planar, planar, std::pow(static_cast<float>(treeK / 4), steps));
}

// May return null, so callers test the result before using it.
const VoxelProject* MaskOctreeRasterExtractor::CurrentProject() const {
  return m_core != nullptr ? BaseProject::ToVoxelProject(m_core->GetProject()) : nullptr;
}

// A bar given to the constructor wins over the room. The result may be null, and the copy then
// runs without progress.
IProgressBar* MaskOctreeRasterExtractor::ProgressBar() const {
  if (m_progress != nullptr) return m_progress;
  return m_core != nullptr ? m_core->GetRoom() : nullptr;
}

bool MaskOctreeRasterExtractor::InitAsReader() {
  const VoxelProject* project = CurrentProject();
  if (project == nullptr) return false;
  const ProjectIO::Project file = project->GetProjectFile();
  // The Core's extractor is made before any project is open.
  m_voxelSize = file.GetVoxelSize();
  // The reader is replaced under the lock because ReadBlock may be walking the old one on a
  // conversion worker.
  std::lock_guard<std::mutex> lock(m_readerMutex);
  return OpenReader(file);
}

bool MaskOctreeRasterExtractor::OpenReader(const ProjectIO::Project& project) {
  // Made before the validity test, so after any call m_maskReader is non-null and ForEachMaskBlock
  // can dereference it. A reader that did not open is caught there by IsOpen. Box reads and writes
  // keep an existing reader whatever project they are passed; InitAsReader replaces it.
  m_maskReader = std::make_unique<ProjectIO::MaskOctreeReader>();
  if (!project.Valid()) return false;
  m_maskReader->Init(project, project.GetDataType(), project.GetChannelCount(), project.GetBlockSize(),
                     project.GetFrameCount(), project.GetPyramidHeight());
  return m_maskReader->GetHasBlocks();
}

// Probes the box one block apart and crops what is found at each probe to the box and to the
// probed cell. False means the visitor stopped the walk; a reader that is not open gives true with
// nothing visited.
bool MaskOctreeRasterExtractor::ForEachMaskBlock(const ProjectIO::Project& project, int frame, int level,
                                                 const glm::vec3& offset, const glm::vec3& size,
                                                 const BlockVisitor& visit) {
  ProjectIO::MaskOctreeReader& reader = *m_maskReader;
  if (!reader.IsOpen()) return true;
  const int treeK = project.GetTreeK();
  const int height = project.GetPyramidHeight();
  const glm::vec3 blockSize(reader.GetBlockSize());
  // Full-resolution size of one block of `level`: 64 voxels with a span of 4 cover 256.
  const glm::vec3 extent = blockSize * LevelVoxelSpan(treeK, height, level);
  const glm::vec3 dimensions(project.GetProjectDimensionsInUnitVoxels());
  // One probe more than the size suggests, since a box need not start on a block border. With an
  // extent of 256, a box from 250 to 550 touches three cells: floor(300 / 256) + 2 = 3 probes, at
  // 250, 506 and 762. A box at most one voxel deep gets a single z probe.
  const glm::ivec3 probes(static_cast<int>(std::floor(size.x / extent.x)) + 2,
                          static_cast<int>(std::floor(size.y / extent.y)) + 2,
                          size.z > 1.0f ? static_cast<int>(std::floor(size.z / extent.z)) + 2 : 1);
  for (int iz = 0; iz < probes.z; ++iz) {
    for (int iy = 0; iy < probes.y; ++iy) {
      for (int ix = 0; ix < probes.x; ++ix) {
        const glm::vec3 probe = offset + glm::vec3(ix, iy, iz) * extent;
        const int64_t node = reader.GetLevelIndexByPoint(frame, level, probe);
        // Drops the surplus probes. For a box from 200 to 500 the third probe, at 712, falls in
        // the cell starting at 512, which lies past the box end.
        if (AnyAtOrBeyond(probe, dimensions) || AnyAtOrBeyond(reader.GetBlockOffset(frame, level, node), offset + size)) {
          continue;
        }
        // Passed in as the wanted level and changed by the reader to the level the block was found
        // at, which may be coarser.
        int found = level;
        ProjectIO::MaskBlock block = reader.GetBlockByPoint(frame, found, probe);
        // Counted before the validity test, because a damaged block may come without a raster and
        // would otherwise be skipped unnoticed.
        m_unreadBlocks += block.damaged ? 1 : 0;
        if (!block.raster.Valid()) continue;
        const glm::vec3 span = LevelVoxelSpan(treeK, height, found);
        // Only the probed block's own cell: a coarser block stands in for
        // the missing one, not for the stored blocks beside it.
        const glm::vec3 cell = reader.GetBlockOffset(frame, level, node);
        // From here on the bounds are relative to the found block, which for a coarser one starts
        // at its own offset and not at the probed cell's.
        const glm::vec3 low = glm::max(offset, cell) - block.offset;
        const glm::vec3 high = glm::min(offset + size, cell + extent) - block.offset;
        // At the wanted level a voxel partly past the end is left out. A coarser voxel that
        // reaches in is kept, as it still covers finer voxels of the box: an end of 10 with a span
        // of 4 gives 2 in the first case and 3 in the second. PlaceMaskPart cuts the overhang at
        // the cell.
        const glm::vec3 last = found == level ? glm::floor(high / span) : glm::ceil(high / span);
        const glm::ivec3 start(glm::max(glm::vec3(0.0f), glm::floor(low / span)));
        const glm::ivec3 end(glm::max(glm::vec3(0.0f), glm::min(blockSize, last)));
        const glm::ivec3 crop = end - start;
        if (glm::any(glm::greaterThanEqual(start, glm::ivec3(blockSize))) || glm::any(glm::lessThanEqual(crop, glm::ivec3(0)))) {
          continue;
        }
        // A whole block is visited as it is, without a copy.
        const bool whole = start == glm::ivec3(0) && crop == block.raster.GetSize();
        const Raster part = whole ? block.raster : block.raster.Crop(start, crop);
        if (!part.Valid()) continue;
        // The origin comes from the rounded-down start, so it can lie before the box: a box at 10
        // over a block at 0 with span 4 starts at voxel 2, origin 8. `visited` refers to locals of
        // this iteration, so a visitor must not keep it.
        const MaskBlockPart visited{block, part, level - found, start, block.offset + glm::vec3(start) * span,
                                    cell, cell + extent};
        if (!visit(visited)) return false;
      }
    }
  }
  return true;
}

// The checks build on one another: the project's height and frame count are read once it is known
// to be valid, and the voxel count is computed once level and box are in range.
std::string MaskOctreeRasterExtractor::MaskBoxRefusal(const ProjectIO::Project& project, int frame, int level,
                                                     const glm::vec3& offset, const glm::vec3& size) {
  if (!project.Valid()) return "the project is not open";
  const int height = project.GetPyramidHeight();
  if (level < 0 || level > height) {
    return "level " + std::to_string(level) + " is not one of the project's 0 to " + std::to_string(height);
  }
  if (frame < 0 || frame >= project.GetFrameCount()) {
    return "frame " + std::to_string(frame) + " is not one of the project's " +
           std::to_string(project.GetFrameCount());
  }
  // The sum is tested too, since an offset and a size that are each in range can still end beyond
  // it.
  if (!IsMaskBoxPosition(offset) || !IsMaskBoxPosition(size) || !IsMaskBoxPosition(offset + size)) {
    return "the box reaches past " + std::to_string(static_cast<int>(kMaskBoxRange)) +
           " voxels (or is not a number)";
  }
  // Has to follow the range test, because converting a NaN or a huge float to int is undefined.
  // The cast truncates: a size of 10 with a span of 4 holds 2 voxels, and a size of 3 holds none
  // and is refused.
  const glm::ivec3 voxels(size / LevelVoxelSpan(project.GetTreeK(), height, level));
  if (glm::any(glm::lessThanEqual(voxels, glm::ivec3(0)))) return "the box holds no voxel of the level";
  const uint64_t bytes = Raster::GetLengthFor(Raster::R16, voxels);
  if (bytes == 0 || bytes > MemoryBudget::Bytes()) {
    return "the box of " + std::to_string(voxels.x) + " x " + std::to_string(voxels.y) + " x " +
           std::to_string(voxels.z) + " voxels is larger than the " + std::to_string(MemoryBudget::Bytes()) +
           " bytes one raster may take";
  }
  return "";
}

Raster MaskOctreeRasterExtractor::GetCustomBlock(ProjectIO::Project project, int frame, int level, glm::vec3 offset,
                                                 glm::vec3 size) {
  const std::string refusal = MaskBoxRefusal(project, frame, level, offset, size);
  if (!refusal.empty()) {
    LOG_ERROR("The mask box is not read: %s.", refusal.c_str());
    return Raster();
  }
  const glm::vec3 span = LevelVoxelSpan(project.GetTreeK(), project.GetPyramidHeight(), level);
  // The same division as in MaskBoxRefusal, so the raster has exactly the dimensions whose byte
  // length was checked.
  Raster result = Raster::ConstructEmpty(Raster::R16, glm::ivec3(size / span));
  if (!result.Valid()) return result;
  FillCustomBlock(result, project, frame, level, offset, size);
  return result;
}

void MaskOctreeRasterExtractor::FillCustomBlock(Raster& result, const ProjectIO::Project& project, int frame,
                                                int level, const glm::vec3& offset, const glm::vec3& size) {
  const int treeK = project.GetTreeK();
  const glm::vec3 span = LevelVoxelSpan(treeK, project.GetPyramidHeight(), level);
  // Held for the whole walk, as the visitor works on blocks coming from the shared reader.
  std::lock_guard<std::mutex> lock(m_readerMutex);
  if (!m_maskReader) OpenReader(project);
  ForEachMaskBlock(project, frame, level, offset, size, [&](const MaskBlockPart& visited) {
    // Each level doubles the planar span, so a block found 2 levels coarser has its voxels
    // repeated 4 times along x and y. Along z that holds for K 8 alone.
    const int planar = 1 << visited.levelDiff;
    const glm::ivec3 factor(planar, planar, treeK == 8 ? planar : 1);
    // A coarser block stands in for its cell only: the stored blocks beside
    // it keep their voxels.
    const glm::ivec3 cellLow = MaskPartDestination(visited.cellLow, offset, span);
    const glm::ivec3 cellHigh = MaskPartDestination(visited.cellHigh, offset, span);
    PlaceMaskPart(result, visited.part, MaskPartDestination(visited.origin, offset, span), factor, cellLow, cellHigh);
    return true;
  });
}

bool MaskOctreeRasterExtractor::PutCustomBlock(VoxelProject* project, int frame, int level, glm::vec3 offset,
                                               const Raster& raster, std::set<uint64_t>& changedPaths) {
  if (project == nullptr) return false;
  return PutCustomBlock(project->GetProjectFile(), project->GetROIManager(), frame, level, offset, raster,
                        changedPaths);
}

bool MaskOctreeRasterExtractor::PutCustomBlock(ProjectIO::Project file, ROIManager* roi, int frame, int level,
                                               glm::vec3 offset, const Raster& raster,
                                               std::set<uint64_t>& changedPaths) {
  // Other voxel types are turned away because the copy reads the rows as 16-bit ids.
  if (!file.Valid() || !raster.Valid() || raster.GetDataType() != Raster::R16) return false;
  const glm::vec3 span = LevelVoxelSpan(file.GetTreeK(), file.GetPyramidHeight(), level);
  // The box is derived from the raster: 100 voxels at a span of 4 cover 400 full-resolution
  // voxels.
  const glm::vec3 size = glm::vec3(glm::ivec3(span)) * glm::vec3(raster.GetSize());
  const std::string refusal = MaskBoxRefusal(file, frame, level, offset, size);
  if (!refusal.empty()) {
    LOG_ERROR("The mask box is not written: %s.", refusal.c_str());
    return false;
  }
  DirectMaskBlockStore direct(file);
  uint64_t stored = 0;
  bool allStored = true;
  // Covers reading, changing and saving the blocks, so a ReadBlock on another thread waits until
  // the whole write is over.
  std::lock_guard<std::mutex> lock(m_readerMutex);
  if (!m_maskReader) OpenReader(file);
  const bool walked = ForEachMaskBlock(file, frame, level, offset, size, [&](const MaskBlockPart& visited) {
    VQASSERT(visited.levelDiff == 0, "Level diff is not zero");
    // Painted voxels over a coarser block are not added to `stored`, so the comparison after the
    // walk makes the call return false.
    if (visited.levelDiff != 0) return true;
    ProjectIO::MaskBlock& block = visited.block;
    // Changes the block as it was read and saves it whole, which is how voxels outside the box
    // keep their ids.
    stored += CopyIntoMaskBlock(raster, MaskPartDestination(visited.origin, offset, span), block.raster, visited.start,
                                visited.part.GetSize());
    const Raster record = ProjectIO::MaskFile::ToStoredBlock(block.raster);
    // The direct store is used without an ROI manager and also when the manager returns false for
    // the block.
    const bool saved = roi != nullptr && roi->SaveMaskBlock(block.timepoint, block.path, record, false)
                           ? true
                           : direct.Write(block.timepoint, block.path, record);
    // A failed save does not end the walk: the remaining blocks are still written and the failure
    // shows in the result.
    if (!saved) {
      LOG_ERROR("Failed saving mask block %d", block.path);
      allStored = false;
    }
    changedPaths.insert(static_cast<uint64_t>(block.path));
    return true;
  });
  const uint64_t painted = CountMaskedVoxels(raster);
  // Tests coverage, not saving: `stored` counts voxels copied into blocks, while allStored tracks
  // the saves. With 500 painted and 480 copied, 20 are reported; blocks already written stay
  // written.
  if (stored < painted) {
    LOG_WARNING("%llu painted voxels fall where the mask has no block at level %d; they are not stored.",
                static_cast<unsigned long long>(painted - stored), level);
    return false;
  }
  return walked && allStored;
}

Raster MaskOctreeRasterExtractor::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const VoxelProject* project = CurrentProject();
  const ROIManager* roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr) return Raster();
  const ProjectIO::Project file = project->GetProjectFile();
  // The ROI minimum is measured from the project's centre, so half the dimensions move it to the
  // corner the box positions count from. With dimensions 100, minimum -20 and voxel size 0.5 the
  // origin is 60, and an offset of 4 reads from 64.
  const glm::ivec3 origin = glm::ivec3(glm::trunc((file.GetProjectDimensions() * 0.5f + roi->GetMin()) / m_voxelSize)) + offset;
  // The pyramid height is the full-resolution level, where a voxel spans 1, so offset and size
  // need no scaling.
  return GetCustomBlock(file, frame, file.GetPyramidHeight(), glm::vec3(origin), glm::vec3(size));
}

glm::ivec3 MaskOctreeRasterExtractor::GetSize() const {
  const VoxelProject* project = CurrentProject();
  const ROIManager* roi = project != nullptr ? project->GetROIManager() : nullptr;
  // Rounded up so a partly covered last voxel counts: 10.2 over a voxel size of 0.5 gives 21.
  // Without a project or ROI manager the size is zero.
  return roi != nullptr ? glm::ivec3(glm::ceil(roi->GetROIDimensions() / m_voxelSize)) : glm::ivec3(0);
}

int MaskOctreeRasterExtractor::GetFrameCount() const {
  const VoxelProject* project = CurrentProject();
  return project != nullptr ? project->GetProjectFile().GetFrameCount() : 0;
}

// Tests and sets `running` under one lock, so two callers cannot both start. A true result must be
// matched by FinishBackgroundWork, or WaitForBackgroundWork and the destructor would block
// forever.
bool MaskOctreeRasterExtractor::TryStartBackgroundWork() {
  std::lock_guard<std::mutex> lock(m_work->mutex);
  if (m_work->running) return false;
  m_work->running = true;
  return true;
}

// Static and given the shared state, so the task can call it without holding the extractor. The
// result is stored in the same locked step that clears `running`, so a waiter sees both together.
void MaskOctreeRasterExtractor::FinishBackgroundWork(BackgroundWork& work, bool succeeded) {
  std::lock_guard<std::mutex> lock(work.mutex);
  work.running = false;
  work.succeeded = succeeded;
  work.finished.notify_all();
}

bool MaskOctreeRasterExtractor::WaitForBackgroundWork() {
  std::unique_lock<std::mutex> lock(m_work->mutex);
  // Returns at once when nothing runs; the result is then that of the last work, or false if there
  // was none.
  m_work->finished.wait(lock, [this] { return !m_work->running; });
  return m_work->succeeded;
}

bool MaskOctreeRasterExtractor::DuplicateVqkFile(const std::string& source, const std::string& destination) {
  const boost::filesystem::path from(source);
  const boost::filesystem::path to(destination);
  if (!NQ::FileSystem::IsFile(from, NQ::Location::WorkingDir)) {
    LOG_WARNING("The mask file %s is not copied: there is no such file.", source.c_str());
    return false;
  }
  if (NQ::FileSystem::IsFile(to, NQ::Location::WorkingDir)) {
    LOG_WARNING("The mask file %s is not copied: %s exists.", source.c_str(), destination.c_str());
    return false;
  }
  // Comes after the file tests, so their early returns have no running state to undo.
  if (!TryStartBackgroundWork()) {
    LOG_WARNING("A mask file copy or export is running; copying %s is refused.", source.c_str());
    return false;
  }
  // Cleared once this copy owns the work: earlier, it could wipe a cancel meant for the running
  // one; left out, an old request would stop the new copy.
  m_work->shouldCancel = false;
  IProgressBar* bar = ProgressBar();
  // Opened before the task is queued, so the updates and the closing it posts come after the
  // opening.
  if (bar != nullptr) bar->OpenProgressBar(kMaskCopyProgressText);
  // The task holds the shared work state and copies of the paths, not `this`.
  TaskManager::GetInstance().AddTaskToFront(new TaskManager::Task([work = m_work, source, destination, bar] {
    FinishBackgroundWork(*work, CopyMaskFile(*work, source, destination, bar));
  }));
  return true;
}

bool MaskOctreeRasterExtractor::CopyMaskFile(BackgroundWork& work, const std::string& source,
                                             const std::string& destination, IProgressBar* bar) {
  // The posted calls run later on the main thread through the raw pointer, possibly after the copy
  // has finished, so the bar has to outlive them.
  const auto post = [bar](std::function<void(IProgressBar&)> call) {
    if (bar != nullptr) TaskManager::GetInstance().RunOnMainThread([bar, call] { call(*bar); });
  };
  NQ::FileHandle in = NQ::FileSystem::OpenFile(boost::filesystem::path(source), NQ::IFile::FILE_READ,
                                               NQ::Location::WorkingDir);
  // The destination is opened once the source is, so an unreadable source does not create an empty
  // file.
  NQ::FileHandle out = in.Valid() ? NQ::FileSystem::OpenFile(boost::filesystem::path(destination),
                                                             NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir)
                                  : NQ::FileHandle();
  bool copied = in.Valid() && out.Valid();
  bool cancelled = false;
  const uint64_t total = in.Valid() ? in.GetSize() : 0;
  std::vector<char> piece(kMaskCopyPieceBytes);
  // An empty source skips the loop, which also keeps the fraction from dividing by zero, and
  // counts as copied once the flush succeeds.
  for (uint64_t written = 0; copied && written < total; ) {
    // The exchange takes the request back, so one cancel ends one copy.
    if (work.shouldCancel.exchange(false)) {
      cancelled = true;
      break;
    }
    const float fraction = static_cast<float>(written) / static_cast<float>(total);
    post([fraction](IProgressBar& progress) { progress.UpdateProgressBar(fraction); });
    // The last piece is shorter: 70000 bytes go as 32768, 32768 and 4464. Reading fewer bytes than
    // asked counts as a failure.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(total - written, kMaskCopyPieceBytes));
    size_t read = 0;
    copied = in.Read(piece.data(), length, &read) && read == length && out.Write(piece.data(), length);
    written += length;
  }
  // The last piece is still buffered: a full disk shows only here.
  copied = copied && out.Flush();
  // Closed before the deletion below, since some systems refuse to delete an open file.
  out.Close();
  if (!copied) LOG_ERROR("Duplicating the mask file %s into %s failed.", source.c_str(), destination.c_str());
  // The existence test covers a destination that could not be opened and so may not be there.
  if ((cancelled || !copied) && NQ::FileSystem::IsFile(boost::filesystem::path(destination), NQ::Location::WorkingDir)) {
    NQ::FileSystem::Delete(boost::filesystem::path(destination), NQ::Location::WorkingDir);
  }
  post([](IProgressBar& progress) { progress.CloseProgressBar(); });
  // Cancelling leaves `copied` true, which is why it logs no error above and has to be tested
  // separately here.
  return copied && !cancelled;
}

DataProvider GetMaskOctreeDataProvider(Core* core) {
  auto extractor = std::make_shared<MaskOctreeRasterExtractor>(core);
  // On success the provider shares ownership of the extractor; otherwise the extractor is
  // destroyed on return.
  return extractor->InitAsReader() ? DataProvider(extractor) : DataProvider();
}
