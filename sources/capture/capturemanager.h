#pragma once
// CaptureManager: the one path of every picture of the engine's own view
// (videos, photos, thumbnails, previews, the studio camera's mirror). It
// holds the current receiver and serves it once a frame: the application
// calls Update in its update (before the key-frame timeline's update),
// DoOffScreenRender in its draw right after the GUI preparation, and
// OnScreenRenderDone once the window's picture is finished. An off-screen
// receiver gets an extra render in the projection its capture asks for; an
// on-screen one the window's picture. While a video is captured, Update
// first moves the timeline to the receiver's next frame time, so videos
// advance one video frame per drawn frame whatever the real frame rate.
//
// It is also the audio scene's capture sink: audio blocks go to the
// current receiver, and are ignored without one.
//
// Ownership: one per Core, which makes it at its step and deletes it;
// receivers are shared (the creator may keep its own pointer). The
// timeline is not owned; without one set, an idle timeline of the
// manager's own answers.
//
// Thread: render thread (host calls included); no locks.
#include <memory>
#include <string>
#include <vector>

#include "audio/audiocapturesink.h"
#include "capture/boolpair.h"
#include "capture/capturereciever.h"
#include "capture/idlecapturetimeline.h"
#include "foundation/voxels/raster/raster.h"
#include "toolchain/components/cameratool/cameraphotoupload.h"

class vqApplication;

class CaptureManager : public AudioCaptureSink {
 public:
  explicit CaptureManager(Core* core);

  // Replaces the current receiver; empty (none) also cancels a video.
  // While a video started with StartVideo is under way, another receiver
  // is refused: false, and the video goes on. A picture taken then would
  // end the video short (its file then reported as written) and be drawn
  // in the video's mode. The first refusal of a video is logged.
  bool SetReciever(std::shared_ptr<CaptureReciever> receiver);
  // A video started with StartVideo is the current receiver (until the
  // update after it is done finishes it, or it is cancelled).
  bool IsVideoUnderWay() const;
  // Makes a video's receiver the current one; its capture starts at the
  // next draw. A receiver that is done before its start (its file could
  // not be set up), or off screen at a size the current GL context cannot
  // draw, is refused: false, nothing installed, and its file's problem is
  // the last video's.
  bool StartVideo(std::shared_ptr<CaptureReciever> receiver);
  // A video refused before any file was set up: the problem is the last
  // video's (logged and shown), with no file.
  void RefuseVideo(const std::string& problem) { KeepVideoOutcome(std::string(), problem); }
  // The last video finished or refused: its file, and why it holds no
  // picture (a sentence naming the file; logged and shown on the HUD).
  // The problem is empty when the video was written; both are empty
  // before the first video ends.
  const std::string& GetLastVideoFile() const { return m_lastVideoFile; }
  const std::string& GetLastVideoProblem() const { return m_lastVideoProblem; }
  std::shared_ptr<CaptureReciever> GetCaptureReceiver() const { return m_receiver; }

  // Draw step: renders and pushes the off-screen receiver's frame; for a
  // size the GL cannot draw, an empty frame (logged once a receiver).
  void DoOffScreenRender(vqApplication& application);
  // Draw step: pushes the window's finished picture to an on-screen receiver.
  void OnScreenRenderDone(vqApplication& application);
  // Update step: moves a video's time, or drops a receiver that is done.
  void Update(float dt);
  void PushAudioBuffer(const void* data, int bytes) override;

  // A copy of the last frame pushed (empty before the first).
  Raster GetLastRaster() const { return m_lastRaster; }
  void SetIsThumbnailCapture(bool thumbnail) { m_isThumbnailCapture = thumbnail; }
  bool GetIsThumbnailCapture() const { return m_isThumbnailCapture; }
  void SetIsSeekThumbnailCapture(bool seekThumbnail) { m_isSeekThumbnailCapture = seekThumbnail; }
  bool GetIsSeekThumbnailCapture() const { return m_isSeekThumbnailCapture; }
  // The camera tool's menus poll these.
  void SetAreMenusDirty(BoolPair dirty) { m_areMenusDirty = dirty; }
  BoolPair GetAreMenusDirty() const { return m_areMenusDirty; }

  // The key-frame timeline that owns the capturing state (not owned; null
  // puts the manager's idle timeline back).
  void SetTimeline(CaptureTimeline* timeline) { m_timeline = timeline != nullptr ? timeline : &m_idleTimeline; }
  CaptureTimeline& GetTimeline() const { return *m_timeline; }

  // The name a finished video is uploaded under: the last component of
  // its path.
  static std::string UploadFileName(const std::string& videoPath);
  // The cloud keys of a finished video, as a photo's for the account (none
  // when the account uploads nothing).
  static std::vector<std::string> UploadKeys(const std::string& videoPath, const CameraPhotoUpload::Account& account);
  // Hands the video to `sink` under each key; the manager's sink is the
  // Core's cloud storage.
  static void QueueVideoUploads(const std::string& videoPath, const CameraPhotoUpload::Account& account,
                                const CameraPhotoUpload::Sink& sink);

 private:
  static std::string UndrawableSizeProblem(CaptureReciever& receiver);
  Raster RenderFrame(vqApplication& application, glm::ivec2 size, bool alpha, bool anaglyph) const;
  bool IsAnaglyphFrame() const;
  bool IsDroneFilming() const;
  bool IsAwaitingReplayViewer() const;
  bool IsNarrationPlaying() const;
  bool IsPresentationPlaying() const;
  void MoveTimeToNextFrame();
  void FinishReceiver(bool narrationPlaying);
  void UploadVideo(const std::string& videoPath);
  void ShowVideoExportComplete() const;
  // Keeps the outcome of a video; a problem is logged and shown.
  void KeepVideoOutcome(const std::string& videoPath, const std::string& problem);

  std::shared_ptr<CaptureReciever> m_receiver;
  // The receiver StartVideo installed last.
  std::weak_ptr<CaptureReciever> m_video;
  bool m_videoRefusalLogged = false;
  // The last receiver whose size the GL could not draw.
  std::weak_ptr<CaptureReciever> m_undrawable;
  Core* m_core;
  Raster m_lastRaster;
  bool m_isThumbnailCapture = false;
  bool m_isSeekThumbnailCapture = false;
  BoolPair m_areMenusDirty;
  IdleCaptureTimeline m_idleTimeline;
  CaptureTimeline* m_timeline = &m_idleTimeline;
  std::string m_lastVideoFile;
  std::string m_lastVideoProblem;
};
