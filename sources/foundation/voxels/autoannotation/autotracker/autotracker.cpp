/*
 * Keeps tracking boxes, each tied to one time point, and stores, draws and updates them together
 * with their grab handles. A box's id is its map key, the name of its handle scene and the end of
 * its record key, so adding, loading and deleting keep these in step. Boxes are held in world
 * units but stored in voxels. Update is the regular step: it writes a pending save, switches
 * scenes when the time point changes, updates the handles and draws on request.
 */
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/autoannotation/autotracker/trackedproject.h"
#include "foundation/voxels/autoannotation/autotracker/trackingboxhandle.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "interactiveobject/objectscene.h"
#include "misc/finiteposition.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "projectfileio/projectvoxelsize.h"
#include "projectfileio/recordkeyid.h"

namespace {

constexpr const char* kTrackingBoxPrefix = "autoTracking::boxes";
constexpr float kTrackingBoxLineWidth = 0.002f;
const glm::ivec4 kTrackingBoxColor(10, 160, 10, 255);
const glm::ivec4 kTrackingBoxFaintColor(10, 160, 10, 50);
constexpr float kTrackingHandleSize = 0.005f;
constexpr float kTrackingHeldHandleSize = 0.0075f;
const glm::ivec4 kTrackingHandleColor(158, 43, 17, 255);
const glm::ivec4 kTrackingHeldHandleColor(25, 235, 15, 255);
const glm::ivec4 kTrackingDeleteHandleColor(160, 10, 10, 255);

void WriteTrackingBoxVec3(NQSerialisation::Serialiser& s, const glm::vec3& value) {
  for (int axis = 0; axis < 3; ++axis) NQSerialisation::WriteFloat(s, value[axis]);
}

void ReadTrackingBoxVec3(NQSerialisation::Serialiser& s, glm::vec3& value) {
  for (int axis = 0; axis < 3; ++axis) NQSerialisation::ReadFloat(s, value[axis]);
}

}  // namespace

// The values are written by position, without names: min, max, then frame. Deserialise must read
// them in the same order, or stored boxes come back scrambled.
void Serialise(const NQ::FileHandle& handle, const TrackingBoxRecord& record) {
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(handle);
  WriteTrackingBoxVec3(s, record.min);
  WriteTrackingBoxVec3(s, record.max);
  NQSerialisation::WriteInt(s, record.frame);
}

void Deserialise(const NQ::FileHandle& handle, TrackingBoxRecord& record) {
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(handle);
  ReadTrackingBoxVec3(s, record.min);
  ReadTrackingBoxVec3(s, record.max);
  NQSerialisation::ReadInt(s, record.frame);
}

AutoTracker::AutoTracker(Core* core, TrackedProject* project)
    : m_core(core), m_project(project), m_scene(std::make_shared<ObjectScene>()) {}

AutoTracker::~AutoTracker() = default;

// Gates writing and deleting records, not reading them. A true result also means m_db is set,
// which SaveBox and DeleteBox rely on when they dereference it. No core or no client counts as
// being outside a multiplayer session.
bool AutoTracker::MayStore() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  return m_db != nullptr && !ConfigManager::GetBoolVariable("demoMode") &&
         (client == nullptr || !client->IsActiveState());
}

// Box 7 gets the key "autoTracking::boxes::7"; loading searches by the same prefix and parses the
// id back from the key.
std::string AutoTracker::BoxKey(int32_t id) const { return std::string(kTrackingBoxPrefix) + "::" + std::to_string(id); }

glm::vec3 AutoTracker::VoxelSize() const {
  // Without a database the size is 1, so scaling by it changes nothing.
  return m_db != nullptr ? ReadProjectVoxelSize(*m_db, "the tracking boxes") : glm::vec3(1.0f);
}

AutoTracker::BoundingBox* AutoTracker::FindBox(int32_t id) {
  const auto found = m_boundingBoxes.find(id);
  return found == m_boundingBoxes.end() ? nullptr : &found->second;
}

// Adds to the boxes already held: one with the same id is replaced, the others stay. A null
// database leaves the boxes alone but stops later saves.
void AutoTracker::LoadBoxesFromDB(const std::shared_ptr<ProjectIO::DBAccessor>& db) {
  m_db = db;
  if (m_db == nullptr) return;
  const glm::vec3 voxelSize = VoxelSize();
  for (const auto& [key, record] : m_db->GetDecodableExperimentRecords<TrackingBoxRecord>(kTrackingBoxPrefix, "tracking box")) {
    int32_t id = 0;
    // A handle reports its box id to the grabbing hand, where -1 means no
    // box: a box under a negative id could never be moved or deleted.
    if (!ParseRecordKeyId(key, id) || id < 0) {
      Log(1, "Skipping the tracking box \"%s\": its key ends in no box number", key.c_str());
      continue;
    }
    BoundingBox& box = m_boundingBoxes[id];
    // Handles of a box already held under this id must go before CreateBoxHandles makes the new
    // ones.
    m_scene->ClearScene(std::to_string(id));
    // Records hold voxels: a stored 40 with a voxel size of 0.5 becomes 20 in world units. SaveBox
    // divides by the same size.
    box = BoundingBox{record.min * voxelSize, record.max * voxelSize, record.frame, {}, {}};
    CreateBoxHandles(id);
  }
}

int32_t AutoTracker::AddBox(const glm::vec3& p, const glm::vec3& q) {
  // A corner that is not finite is refused before anything is created, and the caller gets -1.
  if (!IsFinitePosition(p, "A tracking box corner") || !IsFinitePosition(q, "A tracking box corner")) return -1;
  // Takes the lowest free id, so ids of deleted boxes are used again: with 0, 1 and 3 taken, the
  // new box is 2.
  int32_t id = 0;
  while (m_boundingBoxes.count(id) != 0) ++id;
  const int frame = m_project != nullptr ? m_project->GetTrackingFrame() : 0;
  // The corners may come in any order: (5, 0, 2) and (1, 4, 3) give min (1, 0, 2) and max (5, 4,
  // 3). The box must be in the map before SaveBox, which looks it up by id.
  m_boundingBoxes[id] = BoundingBox{ClampToBounds(glm::min(p, q)), ClampToBounds(glm::max(p, q)), frame, {}, {}};
  CreateBoxHandles(id);
  SaveBox(id);
  return id;
}

void AutoTracker::DeleteBox(int32_t id) {
  m_boundingBoxes.erase(id);
  m_scene->ClearScene(std::to_string(id));
  // A pending save must not outlive its box, since AddBox may give the same id to a new one.
  if (m_pendingSave == id) m_pendingSave = -1;
  // Where storing is not allowed, the record stays in the database and a later load brings the box
  // back.
  if (MayStore()) m_db->DeleteExperimentKey(BoxKey(id));
}

void AutoTracker::SaveBox(int32_t id) {
  const BoundingBox* box = FindBox(id);
  // An unknown id or a session that may not store is passed over silently.
  if (box == nullptr || !MayStore()) return;
  const glm::vec3 voxelSize = VoxelSize();
  m_db->PutExperimentRecord(BoxKey(id), TrackingBoxRecord{box->min / voxelSize, box->max / voxelSize, box->frame});
}

void AutoTracker::SetFinishedFlags(uint16_t flags) {
  // The low byte sets the first flag and the high byte the second: 0x0100 gives {false, true}.
  m_finishedFlags = {(flags & 0xFF) != 0, (flags >> 8) != 0};
}

void AutoTracker::EnableBoxScenesAt(int frame) {
  for (const auto& [id, box] : m_boundingBoxes) m_scene->SetSceneEnabled(std::to_string(id), box.frame == frame);
}

void AutoTracker::Update(GeometryRenderer& renderer) {
  // Comes before the project check, so a pending save is written even without a project. Only one
  // id can be pending at a time.
  if (m_pendingSave >= 0) {
    SaveBox(m_pendingSave);
    m_pendingSave = -1;
  }
  if (m_project == nullptr) return;
  const int frame = m_project->GetTrackingFrame();
  if (frame != m_lastFrame) {
    // Every box, not only those of the two time points: a box made while
    // no update ran keeps the pickability of the time point it was made at.
    EnableBoxScenesAt(frame);
    m_lastFrame = frame;
  }
  // Runs after the switch above, so the scene updates with the current time point's boxes enabled.
  m_scene->Update();
  if (m_drawRequested) DrawBoxes(renderer, frame);
  // A request lasts for one update, so drawing must be asked for again each time. Without a
  // project this is not reached and the request stays pending.
  m_drawRequested = false;
}

void AutoTracker::DrawBoxes(GeometryRenderer& renderer, int frame) const {
  UserGeometrySync localOnly;
  for (const auto& [id, box] : m_boundingBoxes) {
    // Boxes of other time points are drawn faint and without handles.
    const bool current = box.frame == frame;
    DrawWireBox(renderer, localOnly, box.min, box.max, glm::mat4(1.0f), -1.0f, kTrackingBoxLineWidth,
                current ? kTrackingBoxColor : kTrackingBoxFaintColor);
    if (current) DrawHandles(renderer, box);
  }
}

void AutoTracker::DrawHandles(GeometryRenderer& renderer, const BoundingBox& box) const {
  const auto draw = [this, &renderer](const HandlePtr& handle) {
    float size = kTrackingHandleSize;
    glm::ivec4 color = kTrackingHandleColor;
    // The true hand is tested first, so if both hands hold the handle, m_deleteMode.first decides
    // its colour.
    for (bool hand : {true, false}) {
      if (!handle->IsHeldBy(hand)) continue;
      size = kTrackingHeldHandleSize;
      const bool deleting = hand ? m_deleteMode.first : m_deleteMode.second;
      color = deleting ? kTrackingDeleteHandleColor : kTrackingHeldHandleColor;
      break;
    }
    renderer.AddVertex(handle->GetPosition(), size, color);
  };
  // Every entry is dereferenced while drawing, so neither handle list may hold a null pointer.
  for (const HandlePtr& corner : box.corners) draw(corner);
  for (const HandlePtr& edge : box.edges) draw(edge);
  renderer.EndSpheres();
}
