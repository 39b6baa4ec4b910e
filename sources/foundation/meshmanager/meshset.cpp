/*
 * Builds and maintains the list of meshes drawn for a project, from the announcement of a name to
 * the removal of its mesh. Names are announced with or without a box, AddMesh appends the loaded
 * mesh with its look from the mesh manager, and OnMeshArrived ticks the name off; when none is
 * left, FinishArrivals refreshes opacities and repeats a requested transform send. The mutex
 * covers changes to the list and the announcement data. Render-thread methods such as
 * RefreshOpacities walk the list without it, so the list must change on that thread only. Review
 * state lives in the main project's tag records, which the active tag points into.
 */
#include "foundation/meshmanager/meshset.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshset/surfacemesh.h"
#include "misc/colorpalette.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The 64-bit FNV-1a parameters. Other values would give the meshes different colours in review
// mode.
constexpr uint64_t kReviewHashOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kReviewHashPrime = 1099511628211ull;

// "stored::rock" gives "rock", a key without a colon is returned whole, and one ending in a colon
// gives an empty name.
std::string MeshNameAfterLastColon(const std::string& key) {
  const size_t colon = key.rfind(':');
  return colon == std::string::npos ? key : key.substr(colon + 1);
}

void LoadMeshSetPrograms(NQ::Shader*& mesh, NQ::Shader*& highlight, NQ::Shader*& edit) {
  NQ::ShaderManager& shaders = NQ::ShaderManager::GetInstance();
  mesh = shaders.GetShader("Mesh.fs", "Mesh.vs", "");
  highlight = shaders.GetShader("HighlightedSurface.fs", "HighlightedSurface.vs", "");
  edit = shaders.GetComputeShader("EditMesh.cs");
}

// The lighting of every mesh, fixed for the set's life.
void SetMeshLightUniforms(NQ::Shader& shader) {
  // glUniform calls act on the program in use, so this must come before them.
  shader.Use();
  const auto set3 = [&shader](const char* name, const glm::vec3& value) {
    const NQ::UniformInfo info = shader.GetUniformLocation(name);
    if (info.location != -1) glUniform3f(info.location, value.x, value.y, value.z);
  };
  const NQ::UniformInfo texture = shader.GetUniformLocation("u_texture");
  // A sampler uniform takes the number of a texture unit, so the mesh texture has to be bound to
  // unit 10.
  if (texture.location != -1) glUniform1i(texture.location, 10);
  set3("u_sunDirection", glm::vec3(0.70710683f, 0.0f, 0.70710683f));
  set3("u_sunLuminance", glm::vec3(0.7f));
  set3("u_skyLuminance", glm::vec3(0.3f));
  const NQ::UniformInfo rim = shader.m_standard[NQ::Shader::U_RIMLIGHT];
  if (rim.location != -1) glUniform1f(rim.location, 0.0f);
}

}  // namespace

MeshSet::MeshSet(Core* core, bool attached, MeshManager* manager)
    : m_planeDirections(kMaxCutPlanes, glm::vec4(0.0f)),
      m_planePoints(kMaxCutPlanes, glm::vec4(0.0f)),
      m_planes(kMaxCutPlanes, glm::vec4(0.0f)),
      m_core(core),
      m_manager(manager),
      m_attached(attached),
      m_renderThread(std::this_thread::get_id()) {
  // The program pointers stay null and the counter buffer 0, which is what later steps test before
  // using GL. The set has to be constructed on the render thread, as the thread recorded above is
  // the one OnMeshArrived compares with.
  if (!HasCurrentGLContext()) return;
  LoadMeshSetPrograms(m_meshShader, m_highlightShader, m_editShader);
  glGenBuffers(1, &m_counterBuffer);
  if (m_meshShader != nullptr && m_meshShader->IsLinked()) SetMeshLightUniforms(*m_meshShader);
}

MeshSet::~MeshSet() {
  if (m_counterBuffer != 0 && HasCurrentGLContext()) glDeleteBuffers(1, &m_counterBuffer);
}

BaseProject* MeshSet::Project() const {
  if (m_core == nullptr) return nullptr;
  if (m_attached) return m_core->GetAttachedProject();
  return m_core->GetProject();
}

BaseProject* MeshSet::MainProject() const { return m_core != nullptr ? m_core->GetProject() : nullptr; }

// The manager given at construction takes precedence, even when the Core already has a project
// with its own.
MeshManager* MeshSet::Manager() const {
  if (m_manager != nullptr) return m_manager;
  BaseProject* project = Project();
  return project != nullptr ? project->GetMeshManager() : nullptr;
}

glm::mat4 MeshSet::ProjectWorldTransform() const {
  BaseProject* project = Project();
  ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  return transformation != nullptr ? transformation->GetCorrectedTransform() : glm::mat4(1.0f);
}

// A room, or a narration being played back, leads the shared state.
bool MeshSet::IsFollowingSharedState() const {
  // Unlike the tag opacity rule in MeshManager, a paused narration does not count here.
  if (m_core == nullptr) return false;
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  const NarrationPlayer* narration = m_core->GetNarrationPlayer();
  return (client != nullptr && client->GetState() == MultiplayerClient::Connected) ||
         (narration != nullptr && narration->GetState() == NarrationPlayer::Playing);
}

void MeshSet::SetTransform(const glm::mat4& transform) {
  m_transform = transform;
  // The manager skips the write when the stored transform is equal, so applying the loaded one
  // leaves the project unchanged.
  if (MeshManager* manager = Manager()) manager->SaveMeshSetTransform(transform);
}

// The rightmost matrix acts first: with a base that scales by 2 and a transform that moves x by 3,
// x = 1 becomes 2, then 5, and only then is placed by the project.
glm::mat4 MeshSet::GetWorldMatrix() const { return ProjectWorldTransform() * m_transform * m_baseMatrix; }

glm::mat4 MeshSet::GetMeshModelMatrix(const std::shared_ptr<SurfaceMesh>& mesh) const {
  // Reads the cached world matrix instead of calling GetWorldMatrix, so a new set transform shows
  // here only once that member is refreshed.
  return m_worldMatrix * mesh->GetTransform() * m_baseMatrix;
}

void MeshSet::AddMesh(const std::shared_ptr<SurfaceMesh>& mesh) {
  if (!mesh) return;
  if (MeshManager* manager = Manager()) {
    mesh->colour = manager->GetMeshColor(mesh);
    mesh->opacity = manager->GetMeshOpacity(mesh);
    mesh->tagNames = manager->GetMeshSpecificTags(mesh);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_meshes.push_back(mesh);
  m_meshesByName[mesh->GetName()] = mesh;
}

void MeshSet::EraseMeshAt(size_t index) {
  // The caller holds the mutex and passes a valid index. The name is copied because erasing the
  // list entry may destroy the mesh.
  const std::string name = m_meshes[index]->GetName();
  m_meshesByName.erase(name);
  m_meshes.erase(m_meshes.begin() + static_cast<std::ptrdiff_t>(index));
}

void MeshSet::RemoveMesh(const std::string& name) {
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = std::find_if(m_meshes.begin(), m_meshes.end(),
                                  [&name](const std::shared_ptr<SurfaceMesh>& mesh) { return mesh->GetName() == name; });
  if (found == m_meshes.end()) return;
  if (MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr) {
    // The identity replaces whatever transform the room held under this name.
    client->UpdateMeshTransforms(name, glm::mat4(1.0f));
  }
  EraseMeshAt(static_cast<size_t>(found - m_meshes.begin()));
}

std::vector<std::shared_ptr<SurfaceMesh>> MeshSet::GetMeshes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A copy, so callers can walk it without the lock while its pointers keep the meshes alive.
  return m_meshes;
}

bool MeshSet::HasMeshes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_meshes.empty() || !m_expectedNames.empty();
}

std::shared_ptr<SurfaceMesh> MeshSet::GetFirstHighlightedMesh() const {
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    if (mesh->IsHighlighted()) return mesh;
  }
  return nullptr;
}

void MeshSet::RefreshOpacities() {
  MeshManager* manager = Manager();
  if (manager == nullptr) return;
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) mesh->opacity = manager->GetMeshOpacity(mesh);
}

void MeshSet::AddPendingMeshName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_expectedNames.push_back(name);
}

void MeshSet::AddPendingMesh(const std::string& name, const glm::vec3& min, const glm::vec3& max) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_storedBoxes[name] = Box{min, max};
  m_expectedNames.push_back(name);
  // Both corners go into both limits, so a box with swapped corners still counts: x from 5 to 1
  // gives a minimum of 1 and a maximum of 5. The limits start inverted, which lets the first box
  // replace them.
  m_boundsMin = glm::min(glm::min(m_boundsMin, min), max);
  m_boundsMax = glm::max(glm::max(m_boundsMax, min), max);
}

void MeshSet::AddPendingMeshes(const std::vector<std::pair<std::string, Box>>& entries) {
  for (const auto& [key, box] : entries) AddPendingMesh(MeshNameAfterLastColon(key), box.first, box.second);
}

void MeshSet::AddMissingMeshName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_missingNames.push_back(name);
}

void MeshSet::OnMeshArrived(const std::string& name, bool countAsNew) {
  bool noneExpected = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removes every copy of the name, since one announced twice is listed twice. A name that was
    // not expected changes nothing.
    m_expectedNames.erase(std::remove(m_expectedNames.begin(), m_expectedNames.end(), name), m_expectedNames.end());
    // The count refers to the tail of the list, so RemoveNewMeshes relies on new meshes staying at
    // the end.
    if (countAsNew) ++m_newMeshCount;
    noneExpected = m_expectedNames.empty();
  }
  if (!noneExpected) return;
  // Opacities and the room belong to the render thread.
  if (std::this_thread::get_id() == m_renderThread) {
    FinishArrivals();
  } else {
    m_arrivalsToFinish = true;
  }
}

void MeshSet::FinishArrivals() {
  RefreshOpacities();
  if (!m_resendTransforms) return;
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) {
    for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) client->UpdateMeshTransforms(mesh->GetName(), mesh->GetTransform());
  }
  // Cleared even without a client, so the request does not linger until a room appears.
  m_resendTransforms = false;
}

std::vector<std::string> MeshSet::GetPendingMeshNames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_expectedNames;
}

std::vector<std::string> MeshSet::GetMissingMeshNames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_missingNames;
}

std::map<std::string, MeshSet::Box> MeshSet::GetStoredBoxes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_storedBoxes;
}

void MeshSet::DecrementNewMeshCount() {
  // The count is unsigned; going below 0 would wrap to a huge number.
  if (m_newMeshCount > 0) --m_newMeshCount;
}

void MeshSet::RemoveNewMeshes() {
  BaseProject* main = MainProject();
  MeshManager* manager = main != nullptr ? main->GetMeshManager() : nullptr;
  // Raised by one for the length of the removal and lowered again below; the two calls must stay
  // paired.
  if (manager != nullptr) manager->AddMeshIOProgress(1);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With five meshes and a count of 2, the last two go and three remain. A count larger than the
    // list ends with an empty list and is reset below.
    while (m_newMeshCount != 0 && !m_meshes.empty()) {
      m_meshes.back()->SetNew(false);
      EraseMeshAt(m_meshes.size() - 1);
      --m_newMeshCount;
    }
    m_newMeshCount = 0;
  }
  if (manager != nullptr) {
    manager->AddMeshIOProgress(-1);
    manager->ClearNewMeshColors();
  }
}

void MeshSet::SaveMeshTransform(const glm::mat4& transform, const std::string& name) {
  if (MeshManager* manager = Manager()) manager->SaveMeshTransform(transform, name);
}

void MeshSet::ShareMeshTransforms() {
  ShareMeshTransforms(m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr);
}

void MeshSet::ShareMeshTransforms(LookSender* sender) {
  if (sender != nullptr) {
    for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) sender->UpdateMeshTransforms(mesh->GetName(), mesh->GetTransform());
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Meshes still on their way were not in the list just sent. FinishArrivals then sends all
  // transforms again, through the Core's client even if another sender was used here.
  if (!m_expectedNames.empty()) m_resendTransforms = true;
}

void MeshSet::SetReviewMode(bool on) {
  BaseProject* main = MainProject();
  if (main == nullptr || main->GetMeshManager() == nullptr) return;
  m_reviewMode = on;
  for (const auto& [name, tag] : main->GetMeshManager()->GetTagRecords()) {
    // There is no early exit, so later tags override earlier ones: with A active and both A and B
    // at grade 0, B ends up active. This also runs when the mode is switched off.
    if (tag && tag->grade == 0 && tag != m_activeTag) m_activeTag = tag;
  }
}

void MeshSet::SetActiveTagGrade(int32_t grade) {
  // The tag is shared with the manager's records, so a grade other than 0 makes
  // SelectNextUnreviewedTag pass over it.
  if (m_activeTag && !m_activeTag->name.empty()) m_activeTag->grade = grade;
}

bool MeshSet::SelectNextUnreviewedTag() {
  BaseProject* main = MainProject();
  if (main == nullptr || main->GetMeshManager() == nullptr) return false;
  // The search starts from the first record each time, so with A and B both ungraded, repeated
  // calls alternate between them.
  for (const auto& [name, tag] : main->GetMeshManager()->GetTagRecords()) {
    if (tag && tag->grade == 0 && tag != m_activeTag) {
      m_activeTag = tag;
      return true;
    }
  }
  return false;
}

glm::vec3 MeshSet::ReviewColor(const std::string& name) {
  uint64_t hash = kReviewHashOffsetBasis;
  for (const char c : name) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, so a name
    // hashes alike on every platform.
    hash ^= static_cast<uint8_t>(c);
    hash *= kReviewHashPrime;
  }
  // Only the low 32 bits of the hash pick the colour, and the division brings it from 0 to 255
  // down to 0 to 1.
  return GetVec3Color(static_cast<int32_t>(static_cast<uint32_t>(hash))) / 255.0f;
}

bool MeshSet::CarriesActiveTag(const SurfaceMesh& mesh) const {
  const std::vector<std::shared_ptr<MeshTag>> tags = mesh.GetTags();
  // Compares pointers, not names: the mesh must hold the very tag object that is active. Without
  // an active tag no mesh matches.
  return m_activeTag && std::find(tags.begin(), tags.end(), m_activeTag) != tags.end();
}

void MeshSet::ResetMeshEdit(const std::shared_ptr<SurfaceMesh>& mesh) {
  // Without a GL context the program is null and the buffer 0, so the call does nothing.
  if (mesh && m_editShader != nullptr && m_counterBuffer != 0) {
    mesh->RunEditPass(*m_editShader, m_editStroke, m_counterBuffer, true);
  }
}
