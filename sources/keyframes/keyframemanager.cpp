#include "keyframes/keyframemanager.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include <boost/filesystem/path.hpp>

#include "audio/capturesamplerate.h"
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/cameratrack.h"
#include "keyframes/keyframepreview.h"
#include "keyframes/keyframerotationhandle.h"
#include "keyframes/viewerplacementreset.h"
#include "keyframes/worldstatetrack.h"
#include "menustates/menustatemachine.h"
#include "narration/videooutput.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projects/baseproject.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "vrselector/vrselector.h"

namespace {

constexpr float kTimelineMargin = 0.05f;
// The room's progress bar cancels a key-frame video with this action.
constexpr int32_t kKeyFrameVideoCancelAction = 1;

int32_t RoundDownToTimeStep(int32_t time) { return time - time % KeyFrameManager::kTimeStepMs; }

// The time point of `project` at `seconds` on the timeline, wrapped into
// `frameCount` (nothing for a time before the series or an empty one).
void LoadKeyFrameTimePoint(VoxelProject& project, float seconds, int frameCount) {
  const int index = static_cast<int>(project.GetFrameHzValue() * seconds);
  if (index >= 0 && frameCount > 0) project.LoadFrame(index % frameCount, true);
}

// The main project, then the attached one, those that are voxel projects.
std::vector<VoxelProject*> CaptureModeProjects(const Core& core) {
  std::vector<VoxelProject*> projects;
  if (VoxelProject* current = BaseProject::ToVoxelProject(core.GetProject())) projects.push_back(current);
  if (VoxelProject* attached = core.GetAttachedProject()) projects.push_back(attached);
  return projects;
}

void SetKeyFrameCaptureFoveation(VoxelProject& project, bool foveated) {
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock()) renderer->SetFoveated(foveated);
}

}  // namespace

KeyFrameManager::KeyFrameManager(Core* core) : m_core(core) {
  m_tracks.push_back(std::make_shared<CameraTrack>(core));
  m_tracks.push_back(std::make_shared<WorldStateTrack>(core, this));
  m_rotationHandle = std::make_unique<KeyFrameRotationHandle>(core);
  m_preview = std::make_shared<KeyFramePreview>();
}

KeyFrameManager::~KeyFrameManager() = default;

ITrack& KeyFrameManager::ActiveTrack() const { return *m_tracks[m_playIntroSequence ? 0 : 1]; }

std::shared_ptr<ITrack> KeyFrameManager::GetKeyFrameTrack(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_tracks.size())) return nullptr;
  return m_tracks[index];
}

void KeyFrameManager::Update(float dt) {
  if (!m_areKeyFramesActive) return;
  if (m_isCapturingPreview) {
    if (CaptureManager* capture = m_core != nullptr ? m_core->GetCaptureManager() : nullptr) {
      capture->SetReciever(m_preview->MakeReceiver());
    }
  }
  if (m_playIntroSequence || m_playKeyFrameSequence) {
    ActiveTrack().SetTime(m_time);
    AdvanceSequence(dt);
  } else if (!m_isCapturing && !m_isCapturingPreview && !m_shouldStartCapture) {
    UserTrack().Draw(m_time);
  }
  BaseProject* project = m_core != nullptr ? m_core->GetProject() : nullptr;
  if (project != nullptr) {
    m_rotationHandle->Step(*project, m_isCapturing || m_isCapturingPreview, UserTrack(), m_time);
  }
}

// A frame time that is not a positive number (NaN too) moves nothing; one
// longer than the timeline (a clock that jumped, a host's value) moves just
// past its end, where the sequence restarts: the time never wraps.
void KeyFrameManager::AdvanceSequence(float dt) {
  constexpr int32_t kPastTimeline = WorldStateKeyFrames::kLatestTime + 1;
  const float elapsed = dt > 0.0f ? dt * 1000.0f : 0.0f;
  const float step = std::min(elapsed + m_timeRemainder, static_cast<float>(kPastTimeline));
  const auto whole = static_cast<int32_t>(step);
  m_time = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_time) + whole, kPastTimeline));
  m_timeRemainder = step - static_cast<float>(whole);
  const VRSelector* selector = m_core != nullptr ? m_core->GetVRSelector() : nullptr;
  if (selector != nullptr && selector->ShouldUseVirtualDisplay() && !m_playIntroSequence) UserTrack().Draw(m_time);
  if (HasSequenceEnded()) m_time = 0;
  LoadTimeFrame();
}

bool KeyFrameManager::HasSequenceEnded() const {
  if (m_playIntroSequence) return m_time > m_tracks[0]->GetEndTime();
  return std::all_of(std::next(m_tracks.begin()), m_tracks.end(),
                     [this](const std::shared_ptr<ITrack>& track) { return m_time > track->GetEndTime(); });
}

void KeyFrameManager::MoveTime(int32_t time) {
  m_lastTime = m_time;
  m_time = time;
  UpdateTimelineLength();
}

void KeyFrameManager::SetTime(int32_t time, bool applyTracks) {
  if (time < 0 || time > WorldStateKeyFrames::kLatestTime) return;
  MoveTime(time);
  if (applyTracks) ActiveTrack().SetTime(m_time);
  LoadTimeFrame();
}

void KeyFrameManager::UpdateTimelineLength() {
  const int32_t margin = static_cast<int32_t>(static_cast<float>(m_totalTime) * kTimelineMargin);
  int32_t length = std::max(kMinimumTimelineMs, m_time + margin);
  for (auto track = std::next(m_tracks.begin()); track != m_tracks.end(); ++track) {
    length = std::max(length, (*track)->GetEndTime() + margin);
  }
  m_totalTime = length;
}

void KeyFrameManager::LoadTimeFrame() {
  VoxelProject* current = m_core != nullptr ? BaseProject::ToVoxelProject(m_core->GetProject()) : nullptr;
  if (current == nullptr) return;
  const float seconds = static_cast<float>(m_time) * 0.001f;
  VoxelProject* attached = m_core->GetAttachedProject();
  if (attached == nullptr) {
    LoadKeyFrameTimePoint(*current, seconds, current->GetFrameCount());
    return;
  }
  const int frameCount = std::max(current->GetFrameCount(), attached->GetFrameCount());
  LoadKeyFrameTimePoint(*current, seconds, frameCount);
  LoadKeyFrameTimePoint(*attached, seconds, frameCount);
}

int32_t KeyFrameManager::GetEndTime() const {
  int32_t end = 0;
  for (size_t i = FirstRecordedTrack(); i < m_tracks.size(); ++i) end = std::max(end, m_tracks[i]->GetEndTime());
  return end;
}

size_t KeyFrameManager::FirstRecordedTrack() const { return m_playIntroSequence ? 0 : 1; }

bool KeyFrameManager::HasRecordedKeyFrames() const {
  return std::any_of(std::next(m_tracks.begin(), static_cast<std::ptrdiff_t>(FirstRecordedTrack())), m_tracks.end(),
                     [](const std::shared_ptr<ITrack>& track) { return !track->GetKeyFrameTimes().empty(); });
}

std::pair<int32_t, int32_t> KeyFrameManager::GetKeyFrameTime(int32_t trackIndex) const {
  const std::shared_ptr<ITrack> track = GetKeyFrameTrack(trackIndex);
  return track != nullptr ? track->GetKeyFrameTime(m_time) : std::pair<int32_t, int32_t>(-1, -1);
}

void KeyFrameManager::JumpTimeToKeyFrame(int32_t trackIndex, bool forward) {
  const std::shared_ptr<ITrack> track = GetKeyFrameTrack(trackIndex);
  if (track == nullptr) return;
  const std::map<int32_t, int32_t> times = track->GetKeyFrameTimes();
  if (times.empty()) return;
  int32_t target = 0;
  if (forward) {
    const auto next = times.upper_bound(m_time);
    target = next != times.end() ? next->first : times.begin()->first;
  } else {
    const auto atOrAfter = times.lower_bound(m_time);
    target = atOrAfter != times.begin() ? std::prev(atOrAfter)->first : times.rbegin()->first;
  }
  SetTime(target, true);
}

void KeyFrameManager::SetTimeAndMoveKeyFrame(int32_t trackIndex, int32_t newTime) {
  const std::shared_ptr<ITrack> track = GetKeyFrameTrack(trackIndex);
  // A key frame is never moved off the timeline, and the move's distance
  // stays within int32.
  if (track == nullptr || newTime < 0 || newTime > WorldStateKeyFrames::kLatestTime) return;
  const auto [keyTime, hold] = track->GetKeyFrameTime(m_time);
  if (!MoveKeyFrameAndLaterOnes(*track, keyTime, hold, newTime - m_time)) return;
  MoveTime(newTime);
  LoadTimeFrame();
}

// The key frames after the moved one keep their spacing to it, so only its
// predecessor and the timeline's end can refuse the move. They move in the
// order that never lets one reach a neighbour that has not moved yet: the
// key frame and then the nearest first when they move earlier, the last
// first and the key frame itself last when they move later (then a refusal
// of its own move puts them back).
bool KeyFrameManager::MoveKeyFrameAndLaterOnes(ITrack& track, int32_t keyTime, int32_t hold, int32_t delta) {
  if (delta <= 0) {
    if (!track.MoveKeyFrame(keyTime, keyTime + delta, hold)) return false;
    ShiftKeyFramesAfter(track, keyTime + delta, delta);
    return true;
  }
  if (keyTime == -1 && hold == -1) return false;
  if (static_cast<int64_t>(track.GetEndTime()) + delta > WorldStateKeyFrames::kLatestTime) return false;
  ShiftKeyFramesAfter(track, keyTime, delta);
  if (track.MoveKeyFrame(keyTime, keyTime + delta, hold)) return true;
  ShiftKeyFramesAfter(track, keyTime, -delta);
  return false;
}

void KeyFrameManager::ShiftKeyFramesAfter(ITrack& track, int32_t after, int32_t delta) {
  const std::map<int32_t, int32_t> times = track.GetKeyFrameTimes();
  const auto move = [&track, delta](const std::pair<const int32_t, int32_t>& key) {
    track.MoveKeyFrame(key.first, key.first + delta, key.second);
  };
  if (delta < 0) std::for_each(times.upper_bound(after), times.end(), move);
  if (delta > 0) std::for_each(times.rbegin(), std::make_reverse_iterator(times.upper_bound(after)), move);
}

void KeyFrameManager::RecaptureCoveringKeyFrame(bool isNewKeyFrame) {
  if (!m_areKeyFramesActive) return;
  const auto [time, hold] = UserTrack().GetKeyFrameTime(m_time);
  if (time == -1 && hold == -1) return;
  UserTrack().AddKeyFrame(time, hold, isNewKeyFrame);
}

void KeyFrameManager::DeleteCurrentKeyFrame(int32_t trackIndex) {
  if (const std::shared_ptr<ITrack> track = GetKeyFrameTrack(trackIndex)) track->DeleteKeyFrame(m_time);
}

// The region of interest stays as it is until the ROI manager can reset it.
// The region of interest the key frames moved goes back to the whole
// volume with them.
void KeyFrameManager::DeleteAllKeyFrames() {
  UserTrack().DeleteAllKeyFrames();
  if (BaseProject* project = m_core != nullptr ? m_core->GetProject() : nullptr) {
    if (ROIManager* roi = project->GetROIManager()) roi->ResetROI();
  }
  SetTime(0, true);
}

// The closing project's database is let go first, so emptying the track
// leaves its stored key frames for the next opening.
void KeyFrameManager::ResetUserKeyFrames() {
  m_db = ProjectIO::DBAccessor();
  UserTrack().InjectDB(m_db);
  UserTrack().DeleteAllKeyFrames();
  m_totalTime = kMinimumTimelineMs;
  m_playKeyFrameSequence = false;
  m_time = 0;
  m_areMenusDirty = BoolPair{true, true};
  m_preview->Clear();
}

// The intro path is never stored: only the user track gets the database.
void KeyFrameManager::InjectDB(const ProjectIO::DBAccessor& db) {
  m_db = db;
  UserTrack().InjectDB(m_db);
}

void KeyFrameManager::SetPlayIntroSequence(bool play) {
  m_playIntroSequence = play;
  m_areKeyFramesActive = play;
  if (!play) m_time = 0;
}

void KeyFrameManager::RestartCameraPath() {
  SetPlayIntroSequence(true);
  SetTime(0, true);
}

void KeyFrameManager::SetPlayKeyFrameSequence(bool play) {
  m_playKeyFrameSequence = play;
  if (play) {
    m_areKeyFramesActive = true;
  } else {
    m_time = RoundDownToTimeStep(m_time);
  }
}

void KeyFrameManager::SetAreMenusDirty(bool first, bool second) {
  m_areMenusDirty = BoolPair{first, second};
  if (first || second) UpdateTimelineLength();
}

// The width in 64 bits, held to int32: a resolution typed far past any
// screen gives a size the video refuses by name, not one that wrapped.
glm::ivec2 KeyFrameManager::VideoCaptureSize(const std::string& mode, int32_t resolution) {
  const int64_t height = resolution;
  int64_t width = height * 16 / 9;
  if (mode == "Stereo 360") width = height;
  if (mode == "Mono 360") width = 2 * height;
  if (mode == "Stereo 180") width = height / 2;
  const int64_t held = std::clamp<int64_t>(width, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
  return {static_cast<int32_t>(held), resolution};
}

bool KeyFrameManager::RecordMP4() {
  CaptureManager* capture = m_core != nullptr ? m_core->GetCaptureManager() : nullptr;
  if (capture == nullptr) return false;
  // A video of no key frames would be one still frame reported as written.
  if (!HasRecordedKeyFrames()) {
    capture->RefuseVideo("there are no key frames to record.");
    return false;
  }
  m_playKeyFrameSequence = false;
  m_time = RoundDownToTimeStep(m_time);
  // The location is the engine's own video folder already.
  boost::filesystem::path file;
  if (const BaseProject* project = m_core->GetProject()) file /= project->GetProjectName();
  file /= NQ::FileSystem::GenDateTimeSecStr();
  // Named by the second: a second video of the same second is numbered
  // rather than replacing the first.
  const std::string path =
      VideoOutput::FreePath(NQ::FileSystem::GetAbsolutePath(file, NQ::Location::UserVideos).string(), "-");
  const glm::ivec2 size = VideoCaptureSize(ConfigManager::GetStringVariable("videoCaptureMode"),
                                           ConfigManager::GetIntVariable("videoCaptureResolution"));
  auto receiver = std::make_shared<KeyFrameCaptureReceiver>(path, size, static_cast<int32_t>(captureSampleRate),
                                                            GetEndTime(), m_core);
  if (!capture->StartVideo(std::move(receiver))) return false;
  if (GeometryRenderer* renderer = m_core->GetGeometryRenderer()) renderer->Clear(false);
  SetTime(0, true);
  if (RoomManager* room = m_core->GetRoom()) room->SetProgressBarCancelAction(kKeyFrameVideoCancelAction);
  return true;
}

void KeyFrameManager::SetIsCapturing(bool capturing) {
  const bool entering = capturing && !m_isCapturing;
  m_isCapturing = capturing;
  const bool highQuality = ConfigManager::GetBoolVariable("useHighDataQuality");
  if (!capturing) {
    LeaveCaptureMode();
  } else if (highQuality && m_core != nullptr && BaseProject::ToVoxelProject(m_core->GetProject()) != nullptr) {
    if (entering) EnterCaptureMode();
    // Again while on (the capture manager's draws without a frame): the
    // mode's settings stay, the user's saved values are kept.
    for (VoxelProject* project : CaptureModeProjects(*m_core)) {
      project->GetOctree()->SetForceHighRes(true);
      SetKeyFrameCaptureFoveation(*project, false);
    }
  }
  VRSelector* selector = m_core != nullptr ? m_core->GetVRSelector() : nullptr;
  if (highQuality && selector != nullptr) selector->TrySetState(VRSelector::Desktop);
}

void KeyFrameManager::EnterCaptureMode() {
  if (MenuStateMachine* menus = m_core->GetMenuStateMachine()) menus->SetIsMenuOpen(false, true);
  for (VoxelProject* project : CaptureModeProjects(*m_core)) m_qualityKeeper.Save(project);
}

void KeyFrameManager::LeaveCaptureMode() {
  m_time = RoundDownToTimeStep(m_time);
  if (m_core == nullptr) return;
  for (VoxelProject* project : CaptureModeProjects(*m_core)) {
    project->GetOctree()->SetForceHighRes(false);
    m_qualityKeeper.Recover(project);
  }
}

bool KeyFrameManager::GetIsPreviewReady() const { return m_preview->IsReady(); }

NQ::TexturePtr KeyFrameManager::GetPreviewTexture() const { return m_preview->GetTexture(); }

void KeyFrameManager::SetShowRotationHandle(bool show) { m_rotationHandle->SetShown(show); }

glm::vec3 KeyFrameManager::GetRotationDirection() const {
  return m_rotationHandle->GetRotationDirection(m_core != nullptr ? m_core->GetProject() : nullptr);
}

void KeyFrameManager::ResetCameraTransformation() {
  m_playIntroSequence = false;
  if (m_core != nullptr) ResetViewerPlacement(*m_core, m_isCapturing);
}
