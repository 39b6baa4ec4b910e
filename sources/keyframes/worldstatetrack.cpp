/*
 * Keeps timed copies of the shared world state and plays them back. Select finds the key frames
 * around a time, Evaluate turns them into a detached state, and SetTime writes that state over the
 * shared one; the gizmos and the rotation lookup go through Evaluate too. Setting m_lastDrawnTime
 * to -1 makes the next Draw at a non-negative time rebuild the gizmos and set the scene again.
 * Adding or deleting a key frame writes the whole track to the database.
 */
#include "keyframes/worldstatetrack.h"

#include <cmath>
#include <exception>
#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "keyframes/keyframecontext.h"
#include "keyframes/keyframegizmos.h"
#include "keyframes/keytransform.h"
#include "keyframes/worldstatecopy.h"
#include "keyframes/worldstateinterpolation.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "statesync/globalstaterecord.h"

namespace {

using StateSync::WorldState;

const glm::ivec3 kWorldStateKeyFrameColour(255, 255, 255);
const glm::ivec3 kWorldStateCurrentTimeColour(230, 0, 0);
// The panoramic capture turns the world so that the camera's heading faces
// the panorama's front, 90 degrees from +X.
constexpr float kPanoramaFrontAngle = 1.5707964f;
constexpr int kUnsavedShownMs = 6000;

glm::mat4 TrackedHeadTransform(const WorldState& state) {
  return state.GetField<glm::mat4>(StateSync::GlobalStateRecord::HeadTransform);
}

bool IsPanoramicCaptureMode(const std::string& mode) {
  return mode == "Stereo 360" || mode == "Stereo 180" || mode == "Mono 360";
}

}  // namespace

WorldStateTrack::WorldStateTrack(Core* core, KeyFrameContext* context) : m_core(core), m_context(context) {}

void WorldStateTrack::InjectDB(const ProjectIO::DBAccessor& db) {
  m_db = db;
  std::string bytes;
  // Cleared before the read, so a missing or unreadable record leaves an empty track and not the
  // key frames of the previous database.
  m_keyFrames.Clear();
  if (!ReadRecord(kRecordName, bytes)) return;
  try {
    m_keyFrames.Replace(ReadWorldStateKeyFrames(bytes));
  } catch (const std::exception& error) {
    SetAsideUnreadableRecord(kRecordName, bytes, error);
  }
}

void WorldStateTrack::AddKeyFrame(int32_t time, int32_t hold, bool isNewKeyFrame) {
  if (!IsAddableKeyFrame(time, hold)) return;
  WorldState state = DetachedWorldStateCopy(*m_core->GetWorldState());
  if (isNewKeyFrame) {
    m_lastDrawnTime = -1;
  } else {
    // A key frame that is not new takes its head from the key frame at or before its time and the
    // rest from the scene.
    TakeHeadOfKeyFrameBefore(time, false, state);
  }
  if (m_context->GetUsePrevCamera()) {
    // With no key frames there is no head to reuse: the request is dropped, its flags are cleared
    // and nothing is stored.
    if (m_keyFrames.IsEmpty()) {
      m_context->SetUsePrevCamera(false);
      m_context->SetIsCapturingPreview(false);
      return;
    }
    // Coming after the step above, this overrides its head; the strict search keeps a key frame at
    // this same time from supplying its own.
    TakeHeadOfKeyFrameBefore(time, true, state);
    m_context->SetUsePrevCamera(false);
  }
  // Read here because the state is moved into the track on the next line.
  const glm::mat4 head = TrackedHeadTransform(state);
  m_keyFrames.Place(time, hold, std::move(state));
  m_context->SetLastAddedCameraTransform(head);
  Save();
}

bool WorldStateTrack::DeleteAllKeyFrames() {
  m_keyFrames.Clear();
  m_lastDrawnTime = -1;
  // True only if the database is open and reports the deletion; the key frames in memory are gone
  // either way.
  return m_db.IsOpen() && m_db.DeleteExperimentKey(kRecordName);
}

void WorldStateTrack::DeleteKeyFrame(int32_t time) {
  if (m_keyFrames.Delete(time)) Save();
  m_lastDrawnTime = -1;
}

void WorldStateTrack::Draw(int32_t currentTime) {
  const bool newTime = currentTime != m_lastDrawnTime;
  if (newTime) RebuildGizmos(currentTime);
  int number = 1;
  for (const auto& [position, rotation] : m_keyFrameGizmos) {
    DrawKeyFrameCamera(m_core, position, rotation, kWorldStateKeyFrameColour, std::to_string(number++));
  }
  if (!m_keyFrameGizmos.empty()) {
    if (NQ::TexturePtr preview = m_context->GetPreviewTexture()) {
      DrawKeyFramePreview(m_core, m_context->GetLastAddedCameraTransform(), std::move(preview));
    }
  }
  if (!m_keyFrames.IsEmpty()) {
    DrawKeyFrameCamera(m_core, m_currentCameraPosition, m_currentCameraRotation, kWorldStateCurrentTimeColour, "");
    // The scene is set only when the time changes, so while the time stands still Draw does not
    // overwrite edits to the shared state.
    if (newTime) SetTime(currentTime);
  }
  m_lastDrawnTime = currentTime;
}

void WorldStateTrack::SetTime(int32_t time) {
  if (m_keyFrames.IsEmpty()) return;
  const WorldState evaluated = Evaluate(time);
  WorldState* shared = m_core->GetWorldState();
  // The content goes into the existing object, so whoever shares its streams sees the new time.
  CopyWorldStateContent(evaluated, *shared);
  shared->SetIsRemoteState(true);
  const glm::mat4 head = TrackedHeadTransform(evaluated);
  // A key frame taken before any head was shared has none to film from:
  // the camera stays where it is rather than taking a pose that is not one.
  const bool placed = IsPlacement(head);
  const glm::vec3 position(head[3]);
  // The camera follows the head only during a capture or when one is due to start; otherwise the
  // viewer's camera stays put.
  if (placed && (m_context->GetIsCapturing() || m_context->GetShouldStartCapture())) {
    FollowHeadWithCaptureCamera(position, RotationOfMatrix(head));
  }
  if (VoxelProject* project = m_core->GetCurrentProject()) {
    if (placed) project->GetOctree()->SetFakeHeadPosition(position);
    project->GetCutPlaneManager()->SetAreMenusDirty({true, true});
  }
}

StateSync::WorldState WorldStateTrack::Evaluate(int32_t time) const {
  const WorldStateKeyFrames::Segment segment = m_keyFrames.Select(time);
  // A held key frame is handed out as a detached copy, so changing the result does not touch the
  // stored one.
  if (segment.held != nullptr) return DetachedWorldStateCopy(segment.held->value);
  if (segment.p1 == nullptr) return WorldState();
  return InterpolateWorldState(segment.start, segment.p1->value, segment.end, segment.p2->value, time,
                               segment.p0->value, segment.p3->value);
}

bool WorldStateTrack::IsRotationKeyFrame(int32_t time) const {
  return Evaluate(time).GetField<int32_t>(StateSync::GlobalStateRecord::RotationCount) > 0;
}

// The user hears of a refused write on the HUD as well: a database that
// refused one (a full disk) refuses every later write until the project
// opens again.
void WorldStateTrack::Save() {
  // A closed database ends the call without a message; only a refused write reaches the HUD.
  if (!m_db.IsOpen() || WriteRecord(kRecordName, WriteWorldStateKeyFrames(m_keyFrames.GetMap()))) return;
  HUD* const hud = m_core != nullptr ? m_core->GetHUD() : nullptr;
  if (hud != nullptr) hud->ShowText(kUnsavedMessage, kUnsavedShownMs, false);
}

void WorldStateTrack::RebuildGizmos(int32_t currentTime) {
  m_keyFrameGizmos.clear();
  for (const auto& [time, entry] : m_keyFrames.GetMap()) {
    // Evaluate copies or blends a whole state for each key frame, so the poses are kept for the
    // draws that follow at the same time.
    const glm::mat4 head = TrackedHeadTransform(Evaluate(time));
    m_keyFrameGizmos.emplace_back(glm::vec3(head[3]), RotationOfMatrix(head));
  }
  if (m_keyFrames.IsEmpty()) return;
  const glm::mat4 current = TrackedHeadTransform(Evaluate(currentTime));
  m_currentCameraPosition = glm::vec3(current[3]);
  m_currentCameraRotation = RotationOfMatrix(current);
}

bool WorldStateTrack::TakeHeadOfKeyFrameBefore(int32_t time, bool strictlyBefore, WorldState& state) const {
  int32_t keyFrameTime = 0;
  // Without such a key frame the state keeps the head transform it came with.
  if (!m_keyFrames.FindTimeBefore(time, strictlyBefore, keyFrameTime)) return false;
  state.SetField(StateSync::GlobalStateRecord::HeadTransform, TrackedHeadTransform(Evaluate(keyFrameTime)));
  return true;
}

void WorldStateTrack::FollowHeadWithCaptureCamera(const glm::vec3& position, const glm::quat& rotation) {
  NQ::Camera* camera = m_core->GetCamera();
  // The view direction is the head's own -Z axis turned into the world.
  camera->SetDirection(rotation * glm::vec3(0.0f, 0.0f, -1.0f));
  camera->SetPosition(position);
  if (!IsPanoramicCaptureMode(ConfigManager::GetStringVariable("videoCaptureMode"))) return;
  const glm::vec3 direction = glm::normalize(camera->GetDirection());
  // A view straight up or down has no heading to turn by. Direction +X gives 0 - 90 = -90 degrees,
  // and +Y gives 0.
  if (direction.x != 0.0f || direction.y != 0.0f) {
    m_core->GetVRWorldTransform()->SetRotation(std::atan2(direction.y, direction.x) - kPanoramaFrontAngle);
  }
}
