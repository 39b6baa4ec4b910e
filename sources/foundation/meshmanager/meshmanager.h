#pragma once
// MeshManager: everything a project knows about its surface meshes besides
// the drawable meshes themselves (the mesh set): the database and mesh
// folder they are stored in, the signed flag, tag opacities and records,
// colour tables, selection and hover, the bookkeeping of mesh work on the
// manager's own task manager, and the stored operations on whole meshes
// (rename, delete, re-save after an edit).
//
// Construction resets the five mesh creation settings ("mcConnectedComponents",
// "mcSimpl", "mcDepth", "mcSmoothness", "mcSegmentation") to false or 0 and
// saves the settings after each. Destruction joins a running import or
// export, sets the stop flag and stops the task manager, dropping the
// completions that have not run.
//
// Surface extraction: the project's requests (VoxelProject::CreateMesh,
// CreateMeshByIntensity) start one extraction over the ROI
// (meshmanagerextraction.cpp): one job per block of the chosen level on the
// manager's workers, the mask program's pass on the render thread (in
// Update), marching cubes on the workers, the merge by the last block, one
// mesh job per id or component and the upload into the mesh set. A block
// not read yet goes back to the end of the queue with a growing pause;
// after "meshBlockWaitSeconds" it counts as empty (logged). A block whose
// record, or a needed neighbour's, the project found damaged fails the
// run at once: its surface would miss that block's part. A failing step
// ends the run with a log line. While blocks or meshes are pending the
// manager is busy.
//
// Ownership: the project owns it (BaseProject::GetMeshManager); the Core is
// borrowed (SetCore). A facade manager (ProjectMeta) has no Core and is never
// updated or asked to select.
//
// Thread: render thread, except AddMeshIOProgress, IsBusy and
// GetMeshOpacity (any thread; the pending count and the tag opacities have
// their own locks).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/marchingcubes/rasterresultstore.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"
#include "taskmanager/taskmanager.h"

class Core;
class MappedMeshBuffers;
class MeshSet;
class MeshSetView;
class VoxelProject;
struct ExtractedMesh;
struct MeshExtractionBlock;
struct MeshExtractionRun;
class MeshRecordStore;
namespace NQ {
class Shader;
class ZipReader;
}  // namespace NQ

class MeshManager {
 public:
  MeshManager();
  ~MeshManager();
  MeshManager(const MeshManager&) = delete;
  MeshManager& operator=(const MeshManager&) = delete;

  void SetCore(Core* core) { m_core = core; }
  Core* GetCore() const { return m_core; }
  // Attaches the manager to a project: its database, its mesh folder (the
  // archive of a signed project lies beside it) and the signed flag. Reads
  // the experiment's tags and their opacities into the tag maps, keeping
  // tags of an earlier injection.
  void InjectDB(ProjectIO::DBAccessor db, const boost::filesystem::path& meshFolder, bool isSigned);
  ProjectIO::DBAccessor& GetDB() { return m_db; }
  const boost::filesystem::path& GetMeshFolder() const { return m_meshFolder; }
  const boost::filesystem::path& GetMeshStorePath() const { return m_meshStorePath; }
  bool IsSigned() const { return m_isSigned; }
  // Once per frame: runs the completions of finished mesh work, applies the
  // shared surface settings when the world state changed from outside and
  // clears both hover slots.
  void Update();
  // For a host that shows no frames (the command line): runs the manager's
  // completions and render-thread jobs (the mask pass of an extraction, the
  // uploads, the end of a save) on the calling render thread, the GL
  // context current, until the manager is idle or `seconds` have passed;
  // between them the calling thread runs pending tasks of the manager's
  // pool as one more worker. Draws nothing. True when idle; the jobs posted
  // before it turned idle have then run.
  bool RunUntilIdle(double seconds);
  // Blocks of an extraction or mesh work are pending.
  bool IsBusy() const;
  // The ids of the last extraction (split by id) that gave no surface, in
  // the order asked for; every id when the extraction found nothing, was
  // stopped or failed. Each found empty is also logged as a warning. Any
  // thread.
  std::vector<uint16_t> GetIdsWithoutSurface() const;
  // The blocks of the last extraction that were not read within
  // "meshBlockWaitSeconds" and counted as holding no surface: its meshes
  // lack their parts. Any thread.
  int32_t GetUnreadBlockCount() const;
  // Whether a step of the last extraction failed (a damaged block, a step
  // that threw, a mesh that could not be made; each logged as an error):
  // it made no mesh, or not every mesh asked for. Any thread.
  bool LastExtractionFailed() const;
  // How many new meshes the last SaveNewMeshes call could not store (each
  // logged); 0 while it runs and once it stored every one. Any thread.
  int32_t GetLastSaveFailureCount() const;
  // The units of mesh work outstanding (0 when idle): an extraction holds
  // one per unfinished block and one until its merge, then one per mesh
  // until its upload.
  int32_t GetPendingCount() const;
  // Adds n (may be negative) to the pending mesh work.
  void AddMeshIOProgress(int n);
  // The manager's own workers; every mesh job runs on them.
  TaskManager& GetTaskManager() { return *m_taskManager; }
  // Set once by the destructor; jobs poll it and abandon their work.
  const bool& GetStopFlag() const { return m_stopFlag; }

  // The running import or export (any thread).
  float GetMeshIOPercentage() const { return m_ioPercentage; }
  std::string GetMeshIOName() const;
  std::pair<int, int> GetMeshIOItemizedProgress() const { return {m_ioDone, m_ioTotal}; }
  void CancelMeshIO() { m_cancelRequest = true; }

  // Mesh files in and out (meshmanagerio.cpp), on the manager's one IO
  // thread: starting a job first waits for the previous import or export.
  // Import: each path's extension (lower-cased) picks a reader (".obj",
  // ".glb", ".gltf", ".fbx", ".stp", ".step", ".ng"); the mesh is named after the file and
  // stored, shown on the next load; a second file of one name in one import
  // is refused, the first kept. A file no reader takes, or whose reader
  // stores nothing, is logged as a warning naming it and the cause, and the
  // job goes on with the next; when several were, the last line names them
  // all. False when refused (signed project, no file given), cancelled
  // between files, or when any file was not imported.
  void ImportMeshFiles(std::vector<boost::filesystem::path> paths);
  bool ImportMeshFilesSync(const std::vector<boost::filesystem::path>& paths);
  // Export: name i to output path i as OBJ, MTL and, for a textured mesh,
  // PNG (ObjExporter). False when an output cannot be written, a mesh is
  // missing or unreadable (skipped, logged) or the job is cancelled; no
  // name, or lists of different lengths, are refused (logged) before
  // anything is written.
  void ExportMeshOBJs(std::vector<std::string> names, std::vector<boost::filesystem::path> outputs);
  bool ExportMeshOBJsSync(const std::vector<std::string>& names, const std::vector<boost::filesystem::path>& outputs);
  // Copies the material texture of `name` to every target (mesh tools).
  void SaveMeshMaterials(const std::string& name, const std::vector<std::string>& targets);
  // For the jobs: progress as they write it.
  void SetMeshIOName(const std::string& name);
  void SetMeshIOProgress(float percentage) { m_ioPercentage = percentage; }
  // True once, clearing the request.
  bool TakeMeshIOCancel();
  // One more item started, named `name`.
  void AdvanceMeshIO(const std::string& name);
  // The archive of a signed project's meshes; null when unsigned or when it
  // does not open.
  std::unique_ptr<NQ::ZipReader> OpenMeshArchive() const;

  // A new mesh named `name` that takes over an extraction result, its
  // positions mapped in place by a given `transform` as
  // TransformMeshVertices maps them.
  std::shared_ptr<SurfaceMesh> MakeSurfaceMesh(const std::shared_ptr<ExtractedMesh>& mesh, const std::string& name,
                                               const glm::mat4* transform = nullptr);
  void ClearNewMeshColors();

  // Selection and hover. Selecting highlights the mesh, clears the previous
  // one's highlight and tells the room (needs the Core).
  void SelectMesh(const std::shared_ptr<SurfaceMesh>& mesh);
  std::shared_ptr<SurfaceMesh> GetSelectedMesh() const { return m_selectedMesh; }
  // Hand true is the first slot, false the second.
  void SetHoveredMesh(const std::shared_ptr<SurfaceMesh>& mesh, bool hand);
  std::shared_ptr<SurfaceMesh> GetHoveredMesh(bool hand) const { return m_hoveredMesh[hand ? 0 : 1]; }
  std::pair<bool, bool> GetMenuRefreshFlags() const { return {m_menuRefresh[0], m_menuRefresh[1]}; }
  void SetMenuRefreshFlags(const std::pair<bool, bool>& flags);
  NQ::TexturePtr GetSurfaceLabelTexture() const { return m_surfaceLabelTexture; }
  void SetSurfaceLabelTexture(const NQ::TexturePtr& texture) { m_surfaceLabelTexture = texture; }
  std::pair<int, int> GetSurfaceLabelSize() const { return m_surfaceLabelSize; }
  void SetSurfaceLabelSize(const std::pair<int, int>& size) { m_surfaceLabelSize = size; }
  // The project's mesh set, asked for its meshes and to refresh opacities
  // when shared settings arrive; null (none yet) skips both.
  void SetMeshSetView(MeshSetView* view) { m_meshSetView = view; }
  MeshSetView* GetMeshSetView() const { return m_meshSetView; }

  // Stored meshes of a project being opened (render thread), in this
  // order. LoadMeshTransforms gives the set its transform and announces
  // the stored meshes (by their boxes, else by their legacy records).
  void LoadMeshTransforms(MeshSet& set);
  // Once per mesh-only project: places its meshes where the volume frame
  // of an empty box would put them, unless every stored transform is the
  // identity; "needsMeshOnlyAdjustment" becomes false either way.
  void AdjustMeshOnlyTransform(const glm::mat4& worldTransform);
  // Reads colours and metadata, then loads every expected mesh on the
  // manager's workers, one job each, from the archive of a signed project,
  // the mesh folder or its legacy entries (moved into the folder unless
  // signed; the database is compacted after the last mesh has arrived).
  // A mesh found nowhere, or whose record does not read, is reported
  // missing with a HUD warning. The folder name is the stored experiment's.
  void LoadMeshColorsAndMeta(const std::shared_ptr<MeshSet>& set, const std::string& experiment);

  // Tags, opacity and colours.
  // The strings at "meshSpecificTags::<name>"; empty when missing.
  std::vector<std::string> GetMeshSpecificTags(const std::shared_ptr<SurfaceMesh>& mesh) const;
  // The global opacity lowered (or, under the highest rule, raised) by the
  // opacities of the mesh's tags, at most 1. Unknown tags join at 1.0.
  float GetMeshOpacity(const std::shared_ptr<SurfaceMesh>& mesh);
  float GetGlobalOpacity() const { return m_globalOpacity; }
  // Also sent to the room when the Core is set.
  void SetGlobalOpacity(float opacity);
  std::map<std::string, float> GetTagOpacities() const;
  // Replaces the map; nothing stored, nothing sent.
  void SetTagOpacities(const std::map<std::string, float>& opacities);
  // Stores at "tagOpacities::<tag>" when `store`; sends the whole map to
  // the room when the Core is set.
  void SetTagOpacity(const std::string& tag, float opacity, bool store);
  std::map<std::string, std::shared_ptr<MeshTag>> GetTagRecords() const { return m_tagRecords; }
  bool GetUseHighestTagOpacity() const { return m_useHighestTagOpacity; }
  // The stored colour, else the unsaved one, else (204, 204, 204), which
  // is then kept as the mesh's stored colour (0 to 255 scale).
  glm::vec3 GetMeshColor(const std::shared_ptr<SurfaceMesh>& mesh);
  // The colour tables, guarded for the save jobs.
  void SetStoredMeshColor(const std::string& name, const glm::vec3& colour);
  void SetNewMeshColor(const std::string& name, const glm::vec3& colour);

  // Stored operations on whole meshes (refused for names that are not plain
  // file names; a signed project changes nothing).
  void SaveMeshTransform(const glm::mat4& transform, const std::string& name);
  void SaveMeshSetTransform(const glm::mat4& transform);
  // Drops the painted vertices and stores the mesh again; false when
  // nothing was stored.
  bool SaveEditedMesh(const std::shared_ptr<SurfaceMesh>& mesh);
  bool RenameMesh(const std::string& oldName, const std::string& newName);
  // False (logged) when nothing is stored under the name.
  bool DeleteMeshEntries(const std::string& name);
  void DeleteAllMeshEntries();

  int GetMeshChannel() const { return m_meshChannel; }
  void SetMeshChannel(int channel) { m_meshChannel = channel; }
  // The region of the next extraction, normalised to the volume.
  void SetRoi(const glm::vec3& min, const glm::vec3& max);
  glm::vec3 GetRoiMin() const { return m_roiMin; }
  glm::vec3 GetRoiMax() const { return m_roiMax; }
  // Set by the mesh tool once it asked for an intensity-driven extraction.
  void SetWaitingForIntensities(bool waiting) { m_waitingForIntensities = waiting; }
  bool GetWaitingForIntensities() const { return m_waitingForIntensities; }

  // Starts an extraction of `values` at `timePoint` over the ROI set last
  // into `meshSet` (with `flag`, value n selects the voxels with bit n - 1
  // set). Refused with a warning (false) while busy. An empty list with
  // "positiveMask" on starts nothing. The level's blocks that overlap the
  // ROI are queued at once ("Raster %d has been pushed to queue." each);
  // the meshes arrive in the set as new ones over the next frames, the last
  // with "All new meshes loaded.", or the run ends with "No mesh was
  // found.". Ids without a result slot (0, or above the slot count) are
  // dropped with a log line.
  bool CreateMesh(const ProjectIO::Project& project, NQ::Shader* program, const std::vector<uint16_t>& values,
                  int timePoint, bool flag, std::shared_ptr<MeshSet> meshSet = nullptr);
  // A closing project sets both. With the first, the blocks of a running
  // extraction that have not been extracted yet end the run without a mesh
  // ("The surface extraction was stopped; no mesh was made."); with the
  // second, made meshes are dropped instead of entering the set.
  void SetStopFlags(bool stopExtraction, bool stopUpload);

  // Where the raster jobs of an extraction append their surfaces; each
  // extraction resets it (RasterResultStore::Reset) when it starts.
  RasterResultStore& GetRasterResultStore() { return m_rasterResults; }

  // Mesh creation parameters, read by the next extraction. The level is 0
  // for the root block; CreateMesh writes back the level it used (capped
  // at the pyramid height) and its block edge (levelScale, 0.5^level).
  bool GetConnectedComponents() const { return m_connectedComponents; }
  bool GetSegmentationMode() const { return m_segmentationMode; }
  void SetSegmentationMode(bool segmentation) { m_segmentationMode = segmentation; }
  bool GetSimplify() const { return m_simplify; }
  bool GetIdsAreBitFlags() const { return m_idsAreBitFlags; }
  int GetExtractionLevel() const { return m_extractionLevel; }
  void SetExtractionLevel(int level) { m_extractionLevel = level; }
  int GetSmoothness() const { return m_smoothness; }
  void SetSmoothness(int iterations) { m_smoothness = iterations; }
  float GetLevelScale() const { return m_levelScale; }
  // Hand a made mesh to the render thread: the name is expected by the set
  // with the mesh's box, and the upload puts it into video memory and into
  // the set as a new mesh with the colour (0 to 255), or the palette's
  // colour of the index. Buffers reserved for the mesh (ReserveMeshBuffers)
  // are taken by its upload.
  void AddCreatedMesh(const std::shared_ptr<MeshSet>& set, const std::string& name,
                      const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& colour,
                      const std::shared_ptr<MappedMeshBuffers>& reserved = nullptr);
  void AddCreatedMeshByIndex(const std::shared_ptr<MeshSet>& set, const std::string& name,
                             const std::shared_ptr<SurfaceMesh>& mesh, int paletteIndex);
  // Saves the set's new meshes (the last ones of its list) into the mesh
  // folder and the database on the workers, with their colours and an
  // identity transform; "New meshes have been saved." after the last. Does
  // nothing in a signed project.
  void SaveNewMeshes(const std::shared_ptr<MeshSet>& set) { SaveNewMeshesAndReport(set, {}); }
  // The same; `onSaved`, when given, then runs as a main-thread job once
  // every new mesh has been tried: false when one could not be stored,
  // true otherwise (also when there was nothing to store, as in a signed
  // project), so a caller drops what the new meshes replace only once they
  // are safe.
  void SaveNewMeshesAndReport(const std::shared_ptr<MeshSet>& set, std::function<void(bool)> onSaved);

 private:
  // The stored set transform ("meshTransform"); identity when missing or
  // damaged (warned).
  glm::mat4 GetStoredSetTransform() const;
  // Step 2 of Update: the world state's surface section.
  void ApplySharedSurfaceSettings();
  // Whether the shared tag opacities, global opacity or rule differ; takes
  // them over.
  bool TakeSharedOpacities();
  void TakeSharedSelection(const std::string& name);
  // Loading stored meshes (meshmanagerloading.cpp).
  struct StoredMeshLoad;
  void QueueStoredMeshLoad(const std::shared_ptr<StoredMeshLoad>& load);
  // The worker's part: true when the mesh was built, false when missing.
  bool LoadStoredMesh(StoredMeshLoad& load);
  void LoadStoredMaterial(StoredMeshLoad& load, NQ::ZipReader* archive, const MeshRecordStore& store);
  void FinishStoredMeshLoad(StoredMeshLoad& load);
  void ShowMissingMeshWarning() const;
  // The archive of a signed project at `store`; null when it does not open.
  static std::unique_ptr<NQ::ZipReader> OpenArchiveAt(const boost::filesystem::path& store);
  // Surface extraction (meshmanagerextraction.cpp).
  VoxelProject* OwningVolumeProject(const MeshSet& set) const;
  void StartExtraction(const ProjectIO::Project& project, NQ::Shader* program, const std::vector<uint16_t>& values,
                       int timePoint, bool flag, const std::shared_ptr<MeshSet>& meshSet);
  void StopBlock(const MeshExtractionBlock& block);
  void QueueBlockJobs(const std::shared_ptr<MeshExtractionRun>& run);
  void QueueBlockRead(const std::shared_ptr<MeshExtractionBlock>& block);
  void LoadRasterForMesh(const std::shared_ptr<MeshExtractionBlock>& block, TaskManager::Task& task);
  // The upper neighbours the block's padding takes a layer of, by
  // direction (MeshExtractionPlan::NeedsNeighbour), each asked of the
  // project; false when one is not in memory yet (its read is queued), and
  // `damaged` then the first whose read found its record damaged.
  using NeighbourRasters = std::array<Raster, 7>;
  bool ReadNeighbours(const MeshExtractionBlock& block, const glm::ivec3& size, NeighbourRasters& neighbours,
                      int64_t& damaged);
  // Fails the block (FailBlock) when the project found `node`'s record
  // damaged: its read never comes, and the surface would lack its part.
  bool FailIfDamaged(const MeshExtractionBlock& block, int64_t node);
  void WaitForBlock(const std::shared_ptr<MeshExtractionBlock>& block);
  void PrepareRasterOnGPU(const std::shared_ptr<MeshExtractionBlock>& block);
  // The walk of a read (and prepared) block: cut into slabs of cube
  // layers, one walked on this thread, the others queued; each slab is a
  // unit of the pending count and ends in FinishBlock (or FailBlock).
  void WalkBlock(const std::shared_ptr<MeshExtractionBlock>& block);
  void QueueSlabWalk(const std::shared_ptr<MeshExtractionBlock>& block, int slab, int slabs);
  void WalkSlab(const MeshExtractionBlock& block, int slab, int slabs);
  void FailBlock(const MeshExtractionBlock& block, const char* what);
  // A block is done: the one that leaves only the guard unit merges.
  void FinishBlock(const std::shared_ptr<MeshExtractionRun>& run);
  void MergeRun(const std::shared_ptr<MeshExtractionRun>& run);
  // Logs and keeps `ids` as giving no surface (extractions split by id).
  void NoteIdsWithoutSurface(const MeshExtractionRun& run, const std::vector<uint16_t>& ids);
  // Logs `what` as an error of the extraction and keeps that it failed.
  void NoteExtractionError(const std::string& what);
  // The welded (simplified, smoothed) mesh of the id's slot with its
  // packed normals filled.
  std::shared_ptr<ExtractedMesh> MergeSlot(const MeshExtractionRun& run, bool components, uint16_t id) const;
  void QueueIdMeshes(const std::shared_ptr<MeshExtractionRun>& run, const glm::mat4& scale);
  // One id's mesh (a worker task): welded, its normals packed, scaled, and
  // queued for upload into `reserved` (null: none); an empty one gives its
  // unit back.
  void MakeIdMesh(const std::shared_ptr<MeshExtractionRun>& run, const glm::mat4& scale, uint16_t id,
                  const std::shared_ptr<MappedMeshBuffers>& reserved);
  // For a large unsimplified id mesh, GL buffers sized by the slot's
  // rasters, made and mapped on the render thread while the weld runs;
  // null for a smaller one.
  std::shared_ptr<MappedMeshBuffers> ReserveMeshBuffers(const MeshExtractionRun& run, uint16_t id);
  // Drops unused reserved buffers on the render thread (null: nothing).
  void AbandonMeshBuffers(const std::shared_ptr<MappedMeshBuffers>& reserved);
  void QueueComponentMeshes(const std::shared_ptr<MeshExtractionRun>& run, const glm::mat4& scale);
  // The id's surface mesh, its positions mapped by `scale`.
  void AddMeshForMaskID(const std::shared_ptr<MeshSet>& set, const std::shared_ptr<ExtractedMesh>& mesh, uint16_t id,
                        const std::string& name, uint32_t packedColor, const glm::mat4& scale,
                        const std::shared_ptr<MappedMeshBuffers>& reserved);
  // `reserved` (may be null) is filled on the worker when already mapped
  // and taken by the upload.
  void QueueCreatedMeshUpload(const std::shared_ptr<MeshSet>& set, const std::string& name,
                              const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& colour,
                              const std::shared_ptr<MappedMeshBuffers>& reserved);
  void FinishCreatedMeshUpload(MeshSet& set, const std::string& name, const std::shared_ptr<SurfaceMesh>& mesh,
                               const glm::vec3& colour, const std::shared_ptr<MappedMeshBuffers>& reserved);
  struct NewMeshSaveBatch;
  void QueueNewMeshSaves(const std::shared_ptr<MeshSet>& set, const std::vector<std::shared_ptr<SurfaceMesh>>& meshes,
                         uint64_t newCount, const std::shared_ptr<NewMeshSaveBatch>& batch);
  void SaveNewMesh(const std::shared_ptr<MeshSet>& set, const std::shared_ptr<SurfaceMesh>& mesh,
                   const std::shared_ptr<NewMeshSaveBatch>& batch);
  // One mesh of the batch is done; the last posts the batch's report.
  void FinishNewMeshSave(NewMeshSaveBatch& batch, bool stored);

  ProjectIO::DBAccessor m_db;
  boost::filesystem::path m_meshFolder;
  boost::filesystem::path m_meshStorePath;
  bool m_isSigned = false;
  Core* m_core = nullptr;
  std::atomic<float> m_ioPercentage{0.0f};
  // Hosts copy the name while the job replaces it.
  mutable std::mutex m_ioNameMutex;
  std::string m_ioName;
  std::atomic<int32_t> m_ioTotal{0};
  std::atomic<int32_t> m_ioDone{0};
  std::atomic<bool> m_cancelRequest{false};
  std::shared_ptr<std::thread> m_ioThread;
  // Guards the tag opacities and the rule: GetMeshOpacity is also called
  // from loading jobs.
  mutable std::mutex m_tagMutex;
  std::map<std::string, float> m_tagOpacities;
  std::map<std::string, std::shared_ptr<MeshTag>> m_tagRecords;
  float m_globalOpacity = 1.0f;
  bool m_useHighestTagOpacity = false;
  std::array<std::shared_ptr<SurfaceMesh>, 2> m_hoveredMesh;
  std::shared_ptr<SurfaceMesh> m_selectedMesh;
  NQ::TexturePtr m_surfaceLabelTexture;
  std::pair<int, int> m_surfaceLabelSize{0, 0};
  bool m_menuRefresh[2] = {true, true};
  bool m_stopFlag = false;
  std::unordered_map<std::string, glm::vec3> m_storedMeshColors;
  std::unordered_map<std::string, glm::vec3> m_newMeshColors;
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> m_meshMetaCache;
  std::unique_ptr<TaskManager> m_taskManager;
  // Guards m_pendingCount, the colour tables, m_idsWithoutSurface,
  // m_unreadBlocks, m_lastExtractionFailed and m_lastSaveFailures.
  mutable std::mutex m_pendingMutex;
  int32_t m_pendingCount = 0;
  std::vector<uint16_t> m_idsWithoutSurface;
  int32_t m_unreadBlocks = 0;
  bool m_lastExtractionFailed = false;
  int32_t m_lastSaveFailures = 0;
  MeshSetView* m_meshSetView = nullptr;
  int m_meshChannel = 0;
  glm::vec3 m_roiMin{0.0f};
  glm::vec3 m_roiMax{1.0f};
  bool m_waitingForIntensities = false;
  // Written by the render thread, read by the extraction's workers.
  std::atomic<bool> m_stopExtraction{false};
  std::atomic<bool> m_stopUpload{false};
  RasterResultStore m_rasterResults;
  bool m_connectedComponents = false;
  bool m_segmentationMode = false;
  bool m_simplify = false;
  bool m_idsAreBitFlags = false;
  int m_extractionLevel = 0;
  int m_smoothness = 0;
  float m_levelScale = 1.0f;
};
