#include "capture/capturemanager.h"

#include <cstring>

#include <boost/filesystem/path.hpp>

#include "aws/s3handler.h"
#include "capture/dronecamera.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "presentations/presentationmanager.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "vqapplication.h"

namespace {

constexpr int kVideoExportCompleteMs = 1000;
// Long enough to read a sentence that names a file.
constexpr int kVideoProblemMs = 6000;

// The renders draw capture views while it lives.
class CaptureViewRenderScope {
 public:
  explicit CaptureViewRenderScope(vqApplication& application) : m_application(application) {
    m_application.SetCaptureViewRender(true);
  }
  ~CaptureViewRenderScope() { m_application.SetCaptureViewRender(false); }
  CaptureViewRenderScope(const CaptureViewRenderScope&) = delete;
  CaptureViewRenderScope& operator=(const CaptureViewRenderScope&) = delete;

 private:
  vqApplication& m_application;
};

// The application's renders read rows packed; receivers take Raster's
// layout, rows padded to 4 bytes. Rows already a multiple of 4 bytes are
// the same in both.
Raster PadCapturedRows(Raster packed) {
  const uint64_t row = packed.GetScanLineSize();
  if (!packed.Valid() || row % 4 == 0) return packed;
  Raster padded = Raster::ConstructEmpty(packed.GetDataType(), packed.GetSize());
  if (!padded.Valid()) return Raster();
  const int rows = packed.GetSize().y * packed.GetSize().z;
  for (int y = 0; y < rows; ++y) std::memcpy(padded.GetScanLinePtr(y), packed.GetData() + row * y, row);
  return padded;
}

bool IsStereoVideoCaptureMode(const std::string& mode) { return mode == "Stereo 360" || mode == "Stereo 180"; }

}  // namespace

CaptureManager::CaptureManager(Core* core) : m_core(core) {}

bool CaptureManager::StartVideo(std::shared_ptr<CaptureReciever> receiver) {
  if (receiver == nullptr) return false;
  if (receiver->IsDone()) {
    KeepVideoOutcome(receiver->GetFilePath(), receiver->FinishFile());
    return false;
  }
  // Every frame would be skipped: said before any is filmed.
  if (const std::string problem = UndrawableSizeProblem(*receiver); !problem.empty()) {
    receiver->FinishFile();
    KeepVideoOutcome(receiver->GetFilePath(), receiver->GetFilePath() + " was not written: " + problem);
    return false;
  }
  m_receiver = std::move(receiver);
  m_video = m_receiver;
  m_videoRefusalLogged = false;
  m_timeline->SetShouldStartCapture(true);
  return true;
}

bool CaptureManager::SetReciever(std::shared_ptr<CaptureReciever> receiver) {
  if (receiver != nullptr && receiver != m_receiver && IsVideoUnderWay()) {
    if (!m_videoRefusalLogged) {
      LOG_WARNING("No picture is taken while the video %s is recorded", m_receiver->GetFilePath().c_str());
    }
    m_videoRefusalLogged = true;
    return false;
  }
  m_receiver = std::move(receiver);
  return true;
}

bool CaptureManager::IsVideoUnderWay() const {
  return m_receiver != nullptr && m_video.lock() == m_receiver;
}

// A receiver that needs no frame yet (meshes loading, a narrator's avatar
// missing) holds the capture in its capturing state and renders nothing;
// so does the draw a video starts in, so a video's first frame comes one
// frame after its start.
void CaptureManager::DoOffScreenRender(vqApplication& application) {
  if (!m_receiver || !m_receiver->IsOffscreen()) return;
  const glm::ivec2 size = m_receiver->GetSize();
  const bool alpha = m_receiver->IsAlphaNeeded();
  if (m_timeline->GetShouldStartCapture() || !m_receiver->IsFrameNeeded()) {
    m_timeline->SetIsCapturing(true);
    m_timeline->SetShouldStartCapture(false);
    return;
  }
  // A callback may install the next receiver: this one stays alive for
  // its whole frame.
  const std::shared_ptr<CaptureReciever> receiver = m_receiver;
  if (const std::string problem = UndrawableSizeProblem(*receiver); !problem.empty()) {
    if (m_undrawable.lock() != receiver) LOG_ERROR("No picture of the view is taken: %s", problem.c_str());
    m_undrawable = receiver;
    receiver->PushFrame(Raster());
    return;
  }
  const bool anaglyph = IsAnaglyphFrame();
  receiver->PreRender(m_core);
  Raster frame = RenderFrame(application, size, alpha, anaglyph);
  receiver->PostRender(m_core);
  if (IsAwaitingReplayViewer()) {
    receiver->PushFrame(Raster());
    return;
  }
  m_lastRaster = frame;
  receiver->PushFrame(std::move(frame));
}

// An off-screen picture larger than the GL draws would be read back into
// a picture of that size (gigabytes for a size typed past any screen).
// Empty without a GL context (nothing is drawn then).
std::string CaptureManager::UndrawableSizeProblem(CaptureReciever& receiver) {
  if (!receiver.IsOffscreen() || !HasCurrentGLContext()) return std::string();
  const glm::ivec2 size = receiver.GetSize();
  return OffScreenSizeProblem(size.x, size.y);
}

// A narration or presentation video films from the narrator's viewer: until
// the replay has placed the camera there, its frames are counted empty
// (the video's time runs on) rather than showing the viewer's own place. A
// recording whose start places no viewer is filmed from its first frame on,
// from where the camera is. Between a show's narrations nothing is filmed.
bool CaptureManager::IsAwaitingReplayViewer() const {
  if (!m_timeline->GetIsCapturing() || m_core == nullptr) return false;
  const NarrationPlayer* player = m_core->GetNarrationPlayer();
  if (player == nullptr || !(IsNarrationPlaying() || IsPresentationPlaying())) return false;
  const int state = player->GetState();
  if (state != NarrationPlayer::Playing && state != NarrationPlayer::Paused) return true;
  return player->IsAwaitingNarratorViewer();
}

bool CaptureManager::IsNarrationPlaying() const {
  const NarrationPlayer* player = m_core != nullptr ? m_core->GetNarrationPlayer() : nullptr;
  return player != nullptr && player->GetState() == NarrationPlayer::Playing;
}

bool CaptureManager::IsPresentationPlaying() const {
  const PresentationManager* show = m_core != nullptr ? m_core->GetPresentationManager() : nullptr;
  return show != nullptr && show->GetState() == PresentationManager::Playing;
}

void CaptureManager::OnScreenRenderDone(vqApplication& application) {
  if (!m_receiver || m_receiver->IsOffscreen() || !m_receiver->IsFrameNeeded()) return;
  const std::shared_ptr<CaptureReciever> receiver = m_receiver;
  Raster frame = application.GrabWindow(receiver->GetSize(), receiver->IsAlphaNeeded());
  m_lastRaster = frame;
  receiver->PushFrame(std::move(frame));
}

// The video modes apply to videos only: photos and thumbnails are flat
// renders with the receiver's field of view.
Raster CaptureManager::RenderFrame(vqApplication& application, glm::ivec2 size, bool alpha, bool anaglyph) const {
  const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
  const bool capturing = m_timeline->GetIsCapturing();
  NQ::Camera* camera = m_core != nullptr ? m_core->GetCamera() : nullptr;
  const bool panorama = capturing && camera != nullptr && (IsStereoVideoCaptureMode(mode) || mode == "Mono 360");
  CaptureViewRenderScope captureView(application);
  if (!panorama) return PadCapturedRows(application.OffScreenRender(size, alpha, m_receiver->GetFOV(), anaglyph));
  camera->SetPanoramaCapture(true);
  Raster frame = IsStereoVideoCaptureMode(mode) ? application.OffScreenRenderStereoVR(size, alpha)
                                           : application.OffScreenRenderMonoVR(size, alpha);
  camera->SetPanoramaCapture(false);
  return PadCapturedRows(std::move(frame));
}

// Anaglyph videos in the "Anaglyph" mode; anaglyph photos with the camera
// tool's setting while no video runs and the studio camera, which films
// flat, is off.
bool CaptureManager::IsAnaglyphFrame() const {
  const bool capturing = m_timeline->GetIsCapturing();
  if (capturing) return ConfigManager::GetStringVariable("videoCaptureMode") == "Anaglyph";
  return ConfigManager::GetBoolVariable("cameraToolAnaglyph") && !IsDroneFilming();
}

bool CaptureManager::IsDroneFilming() const {
  const DroneCamera* drone = m_core != nullptr ? m_core->GetDroneCamera() : nullptr;
  return drone != nullptr && drone->GetIsDroneEnabled();
}

// A playing show or narration is stepped to the frame's time (the
// application leaves it alone while a video is captured); otherwise the
// key-frame timeline moves.
void CaptureManager::MoveTimeToNextFrame() {
  const float seconds = m_receiver->GetNextFrameTime();
  NarrationPlayer* player = m_core != nullptr ? m_core->GetNarrationPlayer() : nullptr;
  const PresentationManager* show = m_core != nullptr ? m_core->GetPresentationManager() : nullptr;
  if (player != nullptr && show != nullptr && show->GetState() == PresentationManager::Playing) {
    player->Update(seconds - show->GetElapsedSeconds());
  } else if (player != nullptr && player->GetState() == NarrationPlayer::Playing) {
    player->Update(seconds - static_cast<float>(player->GetElapsedSeconds()));
  } else {
    m_timeline->SetTime(static_cast<int32_t>(seconds * 1000.0f), true);
  }
}

void CaptureManager::Update(float dt) {
  if (!m_receiver) return;
  if (m_receiver->IsDone()) {
    FinishReceiver(IsNarrationPlaying());
    return;
  }
  if (m_timeline->GetIsCapturing() && m_receiver->IsFrameNeeded()) MoveTimeToNextFrame();
  m_receiver->Update(dt);
}

// The studio camera's receiver takes over from a finished one while the
// studio camera films, so its mirror keeps its frames; otherwise the
// manager is idle afterwards. A video that ends while a narration plays
// leaves the key-frame time and menus alone: the narration goes on. A
// video's file is finished before it is uploaded; one without a picture
// is not uploaded. A video done before its capture began (its set-up
// failed after its start was asked) ends the same way.
void CaptureManager::FinishReceiver(bool narrationPlaying) {
  RoomManager* room = m_core != nullptr ? m_core->GetRoom() : nullptr;
  if (room != nullptr && room->HasProgressBar()) room->CloseProgressBar();
  const bool video = m_timeline->GetIsCapturing() || m_timeline->GetShouldStartCapture();
  const std::string videoPath = video ? m_receiver->GetFilePath() : std::string();
  std::string problem;
  if (video) {
    problem = m_receiver->FinishFile();
    m_timeline->SetIsCapturing(false);
    m_timeline->SetShouldStartCapture(false);
    if (room != nullptr) room->UpdateDisplayContent();
    if (!narrationPlaying) {
      m_timeline->SetAreMenusDirty(true, true);
      m_timeline->SetTime(0, false);
    }
    KeepVideoOutcome(videoPath, problem);
  } else if (m_timeline->GetIsCapturingPreview()) {
    m_timeline->SetIsCapturingPreview(false);
  }
  m_receiver = IsDroneFilming() ? m_core->GetDroneCamera()->GetCaptureReceiver() : nullptr;
  if (room != nullptr && room->HasProgressBar()) room->CloseProgressBar();
  if (!videoPath.empty() && problem.empty()) UploadVideo(videoPath);
}

void CaptureManager::KeepVideoOutcome(const std::string& videoPath, const std::string& problem) {
  m_lastVideoFile = videoPath;
  m_lastVideoProblem = problem;
  if (problem.empty()) return ShowVideoExportComplete();
  LOG_ERROR("Video export failed: %s", problem.c_str());
  if (HUD* hud = m_core != nullptr ? m_core->GetHUD() : nullptr) {
    hud->ShowText("Video export failed: " + problem, kVideoProblemMs, false);
  }
}

std::string CaptureManager::UploadFileName(const std::string& videoPath) {
  return boost::filesystem::path(videoPath).filename().string();
}

std::vector<std::string> CaptureManager::UploadKeys(const std::string& videoPath,
                                                    const CameraPhotoUpload::Account& account) {
  return CameraPhotoUpload::Keys(UploadFileName(videoPath), account);
}

void CaptureManager::QueueVideoUploads(const std::string& videoPath, const CameraPhotoUpload::Account& account,
                                       const CameraPhotoUpload::Sink& sink) {
  for (const std::string& key : UploadKeys(videoPath, account)) sink(videoPath, key);
}

// To the same cloud folders as a photo: the user's and the joined class's.
void CaptureManager::UploadVideo(const std::string& videoPath) {
  S3Handler* storage = m_core->GetS3Handler();
  if (storage == nullptr) return;
  QueueVideoUploads(videoPath, CameraPhotoUpload::ReadAccount(*m_core),
                    [storage](const std::string& file, const std::string& key) { storage->AddUploadTask(file, key); });
}

// The menus' prompt shows it once the menus have prompts that close
// themselves; until then the HUD does.
void CaptureManager::ShowVideoExportComplete() const {
  if (HUD* hud = m_core != nullptr ? m_core->GetHUD() : nullptr) {
    hud->ShowText("Video export complete", kVideoExportCompleteMs, false);
  }
}

void CaptureManager::PushAudioBuffer(const void* data, int bytes) {
  if (m_receiver) m_receiver->PushAudioBuffer(static_cast<const uint8_t*>(data), bytes);
}
