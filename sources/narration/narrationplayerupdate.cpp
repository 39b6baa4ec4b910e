// The narration player's frame step: the countdown, following a room's
// narration state, playback (end, frame-time limit, presentation fades,
// clock, subtitles, replay, audio, viewer placement), the recording tick with its seek
// thumbnails and index entries, the project spin and the menus' mirror.
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "audio/audioplayer.h"
#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/capturetimeline.h"
#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerwire.h"
#include "narration/narrationplayer.h"
#include "network/packet.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/udppacketheader.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselector.h"

namespace {

using ReplayRecord = StateSync::GlobalStateRecord;

// A frame longer than this does not move playback: the clock waits.
constexpr float kReplayLongestFrame = 0.5f;
// Both fades count down from this value, while the overlay strength is capped at 1. A 2-second
// fade-out therefore darkens for one second and stays fully dark for the other, and a fade-in does
// the reverse.
constexpr float kReplayFadeSeconds = 2.0f;
constexpr float kRecordingThumbnailPeriod = 1.0f;
// Both recording timers restart from zero instead of keeping the remainder, so this is the
// shortest gap between entries, not an exact beat: a timer reaching 3.01 drops the extra 0.01.
constexpr float kRecordingIndexPeriod = 3.0f;
const glm::ivec2 kRecordingSeekThumbnailSize(160, 90);
// Radians per second about +z while the world state asks for the spin.
constexpr float kProjectSpinRate = -0.5f;
// A narrator standing farther than this from the recorded viewer is shown
// from outside.
constexpr float kThirdPersonDistance = 0.05f;
constexpr int kCountdownTextMs = 1000;
// The audio player has already logged the file and the cause.
constexpr const char* kAudioFailedText = "The narration's sound could not be decoded.\nNow playing silently";
constexpr int kAudioFailedMs = 5000;

// The comparison is exact, so a transform that differs from the identity in even one element
// counts as placed.
bool IsIdentity(const glm::mat4& matrix) { return matrix == glm::mat4(1.0f); }

bool HasMeshes(const VoxelProject* project) {
  if (project == nullptr) return false;
  const std::shared_ptr<MeshSet> meshes = project->GetMeshSetPtr();
  return meshes != nullptr && !meshes->GetMeshes().empty();
}

glm::vec3 SlotZeroHeadPosition(const StateSync::WorldState& world) {
  return glm::vec3(world.GetField<glm::mat4>(ReplayRecord::HeadTransform)[3]);
}

}  // namespace

// The order matters: a room's state is adopted before playback and recording look at m_state, so a
// change takes effect in the same frame. While a conversion runs, none of the other steps happen,
// the callback at the end included. ApplyViewerPosition calls back into this method with dt 0, so
// each step has to tolerate a zero time step and a nested call.
void NarrationPlayer::Update(float dt) {
  if (m_state == Playing && m_isConverting) {
    if (!ConversionWaitsForScene()) ConvertStep();
    return;
  }
  if (m_hideInterfacesFrames > 0) --m_hideInterfacesFrames;
  CountDown(dt);
  FollowRoom();
  if ((m_state == Playing || m_state == Paused) && m_recording.Valid()) UpdatePlayback(dt);
  if (m_state == Recording) RecordingTick(dt);
  Spin(dt);
  if ((m_state == Playing || m_state == Paused) && m_core->GetWorldState() != nullptr) {
    m_services->UpdateNarrationMenuState(m_core->GetWorldState()->GetField<uint16_t>(ReplayRecord::NarrationMenuState));
  }
  if (m_narrationPlayingCallback != nullptr) m_narrationPlayingCallback->PerformVoidCallback();
}

void NarrationPlayer::CountDown(float dt) {
  const float c = m_countdownSeconds;
  if (c <= 0.0f) return;
  // A number is shown in the frame that leaves it. With c = 3.0 and dt = 0.1 the floor drops from
  // 3 to 2 and "3" appears; crossing from 2.05 to 1.95 shows "2". Below 1 nothing is shown, so
  // there is no "0".
  if (c >= 1.0f && std::floor(c) != std::floor(c - dt)) {
    m_services->ShowText(" " + std::to_string(static_cast<int>(c)) + " ", kCountdownTextMs);
    m_services->ShowAvatarInMirror(kCountdownTextMs);
  }
  // Clamping to exactly zero makes the equality test below reliable. The early return then keeps
  // later frames from starting the recording again.
  m_countdownSeconds = std::max(c - dt, 0.0f);
  if (m_countdownSeconds == 0.0f) StartRecording();
}

// While connected, the room's shared state overrides the local one. A change of connection state
// or of narration state marks both menus for redrawing; without a client or a world state the
// local state stands.
void NarrationPlayer::FollowRoom() {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (client == nullptr) return;
  const auto mode = static_cast<int32_t>(client->GetState());
  if (mode != m_lastMultiplayerState) {
    m_areMenusDirty = {true, true};
    m_lastMultiplayerState = mode;
  }
  if (mode != MultiplayerClient::Connected || m_core->GetWorldState() == nullptr) return;
  const int32_t shared = m_core->GetWorldState()->GetField<uint8_t>(ReplayRecord::NarrationState);
  if (shared == m_state) return;
  m_state = shared;
  m_areMenusDirty = {true, true};
  // Update mirrors the recorded menu state only while playing or paused, so on going idle the menu
  // state has to be reset here.
  if (m_state == Idle) m_services->UpdateNarrationMenuState(0);
}

// Progress is the read position over the recording's size: 500 of 1000 bytes gives 0.5 and
// playback goes on. An empty recording skips the division and counts as finished. A true result
// means StopPlaying has run, so the caller must do nothing more with this playback.
bool NarrationPlayer::EndIfFinished() {
  if (m_recording.GetSize() > 0 &&
      static_cast<float>(m_recording.Tell()) / static_cast<float>(m_recording.GetSize()) < 1.0f) {
    return false;
  }
  CaptureManager* capture = m_core->GetCaptureManager();
  if (capture != nullptr && capture->GetTimeline().GetIsCapturing() && m_services->GetPresentationState() == 0) {
    if (std::shared_ptr<CaptureReciever> receiver = capture->GetCaptureReceiver()) receiver->SetEndTime(0);
    if (SupplementalFileManager* slides = m_core->GetSupplementalFileManager()) slides->SetDisplayImage("");
  }
  StopPlaying();
  return true;
}

// Playback waits while the scene is still being placed (meshes of an
// opened project at the identity), and over frames too long to count.
float NarrationPlayer::PlaybackFrameTime(float dt) const {
  // While placement is pending the clock may still run until 0.5 seconds have elapsed, so the
  // records stamped within that opening stretch can be replayed. After that it stands still until
  // the project's transform is no longer the identity.
  if (m_core->GetProject() != nullptr && MeshPlacementPending()) {
    return m_elapsedSeconds > kReplayLongestFrame ? 0.0f : dt;
  }
  // A long frame is dropped, not shortened: 0.6 seconds adds nothing, while 0.5 still counts in
  // full.
  return dt > kReplayLongestFrame ? 0.0f : dt;
}

// Meshes in either the main or the attached project make playback wait, but the transform examined
// is the main project's. Without a voxel main project or a transformation there is nothing to wait
// for.
bool NarrationPlayer::MeshPlacementPending() const {
  const VoxelProject* main = BaseProject::ToVoxelProject(m_core->GetProject());
  if (main == nullptr || (!HasMeshes(main) && !HasMeshes(m_core->GetAttachedProject()))) return false;
  const ITransformation* transformation = main->GetTransformation();
  return transformation != nullptr && IsIdentity(transformation->GetTransform());
}

// True while the fade-out holds the replay back.
bool NarrationPlayer::RunFades(float t) {
  // During a capture both fade counters stay untouched and the replay is not held back.
  const CaptureManager* capture = m_core->GetCaptureManager();
  if (capture != nullptr && capture->GetTimeline().GetIsCapturing()) return false;
  if (m_fadeOutSeconds > 0.0f) {
    m_fadeOutSeconds = std::max(m_fadeOutSeconds - t, 0.0f);
    // With 1.5 seconds left the strength is 0.5; from 1.0 second left down to zero it stays at 1.
    m_services->DrawFadeOverlay(std::min(kReplayFadeSeconds - m_fadeOutSeconds, 1.0f));
    if (m_fadeOutSeconds != 0.0f) return true;
    // Projects are closed only once the overlay has reached full strength, which hides the change.
    // This frame still returns true, so the replay resumes on the next one, together with the
    // fade-in.
    if (m_services->WillNarrationChangeProjects()) m_core->CloseProjects();
    m_fadeInSeconds = kReplayFadeSeconds;
    return true;
  }
  if (m_fadeInSeconds > 0.0f) {
    m_fadeInSeconds = std::max(m_fadeInSeconds - t, 0.0f);
    m_services->DrawFadeOverlay(std::min(m_fadeInSeconds, 1.0f));
  }
  return false;
}

// This also runs while paused, but then the clock does not move. The clock must advance before the
// subtitles and the replay, since the replay applies the records due at m_elapsedSeconds. A
// fade-out that holds the replay skips the audio update as well.
void NarrationPlayer::UpdatePlayback(float dt) {
  if (EndIfFinished()) return;
  if (m_state == Playing) {
    const float t = PlaybackFrameTime(dt);
    if (RunFades(t)) return;
    m_elapsedSeconds += t * m_timeMultiplier;
  }
  ShowDueSubtitle();
  ReplayRecordedFrames();
  if (m_audioPlayer != nullptr) {
    // The audio player gets the raw dt, even on frames that the playback clock left out.
    m_audioPlayer->Update(dt);
    ShowAudioFailure();
  }
  // A fast-forward press lasts for one playback step. The clock has already used the multiplier
  // and the records have been replayed, so both are put back here; during a fade-out the press
  // stays pending.
  if (m_fastForwardPressed) {
    m_timeMultiplier = 1.0f;
    m_fastForwardPressed = false;
  }
  const StateSync::WorldState* world = m_core->GetWorldState();
  if (world == nullptr || m_hasAppliedViewerPosition || m_state == Idle) return;
  if (m_lastViewerPosition != world->GetField<glm::vec3>(ReplayRecord::NarrationViewerPosition)) {
    ApplyViewerPosition();
  }
}

void NarrationPlayer::ShowAudioFailure() {
  if (!m_audioPlayer->HasFailed() || m_shownAudioFailure) return;
  m_services->ShowText(kAudioFailedText, kAudioFailedMs);
  m_shownAudioFailure = true;
}

void NarrationPlayer::ReplayRecordedFrames() {
  if (!m_recording.Valid() || m_recording.Tell() >= m_recording.GetSize()) return;
  double time = 0.0;
  if (!m_recording.ReadDouble(time)) return;
  while (time <= static_cast<double>(m_elapsedSeconds)) {
    uint32_t size = 0;
    // The size is checked against the bytes left before ApplyFrame resizes its buffer to it.
    // Moving to the end lets EndIfFinished stop playback on the next update.
    if (!m_recording.ReadUInt(size) || size > m_recording.GetSize() - m_recording.Tell()) {
      // A frame cut short ends the stream.
      m_recording.Seek(m_recording.GetSize());
      return;
    }
    ApplyFrame(time, size);
    if (m_recording.Tell() >= m_recording.GetSize() || !m_recording.ReadDouble(time)) return;
  }
  // The stamp just read belongs to a record that is not due yet, so it is put back for the next
  // call to read again.
  m_recording.Seek(m_recording.Tell() - sizeof(double));
}

void NarrationPlayer::ApplyFrame(double time, uint32_t size) {
  m_hasReplayedFrame = true;
  m_packetBuffer.resize(size);
  if (size > 0) m_recording.Read(m_packetBuffer.data(), size);
  NQ::FileHandle frame(new NQ::MemoryFileNoCopy(m_packetBuffer.data(), size));
  if (m_isRedubbingAudio) RedubAudioBuffer(frame, m_redubRecording, time);
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (client != nullptr && client->GetState() == MultiplayerClient::Connected) {
    ForwardFrame(frame, size);
    return;
  }
  StateSync::WorldState* world = m_core->GetWorldState();
  if (world == nullptr) return;
  // A frame holds several state records, each starting with a 32-bit type. The type is copied out
  // of the buffer at the frame's position, which leaves that position on the type for
  // ProcessState. Fewer than four bytes at the end are ignored.
  while (frame.Tell() + sizeof(uint32_t) <= size) {
    uint32_t type = 0;
    std::memcpy(&type, m_packetBuffer.data() + frame.Tell(), sizeof type);
    try {
      StateProcessorRegister::ProcessState(world, frame, false);
    } catch (const std::exception& error) {
      // Only the rest of this frame is lost: the recording already stands past it, so the next
      // record is read from the right place.
      LOG_ERROR("Narration frame cut short: %s", error.what());
      break;
    }
    if (type == IStateProcessor::DrawingPoints && m_core->GetCurrentProject() != nullptr) {
      m_services->ReceiveWorldStateDrawings();
    }
  }
  world->SetIsRemoteState(true);
}

// In a room the frame goes to the server as the narrator's packet (or
// fragment group) instead of being applied here.
void NarrationPlayer::ForwardFrame(const NQ::FileHandle& frame, uint32_t size) {
  // The client is dereferenced unchecked; ApplyFrame calls this only after finding it present and
  // connected. A frame that fits one datagram together with its head is sent as magic, header and
  // bytes, and a larger one goes out in fragments.
  MultiplayerClient& client = *m_core->GetMultiplayerClient();
  if (size + MultiplayerWire::kHeadBytes > MultiplayerWire::kDatagramBytes) {
    NQ::FileHandle fragments = frame;
    client.WritePendingPacketFragments(fragments, true);
    return;
  }
  if (size == 0) return;
  NQ::FileHandle datagram(new NQ::MemoryFileAppenable());
  datagram.Write(MultiplayerWire::kMagic, MultiplayerWire::kMagicBytes);
  UDPPacketHeader header;
  header.type = MultiplayerWire::kRecords;
  NQSerialisation::Serialise(datagram, header);
  datagram.Write(m_packetBuffer.data(), size);
  Network::Packet packet(datagram.GetPointerConst(), datagram.GetSize());
  client.PushUpdatePacket(packet);
}

void NarrationPlayer::RecordingTick(float dt) {
  m_elapsedSeconds += dt;
  m_thumbnailTimer += dt;
  m_indexTimer += dt;
  if (m_thumbnailTimer >= kRecordingThumbnailPeriod) {
    m_thumbnailTimer = 0.0f;
    // The image is filed under the time it arrives at.
    SetSeekThumbnailReceiver([this] { return static_cast<double>(m_elapsedSeconds); });
  }
  if (m_indexTimer >= kRecordingIndexPeriod) {
    // The index maps a time to the byte position the recording had reached at that moment.
    m_narrationIndex[static_cast<double>(m_elapsedSeconds)] = MakeIndexEntry(m_recording.Tell(), true);
    m_indexTimer = 0.0f;
  }
}

void NarrationPlayer::RequestSeekThumbnailAt(double key) {
  // The key is fixed at the request, so the image is filed under the asked-for time however late
  // it arrives.
  SetSeekThumbnailReceiver([key] { return key; });
}

// The key function runs when the image arrives, not when it is requested. The callback switches
// the thumbnail capture off again, so one request yields one image, and an image under an existing
// key replaces the old one. Without a capture manager the request is dropped.
void NarrationPlayer::SetSeekThumbnailReceiver(std::function<double()> key) {
  CaptureManager* capture = m_core->GetCaptureManager();
  if (capture == nullptr) return;
  capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      kRecordingSeekThumbnailSize, false, [this, key = std::move(key)](Raster frame) {
        m_seekThumbnails[key()] = std::move(frame);
        if (CaptureManager* manager = m_core->GetCaptureManager()) manager->SetIsSeekThumbnailCapture(false);
      }));
  capture->SetIsSeekThumbnailCapture(true);
}

// The translation is taken out before the rotation and put back afterwards, so the project turns
// about its own origin. Otherwise a project at (5, 0, 0) would circle the world's origin. A dt of
// 2 seconds turns it by -1 radian.
glm::mat4 NarrationPlayer::SpunTransform(const glm::mat4& transform, float dt) {
  glm::mat4 untranslated = transform;
  const glm::vec3 translation(transform[3]);
  untranslated[3] = glm::vec4(0.0f, 0.0f, 0.0f, transform[3][3]);
  const glm::mat4 spin = glm::rotate(glm::mat4(1.0f), kProjectSpinRate * dt, glm::vec3(0.0f, 0.0f, 1.0f));
  return glm::translate(glm::mat4(1.0f), translation) * spin * untranslated;
}

// This depends on the world state alone, not on the narration state, and uses the raw frame time,
// so the spin also goes on while playback is paused.
void NarrationPlayer::Spin(float dt) {
  StateSync::WorldState* world = m_core->GetWorldState();
  if (world == nullptr || world->GetField<uint8_t>(ReplayRecord::SpinData) == 0) return;
  world->SetField(ReplayRecord::ProjectTransformation,
                  SpunTransform(world->GetField<glm::mat4>(ReplayRecord::ProjectTransformation), dt));
}

// The world state must exist; UpdatePlayback checks it before calling.
void NarrationPlayer::ApplyViewerPosition() {
  const StateSync::WorldState& world = *m_core->GetWorldState();
  glm::vec3 position = world.GetField<glm::vec3>(ReplayRecord::NarrationViewerPosition);
  glm::vec3 direction = world.GetField<glm::vec3>(ReplayRecord::NarrationViewerLookDirection);
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  const bool connected = client != nullptr && client->GetState() == MultiplayerClient::Connected;
  if (direction == glm::vec3(0.0f) && connected && m_core->GetCamera() != nullptr) {
    direction = m_core->GetCamera()->GetDirection();
  }
  if (m_isRestoringState) {
    // A restore takes the viewer from the recorded head instead: the fourth column is its place,
    // and the negated third column its line of sight.
    const glm::mat4 head = world.GetField<glm::mat4>(ReplayRecord::HeadTransform);
    position = glm::vec3(head[3]);
    direction = -glm::vec3(head[2]);
  }
  if (!connected) PlaceViewer(position, direction);
  if (VirtualDisplay* display = m_core->GetVirtualDisplay()) display->ResetPosition(false, true);
  // This has to be set before the nested Update below, which could otherwise reach this method
  // again through UpdatePlayback.
  m_hasAppliedViewerPosition = true;
  m_lastViewerPosition = world.GetField<glm::vec3>(ReplayRecord::NarrationViewerPosition);
  m_isThirdPerson = glm::length(SlotZeroHeadPosition(world) - m_lastViewerPosition) > kThirdPersonDistance;
  if (m_isRestoringState) FinishRestoreOnViewer();
  // A zero step refreshes the rest of the player without moving the clock. After a restore,
  // StopPlaying has already been called by this point.
  Update(0.0f);
}

// Desktop view: the camera looks along the recorded direction from the
// recorded place. In a headset the tracking space turns so that the user
// faces that direction and moves so that the head lands on the place.
void NarrationPlayer::PlaceViewer(glm::vec3 position, glm::vec3 direction) {
  NQ::VRWorldTransform* tracking = m_core->GetVRWorldTransform();
  NQ::Camera* camera = m_core->GetCamera();
  const VRSelector* selector = m_core->GetVRSelector();
  if (tracking == nullptr || camera == nullptr) return;
  if (selector != nullptr && selector->ShouldUseVirtualDisplay()) {
    const glm::vec2 a = glm::normalize(glm::vec2(direction));
    const glm::vec3 back(camera->GetViewMatrix()[2]);
    const glm::vec2 v = glm::normalize(glm::vec2(-back.x, -back.y));
    // The cross product of the two flat unit vectors gives the signed sine of the turn from v to
    // a. Rounding can push it just past 1, where asin has no result, hence the clamp.
    float angle = std::asin(std::clamp(a.y * v.x - a.x * v.y, -1.0f, 1.0f));
    // The arcsine covers only a quarter turn either way, so a target behind the viewer needs the
    // supplement. For v = (1, 0) and a = (-1, 0) the sine is 0, the dot product is -1 and the
    // angle becomes pi.
    if (glm::dot(a, v) < 0.0f) angle = glm::pi<float>() - angle;
    tracking->SetRotation(angle);
    // The rotation is set first because turning the space can move the head. The space then shifts
    // by what the head still lacks: on one axis, with the space at 10, the head at 11 and the goal
    // at 15, it moves to 14.
    tracking->SetPosition(position - tracking->GetWorldHeadPosition() + tracking->GetPosition());
    camera->SetPosition(tracking->GetWorldHeadPosition());
    camera->UpdateViewMatrix();
  } else {
    PlaceDesktopViewer(position, direction);
  }
}

void NarrationPlayer::PlaceDesktopViewer(glm::vec3 position, glm::vec3 direction) {
  NQ::VRWorldTransform* tracking = m_core->GetVRWorldTransform();
  NQ::Camera* camera = m_core->GetCamera();
  if (tracking == nullptr || camera == nullptr) return;
  tracking->SetRotation(0.0f);
  tracking->SetPosition(position);
  camera->SetDirection(direction);
  // The head position is read only after the tracking space has been turned and moved, so the
  // camera takes the new place.
  camera->SetPosition(tracking->GetWorldHeadPosition());
  camera->UpdateViewMatrix();
}

// The restored scene shows the narrator from the drone when the narrator
// stood apart, hands the recorded tools back and ends the replay.
void NarrationPlayer::FinishRestoreOnViewer() {
  // m_isThirdPerson must already be worked out for the current world state, as ApplyViewerPosition
  // does just before calling this.
  const StateSync::WorldState& world = *m_core->GetWorldState();
  if (m_isThirdPerson) m_services->SetDronePosition(world.GetField<glm::vec3>(ReplayRecord::NarrationViewerPosition));
  m_services->SetDroneEnabled(m_isThirdPerson);
  std::vector<std::string> second;
  std::vector<std::string> first;
  world.GetStateBuffer().ReadSection(StateBuffer::SecondToolNames, second);
  world.GetStateBuffer().ReadSection(StateBuffer::FirstToolNames, first);
  // A missing section or an empty first name leaves the tool in that hand as it is.
  if (!second.empty() && !second[0].empty()) m_services->SetTool(true, second[0]);
  if (!first.empty() && !first[0].empty()) m_services->SetTool(false, first[0]);
  // Stopping comes last, after everything needed has been read from the world state.
  StopPlaying();
}
