/*
 * Saves the scene of the current project into a snapshot, puts it back later, and converts
 * snapshots to and from text for JSON. The core's world state stands in the middle both ways:
 * Capture() resets it, fills it from the project and copies it out, while Apply() copies the
 * snapshot in and lets each part of the project read its values from there. The user's drawings
 * travel beside the state in the snapshot. Mesh transforms come last, through a background task,
 * because meshes may still be loading. The version helpers keep a snapshot without a scene from
 * being stored as one that has it.
 */
#include "foundation/learningmodules/worldstatesnapshot.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <json/json.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "keyframes/worldstatecopy.h"
#include "misc/base64.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "taskmanager/taskmanager.h"

namespace {

using StateSync::GlobalStateRecord;
using StateSync::WorldState;

constexpr const char* kHighestTagOpacitySetting = "useHighestMeshTagOpacity";
constexpr auto kIncomingMeshPoll = std::chrono::milliseconds(10);
constexpr const char* kJsonMember = "worldState";

// Guards both directions. A project with a single frame neither writes playback values in
// ShareScene() nor takes any in ApplyPlayback().
bool PlaysMovies(const VoxelProject& project) { return project.GetFrameCount() > 1; }

// A section that does not decode is left out of the scene, with a warning:
// a damaged snapshot must not stop the frame that applies it.
template <class Value>
bool ReadSection(const WorldState& state, int section, Value& value) {
  // Only std::runtime_error is caught; other exceptions pass through. Callers use `value` only
  // after a true result.
  try {
    state.GetStateBuffer().ReadSection(section, value);
    return true;
  } catch (const std::runtime_error& error) {
    LOG_WARNING("World-state section %d of an exercise's scene is not readable: %s", section, error.what());
    return false;
  }
}

}  // namespace

// Without a world state or a current project the snapshot keeps what it held before. Otherwise it
// is replaced completely, and the shared world state is overwritten along the way.
void WorldStateSnapshot::Capture(Core& core, NarrationIndexEntry& snapshot) {
  WorldState* world = core.GetWorldState();
  VoxelProject* project = core.GetCurrentProject();
  if (world == nullptr || project == nullptr) return;
  // Comes first because the steps below skip what the project does not have. A project with one
  // frame writes no playback values, for example, and without the reset those of an earlier scene
  // would end up in the snapshot.
  world->ResetToDefaults();
  project->ShareProjectSettings();
  ShareScene(core, *project);
  // The slide's name only, straight into the world state: the client's
  // setter would also send the room an image of no bytes under that name,
  // which the server would keep and give every user who joins after.
  const SupplementalFileManager* slides = core.GetSupplementalFileManager();
  world->SetSupplementalImageName(slides != nullptr ? slides->GetDisplayImageName() : std::string());
  snapshot.state = DetachedWorldStateCopy(*world);
  snapshot.fileOffset = 0;
  // Emptied even when the project has no drawing manager, so that drawings from an earlier capture
  // do not stay behind.
  snapshot.drawingNodes.clear();
  if (DrawingManager* drawings = project->GetDrawingManager()) snapshot.drawingNodes = drawings->GetCurrentUserDrawings();
}

// The scene's present values go through the client's setters, which write
// the world state (and tell the room when there is a session).
void WorldStateSnapshot::ShareScene(Core& core, VoxelProject& project) {
  MultiplayerClient* client = core.GetMultiplayerClient();
  // Without a client none of the values below are written, and the snapshot carries the defaults
  // from the reset for them.
  if (client == nullptr) return;
  if (const DecoratorToolManager* decorations = project.GetDecoratorToolManager()) {
    client->UpdateArrowDecorations(decorations->GetArrowContainer());
    client->UpdateBoxDecorations(decorations->GetBoxContainer());
  }
  if (PlaysMovies(project)) {
    client->UpdateIsMoviePlaying(project.IsPlaying());
    // This is the index of the frame rate, not the rate itself, and it has to fit in one byte.
    // ApplyPlayback() hands it back as an index.
    client->UpdateFrameHz(static_cast<uint8_t>(project.GetFrameHzIndex()));
    // A frame is stored only for a paused movie. While it plays, the current frame keeps changing,
    // and ApplyPlayback() does not read the stored one.
    if (!project.IsPlaying()) client->UpdateTimepointID(static_cast<uint32_t>(project.GetCurrentFrameId()));
  }
  if (const ROIManager* roi = project.GetROIManager()) {
    // The maximum corner goes before the minimum. ApplyRegion() reads two corners and passes them
    // to SetRoiBB() in the order it finds them, so a change of order here has to be made there
    // too.
    client->UpdateROI({roi->GetMax(), roi->GetMin()}, roi->GetLocked(), false);
  }
  if (const MeshManager* meshes = project.GetMeshManager()) {
    client->UpdateSurfaceTagOpacities(meshes->GetTagOpacities());
    client->UpdateSurfaceGlobalOpacity(meshes->GetGlobalOpacity());
  }
  client->UpdateUseHighestTagOpacity(ConfigManager::GetBoolVariable(kHighestTagOpacitySetting));
}

void WorldStateSnapshot::Apply(Core& core, const NarrationIndexEntry& snapshot) {
  WorldState* world = core.GetWorldState();
  VoxelProject* project = core.GetCurrentProject();
  if (world == nullptr || project == nullptr) return;
  // Has to precede everything below: the later steps read the world state, not the snapshot. The
  // drawings are the exception, since they are stored outside the state.
  CopyWorldStateContent(snapshot.state, *world);
  world->SetIsRemoteState(false);
  project->ReceiveSharedProjectSettings();
  if (DrawingManager* drawings = project->GetDrawingManager()) drawings->SetCurrentUserDrawings(snapshot.drawingNodes);
  if (DecoratorToolManager* decorations = project->GetDecoratorToolManager()) {
    decorations->ReceiveWorldStateDecorations();
  }
  ApplyPlayback(*project, *world);
  ApplyRegion(*project, *world);
  ApplySurfaceOpacities(*project, *world);
  // Stored at once, with the settings-changed callback.
  ConfigManager::SetBoolVariable(kHighestTagOpacitySetting,
                                 world->GetField<uint8_t>(GlobalStateRecord::UseHighestTagOpacity) != 0);
  if (const std::shared_ptr<MeshSet> meshes = project->GetMeshSetPtr()) {
    // Runs once the tag opacities, the global opacity and the highest-tag setting are in place, so
    // that the refresh works from the new values.
    meshes->RefreshOpacities();
    QueueMeshTransforms(core, meshes);
  }
}

void WorldStateSnapshot::ApplyPlayback(VoxelProject& project, const WorldState& state) {
  if (!PlaysMovies(project)) return;
  const bool playing = state.GetField<uint8_t>(GlobalStateRecord::IsMoviePlaying) != 0;
  project.SetPlayState(playing, false);
  project.SetFrameHzIndex(state.GetField<uint8_t>(GlobalStateRecord::FrameHz), false);
  // A scene paused with timepoint 7 loads frame 7; for a playing one the stored timepoint is
  // ignored and the movie runs on from where the project is.
  if (!playing) project.LoadFrame(static_cast<int>(state.GetField<uint32_t>(GlobalStateRecord::TimepointID)), false);
}

void WorldStateSnapshot::ApplyRegion(VoxelProject& project, const WorldState& state) {
  ROIManager* roi = project.GetROIManager();
  if (roi == nullptr) return;
  const auto first = state.GetField<glm::vec3>(GlobalStateRecord::ROI);
  // The two corners lie next to each other in the record, so the second starts one glm::vec3 after
  // the first.
  const auto second = state.GetField<glm::vec3>(GlobalStateRecord::ROI + sizeof(glm::vec3));
  // Two zero corners stand for no region and hide the box. Corners (1, 1, 1) and (0, 0, 0) still
  // show it, because one of them differs from zero.
  const bool show = first != glm::vec3(0.0f) || second != glm::vec3(0.0f);
  roi->SetRoiBB(first, second, show);
  roi->SetLocked(state.GetField<uint8_t>(GlobalStateRecord::RoiLocked) != 0);
}

void WorldStateSnapshot::ApplySurfaceOpacities(VoxelProject& project, const WorldState& state) {
  MeshManager* meshes = project.GetMeshManager();
  if (meshes == nullptr) return;
  NQSerialisation::SurfaceTagOpacities opacities;
  // When the tag opacities cannot be read, the project keeps its present ones, and the global
  // opacity below is set all the same.
  if (ReadSection(state, StateBuffer::SurfaceTagOpacities, opacities)) meshes->SetTagOpacities(opacities);
  meshes->SetGlobalOpacity(state.GetField<float>(GlobalStateRecord::SurfaceGlobalOpacity));
}

// The wait runs on a worker so that the render thread goes on loading the
// meshes; the writes go back to the render thread, which draws them.
void WorldStateSnapshot::QueueMeshTransforms(Core& core, const std::shared_ptr<MeshSet>& meshes) {
  // Held weakly so that the waiting task does not keep the meshes of a closed project alive. The
  // pointer is locked anew on each pass and once more on the main thread, and the work is dropped
  // if the set has gone by then.
  std::weak_ptr<MeshSet> watched = meshes;
  Core* owner = &core;
  TaskManager::GetInstance().AddTask([watched, owner] {
    for (;;) {
      const std::shared_ptr<MeshSet> set = watched.lock();
      if (set == nullptr) return;
      if (set->GetPendingMeshNames().empty()) break;
      std::this_thread::sleep_for(kIncomingMeshPoll);
    }
    TaskManager::GetInstance().RunOnMainThread([watched, owner] {
      if (const std::shared_ptr<MeshSet> set = watched.lock()) ApplyMeshTransforms(*owner, *set);
    });
  });
}

// Reads the world state as it is when the meshes are ready, not as it was when the task was
// queued. If another scene has been applied in the meantime, its transforms are the ones used.
void WorldStateSnapshot::ApplyMeshTransforms(Core& core, MeshSet& meshes) {
  const WorldState* world = core.GetWorldState();
  if (world == nullptr) return;
  NQSerialisation::MeshTransforms transforms;
  if (!ReadSection(*world, StateBuffer::IndependentMeshTransforms, transforms)) return;
  for (const std::shared_ptr<SurfaceMesh>& mesh : meshes.GetMeshes()) {
    const auto entry = transforms.find(mesh->GetName());
    // A mesh with no entry goes back to the identity, which undoes a move made since the capture.
    // Entries are found by mesh name, so meshes of the same name get the same transform.
    const glm::mat4 transform = entry != transforms.end() ? entry->second : glm::mat4(1.0f);
    if (transform != mesh->GetTransform()) mesh->SetTransform(transform);
  }
}

// Looks at the global record alone; drawings by themselves do not make a scene.
bool WorldStateSnapshot::HoldsScene(const NarrationIndexEntry& snapshot) {
  return snapshot.state.GlobalBytes() != nullptr;
}

// Lowers the version when there is no scene to go with it. Without a scene, both
// kFirstSceneVersion and kFirstSceneVersion + 1 become kFirstSceneVersion - 1; older versions, and
// snapshots with a scene, keep their number.
int32_t WorldStateSnapshot::StoredVersion(int32_t version, const NarrationIndexEntry& snapshot) {
  return version >= kFirstSceneVersion && !HoldsScene(snapshot) ? kFirstSceneVersion - 1 : version;
}

// The entry is serialised into a file in memory and then turned into Base64, since raw bytes do
// not fit in a JSON string. The text is about a third longer: 300 bytes become 400 characters.
std::string WorldStateSnapshot::Encode(const NarrationIndexEntry& snapshot) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser writer = NQSerialisation::Serialiser::ForWriting(file);
  NQSerialisation::WriteWorldStateEntry(writer, snapshot);
  return Base64Encode(reinterpret_cast<const unsigned char*>(file.GetPointerConst()),
                      static_cast<unsigned int>(file.GetSize()));
}

void WorldStateSnapshot::Decode(const std::string& text, NarrationIndexEntry& snapshot) {
  const std::string bytes = Base64Decode(text);
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  file.Write(bytes.data(), bytes.size());
  // Writing leaves the position at the end of the data, so the reader needs it moved back to the
  // start.
  file.Seek(0);
  NQSerialisation::Serialiser reader = NQSerialisation::Serialiser::ForReading(file);
  // The entry is read into a local one and moved over only when complete, so an exception during
  // reading leaves `snapshot` unchanged.
  NarrationIndexEntry read;
  NQSerialisation::ReadWorldStateEntry(reader, read);
  snapshot = std::move(read);
}

// Decides by the version alone and does not check for a scene; StoredVersion() is what yields a
// version that agrees with the snapshot.
void WorldStateSnapshot::WriteJson(Json::Value& object, int32_t version, const NarrationIndexEntry& snapshot) {
  if (version >= kFirstSceneVersion) object[kJsonMember] = Encode(snapshot);
}

bool WorldStateSnapshot::ReadJson(const Json::Value& object, int32_t& version, NarrationIndexEntry& snapshot) {
  if (version < kFirstSceneVersion) return true;
  const Json::Value& member = object[kJsonMember];
  // A missing member reads as null here. The object is still accepted, but its version drops below
  // kFirstSceneVersion so that it no longer promises a scene, and `snapshot` is not touched. A
  // member of another type, such as a number, is refused with both outputs unchanged.
  if (member.isNull()) {
    version = kFirstSceneVersion - 1;
    return true;
  }
  if (!member.isString()) return false;
  Decode(member.asString(), snapshot);
  return true;
}
