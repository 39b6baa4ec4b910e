// MeshManager: bringing a project's stored meshes into its mesh set when the
// project is opened or its database attached again.
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "projectfileio/dbiterator.h"
#include "projectfileio/meshrecordstore.h"
#include "projects/usercoordinateframetransformation.h"
#include "scene/hud.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int kMissingMeshWarningMs = 5000;
const glm::vec3 kDefaultStoredMeshColor{220.0f, 220.0f, 220.0f};

// "meshColors::part.obj" gives "part.obj"; a key without a colon is returned whole.
std::string StoredMeshNameOf(const std::string& key) {
  const size_t colon = key.rfind(':');
  return colon == std::string::npos ? key : key.substr(colon + 1);
}

// The comparison is exact, so a transform that is off by a rounding error counts as a placement.
// The set's own transform is tested first, which can spare reading the records.
bool AllStoredTransformsAreIdentity(const ProjectIO::DBAccessor& db, const glm::mat4& setTransform) {
  if (setTransform != glm::mat4(1.0f)) return false;
  for (const auto& [key, transform] : db.GetDecodableExperimentRecords<glm::mat4>("meshTransform::", "mesh transform")) {
    if (transform != glm::mat4(1.0f)) return false;
  }
  return true;
}

}  // namespace

// One stored mesh on its way: what the job is given and what it hands to
// its completion.
struct MeshManager::StoredMeshLoad {
  std::shared_ptr<MeshSet> set;
  // The name as the set expects it, and its part after the last ':'.
  std::string expected;
  std::string name;
  // Whether "meshMeta::<expected>" was stored when the job was queued.
  bool hasMeta = false;
  // Copies of the tag records and of the store, taken on the render
  // thread, so that a later InjectDB does not change them under the job.
  std::map<std::string, std::shared_ptr<MeshTag>> tags;
  ProjectIO::DBAccessor db;
  boost::filesystem::path meshFolder;
  boost::filesystem::path meshStorePath;
  bool isSigned = false;
  // One flag shared by the jobs of a single LoadMeshColorsAndMeta call. A job that moves a legacy
  // record sets it, and FinishStoredMeshLoad reads it to decide on compacting. It is atomic
  // because the jobs set it from their tasks.
  std::shared_ptr<std::atomic<bool>> migrated;
  // Set by LoadStoredMesh. The completion that uses it is chosen only when that returned true, so
  // it is not null there.
  std::shared_ptr<SurfaceMesh> mesh;
  // Stays empty for a mesh without texture coordinates.
  MeshTextureRecord material;
};

glm::mat4 MeshManager::GetStoredSetTransform() const {
  return m_db.GetDecodableExperimentValue("meshTransform", glm::mat4(1.0f), "mesh set transform");
}

// Fills the set's pending names, from which LoadMeshColorsAndMeta makes its jobs; it has to run
// first, or those meshes are not queued.
void MeshManager::LoadMeshTransforms(MeshSet& set) {
  set.SetTransform(GetStoredSetTransform());
  const auto boxes = m_db.GetDecodableExperimentRecords<NQSerialisation::Box>("meshBoundingBoxes::", "mesh box");
  if (!boxes.empty()) {
    set.AddPendingMeshes(boxes);
    return;
  }
  // Older projects list their meshes by their records only; the keys
  // alone are read, so a damaged record is reported by its job.
  std::string prefix;
  if (!m_db.IsOpen() || !m_db.MakeExperimentKey("meshes::", prefix)) return;
  for (ProjectIO::DBIterator it(m_db, prefix.c_str()); it.IsValid(); it.Next()) {
    set.AddPendingMeshName(StoredMeshNameOf(it.GetKey()));
  }
}

void MeshManager::AdjustMeshOnlyTransform(const glm::mat4& worldTransform) {
  // A project without the flag counts as not yet adjusted. The flag is cleared below even if no
  // transform had to change, because a second pass would multiply the correction in again.
  if (!m_db.GetDecodableExperimentValue("needsMeshOnlyAdjustment", true, "mesh placement flag")) return;
  const glm::mat4 setTransform = GetStoredSetTransform();
  if (!AllStoredTransformsAreIdentity(m_db, setTransform)) {
    UserCoordinateFrameTransformation frame;
    frame.SetBoundingBox(BoundingBox{glm::vec3(0.0f), glm::vec3(0.0f)});
    frame.Reset();
    // The inverse cancels the world transform, so world * new equals frame * old. If the world
    // shifts x by 5 and the frame is the identity, an old shift of 2 is stored as -3, and 5 - 3
    // gives 2 again.
    m_db.PutExperimentValue("meshTransform",
                            glm::inverse(worldTransform) * frame.GetCorrectedTransform() * setTransform);
  }
  m_db.PutExperimentValue("needsMeshOnlyAdjustment", false);
}

void MeshManager::LoadMeshColorsAndMeta(const std::shared_ptr<MeshSet>& set, const std::string&) {
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    for (const auto& [key, colour] : m_db.GetDecodableExperimentRecords<glm::vec3>("meshColors::", "mesh colour")) {
      m_storedMeshColors[StoredMeshNameOf(key)] = colour;
    }
  }
  set->SetTransform(GetStoredSetTransform());
  for (const auto& [key, meta] : m_db.GetDecodableExperimentRecords<glm::ivec2>("meshMeta::", "mesh metadata")) {
    m_meshMetaCache[StoredMeshNameOf(key)] = {meta.x, meta.y};
  }
  const auto migrated = std::make_shared<std::atomic<bool>>(false);
  // Read once for the whole batch. The jobs copy the map but share the MeshTag objects in it, so a
  // known tag is the same object in the meshes that carry it.
  const std::map<std::string, std::shared_ptr<MeshTag>> tags = GetTagRecords();
  for (const std::string& expected : set->GetPendingMeshNames()) {
    auto load = std::make_shared<StoredMeshLoad>();
    load->set = set;
    load->expected = expected;
    load->name = StoredMeshNameOf(expected);
    // Without metadata the job works out the counts and the box itself and stores them, unless the
    // project is signed.
    load->hasMeta = m_meshMetaCache.count(expected) != 0;
    load->tags = tags;
    load->db = m_db;
    load->meshFolder = m_meshFolder;
    load->meshStorePath = m_meshStorePath;
    load->isSigned = m_isSigned;
    load->migrated = migrated;
    {
      std::lock_guard<std::mutex> lock(m_pendingMutex);
      // emplace keeps a colour read above; only a mesh without a stored colour gets the default.
      m_storedMeshColors.emplace(load->name, kDefaultStoredMeshColor);
    }
    QueueStoredMeshLoad(load);
  }
}

void MeshManager::QueueStoredMeshLoad(const std::shared_ptr<StoredMeshLoad>& load) {
  // The work chooses the completion of its own task.
  auto self = std::make_shared<TaskManager::Task*>(nullptr);
  auto* task = new TaskManager::Task([this, load, self] {
    TaskManager::Task* task = *self;
    bool found = false;
    try {
      found = LoadStoredMesh(*load);
    } catch (const std::exception& error) {
      // An exception leaves `found` false, so a damaged mesh takes the same path as a missing one
      // and the other jobs go on.
      LOG_ERROR("The stored mesh \"%s\" cannot be loaded: %s", load->name.c_str(), error.what());
    }
    // No completion is set once the manager is stopping, since either one would use `this` later.
    if (m_stopFlag) return;
    if (found) {
      // The OpenGL work is left to the completion; the captured load keeps the mesh and its set
      // alive until then.
      task->SetCompletion([this, load] { FinishStoredMeshLoad(*load); });
      return;
    }
    load->set->AddMissingMeshName(load->expected);
    load->set->OnMeshArrived(load->expected, false);
    task->SetCompletion([this] { ShowMissingMeshWarning(); });
  });
  *self = task;
  // The slot must be filled before the task is queued: a worker may start at once and would find a
  // null task.
  m_taskManager->AddTask(task);
}

// False means not found, not loadable or stopped; the caller tells the last case apart by
// m_stopFlag.
bool MeshManager::LoadStoredMesh(StoredMeshLoad& load) {
  // A name that is not one plain path component is never opened as a path.
  if (!MeshRecordStore::IsValidMeshName(load.name, "Loading a stored mesh")) return false;
  // Each job opens an archive reader of its own, so no reader is shared between tasks. An unsigned
  // project passes null on.
  std::unique_ptr<NQ::ZipReader> archive = load.isSigned ? OpenArchiveAt(load.meshStorePath) : nullptr;
  if (m_stopFlag) return false;
  const MeshRecordStore store(load.db, load.meshFolder);
  MeshDataRecord record;
  // The mark for "nothing found": if FindGeometry leaves it negative, the load ends below.
  record.indexSize = -1;
  const MeshRecordStore::Source source = store.FindGeometry(archive.get(), load.name, record);
  // Legacy geometry is moved only in an unsigned project, as a signed one is not written to. If
  // the move fails the load still goes on; only a successful one asks for compacting.
  if (source == MeshRecordStore::Source::kLegacy && !load.isSigned && record.indexSize > 0 &&
      store.MoveLegacyGeometry(load.name, record)) {
    *load.migrated = true;
  }
  if (record.indexSize < 0 || m_stopFlag) return false;
  load.mesh = std::make_shared<SurfaceMesh>(record, load.name, m_stopFlag);
  if (!load.mesh->IsLoaded()) return false;
  std::vector<std::shared_ptr<MeshTag>> tags = load.mesh->GetTags();
  // Tags listed in the database are added after those the mesh brings along.
  const std::vector<std::string> names = load.db.GetDecodableExperimentValue(
      "meshSpecificTags::" + load.name, std::vector<std::string>(), "mesh tag list");
  for (const std::string& tag : names) {
    if (m_stopFlag) return false;
    const auto known = load.tags.find(tag);
    // A tag without a record in "meshTags" gets one of its own, unreviewed.
    tags.push_back(known != load.tags.end() && known->second ? known->second
                                                             : std::make_shared<MeshTag>(MeshTag{tag, 0, 0.0f}));
  }
  load.mesh->SetTags(tags);
  if (!load.hasMeta && !load.isSigned) {
    if (m_stopFlag) return false;
    // A stride of zero or less is taken as 1, so that the vertex count does not divide by zero.
    const int32_t stride = record.vertexStride > 0 ? record.vertexStride : 1;
    // The stride counts 4-byte values: 9600 bytes with stride 8 make 9600 / 8 / 4 = 300 vertices.
    // Three indices make a triangle: 7200 bytes of 4-byte indices make 600.
    load.db.PutExperimentValue("meshMeta::" + load.expected,
                            glm::ivec2(record.vertexByteCount / stride / 4, record.indexByteCount / record.indexSize / 3));
    if (m_stopFlag) return false;
    glm::vec3 min, max;
    load.mesh->GetBoundingBox(min, max);
    load.db.DeleteExperimentKey("meshBoundingBoxes::" + load.expected);
    // LoadMeshTransforms reads these boxes at the next opening, ahead of the scan over the mesh
    // keys.
    load.db.PutExperimentValue("meshBoundingBoxes::" + load.expected, NQSerialisation::Box{min, max});
  }
  if (load.mesh->HasTextureCoordinates()) LoadStoredMaterial(load, archive.get(), store);
  // A stop during the material step also gives false, although the mesh itself is loaded.
  return !m_stopFlag;
}

// Takes the path as an argument so that a job can pass its own copy, which a later InjectDB does
// not change. Null if the file cannot be opened.
std::unique_ptr<NQ::ZipReader> MeshManager::OpenArchiveAt(const boost::filesystem::path& store) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(store, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return nullptr;
  return std::make_unique<NQ::ZipReader>(file, "");
}

std::unique_ptr<NQ::ZipReader> MeshManager::OpenMeshArchive() const {
  return m_isSigned && NQ::FileSystem::IsFile(m_meshStorePath, NQ::Location::WorkingDir) ? OpenArchiveAt(m_meshStorePath)
                                                                                         : nullptr;
}

void MeshManager::LoadStoredMaterial(StoredMeshLoad& load, NQ::ZipReader* archive, const MeshRecordStore& store) {
  Log(0, "loading texture image for %s", load.name.c_str());
  const MeshRecordStore::Source source = store.FindMaterial(archive, load.name, load.material);
  // Follows the rule for geometry, and a material without packed data is not moved.
  if (source == MeshRecordStore::Source::kLegacy && !load.isSigned && !load.material.packedData.empty() &&
      store.MoveLegacyMaterial(load.name, load.material)) {
    *load.migrated = true;
  }
}

void MeshManager::FinishStoredMeshLoad(StoredMeshLoad& load) {
  SurfaceMesh& mesh = *load.mesh;
  const bool gpu = HasCurrentGLContext();
  if (gpu && mesh.HasTextureCoordinates()) mesh.CreateMaterialTexture(load.material);
  // The transform is set before the mesh joins the set, so the set does not get it unplaced. A
  // mesh without a stored transform gets the identity.
  mesh.SetTransform(
      load.db.GetDecodableExperimentValue("meshTransform::" + mesh.GetName(), glm::mat4(1.0f), "mesh transform"));
  // Without a display the CPU copies stay: the mesh is kept for picking.
  if (gpu) mesh.Upload(true);
  load.set->AddMesh(load.mesh);
  load.set->OnMeshArrived(load.expected, false);
  // Compacting waits until no mesh is pending, so that it does not run once for each moved record.
  if (load.set->GetPendingMeshNames().empty() && *load.migrated) load.db.Compact();
}

void MeshManager::ShowMissingMeshWarning() const {
  // Without a core or a HUD the warning is dropped; the missing names are already noted in the
  // set.
  HUD* hud = m_core != nullptr ? m_core->GetHUD() : nullptr;
  if (hud != nullptr) hud->ShowWarning("This project includes references to<n>meshes that could not be found.", kMissingMeshWarningMs);
}
