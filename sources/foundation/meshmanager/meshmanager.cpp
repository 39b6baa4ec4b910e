/*
 * Keeps a project's surface mesh state and drives its mesh work from the render thread. Each
 * Update runs finished work, then takes over settings shared by the room, then clears the hover
 * slots; RunUntilIdle does the first of these in a loop for hosts without frames. A pending count
 * under its own mutex tells whether work is outstanding, and a new extraction is refused until it
 * returns to zero. Tag opacities have a separate mutex because loading jobs read them too.
 */
#include "foundation/meshmanager/meshmanager.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshsetview.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/baseproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"

namespace {

// "<folder>/x_meshes" gives "<folder>/x.meshz"; the last seven characters
// of the folder's name go and a remaining extension is replaced.
boost::filesystem::path MeshStorePathOf(const boost::filesystem::path& meshFolder) {
  std::string name = meshFolder.filename().string();
  // Seven is the length of "_meshes". A name of seven characters or fewer is kept whole, so
  // cutting never leaves it empty.
  name = name.size() > 7 ? name.substr(0, name.size() - 7) : name;
  boost::filesystem::path store = meshFolder.parent_path() / name;
  return store.replace_extension(".meshz");
}

// The longest wait between two looks at the workers' finished steps while
// a host without frames waits: the pool's own events end it at once, and
// only work that ends outside the pool (a block's read) waits it out.
constexpr std::chrono::milliseconds kIdlePoll{1};

void ResetMeshCreationSettings() {
  ConfigManager::SetBoolVariable("mcConnectedComponents", false);
  ConfigManager::SetBoolVariable("mcSimpl", false);
  ConfigManager::SetFloatVariable("mcDepth", 0.0f);
  ConfigManager::SetFloatVariable("mcSmoothness", 0.0f);
  ConfigManager::SetBoolVariable("mcSegmentation", false);
}

}  // namespace

MeshManager::MeshManager() {
  m_storedMeshColors.reserve(8);
  m_newMeshColors.reserve(8);
  m_meshMetaCache.reserve(8);
  ResetMeshCreationSettings();
  m_taskManager = std::make_unique<TaskManager>();
}

MeshManager::~MeshManager() {
  // The IO thread is joined first, while the task manager and the other members still exist.
  if (m_ioThread && m_ioThread->joinable()) m_ioThread->join();
  m_stopFlag = true;
  SetStopFlags(true, true);
  m_taskManager->Stop();
  // Members are destroyed in reverse order of declaration, so without this reset the pending mutex
  // and the raster results, declared after the task manager, would go before it.
  m_taskManager.reset();
}

void MeshManager::InjectDB(ProjectIO::DBAccessor db, const boost::filesystem::path& meshFolder, bool isSigned) {
  m_db = std::move(db);
  m_meshFolder = meshFolder;
  m_meshStorePath = MeshStorePathOf(meshFolder);
  m_isSigned = isSigned;
  const std::vector<std::string> tags =
      m_db.GetDecodableExperimentValue("meshTags", std::vector<std::string>(), "mesh tag list");
  std::lock_guard<std::mutex> lock(m_tagMutex);
  for (const std::string& tag : tags) {
    // A tag without a stored opacity starts at 1. The tag lock is held over the whole loop, so a
    // reader on another thread sees no half-filled map.
    m_tagOpacities[tag] = m_db.GetDecodableExperimentValue("tagOpacities::" + tag, 1.0f, "tag opacity");
    m_tagRecords[tag] = std::make_shared<MeshTag>(MeshTag{tag, 0, 0.0f});
  }
}

bool MeshManager::IsBusy() const {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_pendingCount != 0;
}

int32_t MeshManager::GetPendingCount() const {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_pendingCount;
}

// Units must balance: one that is added and not given back keeps IsBusy true, and CreateMesh then
// refuses each further request.
void MeshManager::AddMeshIOProgress(int n) {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  m_pendingCount += n;
}

std::shared_ptr<SurfaceMesh> MeshManager::MakeSurfaceMesh(const std::shared_ptr<ExtractedMesh>& mesh,
                                                          const std::string& name, const glm::mat4* transform) {
  m_ioPercentage = 0.0f;
  auto surface = std::make_shared<SurfaceMesh>(name);
  // The stop flag is handed along with the mesh, and the transform may be null, which leaves the
  // positions as they were extracted.
  surface->SetFromGeneratedMesh(mesh, m_stopFlag, transform);
  m_ioPercentage = 1.0f;
  return surface;
}

void MeshManager::ClearNewMeshColors() {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  // Swapping with an empty map releases the old buckets too, which clear() need not do; the
  // reserve then restores the starting capacity.
  std::unordered_map<std::string, glm::vec3>().swap(m_newMeshColors);
  m_newMeshColors.reserve(8);
}

// The old highlight goes before the new one is set, so selecting the same mesh again leaves it
// highlighted. Null clears the selection and sends the room an empty name.
void MeshManager::SelectMesh(const std::shared_ptr<SurfaceMesh>& mesh) {
  if (m_selectedMesh) m_selectedMesh->SetHighlighted(false);
  if (mesh) mesh->SetHighlighted(true);
  m_selectedMesh = mesh;
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) client->UpdateSelectedMesh(mesh ? mesh->GetName() : std::string());
}

void MeshManager::SetHoveredMesh(const std::shared_ptr<SurfaceMesh>& mesh, bool hand) {
  std::shared_ptr<SurfaceMesh>& slot = m_hoveredMesh[hand ? 0 : 1];
  // Leaving a mesh must not take away the highlight it has as the selected one.
  if (slot && slot != m_selectedMesh) slot->SetHighlighted(false);
  if (mesh && !mesh->IsHighlighted()) mesh->SetHighlighted(true);
  slot = mesh;
}

void MeshManager::SetMenuRefreshFlags(const std::pair<bool, bool>& flags) {
  m_menuRefresh[0] = flags.first;
  m_menuRefresh[1] = flags.second;
}

void MeshManager::SetRoi(const glm::vec3& min, const glm::vec3& max) {
  m_roiMin = min;
  m_roiMax = max;
}

bool MeshManager::CreateMesh(const ProjectIO::Project& project, NQ::Shader* program,
                             const std::vector<uint16_t>& values, int timePoint, bool flag,
                             std::shared_ptr<MeshSet> meshSet) {
  // Check and start are not one locked step; this relies on extractions being started from the
  // render thread alone.
  if (IsBusy()) {
    LOG_WARNING("A surface extraction is still running; the new request is refused.");
    return false;
  }
  StartExtraction(project, program, values, timePoint, flag, meshSet);
  return true;
}

// Hover lasts one frame: whoever points at a mesh has to set it again after this call.
void MeshManager::Update() {
  m_taskManager->Update();
  ApplySharedSurfaceSettings();
  SetHoveredMesh(nullptr, false);
  SetHoveredMesh(nullptr, true);
}

// Works in rounds, each running the ready completions before looking at the clock, so even a limit
// of 0 seconds gets one full round.
bool MeshManager::RunUntilIdle(double seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(seconds));
  for (;;) {
    // Read before the work is looked at, so that a job or task queued from
    // here on ends the wait below at once.
    const uint64_t seen = m_taskManager->GetEventCount();
    // Idle is read before the jobs run: a save posts its last job before it
    // gives its unit back, so that job runs in this round.
    const bool idle = !IsBusy();
    m_taskManager->Update();
    // Tested before the deadline, so work that finishes just as the time runs out still counts as
    // done.
    if (idle) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The waiting thread takes its share of the work instead of sleeping:
    // the pool has a worker a processor but this one. Work that ends outside
    // the pool (a block's read) is looked for again after kIdlePoll.
    if (!m_taskManager->RunOnePending()) m_taskManager->WaitForEvent(seen, kIdlePoll);
  }
}

// Does nothing without a Core, a world state or a project, or while the state is not a remote one.
// The mesh set is asked of the project's own manager, which need not be this object.
void MeshManager::ApplySharedSurfaceSettings() {
  StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  if (world == nullptr || m_core->GetProject() == nullptr || !world->GetIsRemoteState()) return;
  MeshManager* mainManager = m_core->GetProject()->GetMeshManager();
  MeshSetView* meshSet = mainManager != nullptr ? mainManager->GetMeshSetView() : nullptr;
  // TakeSharedOpacities stands first because it has to run even when there is no mesh set; with
  // the operands swapped, the shared values would not be taken over.
  if (TakeSharedOpacities() && meshSet != nullptr) meshSet->RefreshOpacities();
  std::string selected;
  world->GetStateBuffer().ReadSection(StateBuffer::SelectedMesh, selected);
  if (selected.empty()) {
    SelectMesh(nullptr);
  } else if ((!m_selectedMesh || m_selectedMesh->GetName() != selected) && meshSet != nullptr) {
    TakeSharedSelection(selected);
  }
}

// Expects the caller to have checked the world state. The shared values are read before the tag
// lock is taken, so loading jobs wait only for the comparison and copy.
bool MeshManager::TakeSharedOpacities() {
  StateSync::WorldState& world = *m_core->GetWorldState();
  NQSerialisation::SurfaceTagOpacities shared;
  world.GetStateBuffer().ReadSection(StateBuffer::SurfaceTagOpacities, shared);
  const float sharedGlobal = world.GetField<float>(StateSync::GlobalStateRecord::SurfaceGlobalOpacity);
  const bool sharedHighest = world.GetField<uint8_t>(StateSync::GlobalStateRecord::UseHighestTagOpacity) != 0;
  bool changed = false;
  std::lock_guard<std::mutex> lock(m_tagMutex);
  if (shared != m_tagOpacities) {
    // The shared map replaces the local one as a whole: a tag missing from it loses its local
    // opacity.
    m_tagOpacities = shared;
    changed = true;
  }
  if (sharedGlobal != m_globalOpacity) {
    m_globalOpacity = sharedGlobal;
    changed = true;
  }
  if (sharedHighest != m_useHighestTagOpacity) {
    m_useHighestTagOpacity = sharedHighest;
    // Only a change of the rule raises the menu flags; changed opacities are reported through the
    // return value alone.
    m_menuRefresh[0] = m_menuRefresh[1] = true;
    changed = true;
  }
  return changed;
}

// Expects a project with a mesh set, which the caller has checked. When no mesh has the name yet,
// the selection stays as it is, and the next Update tries again because the names still differ.
void MeshManager::TakeSharedSelection(const std::string& name) {
  MeshSetView* meshSet = m_core->GetProject()->GetMeshManager()->GetMeshSetView();
  for (const std::shared_ptr<SurfaceMesh>& mesh : meshSet->GetMeshes()) {
    if (mesh && mesh->GetName() == name) {
      SelectMesh(mesh);
      return;
    }
  }
}

// Both flags are written on each call, so passing false clears one that was set before. They are
// atomic because the workers read them while an extraction runs.
void MeshManager::SetStopFlags(bool stopExtraction, bool stopUpload) {
  m_stopExtraction.store(stopExtraction);
  m_stopUpload.store(stopUpload);
}
