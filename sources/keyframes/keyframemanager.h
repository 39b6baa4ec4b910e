#pragma once
// KeyFrameManager: the key-frame timeline of a Core. It owns two tracks
// (0: the intro camera path, 1: the user's world-state key frames), the
// current time and the timeline's length in milliseconds, the play states
// and the flags through which a video capture runs, the key-frame preview
// and the rotation handle.
//
// Time: SetTime refuses times off the timeline (below 0 or past
// KeyFrameList::kLatestTime); every change of time grows the
// timeline to the time (or the user track's end) plus a 5 % margin of its
// length, never below 10000 ms, and shows the time point of time-series
// data that belongs to the time. The active track is track 0 while the
// intro plays, else track 1. A playing sequence advances by the frame time
// (the fraction of a millisecond carried over) and starts again from 0
// once it passed its end.
//
// Capture: RecordMP4 hands the capture manager a video receiver and asks
// for a capture; the capture manager then switches the capture mode on and
// off (SetIsCapturing) and moves the time frame by frame. With the setting
// "useHighDataQuality" the mode streams the data at its finest level with
// the "Quality" slider at its minimum and foveation off, and puts the
// user's values back when it ends; entering the mode again while it is on
// keeps the values saved at its start.
//
// Ownership: one per Core, made at its step and deleted at its teardown;
// the Core and its services are borrowed. Tracks are shared with callers.
// Thread: the frame thread (host calls included); no locks.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "attractloopcontrols.h"
#include "capture/boolpair.h"
#include "capture/capturetimeline.h"
#include "keyframes/capturequalitykeeper.h"
#include "keyframes/keyframecontext.h"
#include "projectfileio/dbaccessor.h"

class Core;
class ITrack;
class KeyFramePreview;
class KeyFrameRotationHandle;
class VoxelProject;

class KeyFrameManager : public CaptureTimeline, public KeyFrameContext, public AttractLoopControls {
 public:
  static constexpr int32_t kMinimumTimelineMs = 10000;
  static constexpr int32_t kTimeStepMs = 100;

  explicit KeyFrameManager(Core* core);
  ~KeyFrameManager() override;
  KeyFrameManager(const KeyFrameManager&) = delete;
  KeyFrameManager& operator=(const KeyFrameManager&) = delete;

  // Per-frame step, `dt` in seconds: advances a playing sequence and
  // applies it, or draws the user's key frames while editing.
  void Update(float dt);

  void SetTime(int32_t time, bool applyTracks) override;
  // Moves the key frame covering the current time by `newTime` minus the
  // time, and the later key frames of the track by the same amount (they
  // keep their spacing, so a move later is never refused for the next key
  // frame being in the way); the time becomes `newTime`. Refused (nothing
  // changes) when the key frame would reach its predecessor's hold or a
  // key frame would leave the timeline.
  void SetTimeAndMoveKeyFrame(int32_t trackIndex, int32_t newTime);
  // To the next (previous) key frame of the track, wrapping around.
  void JumpTimeToKeyFrame(int32_t trackIndex, bool forward);
  int32_t GetTime() const { return m_time; }
  int32_t GetLastTime() const { return m_lastTime; }
  int32_t GetTotalTime() const { return m_totalTime; }
  // The latest end of the tracks (track 0 only while the intro plays).
  int32_t GetEndTime() const;
  // (time, hold) of the track's key frame covering the current time.
  std::pair<int32_t, int32_t> GetKeyFrameTime(int32_t trackIndex) const;
  // Null for an index other than 0 and 1.
  std::shared_ptr<ITrack> GetKeyFrameTrack(int32_t index) const;
  // After an edit of the scene: the user track's key frame covering the
  // current time takes the world state (see WorldStateTrack::AddKeyFrame
  // for `isNewKeyFrame`); nothing while key frames are inactive or when
  // none covers the time.
  void RecaptureCoveringKeyFrame(bool isNewKeyFrame);
  void DeleteCurrentKeyFrame(int32_t trackIndex);
  // Empties the user track, resets the current project's region of
  // interest and puts the time back to 0.
  void DeleteAllKeyFrames();
  // The main project closes: its key frames go, the timeline starts anew.
  void ResetUserKeyFrames();
  // A project opens: the user track reads its key frames from `db`.
  void InjectDB(const ProjectIO::DBAccessor& db);
  void UpdateTimelineLength();
  void LoadTimeFrame();

  void SetPlayIntroSequence(bool play) override;
  bool GetPlayIntroSequence() const { return m_playIntroSequence; }
  // The intro path from its start.
  void RestartCameraPath() override;
  void SetPlayKeyFrameSequence(bool play);
  bool GetPlayKeyFrameSequence() const { return m_playKeyFrameSequence; }
  void SetAreKeyFramesActive(bool active) { m_areKeyFramesActive = active; }
  bool GetAreKeyFramesActive() const { return m_areKeyFramesActive; }

  // Video recording of the user's sequence to
  // <videos>/Velquor/<project>/<date and time>.mp4 (-2, -3 ... added while
  // a file of that name is there). False, with nothing
  // started, when the recorded tracks hold no key frame or the video's
  // file could not be set up (the capture manager's last video problem
  // says why); how a started video ended is the capture manager's last
  // video outcome once its receiver is gone.
  bool RecordMP4();
  // Width and height of a video of the mode and resolution settings, in
  // integer arithmetic: "Stereo 360" R x R, "Stereo 180" R / 2 x R,
  // "Mono 360" 2 R x R, any other mode 16 R / 9 x R; a width past int32 is
  // held to its range.
  static glm::ivec2 VideoCaptureSize(const std::string& mode, int32_t resolution);
  bool GetIsCapturing() const override { return m_isCapturing; }
  void SetIsCapturing(bool capturing) override;
  bool GetShouldStartCapture() const override { return m_shouldStartCapture; }
  void SetShouldStartCapture(bool start) override { m_shouldStartCapture = start; }
  void SaveStrideAndFoveation(VoxelProject* project) { m_qualityKeeper.Save(project); }
  void RecoverStrideAndFoveation(VoxelProject* project) { m_qualityKeeper.Recover(project); }
  const CaptureQualityKeeper& GetQualityKeeper() const { return m_qualityKeeper; }

  bool GetIsCapturingPreview() const override { return m_isCapturingPreview; }
  void SetIsCapturingPreview(bool capturing) override { m_isCapturingPreview = capturing; }
  bool GetIsPreviewReady() const;
  NQ::TexturePtr GetPreviewTexture() const override;

  bool GetUsePrevCamera() const override { return m_usePrevCamera; }
  void SetUsePrevCamera(bool use) override { m_usePrevCamera = use; }
  glm::mat4 GetLastAddedCameraTransform() const override { return m_lastAddedCameraTransform; }
  void SetLastAddedCameraTransform(const glm::mat4& transform) override { m_lastAddedCameraTransform = transform; }

  void SetAreMenusDirty(bool first, bool second) override;
  BoolPair GetAreMenusDirty() const { return m_areMenusDirty; }

  void SetShowRotationHandle(bool show);
  glm::vec3 GetRotationDirection() const;
  const KeyFrameRotationHandle& GetRotationHandle() const { return *m_rotationHandle; }
  void ResetCameraTransformation();

 private:
  ITrack& ActiveTrack() const;
  // Track 1 alone: the tracks after the intro's.
  ITrack& UserTrack() const { return *m_tracks[1]; }
  void MoveTime(int32_t time);
  void AdvanceSequence(float dt);
  bool HasSequenceEnded() const;
  // The tracks a video records (and GetEndTime measures): from the intro's
  // while it plays, else from the user's.
  size_t FirstRecordedTrack() const;
  bool HasRecordedKeyFrames() const;
  // False, with nothing moved, when the move is refused.
  static bool MoveKeyFrameAndLaterOnes(ITrack& track, int32_t keyTime, int32_t hold, int32_t delta);
  // Every key frame later than `after` by `delta`.
  static void ShiftKeyFramesAfter(ITrack& track, int32_t after, int32_t delta);
  void EnterCaptureMode();
  void LeaveCaptureMode();

  Core* m_core;
  ProjectIO::DBAccessor m_db;
  std::vector<std::shared_ptr<ITrack>> m_tracks;
  bool m_playIntroSequence = false;
  bool m_playKeyFrameSequence = false;
  bool m_shouldStartCapture = false;
  bool m_isCapturing = false;
  bool m_isCapturingPreview = false;
  bool m_usePrevCamera = false;
  bool m_areKeyFramesActive = false;
  int32_t m_time = 0;
  int32_t m_lastTime = 0;
  int32_t m_totalTime = kMinimumTimelineMs;
  float m_timeRemainder = 0.0f;
  glm::mat4 m_lastAddedCameraTransform{1.0f};
  CaptureQualityKeeper m_qualityKeeper;
  BoolPair m_areMenusDirty;
  std::unique_ptr<KeyFrameRotationHandle> m_rotationHandle;
  std::shared_ptr<KeyFramePreview> m_preview;
};
