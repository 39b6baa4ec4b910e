// MeshManager's surface extraction: one job per block of the chosen level,
// the GPU pass on the render thread, marching cubes on the workers, the
// merge by the last block, one mesh job per id or component and the upload
// into the mesh set; and the saving of the new meshes.
#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <thread>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshextractionjob.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshmanager/paddedblock.h"
#include "foundation/meshset/mappedmeshbuffers.h"
#include "foundation/voxels/filters/maskidfilter.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/walkslabs.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "misc/colorpalette.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqscene/nqvertexbuffers.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr std::chrono::milliseconds kBlockReadLongestPause{100};
constexpr double kDefaultBlockWaitSeconds = 60.0;
constexpr float kEightBitToSixteenBit = 256.0f;
// From this many bytes of vertices and indices a new mesh's buffers are
// made while it is welded: below it the driver's own upload is quick.
constexpr uint64_t kReservedUploadBytes = uint64_t{8} << 20;
constexpr uint64_t kGeneratedVertexBytes = 16;
constexpr uint64_t kLongIndexBytes = 4;

// A block of the run's frame, read on the calling worker when the cache
// lacks it: asked of the project's loader, the worker would sleep while
// another thread reads it, and at a run's start every worker did. One the
// project cannot read so (memory short for it, or blocks served only
// through the loader) is queued on the loader, and its caller waits.
Raster ReadBlockForWalk(ProjectIO::Project& project, int frame, int64_t node) {
  Raster raster = project.GetBlockNow(frame, node);
  if (raster.Valid() || project.IsBlockDamaged(frame, node)) return raster;
  return project.GetBlock(frame, node, true, [] { return true; });
}

double BlockWaitSeconds() {
  const int seconds = ConfigManager::GetIntVariable("meshBlockWaitSeconds");
  return seconds > 0 ? static_cast<double>(seconds) : kDefaultBlockWaitSeconds;
}

// Bytes of one channel of the voxels the GPU pass writes.
int32_t ExtractionBytesPerChannel(bool split, ProjectIO::DataType type) {
  if (split) return 2;
  switch (type) {
    case ProjectIO::UINT16:
    case ProjectIO::HALF_FLOAT: return 2;
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT: return 4;
    default: return 1;
  }
}

// One channel as 16-bit samples. Outside a segmentation 8-bit values take
// the high byte, as a texture reads them (255 becomes 65280): the render's
// thresholds then keep their meaning, and the values match the intensity
// list of an 8-bit project, which the project shifts the same way. In a
// segmentation the values are labels and stay as they are: label k of an
// 8-bit volume is found as k, as in a 16-bit one.
Raster ChannelAs16Bit(const Raster& raster, int channel, bool labels) {
  const bool single = Raster::GetChannelCount(raster.GetDataType()) == 1;
  // Widened, a 32-bit label keeps its top half and a float label is scaled
  // to the 16-bit range (label 3 read as 0, 65541 as 1): such labels are ids
  // by value, and one that is no id an extraction asks for reads as 0.
  if (labels && Raster::GetSampleSize(raster.GetDataType()) == 4) {
    return MaskIdFilter::LabelsAsIds(single ? raster : raster.ExtractChannel(channel), ProjectIO::SampleMapping());
  }
  // A single channel is widened as it is, without a copy of it first.
  const Raster widened = single ? raster.ConvertTo16Bit() : raster.ExtractChannel(channel).ConvertTo16Bit();
  if (labels || Raster::GetSampleSize(raster.GetDataType()) != 1) return widened;
  return widened.LinearTransform(kEightBitToSixteenBit, 0.0f);
}

// In a segmentation the mask pass writes each voxel's own 16-bit label, and
// 0 outside the extraction box and beyond its cut faces. The labels of a
// block (with its padding layers, as far as they lie in the volume) wholly
// inside the box and cut nowhere therefore come back unchanged; on a
// software rasteriser the pass is most of an extraction's time.
bool MaskPassKeepsLabels(const MeshExtractionRun& run, const MeshExtractionBlock& block) {
  if (!run.segmentationMode || !run.SplitsById()) return false;
  if (std::any_of(std::begin(block.faces), std::end(block.faces), [](bool cut) { return cut; })) return false;
  for (int axis = 0; axis < 3; ++axis) {
    // A zero layer before the volume's low face stays zero in the pass.
    if (block.blockStart[axis] == 0 && block.box.min[axis] < run.extractionBox.min[axis]) return false;
    if (std::min(block.box.max[axis], 1.0f) > run.extractionBox.max[axis]) return false;
  }
  return true;
}

// One label of an 8-bit segmentation is walked on the block's own bytes:
// widened, each voxel would keep its value, so the walk finds the same
// voxels in half the bytes.
bool WalksEightBitLabel(const MeshExtractionRun& run, Raster::DataType type) {
  if (!run.segmentationMode || !run.SplitsById() || run.idsAreBitFlags || type != Raster::R8) return false;
  return !run.ids.empty() &&
         std::all_of(run.ids.begin(), run.ids.end(), [&](uint16_t id) { return id == run.ids.front(); });
}

// The padded block as the walk (or first the mask pass) reads it: split by
// id, one 16-bit channel unless its own bytes serve; and whether the pass
// has anything to change.
void ReadyVoxelsForWalk(const MeshExtractionRun& run, MeshExtractionBlock& block) {
  block.channel = run.channel;
  block.bytesPerChannel = ExtractionBytesPerChannel(run.SplitsMask(), run.project.GetDataType());
  const Raster::DataType type = block.padded.GetDataType();
  const bool labelsKept = MaskPassKeepsLabels(run, block);
  const bool eightBit = WalksEightBitLabel(run, type) && (labelsKept || run.maskShader == nullptr);
  if (!eightBit && !run.ids.empty() && run.SplitsById() && type != Raster::R16 && type != Raster::RHF) {
    block.padded = ChannelAs16Bit(block.padded, std::clamp(run.channel, 0, Raster::GetChannelCount(type) - 1),
                                  run.segmentationMode);
    block.channel = 0;
  }
  const bool walkedAsStored = eightBit || block.padded.GetDataType() == Raster::R16;
  block.runsMaskPass = run.maskShader != nullptr && !(labelsKept && walkedAsStored);
}

glm::vec3 ColorOfPackedMask(uint32_t packed) {
  return glm::vec3(static_cast<float>(packed & 0xFFu), static_cast<float>((packed >> 8) & 0xFFu),
                   static_cast<float>((packed >> 16) & 0xFFu));
}

// The cubes of the block's walk in its padded raster, from the zero layer
// before a low face of the volume.
ExtractionRegion WalkRegion(const MeshExtractionBlock& block) {
  const BlockVoxelRegion& r = block.voxelRegion;
  const glm::ivec3& start = block.blockStart;
  return ExtractionRegion{r[0] - start.x, r[1] - start.y, r[2] - start.z, r[3], r[4], r[5]};
}

// A task whose work may set the task's own completion.
TaskManager::Task* TaskWithCompletionSlot(std::function<void(TaskManager::Task&)> work) {
  auto slot = std::make_shared<TaskManager::Task*>(nullptr);
  auto* task = new TaskManager::Task([slot, work = std::move(work)] { work(**slot); });
  *slot = task;
  return task;
}

}  // namespace

VoxelProject* MeshManager::OwningVolumeProject(const MeshSet& set) const {
  if (m_core == nullptr) return nullptr;
  if (set.IsAttached()) return m_core->GetAttachedProject();
  return dynamic_cast<VoxelProject*>(m_core->GetProject());
}

void MeshManager::StartExtraction(const ProjectIO::Project& project, NQ::Shader* program,
                                  const std::vector<uint16_t>& values, int timePoint, bool flag,
                                  const std::shared_ptr<MeshSet>& meshSet) {
  const bool positiveMask = ConfigManager::GetBoolVariable("positiveMask");
  if (values.empty() && positiveMask) return;
  if (meshSet == nullptr || !project.Valid()) {
    Log(0, "The surface extraction needs an opened project and its mesh set; nothing is extracted.");
    return;
  }
  m_stopExtraction = false;
  m_stopUpload = false;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_idsWithoutSurface.clear();
    m_unreadBlocks = 0;
    m_lastExtractionFailed = false;
  }
  VoxelProject* owner = OwningVolumeProject(*meshSet);
  const std::shared_ptr<DenseVoxelRenderer> renderer = owner != nullptr ? owner->GetDVR().lock() : nullptr;
  auto run = std::make_shared<MeshExtractionRun>();
  run->meshSet = meshSet;
  run->project = project;
  // Without the renderer there is no mask to apply: the stored voxels are
  // walked as they are.
  run->maskShader = renderer != nullptr ? program : nullptr;
  run->frame = timePoint;
  run->positiveMask = positiveMask;
  m_connectedComponents = ConfigManager::GetBoolVariable("mcConnectedComponents");
  m_simplify = ConfigManager::GetBoolVariable("mcSimpl");
  m_idsAreBitFlags = flag;
  run->connectedComponents = m_connectedComponents;
  run->simplify = m_simplify;
  run->idsAreBitFlags = m_idsAreBitFlags;
  run->segmentationMode = m_segmentationMode;
  run->smoothness = std::max(0, m_smoothness);
  run->channel = m_meshChannel;
  run->treeK = project.GetTreeK();
  run->extractionBox = NodeBox{m_roiMin, m_roiMax};
  run->blockWaitSeconds = BlockWaitSeconds();
  run->maskPreview = renderer != nullptr && renderer->GetMaskPreviewFlag();
  OctreeDriver* octree = owner != nullptr ? owner->GetOctree() : nullptr;
  const bool levelFixed = octree != nullptr && octree->GetIsLevelFixed();
  m_extractionLevel = MeshExtractionPlan::ChooseLevel(run->maskPreview, levelFixed,
                                                      levelFixed ? octree->GetFixedLevel() : 0, run->treeK,
                                                      m_extractionLevel, project.GetPyramidHeight());
  run->level = MeshExtractionPlan::DescribeLevel(m_extractionLevel, run->treeK);
  m_levelScale = run->level.levelScale;
  m_rasterResults.Reset(run->SplitsById());
  run->ids = run->SplitsById() ? MeshExtractionPlan::IdsWithSlots(values, m_rasterResults.SlotCount())
                               : values;
  for (uint16_t id : run->ids) run->maskColors[id] = owner != nullptr ? owner->GetMaskColorByID(id) : 0u;
  run->meshName = project.GetProjectName() + "_" + NQ::FileSystem::GenDateTimeSecStr();
  meshSet->SetTransform(glm::mat4(1.0f));
  QueueBlockJobs(run);
}

void MeshManager::QueueBlockJobs(const std::shared_ptr<MeshExtractionRun>& run) {
  const ExtractionLevel& level = run->level;
  const std::vector<NodeBox> boxes = MeshExtractionPlan::LevelBoxes(level.level, run->treeK);
  run->queuedBlocks = static_cast<int32_t>(std::count_if(boxes.begin(), boxes.end(), [&](const NodeBox& box) {
    return MarchingCubes::BoxesOverlap(box, run->extractionBox);
  }));
  {
    // One unit per block in the box, and a guard unit that keeps the count
    // above the unfinished blocks until the merge takes over. The blocks
    // outside the box are never counted: a block queued before they left
    // the count could finish before them, and the merge would never start.
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pendingCount = run->queuedBlocks + 1;
  }
  // The pool's workers and the thread that waits for the run.
  run->walkThreads = static_cast<int>(m_taskManager->GetWorkerThreadIds().size()) + 1;
  int32_t queued = 0;
  for (int32_t i = 0; i < level.blockCount; ++i) {
    const NodeBox& box = boxes[static_cast<size_t>(i)];
    if (!MarchingCubes::BoxesOverlap(box, run->extractionBox)) continue;
    auto block = std::make_shared<MeshExtractionBlock>();
    block->run = run;
    block->index = level.firstIndex + i;
    block->box = box;
    block->region = MarchingCubes::GetRoiInNode(run->extractionBox, box, level.levelScale, block->faces);
    block->firstRead = std::chrono::steady_clock::now();
    QueueBlockRead(block);
    Log(0, "Raster %d has been pushed to queue.", block->index);
    ++queued;
  }
  if (queued == 0) {
    Log(0, "No mesh was found.");
    AddMeshIOProgress(-1);
  }
}

void MeshManager::QueueBlockRead(const std::shared_ptr<MeshExtractionBlock>& block) {
  m_taskManager->AddTask(TaskWithCompletionSlot([this, block](TaskManager::Task& task) {
    if (m_stopExtraction) {
      StopBlock(*block);
      return;
    }
    try {
      LoadRasterForMesh(block, task);
    } catch (const std::exception& error) {
      FailBlock(*block, error.what());
    }
  }));
}

void MeshManager::LoadRasterForMesh(const std::shared_ptr<MeshExtractionBlock>& block, TaskManager::Task& task) {
  MeshExtractionRun& run = *block->run;
  Raster raster = ReadBlockForWalk(run.project, run.frame, block->index);
  if (!raster.Valid()) {
    if (!FailIfDamaged(*block, block->index)) WaitForBlock(block);
    return;
  }
  const glm::ivec3 size = raster.GetSize();
  block->voxelRegion = MeshExtractionPlan::VoxelRegion(size, block->region);
  // Every neighbour is asked for before the block waits, so that those
  // queued on the loader are read together, and the padding is made once,
  // when all are in.
  NeighbourRasters neighbours;
  int64_t damaged = -1;
  if (!ReadNeighbours(*block, size, neighbours, damaged)) {
    if (damaged < 0 || !FailIfDamaged(*block, damaged)) WaitForBlock(block);
    return;
  }
  Log(0, "Raster %d has been loaded.", block->index);
  block->origin = MeshExtractionPlan::BlockOrigin(size, block->box, run.level.level, run.treeK);
  block->levelSize = MeshExtractionPlan::LevelSize(size, run.level.level, run.treeK);
  for (int axis = 0; axis < 3; ++axis) {
    block->blockStart[axis] = block->origin[axis] == 0 && block->voxelRegion[axis] == 0 ? 1 : 0;
  }
  block->padded = PaddedBlock::Make(raster, block->blockStart, neighbours);
  if (!block->padded.Valid()) throw std::bad_alloc();
  // The box grows by the padding voxels on each axis.
  for (int axis = 0; axis < 3; ++axis) {
    const float voxel = (block->box.max[axis] - block->box.min[axis]) / static_cast<float>(size[axis]);
    block->box.max[axis] += voxel;
    block->box.min[axis] -= voxel * static_cast<float>(block->blockStart[axis]);
    block->voxelRegion[axis] += block->blockStart[axis];
    block->voxelRegion[axis + 3] += block->blockStart[axis];
  }
  ReadyVoxelsForWalk(run, *block);
  // Without a pass the render thread has nothing to do for the block: its
  // walk follows the read on this worker.
  if (!block->runsMaskPass) {
    WalkBlock(block);
    return;
  }
  task.SetCompletion([this, block] {
    try {
      PrepareRasterOnGPU(block);
    } catch (const std::exception& error) {
      FailBlock(*block, error.what());
    }
  });
}

bool MeshManager::ReadNeighbours(const MeshExtractionBlock& block, const glm::ivec3& size,
                                 NeighbourRasters& neighbours, int64_t& damaged) {
  MeshExtractionRun& run = *block.run;
  bool allRead = true;
  for (int direction = 0; direction < int(neighbours.size()); ++direction) {
    if (!MeshExtractionPlan::NeedsNeighbour(block.voxelRegion, size, direction)) continue;
    const int32_t neighbour = MeshExtractionPlan::NeighbourBlock(block.index, direction, run.treeK);
    if (neighbour < 0) continue;  // outside the volume: the padding stays zero
    neighbours[direction] = ReadBlockForWalk(run.project, run.frame, neighbour);
    if (neighbours[direction].Valid()) continue;
    allRead = false;
    if (damaged < 0 && run.project.IsBlockDamaged(run.frame, neighbour)) damaged = neighbour;
  }
  return allRead;
}

bool MeshManager::FailIfDamaged(const MeshExtractionBlock& block, int64_t node) {
  const MeshExtractionRun& run = *block.run;
  if (!run.project.IsBlockDamaged(run.frame, node)) return false;
  FailBlock(block, ("block " + std::to_string(node) + "'s record is damaged").c_str());
  return true;
}

void MeshManager::WaitForBlock(const std::shared_ptr<MeshExtractionBlock>& block) {
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - block->firstRead).count();
  if (waited >= block->run->blockWaitSeconds) {
    Log(0, "Raster %d was not read within %.0f seconds; it is counted as holding no surface.", block->index,
        block->run->blockWaitSeconds);
    {
      std::lock_guard<std::mutex> lock(m_pendingMutex);
      ++m_unreadBlocks;
    }
    FinishBlock(block->run);
    return;
  }
  // Back to the end of the queue, so that other blocks go first; the pause
  // grows so that a slow read is not asked for in a tight loop.
  std::this_thread::sleep_for(block->pause);
  block->pause = std::min(block->pause * 2, kBlockReadLongestPause);
  QueueBlockRead(block);
}

void MeshManager::PrepareRasterOnGPU(const std::shared_ptr<MeshExtractionBlock>& block) {
  MeshExtractionRun& run = *block->run;
  VoxelProject* owner = OwningVolumeProject(*run.meshSet);
  const std::shared_ptr<DenseVoxelRenderer> renderer = owner != nullptr ? owner->GetDVR().lock() : nullptr;
  if (renderer != nullptr) {
    int32_t range[6];
    for (int axis = 0; axis < 3; ++axis) {
      range[axis] = block->faces[axis] ? block->voxelRegion[axis] : -1;
      range[axis + 3] = block->faces[axis + 3] ? block->voxelRegion[axis + 3] : -1;
    }
    VolumeTexture mask = run.maskPreview ? owner->GetOctree()->GetMaskOctreeVoxelGrid(block->index)
                                         : renderer->GetMaskVolume();
    if (run.maskPreview && !mask.IsValid()) mask = owner->GetOctree()->GetMaskBlockFromFile(block->index);
    MarchingCubes::PrepareMaskShader(block->padded, run.maskShader, mask, range, run.extractionBox, block->box,
                                     block->blockStart, block->channel, block->bytesPerChannel, run.SplitsMask(),
                                     run.segmentationMode, run.maskPreview);
  }
  m_taskManager->AddTask([this, block] {
    try {
      WalkBlock(block);
    } catch (const std::exception& error) {
      FailBlock(*block, error.what());
    }
  });
}

void MeshManager::WalkBlock(const std::shared_ptr<MeshExtractionBlock>& block) {
  const MeshExtractionRun& run = *block->run;
  const ExtractionRegion region = WalkRegion(*block);
  const int slabs = WalkSlabs::Count(run.queuedBlocks, run.walkThreads, region.z1 - region.z0);
  if (slabs > 1) Log(0, "Raster %d is walked in %d slabs.", block->index, slabs);
  // The other slabs go to the pool first, so that the workers take them
  // while this thread walks the first.
  for (int slab = 1; slab < slabs; ++slab) QueueSlabWalk(block, slab, slabs);
  WalkSlab(*block, 0, slabs);
}

void MeshManager::QueueSlabWalk(const std::shared_ptr<MeshExtractionBlock>& block, int slab, int slabs) {
  {
    // The block's own unit is still out, so the count cannot meet the
    // guard unit before this slab is done.
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    ++m_pendingCount;
  }
  try {
    m_taskManager->AddTask([this, block, slab, slabs] {
      if (m_stopExtraction) {
        StopBlock(*block);
        return;
      }
      WalkSlab(*block, slab, slabs);
    });
  } catch (const std::bad_alloc&) {
    // Without room for the task the slab is walked here.
    WalkSlab(*block, slab, slabs);
  }
}

void MeshManager::WalkSlab(const MeshExtractionBlock& block, int slab, int slabs) {
  try {
    const MeshExtractionRun& run = *block.run;
    ExtractionRegion region = WalkRegion(block);
    const WalkLayers layers = WalkSlabs::Slab(WalkLayers{region.z0, region.z1}, slab, slabs);
    region.z0 = layers.first;
    region.z1 = layers.last;
    // Each slab's result is a raster of its own: the vertices of the layer
    // two slabs share have one key, and the weld makes them one.
    const glm::ivec3 rasterOrigin = block.origin - block.blockStart;
    if (run.SplitsById() && !run.ids.empty()) {
      MarchingCubes::ExtractSurfacePerLabel(block.padded, region, run.ids, rasterOrigin, block.levelSize,
                                            m_rasterResults, run.idsAreBitFlags);
    } else {
      MarchingCubes::ExtractSurface(block.padded, region, rasterOrigin, block.levelSize, m_rasterResults,
                                    block.bytesPerChannel * block.channel);
    }
  } catch (const std::exception& error) {
    FailBlock(block, error.what());
    return;
  }
  FinishBlock(block.run);
}

void MeshManager::StopBlock(const MeshExtractionBlock& block) {
  block.run->stopped = true;
  FinishBlock(block.run);
}

void MeshManager::FailBlock(const MeshExtractionBlock& block, const char* what) {
  Log(2, "Raster %d could not be extracted: %s", block.index, what);
  block.run->failed = true;
  FinishBlock(block.run);
}

void MeshManager::FinishBlock(const std::shared_ptr<MeshExtractionRun>& run) {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    --m_pendingCount;
    last = m_pendingCount == 1;
  }
  if (!last) return;
  // Every ending logs before it gives its unit back: whoever waits for the
  // manager to turn idle finds the line written.
  if (run->stopped) {
    Log(0, "The surface extraction was stopped; no mesh was made.");
    NoteIdsWithoutSurface(*run, run->ids);
    AddMeshIOProgress(-1);
    return;
  }
  if (run->failed) {
    NoteExtractionError("The surface extraction ended after an error; no mesh was made.");
    NoteIdsWithoutSurface(*run, run->ids);
    AddMeshIOProgress(-1);
    return;
  }
  try {
    MergeRun(run);
  } catch (const std::exception& error) {
    NoteExtractionError(std::string("The surface extraction ended after an error in the merge: ") + error.what());
    NoteIdsWithoutSurface(*run, run->ids);
    AddMeshIOProgress(-1);
  }
}

void MeshManager::NoteIdsWithoutSurface(const MeshExtractionRun& run, const std::vector<uint16_t>& ids) {
  if (!run.SplitsById()) return;
  // After a failure or a stop the ids were not found empty: the line that
  // ended the run says why they have no mesh.
  if (!run.failed && !run.stopped && !LastExtractionFailed()) {
    for (const uint16_t id : ids) {
      Log(1, "%s %u gave no surface", run.segmentationMode ? "Label" : "Mask id", static_cast<unsigned>(id));
    }
  }
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  m_idsWithoutSurface.insert(m_idsWithoutSurface.end(), ids.begin(), ids.end());
}

std::vector<uint16_t> MeshManager::GetIdsWithoutSurface() const {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_idsWithoutSurface;
}

int32_t MeshManager::GetUnreadBlockCount() const {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_unreadBlocks;
}

bool MeshManager::LastExtractionFailed() const {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_lastExtractionFailed;
}

int32_t MeshManager::GetLastSaveFailureCount() const {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_lastSaveFailures;
}

void MeshManager::NoteExtractionError(const std::string& what) {
  Log(2, "%s", what.c_str());
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  m_lastExtractionFailed = true;
}

void MeshManager::MergeRun(const std::shared_ptr<MeshExtractionRun>& run) {
  const bool anyTriangles =
      std::any_of(m_rasterResults.counts.begin(), m_rasterResults.counts.end(), [](int32_t n) { return n > 0; });
  if (!anyTriangles) {
    Log(0, "No mesh was found.");
    NoteIdsWithoutSurface(*run, run->ids);
    AddMeshIOProgress(-1);
    return;
  }
  Log(0, "merging per raster results");
  const glm::mat4 scale = MeshExtractionPlan::ScaleMatrix(run->project.GetPyramidHeight(), run->level.level,
                                                          run->treeK, run->project.GetVoxelSize());
  if (run->connectedComponents) {
    QueueComponentMeshes(run, scale);
  } else {
    QueueIdMeshes(run, scale);
  }
}

std::shared_ptr<ExtractedMesh> MeshManager::MergeSlot(const MeshExtractionRun& run, bool components,
                                                      uint16_t id) const {
  // The weld's own vertices keep their places: their normals are summed as
  // the weld goes, on every core (the other ids' meshes, when there are
  // any, share them).
  if (!run.simplify && run.smoothness == 0) {
    return MarchingCubes::MergeRasterResultsWithNormals(m_rasterResults, components, id);
  }
  std::shared_ptr<ExtractedMesh> mesh =
      run.simplify ? MarchingCubes::MergeAndSimplifyRasterResults(m_rasterResults, components, id)
                   : MarchingCubes::MergeRasterResults(m_rasterResults, components, id);
  MarchingCubes::SmoothMesh(*mesh, static_cast<uint32_t>(run.smoothness));
  mesh->ComputePackedNormals(0);
  return mesh;
}

void MeshManager::QueueIdMeshes(const std::shared_ptr<MeshExtractionRun>& run, const glm::mat4& scale) {
  // Without splitting every voxel went to the one surface of id 1.
  const std::vector<uint16_t> ids = run->SplitsById() && !run->ids.empty() ? run->ids : std::vector<uint16_t>{1};
  AddMeshIOProgress(static_cast<int>(ids.size()) - 1);
  // The ids' slots are independent: each id's weld and mesh are a task of
  // their own, so they run on every worker at once instead of one after
  // another on the worker that finished the last block. Its buffers are
  // asked of the render thread before the task is queued: a render thread
  // that takes the pool's tasks while it waits (RunUntilIdle) then maps
  // them before it can take the weld, which would leave the map behind it.
  for (uint16_t id : ids) {
    const std::shared_ptr<MappedMeshBuffers> reserved = ReserveMeshBuffers(*run, id);
    try {
      m_taskManager->AddTask([this, run, scale, id, reserved] {
        try {
          MakeIdMesh(run, scale, id, reserved);
        } catch (const std::exception& error) {
          NoteExtractionError("The mesh of id " + std::to_string(id) + " could not be made: " + error.what());
          NoteIdsWithoutSurface(*run, {id});
          AddMeshIOProgress(-1);
        }
      });
    } catch (...) {
      AbandonMeshBuffers(reserved);
      throw;
    }
  }
}

void MeshManager::MakeIdMesh(const std::shared_ptr<MeshExtractionRun>& run, const glm::mat4& scale, uint16_t id,
                             const std::shared_ptr<MappedMeshBuffers>& reserved) {
  std::shared_ptr<ExtractedMesh> mesh;
  try {
    mesh = MergeSlot(*run, false, id);
  } catch (...) {
    AbandonMeshBuffers(reserved);
    throw;
  }
  // Freed once the mesh's upload is queued, off the way to its drawing;
  // out of the store already, so a run started meanwhile cannot meet them.
  const RasterResultStore::SlotLists welded = m_rasterResults.TakeSlot(size_t(id) - 1);
  if (mesh->vertexCount == 0 || mesh->triangleCount == 0) {
    AbandonMeshBuffers(reserved);
    NoteIdsWithoutSurface(*run, {id});
    AddMeshIOProgress(-1);
    return;
  }
  const auto found = run->maskColors.find(id);
  const uint32_t packed = found != run->maskColors.end() ? found->second : 0u;
  AddMeshForMaskID(run->meshSet, mesh, id, MeshExtractionPlan::MeshName(run->meshName, id), packed, scale, reserved);
}

std::shared_ptr<MappedMeshBuffers> MeshManager::ReserveMeshBuffers(const MeshExtractionRun& run, uint16_t id) {
  const size_t slot = size_t(id) - 1;
  if (run.simplify || slot >= m_rasterResults.triangleLists.size()) return nullptr;
  // The weld keeps every triangle and shares the vertices the rasters'
  // maps have in common: the maps' sizes bound the vertices.
  uint64_t triangles = 0;
  uint64_t vertices = 0;
  for (const EdgeTriangleList& list : m_rasterResults.triangleLists[slot]) triangles += list.size();
  for (const EdgeVertexMap& map : m_rasterResults.vertexMaps[slot]) vertices += map.Size();
  const uint64_t vertexBytes = vertices * kGeneratedVertexBytes;
  const uint64_t indexBytes = 3 * triangles * kLongIndexBytes;
  if (vertices <= uint64_t(SurfaceMesh::kMaxShortIndexVertices) || vertexBytes + indexBytes < kReservedUploadBytes) {
    return nullptr;
  }
  auto reserved = std::make_shared<MappedMeshBuffers>(vertexBytes, indexBytes, int(kLongIndexBytes));
  m_taskManager->RunOnMainThread([reserved] {
    // Where the buffers take the surface mesh's own arrays as their stores
    // nothing is mapped: the upload then shares them and copies nothing.
    if (!NQ::VertexBuffers::CanShareStores()) reserved->Map();
  });
  return reserved;
}

void MeshManager::AbandonMeshBuffers(const std::shared_ptr<MappedMeshBuffers>& reserved) {
  if (reserved != nullptr) m_taskManager->RunOnMainThread([reserved] { reserved->Abandon(); });
}

void MeshManager::AddMeshForMaskID(const std::shared_ptr<MeshSet>& set, const std::shared_ptr<ExtractedMesh>& mesh,
                                   uint16_t id, const std::string& name, uint32_t packedColor,
                                   const glm::mat4& scale, const std::shared_ptr<MappedMeshBuffers>& reserved) {
  try {
    const glm::vec3 colour = packedColor != 0 ? ColorOfPackedMask(packedColor) : GetVec3Color(id);
    // The surface mesh takes the weld's arrays over, scaling them in place
    // on every core, instead of copying them.
    AddCreatedMesh(set, name, MakeSurfaceMesh(mesh, name, &scale), colour, reserved);
  } catch (const std::exception& error) {
    AbandonMeshBuffers(reserved);
    NoteExtractionError("The mesh " + name + " could not be made: " + error.what());
    AddMeshIOProgress(-1);
  }
}

void MeshManager::QueueComponentMeshes(const std::shared_ptr<MeshExtractionRun>& run, const glm::mat4& scale) {
  std::shared_ptr<ExtractedMesh> mesh = MergeSlot(*run, true, 1);
  // Out of the store, and freed once the components' meshes are queued.
  const RasterResultStore::SlotLists welded = m_rasterResults.TakeSlot(0);
  TransformMeshVertices(*mesh, scale, false, 0);
  auto components = std::make_shared<std::vector<std::shared_ptr<ExtractedMesh>>>(
      MarchingCubes::SplitComponents(*mesh));
  AddMeshIOProgress(static_cast<int>(components->size()) - 1);
  if (components->empty()) Log(0, "No mesh was found.");
  for (size_t j = 0; j < components->size(); ++j) {
    const std::string name = MeshExtractionPlan::MeshName(run->meshName, static_cast<int>(j));
    m_taskManager->AddTask([this, run, components, j, name] {
      try {
        AddCreatedMeshByIndex(run->meshSet, name, MakeSurfaceMesh((*components)[j], name), static_cast<int>(j));
      } catch (const std::exception& error) {
        NoteExtractionError("The mesh " + name + " could not be made: " + error.what());
        AddMeshIOProgress(-1);
      }
    });
  }
}

void MeshManager::AddCreatedMesh(const std::shared_ptr<MeshSet>& set, const std::string& name,
                                 const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& colour,
                                 const std::shared_ptr<MappedMeshBuffers>& reserved) {
  QueueCreatedMeshUpload(set, name, mesh, colour, reserved);
}

void MeshManager::AddCreatedMeshByIndex(const std::shared_ptr<MeshSet>& set, const std::string& name,
                                        const std::shared_ptr<SurfaceMesh>& mesh, int paletteIndex) {
  QueueCreatedMeshUpload(set, name, mesh, GetVec3Color(paletteIndex), nullptr);
}

void MeshManager::QueueCreatedMeshUpload(const std::shared_ptr<MeshSet>& set, const std::string& name,
                                         const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& colour,
                                         const std::shared_ptr<MappedMeshBuffers>& reserved) {
  glm::vec3 min(0.0f);
  glm::vec3 max(0.0f);
  mesh->GetBoundingBox(min, max);
  mesh->SetNew(true);
  set->AddPendingMesh(name, min, max);
  m_taskManager->AddTask(TaskWithCompletionSlot([this, set, name, mesh, colour, reserved](TaskManager::Task& task) {
    // Buffers the render thread has mapped meanwhile are filled here, on
    // every core, instead of on the render thread.
    if (reserved != nullptr && reserved->IsMapped()) mesh->FillMapped(*reserved);
    task.SetCompletion(
        [this, set, name, mesh, colour, reserved] { FinishCreatedMeshUpload(*set, name, mesh, colour, reserved); });
  }));
}

void MeshManager::FinishCreatedMeshUpload(MeshSet& set, const std::string& name,
                                          const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& colour,
                                          const std::shared_ptr<MappedMeshBuffers>& reserved) {
  if (m_stopUpload) {
    if (reserved != nullptr) reserved->Abandon();
    AddMeshIOProgress(-1);
    return;
  }
  SetNewMeshColor(name, colour);
  if (reserved != nullptr) {
    mesh->UploadMapped(*reserved);
  } else {
    mesh->Upload(false);
  }
  set.AddMesh(mesh);
  set.OnMeshArrived(name, true);
  int32_t left = 0;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    left = --m_pendingCount;
  }
  Log(0, "A new mesh is pushed to video memory.");
  if (left == 0) Log(0, "All new meshes loaded.");
}

// The meshes one SaveNewMeshes call stores and whom to tell when the last
// is done. `left` and `failures` are written by the save jobs.
struct MeshManager::NewMeshSaveBatch {
  std::atomic<int> left{0};
  std::atomic<int> failures{0};
  std::function<void(bool)> onSaved;
};

void MeshManager::SaveNewMeshesAndReport(const std::shared_ptr<MeshSet>& set, std::function<void(bool)> onSaved) {
  if (m_isSigned || set == nullptr) {
    if (onSaved) m_taskManager->RunOnMainThread([onSaved = std::move(onSaved)] { onSaved(true); });
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_lastSaveFailures = 0;
  }
  auto batch = std::make_shared<NewMeshSaveBatch>();
  batch->onSaved = std::move(onSaved);
  AddMeshIOProgress(1);
  std::vector<std::shared_ptr<SurfaceMesh>> meshes = set->GetMeshes();
  const uint64_t newCount = set->GetNewMeshCount();
  m_taskManager->AddTask([this, set, meshes = std::move(meshes), newCount, batch] {
    QueueNewMeshSaves(set, meshes, newCount, batch);
  });
}

void MeshManager::QueueNewMeshSaves(const std::shared_ptr<MeshSet>& set,
                                    const std::vector<std::shared_ptr<SurfaceMesh>>& meshes, uint64_t newCount,
                                    const std::shared_ptr<NewMeshSaveBatch>& batch) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(newCount, meshes.size()));
  AddMeshIOProgress(static_cast<int>(n));
  // One guard unit keeps the batch open until every save is queued.
  batch->left = 1;
  for (size_t i = meshes.size() - n; i < meshes.size(); ++i) {
    const std::shared_ptr<SurfaceMesh>& mesh = meshes[i];
    if (mesh == nullptr || !mesh->IsNew() || mesh->GetVertices() == nullptr) {
      AddMeshIOProgress(-1);
      continue;
    }
    mesh->SetNew(false);
    {
      std::lock_guard<std::mutex> lock(m_pendingMutex);
      m_storedMeshColors[mesh->GetName()] = m_newMeshColors[mesh->GetName()];
    }
    ++batch->left;
    m_taskManager->AddTask([this, set, mesh, batch] { SaveNewMesh(set, mesh, batch); });
  }
  FinishNewMeshSave(*batch, true);
  AddMeshIOProgress(-1);
}

void MeshManager::FinishNewMeshSave(NewMeshSaveBatch& batch, bool stored) {
  if (!stored) ++batch.failures;
  if (--batch.left != 0) return;
  const int failures = batch.failures.load();
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_lastSaveFailures = failures;
  }
  if (!batch.onSaved) return;
  m_taskManager->RunOnMainThread([onSaved = batch.onSaved, failures] { onSaved(failures == 0); });
}

void MeshManager::SaveNewMesh(const std::shared_ptr<MeshSet>& set, const std::shared_ptr<SurfaceMesh>& mesh,
                              const std::shared_ptr<NewMeshSaveBatch>& batch) {
  glm::vec3 colour(100.0f);
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    const auto found = m_storedMeshColors.find(mesh->GetName());
    if (found != m_storedMeshColors.end()) colour = found->second;
  }
  bool stored = false;
  try {
    stored = mesh->Save(m_db, m_meshFolder, colour, glm::mat4(1.0f));
    if (!stored) Log(0, "The new mesh %s could not be saved.", mesh->GetName().c_str());
    mesh->FreeCpuData();
  } catch (const std::exception& error) {
    Log(0, "The new mesh %s could not be saved: %s", mesh->GetName().c_str(), error.what());
  }
  FinishNewMeshSave(*batch, stored);
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    last = m_pendingCount == 1;
    if (!last) --m_pendingCount;
  }
  if (!last) return;
  // The set's count and the unsaved colours belong to the render thread;
  // the job is posted before the manager turns idle. The last unit keeps
  // every other save out meanwhile.
  m_taskManager->RunOnMainThread([this, set] {
    set->ClearNewMeshCount();
    ClearNewMeshColors();
  });
  Log(0, "New meshes have been saved.");
  AddMeshIOProgress(-1);
}
