#pragma once
// WorldStateSnapshot: the picture of a scene that the label-dragging and
// surface-selection exercises keep: the shared world state of the current
// project plus the user's drawing strokes (a NarrationIndexEntry with file
// offset 0). Capture builds one from the scene as it is, Apply puts one
// back; the text form is the entry's record (narrationrecords.h) in
// Base64, which exercises carry in their JSON.
//
// Capture and Apply need a Core with a world state and a current project;
// without them they do nothing. Apply finishes with the meshes' own
// transforms once the project's mesh set has no mesh still coming in: a
// task worker waits for that (10 ms steps, giving up when the project has
// closed) and the transforms are written on the render thread.
//
// Thread: render thread, except the waiting task.
#include <cstdint>
#include <memory>
#include <string>

#include "nqframework/nqworldrecords/narrationrecords.h"

class Core;
class MeshSet;
namespace Json {
class Value;
}
class VoxelProject;

class WorldStateSnapshot {
 public:
  // The exercises' format version from which they keep a scene.
  static constexpr int32_t kFirstSceneVersion = 3;

  static void Capture(Core& core, NarrationIndexEntry& snapshot);
  static void Apply(Core& core, const NarrationIndexEntry& snapshot);

  // Whether `snapshot` holds a scene: Capture or a read made it, and a new
  // one holds none.
  static bool HoldsScene(const NarrationIndexEntry& snapshot);
  // The format version an exercise of `version` is stored and run at: one
  // that keeps a scene is stored as the last version without one while
  // `snapshot` holds none, since an empty scene can be neither written nor
  // restored.
  static int32_t StoredVersion(int32_t version, const NarrationIndexEntry& snapshot);

  // The record of `snapshot` as Base64 text.
  static std::string Encode(const NarrationIndexEntry& snapshot);
  // Reads what Encode wrote; a text that holds no whole record, or one
  // whose world state has a section that does not read, throws the
  // records' "IO Error. Failed on ..." and leaves `snapshot` as it was.
  static void Decode(const std::string& text, NarrationIndexEntry& snapshot);

  // The exercises' JSON member "worldState", carried from format version
  // 3: written into `object` for such a version; read from it into
  // `snapshot`, where a version of 3 or more without the member becomes 2
  // (no scene). Reading answers false for a member that is no text and
  // throws as Decode does.
  static void WriteJson(Json::Value& object, int32_t version, const NarrationIndexEntry& snapshot);
  static bool ReadJson(const Json::Value& object, int32_t& version, NarrationIndexEntry& snapshot);

  // Section 20 of `core`'s world state given to every mesh of `meshes`: a
  // mesh without an entry goes back to the identity; a mesh whose
  // transform already matches is not touched.
  static void ApplyMeshTransforms(Core& core, MeshSet& meshes);

 private:
  static void ShareScene(Core& core, VoxelProject& project);
  static void ApplyPlayback(VoxelProject& project, const StateSync::WorldState& state);
  static void ApplyRegion(VoxelProject& project, const StateSync::WorldState& state);
  static void ApplySurfaceOpacities(VoxelProject& project, const StateSync::WorldState& state);
  static void QueueMeshTransforms(Core& core, const std::shared_ptr<MeshSet>& meshes);
};
