// The mask half of ROIManager: ids, colours, names, undo pairs, loading
// them from the project and the threshold filter for mask rasters.
#include <charconv>
#include <cmath>
#include <string_view>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/roimanager/meshmaskrasteriser.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskcolormap.h"
#include "projectfileio/project.h"
#include "projects/roimanager.h"
#include "projects/roiproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace {

// Bounds in raw voxel units, both inclusive: a voxel survives when lower <= value <= upper.
struct MaskThresholdWindow {
  float lower = 0.0f;
  float upper = 0.0f;
};

// "t0 t1" as two floats; false for anything else.
bool ParseMaskThresholdPair(std::string_view text, float& first, float& second) {
  const char* end = text.data() + text.size();
  // The first space is the only separator allowed. "-2.5 -0.5" parses, while "-2.5  -0.5" with two
  // spaces fails because from_chars does not skip the second one.
  const size_t gap = text.find(' ');
  if (gap == std::string_view::npos) return false;
  const auto one = std::from_chars(text.data(), text.data() + gap, first);
  if (one.ec != std::errc() || one.ptr != text.data() + gap) return false;
  const char* start = text.data() + gap + 1;
  const auto two = std::from_chars(start, end, second);
  // The second number must end exactly at the end of the text, so trailing blanks or units are
  // refused. On failure `first` may already hold a parsed value, so callers must not use either
  // output.
  return two.ec == std::errc() && two.ptr == end;
}

// The last ":"-separated token of `key`.
std::string_view LastMaskKeyToken(std::string_view key) {
  const size_t colon = key.rfind(':');
  // A key without a colon is its own last token. The result is a view into the caller's text and
  // must not outlive it.
  return colon == std::string_view::npos ? key : key.substr(colon + 1);
}

// The threshold string of the current render: the first record under
// "renders::<activeRenderer>::" whose key ends in "u_threshold".
bool FindMaskThresholdText(const ProjectIO::DBAccessor& accessor, std::string& text) {
  const std::string experiment = accessor.GetCurrentExperiment();
  const std::string renderer = accessor.GetString(experiment + "::activeRenderer");
  std::vector<std::pair<std::string, std::string>> records;
  accessor.GetRecordsWithPrefix(experiment + "::renders::" + renderer + "::", records);
  for (const auto& [key, value] : records) {
    // The whole last token is compared, so a key ending in "::my_u_threshold" does not match.
    if (LastMaskKeyToken(key) == "u_threshold") {
      text = value;
      return true;
    }
  }
  return false;
}

// Edits `target` in place, scan line by scan line. T must be the voxel type of both rasters and
// their sizes must agree, because the pointers are reinterpreted unchecked; ThresholdMask tests
// this before the call.
template <typename T>
void ZeroOutsideMaskThreshold(Raster& target, const Raster& source, const MaskThresholdWindow& window) {
  const glm::ivec3 size = target.GetSize();
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      T* to = reinterpret_cast<T*>(target.GetScanLinePtr(y, z));
      const T* from = reinterpret_cast<const T*>(source.GetScanLinePtr(y, z));
      for (int x = 0; x < size.x; ++x) {
        const float value = static_cast<float>(from[x]);
        // The value tested comes from `source`, the one cleared is in `target`. The negated test
        // is also true for a NaN lower bound, which clears every voxel; a NaN upper bound clears
        // none by itself.
        if (!(window.lower <= value) || value > window.upper) to[x] = 0;
      }
    }
  }
}

}  // namespace

ROIManager::~ROIManager() {
  // The flag goes up first because a running MeshMaskRasteriser::Fill is handed it. The task
  // manager is then destroyed in the body, while the members that its tasks reach through `this`
  // still exist.
  m_meshTaskStopping = true;
  m_meshTasks.reset();
}

void ROIManager::LoadMaskColorMap(const Raster& map) {
  // An invalid raster is passed over silently; the warning is kept for a map that exists but has
  // the wrong layout.
  if (!m_maskColors.Assign(map) && map.Valid()) {
    const glm::ivec3 size = map.GetSize();
    LOG_WARNING("The mask colour map of %d x %d x %d texels of type %d is not 256 x 256 RGBA8; no mask has a colour.",
                size.x, size.y, size.z, static_cast<int>(map.GetDataType()));
  }
}

void ROIManager::LoadMaskNamesAndColors(const ProjectIO::DBAccessor& accessor) {
  if (ConfigManager::GetBoolVariable("demoMode")) return;
  // In a room the names and colours come from the room, not from the file.
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr && client->GetState() == MultiplayerClient::Connected) return;
  const std::string experiment = accessor.ReadCurrentExperiment();
  if (m_project != nullptr) {
    const ProjectIO::Project file = m_project->GetProjectFile();
    std::vector<uint16_t> ids;
    // The ids are looked up by a suffix: empty for the experiment "default", "_scan2" for one
    // called "scan2".
    file.GetAllMaskIDs(ids, experiment == "default" ? std::string() : "_" + experiment);
    const std::vector<std::string> names = file.GetMaskNamesByIDs(experiment, ids);
    // Names pair with ids by position, and the shorter list sets the limit. Entries for other ids
    // already in m_maskNames stay.
    for (size_t i = 0; i < ids.size() && i < names.size(); ++i) m_maskNames[ids[i]] = names[i];
  }
  LoadMaskColorMap(accessor.GetRaster(experiment + "::" + ProjectIO::MaskColorMapName(1), Raster()));
}

std::string ROIManager::GetMaskNameByID(uint16_t id) const {
  // Looked up with find, so asking for an unnamed id adds no entry: an unnamed mask 7 is simply
  // "7".
  const auto found = m_maskNames.find(id);
  return found != m_maskNames.end() ? found->second : std::to_string(id);
}

uint16_t ROIManager::GetNextUnusedMaskID() {
  OctreeDriver* octree = m_project != nullptr ? m_project->GetOctree() : nullptr;
  // 0 is the answer when there is no octree to ask, so callers must not treat it as a usable id.
  if (octree == nullptr) return 0;
  const uint16_t id = octree->GetNextUnusedMaskID(0);
  const auto named = m_maskNames.find(id);
  // A free id can still carry the name of an earlier mask. It is reset to the plain number here
  // and its name and tags are removed from the project file, so the new mask does not inherit
  // them.
  if (named != m_maskNames.end()) {
    named->second = std::to_string(id);
    ProjectIO::Project file = m_project->GetProjectFile();
    file.RemoveMaskNameAndTagsByID(id);
  }
  return id;
}

void ROIManager::ResetCurrentMask() {
  if (m_project == nullptr) return;
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock()) {
    renderer->CreateMaskVolume(false);
    renderer->SetMaskActive(false);
  }
  // Done apart from the renderer: the stored mask is reset even when the renderer has already
  // gone.
  if (OctreeDriver* octree = m_project->GetOctree()) octree->ResetMaskedVolume();
}

void ROIManager::PushUndoIdPair(const glm::ivec2& pair) {
  // (0, 5) and (4, 4) are dropped. As no pair with x = 0 gets past this line, the (0, 0) from
  // PopUndoIdPair can stand for an empty stack.
  if (pair.x == 0 || pair.x == pair.y) return;
  // Only the newest entry is compared: pushing (3, 5), (3, 5), (5, 3) leaves two entries, and a
  // later (3, 5) is stored again.
  if (!m_undoIdPairs.empty() && m_undoIdPairs.back() == pair) return;
  m_undoIdPairs.push_back(pair);
}

glm::ivec2 ROIManager::PopUndoIdPair() {
  if (m_undoIdPairs.empty()) return glm::ivec2(0, 0);
  const glm::ivec2 newest = m_undoIdPairs.back();
  m_undoIdPairs.pop_back();
  return newest;
}

Raster ROIManager::ThresholdMask(Raster target, const Raster& source, const ProjectIO::DBAccessor& accessor) {
  const Raster::DataType type = target.GetDataType();
  if (!target.Valid() || (type != Raster::R8 && type != Raster::R16)) return target;
  // Equal type and size are what allow ZeroOutsideMaskThreshold to walk both rasters with one set
  // of indices and one voxel type.
  if (!source.Valid() || source.GetDataType() != type || source.GetSize() != target.GetSize()) {
    LOG_WARNING("The mask threshold needs a source of the target's type and size; the mask is left as it is.");
    return target;
  }
  std::string text;
  float first = 0.0f;
  float second = 0.0f;
  // `text` stays empty when no record was found, so the warning shows either "" or the string that
  // failed to parse.
  if (!FindMaskThresholdText(accessor, text) || !ParseMaskThresholdPair(text, first, second)) {
    LOG_WARNING("The current render has no threshold \"%s\"; the mask is left as it is.", text.c_str());
    return target;
  }
  const float scale = type == Raster::R8 ? 255.0f : 65535.0f;
  // The stored thresholds are natural logarithms of a 0 to 1 intensity. For R8, "-0.6931 0"
  // becomes about 127.5 to 255, so voxels from 128 up are kept.
  const MaskThresholdWindow window{std::exp(first) * scale, std::exp(second) * scale};
  if (type == Raster::R8) {
    ZeroOutsideMaskThreshold<uint8_t>(target, source, window);
  } else {
    ZeroOutsideMaskThreshold<uint16_t>(target, source, window);
  }
  return target;
}

// The common gate of the block-saving methods: a non-null result also promises a shared mask file,
// which they pass on without another check.
OctreeDriver* ROIManager::MaskOctree() const {
  OctreeDriver* octree = m_project != nullptr ? m_project->GetOctree() : nullptr;
  return octree != nullptr && octree->GetSharedMaskFile() != nullptr ? octree : nullptr;
}

MaskBlockWriter& ROIManager::MaskWriter() {
  // Made on first use, and again after SavePendingMaskBlocks has dropped it.
  if (!m_maskWriter) m_maskWriter = std::make_unique<MaskBlockWriter>();
  return *m_maskWriter;
}

bool ROIManager::AppendMaskBlock(int frame, int64_t node) {
  OctreeDriver* octree = MaskOctree();
  if (octree == nullptr) return false;
  MaskWriter().Append(octree->GetSharedMaskFile(), frame, node);
  return true;
}

bool ROIManager::SaveMaskBlock(int frame, int64_t node, const Raster& voxels, bool async) {
  OctreeDriver* octree = MaskOctree();
  if (octree == nullptr) return false;
  // During a flush `async` is overridden, so SavePendingMaskBlocks has each block's outcome before
  // it asks for the next. True only means the block was handed over; success or failure arrives in
  // FinishMaskBlockSave.
  MaskWriter().Save(octree->GetSharedMaskFile(), frame, node, voxels, async && !m_isFlushingMaskBlocks,
                    [this, frame, node](bool stored) { FinishMaskBlockSave(frame, node, stored); });
  return true;
}

void ROIManager::FinishMaskBlockSave(int frame, int64_t node, bool stored) {
  OctreeDriver* octree = MaskOctree();
  if (octree == nullptr) return;
  if (!stored && m_isFlushingMaskBlocks) {
    m_maskBlocksFailedInFlush.emplace_back(frame, node);
    return;
  }
  octree->FinishMaskBlockSave(frame, node, stored);
  // The driver counts as saving until the writer's last pending block is done, not just this one.
  octree->SetIsSavingMaskBlock(m_maskWriter->GetPendingSaveCount() != 0);
}

void ROIManager::SavePendingMaskBlocks() {
  OctreeDriver* octree = MaskOctree();
  if (octree != nullptr && m_maskWriter) {
    // Earlier saves are finished before the flag goes up. A failure reported at this point goes
    // straight back to the driver, so the pass below can still retry it.
    m_maskWriter->Finish();
    // The driver's saver sends each block back here, now written before it
    // returns; a failed one goes back on the driver's list only after the
    // pass, which would otherwise take it again and again.
    m_isFlushingMaskBlocks = true;
    octree->AppendMaskOctreeIndex(true);
    // A negative node ends the pass.
    for (int64_t node = octree->GetNextMaskBlockToSave(); node >= 0; node = octree->GetNextMaskBlockToSave()) {
      octree->SaveMaskBlock(node);
    }
    octree->AppendMaskOctreeIndex(true);
    m_isFlushingMaskBlocks = false;
    for (const auto& [frame, node] : m_maskBlocksFailedInFlush) octree->FinishMaskBlockSave(frame, node, false);
    m_maskBlocksFailedInFlush.clear();
  }
  m_maskWriter.reset();
}

void ROIManager::ApplyRoomMaskEdits() {
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project != nullptr ? m_project->GetDVR().lock() : nullptr;
  if (renderer == nullptr) return;
  // The core and its world state are used unchecked: Update calls this only after
  // ShouldApplyRoomState has found both.
  StateBuffer& sections = m_core->GetWorldState()->GetStateBuffer();
  ApplyRoomMaskStrokes(sections, *renderer);
  ApplyRoomMaskTexel(sections, *renderer);
}

// The strokes paint over the renderer's own mask volume, not the stored
// blocks, until the room's painting is over.
void ROIManager::ApplyRoomMaskStrokes(StateBuffer& sections, DenseVoxelRenderer& renderer) {
  if (sections.GetSectionLength(StateBuffer::MaskStrokes) == 0) return;
  std::vector<StateRecords::MaskStroke> strokes;
  sections.ReadSection(StateBuffer::MaskStrokes, strokes);
  if (strokes.empty()) return;
  OctreeDriver* octree = m_project->GetOctree();
  if (octree != nullptr) {
    // The volume is created only by the batch that switches the stored mask off; later batches
    // find the flag set and add to the same volume.
    if (!octree->GetIgnoreMaskOctree()) renderer.CreateMaskVolume(false);
    octree->SetIgnoreMaskOctree(true);
  }
  for (const StateRecords::MaskStroke& stroke : strokes) renderer.GetMaskEdit().QueueRemoteMaskStroke(stroke);
  // Emptied once queued, or the next frame would queue the same strokes again.
  sections.SetMaskStrokes(StateBuffer::MaskStrokes, {});
}

// Only the first recoloured id is taken; id 0 is never recoloured.
void ROIManager::ApplyRoomMaskTexel(StateBuffer& sections, DenseVoxelRenderer& renderer) {
  if (sections.GetSectionLength(StateBuffer::MaskIdTexelPairs) == 0) return;
  std::vector<StateRecords::MaskTexel> texels;
  sections.ReadSection(StateBuffer::MaskIdTexelPairs, texels);
  if (texels.empty() || texels.front().first == 0) return;
  const auto [id, color] = texels.front();
  renderer.SetMaskColor(id, color);
  // The manager's own table is kept in step with the renderer. Note the argument order: colour
  // first here, id first in SetMaskColor.
  m_maskColors.Set(color, id);
  sections.SetMaskTexelByID(StateBuffer::MaskIdTexelPairs, {});
}

bool ROIManager::GetHasRunningTasks() const {
  // The count changes under this mutex, and falls only when FinishMeshToMask starts, so a finished
  // raster still waiting for its completion counts as running.
  std::lock_guard<std::mutex> lock(m_meshTaskMutex);
  return m_runningMeshTasks != 0;
}

void ROIManager::MeshToMask(const aabbf& box, const aabbf& reference, const glm::mat4& transform,
                            std::shared_ptr<const NQ::CollisionMesh> mesh) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project != nullptr ? m_project->GetDVR().lock() : nullptr;
  if (renderer == nullptr || mesh == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_meshTaskMutex);
    // One mesh at a time: a call made while another is running is dropped. Test and increment
    // share one lock, and the early returns above come before the increment because only the
    // completion takes it back.
    if (m_runningMeshTasks != 0) return;
    ++m_runningMeshTasks;
  }
  renderer->CreateMaskVolume(false);
  // The worker fills a raster of its own: the renderer's stays the render
  // thread's until the completion hands the new one over.
  auto mask = std::make_shared<Raster>(Raster::ConstructEmpty(Raster::R16, renderer->GetMaskEdit().GetMaskVolumeSize()));
  // Copied now, so choosing another mask while the worker runs does not change the id it writes.
  // The captured shared pointers likewise keep mesh and raster alive.
  const uint16_t id = m_maskId;
  auto* task = new TaskManager::Task([this, mask, mesh, transform, id] {
    MeshMaskRasteriser::Fill(*mask, *mesh, transform, id, m_meshTaskStopping);
  });
  // Set before AddTask, since the task may start as soon as it is added.
  task->SetCompletion([this, box, reference, mask] { FinishMeshToMask(box, reference, *mask); });
  if (!m_meshTasks) m_meshTasks = std::make_unique<TaskManager>();
  m_meshTasks->AddTask(task);
}

void ROIManager::FinishMeshToMask(const aabbf& box, const aabbf& reference, const Raster& mask) {
  {
    std::lock_guard<std::mutex> lock(m_meshTaskMutex);
    // Lowered before the renderer is checked, so a project that has closed meanwhile does not
    // block later meshes.
    --m_runningMeshTasks;
  }
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project != nullptr ? m_project->GetDVR().lock() : nullptr;
  if (renderer == nullptr) return;
  SetRoiBB(box.minimum, box.maximum, true);
  m_needRunCountShader = true;
  if (OctreeDriver* octree = m_project->GetOctree()) octree->SetRoi(box.minimum, box.maximum);
  const glm::vec3 extent = reference.maximum - reference.minimum;
  // The box is given as fractions of `reference`, which therefore needs a non-zero extent on each
  // axis. With a reference from -1 to 1, a box from -0.5 to 0.5 becomes 0.25 to 0.75.
  renderer->SetRoiTransform((box.minimum - reference.minimum) / extent, (box.maximum - reference.minimum) / extent,
                            false);
  renderer->SetMaskRaster(mask);
  renderer->CreateMaskVolume(true);
  SaveRoiMeta(false);
  m_areMenusDirty = {true, true};
  // While locked, Update draws the box without its handles unless the mask octree is being
  // resized.
  m_locked = true;
}
