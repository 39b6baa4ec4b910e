#include "capture/dronecamera.h"

#include <cmath>
#include <optional>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "audio/audioscene.h"
#include "avatarmanager/avatarmanager.h"
#include "capture/capturemanager.h"
#include "capture/dronecapturereceiver.h"
#include "capture/imagerender.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster/raster.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "presentations/teleprompter.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/scenemodel.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

using R = StateSync::GlobalStateRecord;

constexpr const char* kDroneModelFile = "models/DroneCamera/CameraModel.bdae";
// A capture size with a zero side becomes this.
constexpr int32_t kDefaultCaptureWidth = 870;
constexpr int32_t kDefaultCaptureHeight = 546;
// Nearer than this to the presenter's head, the model and the mirror hide.
constexpr float kTooCloseDistance = 0.4f;
// Voice amplitudes are 16-bit sample magnitudes: 2^-13 makes a mouth
// opening of them.
constexpr float kMouthPerAmplitude = 0.0001220703125f;
// The mirror hangs behind the camera, its top edge 0.01 above it.
constexpr float kMirrorBack = 0.075f;
constexpr double kMirrorTop = 0.01;
// The default settings' mirror size.
constexpr float kDefaultMirrorSize = 1.0f;

struct DroneLookAt {
  glm::vec3 d;
  glm::vec3 r;
  glm::vec3 u;
};

// Below this length a direction has none to normalise.
constexpr float kDroneDegenerateLength = 1e-6f;
// A camera on its focus looks along the room's forward axis.
const glm::vec3 kDroneFallbackDirection(0.0f, 1.0f, 0.0f);
// Straight above or below its focus the view has no horizontal right: the
// room's x axis stands in, so the frame stays orthonormal and finite.
const glm::vec3 kDroneFallbackRight(1.0f, 0.0f, 0.0f);

// z is up: r stays horizontal. The frame is finite for every pair of
// points; the drone director sends it to the room.
DroneLookAt DroneLookAtFrame(const glm::vec3& from, const glm::vec3& to) {
  DroneLookAt frame;
  const glm::vec3 towards = to - from;
  frame.d = glm::length(towards) > kDroneDegenerateLength ? glm::normalize(towards) : kDroneFallbackDirection;
  const glm::vec3 horizontal(-frame.d.y, frame.d.x, 0.0f);
  frame.r = glm::length(horizontal) > kDroneDegenerateLength ? glm::normalize(horizontal) : kDroneFallbackRight;
  frame.u = glm::normalize(glm::normalize(glm::cross(frame.d, frame.r)));
  return frame;
}

glm::mat4 DroneColumns(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& w) {
  return glm::mat4(glm::vec4(a, 0.0f), glm::vec4(b, 0.0f), glm::vec4(c, 0.0f), w);
}

// The frame the teleprompter is carried in: right, forward, up, with the
// right vector pointing the other way from the look-at frame's.
glm::mat4 CarryFrame(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 d = glm::normalize(to - from);
  const glm::vec3 r = glm::vec3(1.01f * d.y, -1.01f * d.x, 0.0f) / std::sqrt(1.0201f * (d.x * d.x + d.y * d.y));
  const glm::vec3 u = glm::normalize(glm::cross(d, r));
  return DroneColumns(r, d, u, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

// Straight above or below the focus the frame has no horizontal
// direction: the identity stands in, so the panel never gets a position
// that is not a number.
glm::mat4 CarryFrameOrIdentity(const glm::vec3& from, const glm::vec3& to) {
  const glm::mat4 frame = CarryFrame(from, to);
  return std::isnan(frame[0].x) ? glm::mat4(1.0f) : frame;
}

// A camera at the point it looks at has no direction to look in.
bool HasDirection(const glm::vec3& from, const glm::vec3& to) {
  return glm::length(to - from) > kDroneDegenerateLength;
}

bool IsKeyFrameCapturing(const Core& core) {
  const KeyFrameManager* keyFrames = core.GetKeyFrameManager();
  return keyFrames != nullptr && keyFrames->GetIsCapturing();
}

glm::ivec3 ColourFromARGB(uint32_t argb) {
  return {static_cast<int>((argb >> 16) & 0xFFu), static_cast<int>((argb >> 8) & 0xFFu), static_cast<int>(argb & 0xFFu)};
}

// A palette without the variable (none is loaded before the GUI) falls
// back to the avatar's own colour.
glm::ivec3 ColourFromVariable(const char* name, const glm::ivec3& fallback) {
  if (!GUILoader::GetInstance().HasColorVariable(name)) return fallback;
  const glm::vec4 colour = GUILoader::GetInstance().GetColorVariable(name);
  return {static_cast<int>(colour.r * 255.0f), static_cast<int>(colour.g * 255.0f), static_cast<int>(colour.b * 255.0f)};
}

// Captured frames are 8-bit: grey becomes three channels, four stay four.
// Other layouts are not uploaded: read as 8-bit RGB they would be read
// past their end.
struct MirrorUpload {
  Raster pixels;
  GLint internalFormat = GL_SRGB8;
  GLenum format = GL_RGB;
};

std::optional<MirrorUpload> PrepareMirrorUpload(const Raster& frame) {
  MirrorUpload upload;
  switch (frame.GetDataType()) {
    case Raster::R8:
      upload.pixels = Raster::Combine(frame, frame, frame);
      return upload;
    case Raster::RGB8:
      upload.pixels = frame;
      return upload;
    case Raster::RGBA8:
      upload.pixels = frame;
      upload.internalFormat = GL_SRGB8_ALPHA8;
      upload.format = GL_RGBA;
      return upload;
    default:
      return std::nullopt;
  }
}

}  // namespace

// What an update reads of the narration, the room and the capture.
struct DroneCamera::Facts {
  bool playing = false;
  bool recording = false;
  bool capturing = false;
  MultiplayerClient::State clientState = MultiplayerClient::Offline;
  // The recorded presenter (user slot 0) while a narration is played back
  // outside a room; the live head otherwise.
  bool followsRecordedHead = false;
  glm::mat4 recordedHead{1.0f};
  glm::vec3 headPosition{0.0f};
};

DroneCamera::DroneCamera(Core* core)
    : m_core(core), m_dronePosition(ConfigManager::GetVec3Variable("lastDronePosition")) {
  if (HasCurrentGLContext()) {
    m_node = LoadSceneModel(core->GetMaterialFactory(), kDroneModelFile, "DroneCamera");
    m_mirrorFramebuffer = std::make_unique<NQ::FBO>();
  }
  auto mirror = std::make_shared<RenderImage>();
  mirror->SetType(RenderImage::DroneMirror);
  mirror->SetTexture(m_mirrorFramebuffer ? NQ::Texture::Create() : nullptr, glm::vec2(0.0f));
  if (ImageRender* images = core->GetImageRender()) images->AddImage(mirror);
}

DroneCamera::~DroneCamera() {
  ConfigManager::SetVec3Variable("lastDronePosition", m_dronePosition);
  ConfigManager::SaveConfig();
}

std::shared_ptr<CaptureReciever> DroneCamera::GetCaptureReceiver() const { return m_captureReceiver; }

void DroneCamera::SetCaptureSize(const NQ::ScreenBufferSizes& size) {
  m_captureSize = size;
  m_captureSizeChanged = true;
}

void DroneCamera::SetDroneEnabled(bool enabled) {
  if (enabled == m_isDroneEnabled) return;
  const bool capturing = IsKeyFrameCapturing(*m_core);
  CaptureManager* capture = m_core->GetCaptureManager();
  if (!enabled) {
    m_isDroneEnabled = false;
    if (!capturing && capture != nullptr) capture->SetReciever(nullptr);
    return;
  }
  if (capturing) return;
  m_captureReceiver =
      std::make_shared<DroneCaptureReceiver>(glm::ivec2(m_captureSize.m_windowWidth, m_captureSize.m_windowHeight));
  if (capture != nullptr) capture->SetReciever(m_captureReceiver);
  m_isDroneEnabled = true;
}

void DroneCamera::SetFocusMode(int32_t mode) {
  m_focusMode = mode;
  if (mode != kFocusData) {
    m_focusPoint = m_core->GetVRWorldTransform()->GetWorldEyePosition();
    return;
  }
  const VoxelProject* project = m_core->GetCurrentProject();
  if (project != nullptr && project->GetTransformation() != nullptr) {
    m_focusPoint = glm::vec3(project->GetTransformation()->GetTransform() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  }
}

// The teleprompter's offset from the camera keeps its length and turns
// with the camera's view of the focus.
void DroneCamera::SetDronePosition(const glm::vec3& position) {
  if (Teleprompter* teleprompter = m_core->GetTeleprompter()) {
    const glm::vec4 offset(teleprompter->GetPosition() - m_dronePosition, 0.0f);
    const glm::vec3 local(glm::inverse(CarryFrameOrIdentity(m_dronePosition, m_focusPoint)) * offset);
    const glm::vec3 turned = glm::mat3(CarryFrameOrIdentity(position, m_focusPoint)) * local;
    // A panel at the camera itself has no direction to keep.
    const float reach = glm::length(offset);
    teleprompter->SetPosition(reach > 0.0f ? position + glm::normalize(turned) * reach : position);
  }
  m_dronePosition = position;
}

glm::mat4 DroneCamera::GetTransform() const {
  const DroneLookAt frame = DroneLookAtFrame(m_dronePosition, m_focusPoint);
  return DroneColumns(frame.r, frame.u, frame.d, glm::vec4(m_dronePosition, 1.0f));
}

RenderImagePtr DroneCamera::FindMirror() const {
  const ImageRender* images = m_core->GetImageRender();
  if (images == nullptr) return nullptr;
  const std::vector<ImageRender::Entry> mirrors = images->GetImagesOfType(RenderImage::DroneMirror);
  return mirrors.empty() ? nullptr : mirrors.front().image;
}

DroneCamera::Facts DroneCamera::ReadFacts() const {
  Facts facts;
  const NarrationPlayer* player = m_core->GetNarrationPlayer();
  const int state = player != nullptr ? player->GetState() : NarrationPlayer::Idle;
  facts.playing = state == NarrationPlayer::Playing;
  facts.recording = state == NarrationPlayer::Recording;
  facts.capturing = IsKeyFrameCapturing(*m_core);
  if (const MultiplayerClient* client = m_core->GetMultiplayerClient()) facts.clientState = client->GetState();
  if (const StateSync::WorldState* world = m_core->GetWorldState()) {
    facts.recordedHead = world->GetField<glm::mat4>(R::HeadTransform);
  }
  facts.followsRecordedHead = facts.playing && facts.clientState != MultiplayerClient::Connected;
  facts.headPosition = facts.followsRecordedHead ? glm::vec3(facts.recordedHead[3])
                                                 : m_core->GetVRWorldTransform()->GetWorldHeadPosition();
  return facts;
}

void DroneCamera::Update() {
  const bool capturing = IsKeyFrameCapturing(*m_core);
  if (m_node) m_node->m_visible = m_isDroneEnabled && !m_isTooClose;
  const RenderImagePtr mirror = FindMirror();
  if (mirror) mirror->SetVisible(m_isDroneEnabled && !capturing);
  m_shouldDrawAvatarMesh = false;
  if (m_shouldEnableDrone) {
    SetDroneEnabled(true);
    m_shouldEnableDrone = false;
    return;
  }
  if (!m_isDroneEnabled) return;
  if (VoxelProject* project = m_core->GetCurrentProject()) project->GetOctree()->SetFakeHeadPosition(m_dronePosition);
  if (m_captureSizeChanged) {
    if (m_captureSize.m_windowWidth == 0 || m_captureSize.m_windowHeight == 0) {
      m_captureSize = {kDefaultCaptureWidth, kDefaultCaptureHeight, kDefaultCaptureWidth, kDefaultCaptureHeight};
    }
    if (m_captureReceiver) {
      m_captureReceiver->SetSize(glm::ivec2(m_captureSize.m_windowWidth, m_captureSize.m_windowHeight));
    }
    m_captureSizeChanged = false;
  }
  const Facts facts = ReadFacts();
  UpdateFocusPoint(facts);
  if (facts.recording) {
    m_dronePosition = m_savedDronePosition;
  } else {
    m_savedFocusPoint = m_focusPoint;
    m_savedDronePosition = m_dronePosition;
  }
  const glm::mat4 frame = GetTransform();
  PointRenderCamera(facts, frame);
  m_isTooClose = glm::distance(facts.headPosition, m_dronePosition) < kTooCloseDistance;
  QueuePresenter(facts);
  if (!mirror) return;
  mirror->SetVisible(!m_isTooClose && !facts.playing);
  UpdateMirrorPicture(*mirror);
  PlaceMirror(*mirror, facts, frame);
}

void DroneCamera::UpdateFocusPoint(const Facts& facts) {
  if (m_focusMode == kFocusData) {
    SetFocusMode(kFocusData);
    return;
  }
  m_focusPoint = facts.headPosition;
}

// A recording or a key-frame capture films from the saved pose, unless a
// narration is being played back outside a room.
void DroneCamera::PointRenderCamera(const Facts& facts, const glm::mat4& frame) {
  NQ::Camera* camera = m_core->GetCamera();
  if (camera == nullptr) return;
  const bool live = facts.clientState == MultiplayerClient::Connected || !facts.playing;
  if (live && (facts.capturing || facts.recording)) {
    camera->SetPosition(m_savedDronePosition);
    if (HasDirection(m_savedDronePosition, m_savedFocusPoint)) {
      camera->SetDirection(glm::normalize(m_savedFocusPoint - m_savedDronePosition));
    }
    return;
  }
  // Standing on its focus (the desktop viewer's place is the default for
  // both) the camera keeps its direction: a direction that is not a number
  // would spread to the viewer and the whole scene.
  if (!HasDirection(m_dronePosition, m_focusPoint)) return;
  camera->SetPosition(m_dronePosition);
  camera->SetDirection(glm::vec3(frame[2]));
  if (m_node) {
    m_node->MarkDirty();
    if (m_node->m_localTransforms.empty()) m_node->m_localTransforms.emplace_back(1.0f);
    m_node->m_localTransforms.front() = frame;
  }
}

void DroneCamera::QueuePresenter(const Facts& facts) {
  const bool connected = facts.clientState == MultiplayerClient::Connected;
  const bool playedCapture = facts.playing && facts.capturing;
  const glm::ivec3 own = ColourFromARGB(static_cast<uint32_t>(ConfigManager::GetIntVariable("avatarColorARGB")));
  const glm::ivec3 colour = connected || playedCapture || facts.recording ? own : ColourFromVariable("AccentSolid", own);
  float mouth = 0.0f;
  const AudioScene* audio = m_core->GetAudioScene();
  if (audio != nullptr && (!facts.playing || facts.capturing)) {
    mouth = static_cast<float>(audio->GetUserAmplitude(0)) * kMouthPerAmplitude;
  }
  if (audio != nullptr && (connected || facts.clientState == MultiplayerClient::Paused)) {
    mouth = static_cast<float>(audio->GetCaptureAmplitude()) * kMouthPerAmplitude;
  }
  const int emotion = ConfigManager::GetIntVariable("avatarEmotion");
  const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  glm::mat4 head = world->GetRotatedHeadPose();
  head[3] = glm::vec4(world->GetWorldHeadPosition(), 1.0f);
  if (playedCapture) head = facts.recordedHead;
  const AvatarManager* avatars = m_core->GetAvatarManager();
  if (avatars != nullptr && avatars->HasUserAvatar(-1)) {
    m_shouldDrawAvatarMesh = true;
    m_avatarMouthOpen = mouth;
    m_avatarHead = head;
    m_avatarEmotion = emotion;
    return;
  }
  // The face's texture needs the GL context.
  m_core->GetGeometryRenderer()->DrawAvatar(colour, head, mouth, m_mirrorFramebuffer != nullptr, emotion);
}

// An invalid frame, or one of another layout, leaves the picture as it
// was.
void DroneCamera::UpdateMirrorPicture(RenderImage& mirror) {
  if (!m_mirrorFramebuffer || m_core->GetCaptureManager() == nullptr) return;
  const Raster last = m_core->GetCaptureManager()->GetLastRaster();
  if (!last.Valid()) return;
  const std::optional<MirrorUpload> prepared = PrepareMirrorUpload(last);
  if (!prepared || !prepared->pixels.Valid()) return;
  const MirrorUpload& upload = *prepared;
  const glm::ivec3 size = upload.pixels.GetSize();
  m_mirrorFramebuffer->Resize(size.x, size.y);
  const NQ::TexturePtr& texture = m_mirrorFramebuffer->GetColorTexture();
  // Raster rows are padded to 4 bytes.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, upload.internalFormat, size.x, size.y, 0, upload.format, GL_UNSIGNED_BYTE,
               upload.pixels.GetData());
  texture->Unbind();
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  mirror.SetTexture(texture, glm::vec2(size.x, size.y));
  mirror.SetScale(MirrorSize());
}

float DroneCamera::MirrorSize() {
  const float size = ConfigManager::GetFloatVariable("mirrorSize");
  if (size > 0.0f) return size;
  if (m_refusedMirrorSize != size) {
    LOG_WARNING("The studio camera's mirrorSize %g is not a size; the mirror takes %g instead",
                static_cast<double>(size), static_cast<double>(kDefaultMirrorSize));
    m_refusedMirrorSize = size;
  }
  return kDefaultMirrorSize;
}

// Behind the camera along its view, its top edge just above the camera;
// the mirror is not moved while a narration is recorded.
void DroneCamera::PlaceMirror(RenderImage& mirror, const Facts& facts, const glm::mat4& frame) const {
  const glm::vec3 r(frame[0]);
  const glm::vec3 u(frame[1]);
  const glm::vec3 d(frame[2]);
  const glm::mat4 pose = DroneColumns(r, d, u, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  if (facts.recording || !HasDirection(m_dronePosition, m_focusPoint)) return;
  mirror.SetTransform(pose);
  const glm::vec3 height = mirror.GetHeightVector();
  const auto k = static_cast<float>(kMirrorTop - static_cast<double>(height.z));
  mirror.SetPosition(m_dronePosition - kMirrorBack * d + k * u);
}
