#include "keyframes/cameratrack.h"

#include <cmath>
#include <exception>
#include <string>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "keyframes/keyframegizmos.h"
#include "keyframes/keyinterpolation.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "screensaver.h"
#include "vrselector/vrselector.h"

namespace {

const glm::ivec3 kCameraKeyFrameColour(255, 255, 255);
const glm::ivec3 kCameraCurrentTimeColour(200, 0, 0);

}  // namespace

CameraTrack::CameraTrack(Core* core) : m_core(core) {}

void CameraTrack::InjectDB(const ProjectIO::DBAccessor& db) {
  m_db = db;
  m_db.DeleteExperimentKey(kObsoleteRecordName);
  std::string bytes;
  m_keyFrames.Clear();
  if (ReadRecord(kRecordName, bytes)) {
    try {
      m_keyFrames.Replace(ReadCameraKeyFrames(bytes));
    } catch (const std::exception& error) {
      SetAsideUnreadableRecord(kRecordName, bytes, error);
    }
  }
  m_dbAttached = true;
}

void CameraTrack::AddKeyFrame(int32_t time, int32_t hold, const glm::mat4& transform) {
  if (!IsAddableKeyFrame(time, hold)) return;
  KeyTransform value;
  value.position = glm::vec3(transform[3]);
  value.rotation = RotationOfMatrix(transform);
  m_keyFrames.Place(time, hold, value);
  Save();
}

bool CameraTrack::DeleteAllKeyFrames() {
  m_keyFrames.Clear();
  return m_dbAttached && m_db.DeleteExperimentKey(kRecordName);
}

void CameraTrack::DeleteKeyFrame(int32_t time) {
  if (m_keyFrames.Delete(time)) Save();
}

void CameraTrack::Draw(int32_t currentTime) {
  int number = 1;
  for (const auto& [time, entry] : m_keyFrames.GetMap()) {
    const KeyTransform value = Evaluate(time);
    std::string label = " ";
    label += std::to_string(number++);
    label += ' ';
    DrawKeyFrameCamera(m_core, value.position, value.rotation, kCameraKeyFrameColour, label);
  }
  if (m_keyFrames.IsEmpty()) return;
  const KeyTransform current = Evaluate(currentTime);
  DrawKeyFrameCamera(m_core, current.position, current.rotation, kCameraCurrentTimeColour, "");
}

void CameraTrack::SetTime(int32_t time) {
  const KeyTransform value = Evaluate(time);
  const bool screenSaverOn = m_core->GetScreenSaver() != nullptr && m_core->GetScreenSaver()->GetIsScreenSaverOn();
  const bool virtualDisplay = m_core->GetVRSelector() != nullptr && m_core->GetVRSelector()->ShouldUseVirtualDisplay();
  if (!virtualDisplay || screenSaverOn) {
    const glm::quat& q = value.rotation;
    const glm::vec3 direction(-2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.w * q.x - q.y * q.z),
                              2.0f * (q.x * q.x + q.y * q.y) - 1.0f);
    m_core->GetCamera()->SetDirection(direction);
    NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
    if (direction.x != 0.0f || direction.y != 0.0f) world->SetRotation(std::atan2(direction.y, direction.x));
    if (screenSaverOn) {
      m_core->GetCamera()->SetPosition(value.position);
    } else {
      world->SetPosition(value.position);
    }
  }
  if (VoxelProject* project = m_core->GetCurrentProject()) project->GetOctree()->SetFakeHeadPosition(value.position);
}

KeyTransform CameraTrack::Evaluate(int32_t time) const {
  const CameraKeyFrames::Segment segment = m_keyFrames.Select(time);
  if (segment.held != nullptr) return segment.held->value;
  if (segment.p1 == nullptr) return KeyTransform();
  return InterpolateKeyTransform(segment.p0->value, segment.p1->value, segment.p2->value, segment.p3->value,
                                 segment.start, segment.end, time);
}

void CameraTrack::Save() {
  if (m_dbAttached) WriteRecord(kRecordName, WriteCameraKeyFrames(m_keyFrames.GetMap()));
}
