#pragma once
// WorldStateTrack: the user's key frames, each a detached snapshot of the
// whole shared world state with its hold; track 1 of the key-frame manager.
// Stored under "worldStateTrack" whenever the injected database is open;
// without one the key frames live in memory only.
//
// Recording (the flag form of AddKeyFrame) takes the Core's world state. A
// new key frame keeps the current head transform; re-recording
// (`isNewKeyFrame` false, for a time a key frame covers) keeps the head of
// the key frame at or before the time. With the previous camera requested
// the head comes from the last key frame strictly before the time (the
// current head when there is none); on an empty track that request adds
// nothing and clears itself and the preview capture.
//
// Applying (SetTime) writes the evaluated state into the Core's world state
// and marks it for the application to apply. While a video is captured (or
// about to be) the camera follows the state's first head transform, and in
// the panoramic capture modes the VR world turns to the camera's heading.
// The opened project's octree takes the head position and its cut-plane
// menus refresh.
//
// Drawing at a new time rebuilds the gizmos, draws them and applies the
// state; drawing again at the same time only draws. Adding a new key frame
// and deleting force the next draw to rebuild.
//
// Ownership: the Core and the context are borrowed and outlive the track.
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "keyframes/keyframetrack.h"
#include "keyframes/keyframerecords.h"
#include "statesync/worldstate.h"

class Core;
class KeyFrameContext;

class WorldStateTrack : public KeyFrameTrack<StateSync::WorldState> {
 public:
  WorldStateTrack(Core* core, KeyFrameContext* context);

  void InjectDB(const ProjectIO::DBAccessor& db) override;
  void AddKeyFrame(int32_t time, int32_t hold, bool isNewKeyFrame) override;
  using ITrack::AddKeyFrame;
  bool DeleteAllKeyFrames() override;
  void DeleteKeyFrame(int32_t time) override;
  // White gizmos labelled "1", "2", ... at the key frames' heads, the
  // preview beside the last added camera, then the current time's head in
  // red.
  void Draw(int32_t currentTime) override;
  void SetTime(int32_t time) override;

  // A new state owned by the caller; a never-reset state for an empty track.
  StateSync::WorldState Evaluate(int32_t time) const;
  // Whether the state at the time spins the project (rotation count above 0).
  bool IsRotationKeyFrame(int32_t time) const;

  static constexpr const char* kRecordName = "worldStateTrack";

 private:
  using Gizmo = std::pair<glm::vec3, glm::quat>;

  void Save() override;
  void RebuildGizmos(int32_t currentTime);
  // Copies the head transform of the key frame at or before (strictly
  // before) `time` into `state`; false when there is none.
  bool TakeHeadOfKeyFrameBefore(int32_t time, bool strictlyBefore, StateSync::WorldState& state) const;
  void FollowHeadWithCaptureCamera(const glm::vec3& position, const glm::quat& rotation);

  Core* m_core = nullptr;
  KeyFrameContext* m_context = nullptr;
  std::vector<Gizmo> m_keyFrameGizmos;
  glm::vec3 m_currentCameraPosition{0.0f};
  glm::quat m_currentCameraRotation{1.0f, 0.0f, 0.0f, 0.0f};
  int32_t m_lastDrawnTime = 0;
};
