// MeshManager's per-mesh properties (tags, opacity, colours, transforms)
// and the stored operations on whole meshes.
#include <algorithm>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/meshrecordstore.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

// On the 0 to 255 scale of the mesh colours, so 204 is 204 / 255 = 0.8 of full white. GetMeshColor
// gives it to a name that has neither a stored nor an unsaved colour.
constexpr float kUnsetMeshGrey = 204.0f;

// A narration played or paused, or a room that is connected, decides the
// tag rule for everyone: the replay applies the rule it was recorded with.
bool TagRuleIsShared(Core* core) {
  // Without a Core there is neither a narration nor a room, so the local setting decides.
  if (core == nullptr) return false;
  const NarrationPlayer* narration = core->GetNarrationPlayer();
  const int narrationState = narration != nullptr ? narration->GetState() : NarrationPlayer::Idle;
  if (narrationState == NarrationPlayer::Playing || narrationState == NarrationPlayer::Paused) return true;
  const MultiplayerClient* client = core->GetMultiplayerClient();
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

}  // namespace

std::vector<std::string> MeshManager::GetMeshSpecificTags(const std::shared_ptr<SurfaceMesh>& mesh) const {
  if (!mesh) return {};
  return m_db.GetDecodableExperimentValue("meshSpecificTags::" + mesh->GetName(), std::vector<std::string>(),
                                         "mesh tag list");
}

float MeshManager::GetMeshOpacity(const std::shared_ptr<SurfaceMesh>& mesh) {
  std::lock_guard<std::mutex> lock(m_tagMutex);
  float opacity = m_globalOpacity;
  for (const std::string& tag : mesh->tagNames) {
    // An unknown tag is entered at 1.0 and a known one keeps its value, so a tag merely looked up
    // here appears in GetTagOpacities afterwards. That 1.0 changes nothing under the lowest rule,
    // but lifts the mesh to fully opaque under the highest.
    const float tagOpacity = m_tagOpacities.emplace(tag, 1.0f).first->second;
    bool highest = ConfigManager::GetBoolVariable("useHighestMeshTagOpacity");
    // The shared rule replaces the local setting only when there is a world state to read it from.
    if (TagRuleIsShared(m_core) && m_core->GetWorldState() != nullptr) {
      highest = m_core->GetWorldState()->GetField<uint8_t>(StateSync::GlobalStateRecord::UseHighestTagOpacity) != 0;
    }
    m_useHighestTagOpacity = highest;
    opacity = highest ? std::max(opacity, tagOpacity) : std::min(opacity, tagOpacity);
  }
  // Values a room or a host sent below 0 or not a number hide the mesh, as
  // 0 does: drawn they would blend as nothing yet still be picked.
  if (!(opacity > 0.0f)) return 0.0f;
  return std::min(opacity, 1.0f);
}

// The value is kept as given; GetMeshOpacity limits its result to 0 to 1. Meshes hold their own
// copy of the result, so the change reaches them when MeshSet::RefreshOpacities runs.
void MeshManager::SetGlobalOpacity(float opacity) {
  {
    std::lock_guard<std::mutex> lock(m_tagMutex);
    m_globalOpacity = opacity;
  }
  // The tag mutex is already released here, so the client is not called with it held; the mutex is
  // not recursive.
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) client->UpdateSurfaceGlobalOpacity(opacity);
}

std::map<std::string, float> MeshManager::GetTagOpacities() const {
  std::lock_guard<std::mutex> lock(m_tagMutex);
  return m_tagOpacities;
}

// Replaces the whole map without storing or sending it. A tag left out counts as 1.0 the next time
// GetMeshOpacity meets it.
void MeshManager::SetTagOpacities(const std::map<std::string, float>& opacities) {
  std::lock_guard<std::mutex> lock(m_tagMutex);
  m_tagOpacities = opacities;
}

void MeshManager::SetTagOpacity(const std::string& tag, float opacity, bool store) {
  std::map<std::string, float> opacities;
  {
    std::lock_guard<std::mutex> lock(m_tagMutex);
    m_tagOpacities[tag] = opacity;
    // The room is sent every tag's opacity, not just the changed one, from a copy taken under the
    // lock. The database gets only this tag's entry.
    opacities = m_tagOpacities;
  }
  if (store) m_db.PutExperimentValue("tagOpacities::" + tag, opacity);
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) client->UpdateSurfaceTagOpacities(opacities);
}

glm::vec3 MeshManager::GetMeshColor(const std::shared_ptr<SurfaceMesh>& mesh) {
  const std::string name = mesh->GetName();
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  const auto stored = m_storedMeshColors.find(name);
  if (stored != m_storedMeshColors.end()) return stored->second;
  const auto unsaved = m_newMeshColors.find(name);
  if (unsaved != m_newMeshColors.end()) return unsaved->second;
  // The grey is entered as the stored colour, which is looked up first. An unsaved colour must
  // therefore be set before the first lookup of its name to be shown.
  return m_storedMeshColors.emplace(name, glm::vec3(kUnsetMeshGrey)).first->second;
}

void MeshManager::SetStoredMeshColor(const std::string& name, const glm::vec3& colour) {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  m_storedMeshColors[name] = colour;
}

void MeshManager::SetNewMeshColor(const std::string& name, const glm::vec3& colour) {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  m_newMeshColors[name] = colour;
}

void MeshManager::SaveMeshTransform(const glm::mat4& transform, const std::string& name) {
  // The name becomes part of the database key, so it is checked first; a refused name writes
  // nothing.
  if (!MeshRecordStore::IsValidMeshName(name, "Saving a mesh transform")) return;
  m_db.PutExperimentValue("meshTransform::" + name, transform);
}

// The set takes the stored transform as it loads: writing it back would
// change the metadata of every project merely opened (and repack it).
void MeshManager::SaveMeshSetTransform(const glm::mat4& transform) {
  if (GetStoredSetTransform() == transform) return;
  m_db.PutExperimentValue("meshTransform", transform);
}

bool MeshManager::SaveEditedMesh(const std::shared_ptr<SurfaceMesh>& mesh) {
  if (!mesh || m_isSigned) return false;
  // Runs before Save, so the mesh is stored as it is after the removal. The mesh in memory stays
  // changed even when Save returns false.
  mesh->RemovePaintedVertices();
  glm::vec3 colour(0.0f);
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    // A new mesh not saved yet is stored in the colour it is shown with.
    const auto unsaved = m_newMeshColors.find(mesh->GetName());
    const glm::vec3 unset = unsaved != m_newMeshColors.end() ? unsaved->second : glm::vec3(0.0f);
    // A colour already stored wins over the unsaved one, because emplace leaves an existing entry
    // as it is.
    colour = m_storedMeshColors.emplace(mesh->GetName(), unset).first->second;
  }
  return mesh->Save(m_db, m_meshFolder, colour, glm::mat4(1.0f));
}

bool MeshManager::RenameMesh(const std::string& oldName, const std::string& newName) {
  if (m_isSigned) {
    NotificationMessage("Cannot rename surfaces in a signed project");
    return false;
  }
  return MeshRecordStore(m_db, m_meshFolder).Rename(oldName, newName);
}

// Works on the stored records only; MeshSet::RemoveMesh takes a mesh out of the drawing list.
bool MeshManager::DeleteMeshEntries(const std::string& name) {
  if (m_isSigned) {
    LOG_ERROR("Cannot delete the mesh \"%s\": the project is signed", name.c_str());
    return false;
  }
  return MeshRecordStore(m_db, m_meshFolder).DeleteMesh(name);
}

void MeshManager::DeleteAllMeshEntries() {
  if (!m_isSigned) MeshRecordStore(m_db, m_meshFolder).DeleteAll();
}
