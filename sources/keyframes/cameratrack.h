#pragma once
// CameraTrack: a path of camera poses (KeyTransform values), track 0 of the
// key-frame manager, which plays it as the intro camera path. Stored under
// "cameraValueTrack" only once a database was injected; InjectDB first
// deletes the obsolete record "cameraTrack". Without a database the key
// frames live in memory only.
//
// Evaluation: KeyFrameList's segment selection with the spline of
// InterpolateKeyTransform; an empty track gives the identity KeyTransform.
//
// Applying (SetTime): unless the virtual display is in use with the screen
// saver off, the camera looks along the pose's -Z, the VR world turns to the
// direction's heading (not for a direction straight up or down) and the
// position goes to the camera (screen saver on) or to the VR world. The
// opened project's octree always takes the position as its head position,
// so its level of detail follows the path.
//
// Ownership: the Core is borrowed and outlives the track.
#include "keyframes/keyframetrack.h"
#include "keyframes/keyframerecords.h"
#include "keyframes/keytransform.h"

class Core;

class CameraTrack : public KeyFrameTrack<KeyTransform> {
 public:
  explicit CameraTrack(Core* core);

  void InjectDB(const ProjectIO::DBAccessor& db) override;
  // Position from the fourth column, rotation of the upper 3x3, scale 1.
  void AddKeyFrame(int32_t time, int32_t hold, const glm::mat4& transform) override;
  using ITrack::AddKeyFrame;
  bool DeleteAllKeyFrames() override;
  void DeleteKeyFrame(int32_t time) override;
  // White gizmos labelled " 1 ", " 2 ", ... at the key frames, then an
  // unlabelled red one at the current time.
  void Draw(int32_t currentTime) override;
  void SetTime(int32_t time) override;

  KeyTransform Evaluate(int32_t time) const;

  static constexpr const char* kRecordName = "cameraValueTrack";
  static constexpr const char* kObsoleteRecordName = "cameraTrack";

 private:
  void Save() override;

  bool m_dbAttached = false;
  Core* m_core = nullptr;
};
