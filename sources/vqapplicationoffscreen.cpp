// Off-screen renders of vqApplication: single images for captures and
// hosts, mono and stereo panoramas assembled from 90-degree cube faces, and
// the room's cube map written as TGA files.
#include <epoxy/gl.h>

#include <cmath>

#include "configsettings/configmanager.h"
#include "core.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqvr/vrbackend.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "offscreenrender/panoramaprojection.h"
#include "offscreenrender/tgawriter.h"
#include "projectstreaming.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "vqapplication.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kOffscreenPixelsPerRadianPerPixel = 0.95492965f;
constexpr float kPanoramaEyeOffset = 0.032f;
constexpr float kTiltLength = 0.00001f;
constexpr int kCubeFaceSize = 512;
const glm::vec3 kPanoramaRestPosition{0.0f, 1.0f, 2.0f};
const glm::vec3 kPanoramaRestDirection{0.0f, 1.0f, 0.0f};

struct CubeFace {
  const char* file;
  glm::vec3 up;
  glm::vec3 direction;
};
const CubeFace kCubeFaces[] = {
    {"xp.tga", {0, 1, 0}, {1, 0, 0}},  {"xn.tga", {0, 1, 0}, {-1, 0, 0}}, {"yp.tga", {0, 0, -1}, {0, -1, 0}},
    {"yn.tga", {0, 0, 1}, {0, 1, 0}},  {"zp.tga", {0, 1, 0}, {0, 0, 1}},  {"zn.tga", {0, 1, 0}, {0, 0, -1}},
};

// Reads level 0 of the bound 2D texture, rows packed, into `data`, which
// holds `width` x `height` pixels of `format`. A texture of another size
// is not read: it would not fit.
bool ReadBoundTexture(int width, int height, GLenum format, uint8_t* data) {
  GLint textureWidth = 0, textureHeight = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
  if (textureWidth != width || textureHeight != height) {
    LOG_ERROR("GrabScreen: the bound texture is %dx%d, not the requested %dx%d", textureWidth, textureHeight, width,
              height);
    return false;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, data);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return true;
}
}  // namespace

Raster vqApplication::GrabScreen(glm::ivec2 size, bool alpha) {
  Raster image = Raster::ConstructEmpty(alpha ? Raster::RGBA8 : Raster::RGB8, glm::ivec3(size.x, size.y, 1));
  if (image.GetData() != nullptr) ReadBoundTexture(size.x, size.y, alpha ? GL_RGBA : GL_RGB, image.GetData());
  return image;
}

Raster vqApplication::GrabWindow(glm::ivec2 size, bool alpha) {
  Raster image = Raster::ConstructEmpty(alpha ? Raster::RGBA8 : Raster::RGB8, glm::ivec3(size.x, size.y, 1));
  if (image.GetData() == nullptr) return image;
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadPixels(0, 0, size.x, size.y, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, image.GetData());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return image;
}

// Foveated rendering and head clipping for the drone camera join as their
// services are built. A render is a capture view while the capture
// manager asks for one. The HUD measures its scale bar for the render first.
Raster vqApplication::OffScreenRender(glm::ivec2 size, bool alpha, float fov, bool anaglyph) {
  if (m_core == nullptr || m_resolveFBO == nullptr || size.x <= 0 || size.y <= 0) {
    LOG_ERROR("OffScreenRender needs an application initialised with a window and a positive size (%dx%d)", size.x,
              size.y);
    return Raster();
  }
  if (HUD* hud = m_core->GetHUD()) hud->OffScreenRender();
  const bool multisample = !anaglyph && ConfigManager::GetBoolVariable("useMSAA");
  m_resolveFBO->Resize(size.x, size.y);
  if (multisample) m_multisampleFBO->ResizeMultisample(size.x, size.y);
  if (!m_resolveFBO->IsComplete() || (multisample && !m_multisampleFBO->IsComplete())) {
    LOG_ERROR("OffScreenRender: the GL could not make the %dx%d target of the picture", size.x, size.y);
    return Raster();
  }
  (multisample ? m_multisampleFBO : m_resolveFBO)->Bind();
  NQ::Camera* camera = m_core->GetCamera();
  camera->SetPerspective(fov, static_cast<float>(size.x) / static_cast<float>(size.y));
  camera->SetPixelsPerRadian(static_cast<float>(size.y) * kOffscreenPixelsPerRadianPerPixel);
  SetVRViewportSize({size.x, size.y, size.x, size.y});
  const bool captureView = m_captureViewRender;
  if (anaglyph) {
    for (int32_t eye = 0; eye < 2; ++eye) {
      m_vr->SetCurrentEye(eye);
      glColorMask(eye == 0, eye == 1, eye == 1, GL_TRUE);
      NonGUIDraw(m_resolveFBO->GetDepthTexture()->GetId(), false, true, true, captureView, fov);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  } else if (multisample) {
    NonGUIDraw(m_multisampleFBO->GetDepthTexture()->GetId(), true, true, true, captureView, fov);
    m_resolveFBO->BindDraw();
    // The target's own size: the window may be smaller, or never shown.
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    NonGUIDraw(m_resolveFBO->GetDepthTexture()->GetId(), false, true, true, captureView, fov);
  }
  m_resolveFBO->Unbind();
  m_resolveFBO->BindTexture(0);
  return GrabScreen(size, alpha);
}

// The six faces around `eye`, each a 90-degree render of faceSize pixels:
// left and right of the horizontal view direction, front, back (when
// asked), and up and down tilted by `tilt` so that the view never looks
// exactly along the up vector.
void vqApplication::RenderPanoramaFaces(const glm::vec3& eye, const glm::vec3& direction, const glm::vec3& tilt,
                                        int faceSize, bool withBack, std::array<Raster, 6>& faces) {
  NQ::Camera* camera = m_core->GetCamera();
  // The volumes are streamed and drawn around the panorama's eye (while
  // the drivers use their substitute head, as a capture has them do).
  PlaceVolumeHeads(*m_core, eye);
  const glm::vec3 right(direction.y, -direction.x, 0.0f);
  const glm::vec3 down(tilt.x, tilt.y, tilt.z - 2.0f);
  const std::pair<int, glm::vec3> looks[] = {
      {PanoramaProjection::kLeft, eye - right}, {PanoramaProjection::kRight, eye + right},
      {PanoramaProjection::kFront, eye + direction}, {PanoramaProjection::kBack, eye - direction},
      {PanoramaProjection::kUp, eye + tilt}, {PanoramaProjection::kDown, eye + down}};
  camera->SetPosition(eye);
  for (const auto& [face, target] : looks) {
    if (face == PanoramaProjection::kBack && !withBack) continue;
    camera->LookAt(target);
    faces[face] = OffScreenRender(glm::ivec2(faceSize, faceSize), false, 90.0f, false);
  }
}

namespace {
// Where a panorama is taken from: its view point, the horizontal view
// direction (unit length) and the small tilt of the up and down faces. The
// camera and the tracking space's turn give them; while a narration plays
// (its video being exported) the narrator's recorded viewer does.
struct PanoramaPose {
  glm::vec3 point;
  glm::vec3 direction;
  glm::vec3 tilt;
};

PanoramaPose PanoramaPoseOf(const Core& core) {
  const NQ::Camera& camera = *core.GetCamera();
  const NarrationPlayer* narration = core.GetNarrationPlayer();
  const StateSync::WorldState* world = core.GetWorldState();
  const bool narrated = narration != nullptr && narration->GetState() == NarrationPlayer::Playing && world != nullptr;
  using R = StateSync::GlobalStateRecord;
  PanoramaPose pose{camera.GetPosition(), camera.GetDirection(), glm::vec3(0.0f)};
  if (narrated) {
    pose.point = world->GetField<glm::vec3>(R::NarrationViewerPosition);
    pose.direction = world->GetField<glm::vec3>(R::NarrationViewerLookDirection);
  }
  pose.direction.z = 0.0f;
  const float length = glm::length(pose.direction);
  pose.direction = length > 0.0f ? pose.direction / length : glm::vec3(0.0f, 1.0f, 0.0f);
  const float r = core.GetVRWorldTransform()->GetRotation();
  const glm::vec2 ahead = narrated ? glm::vec2(pose.direction) : glm::vec2(-std::sin(r), std::cos(r));
  pose.tilt = glm::vec3(ahead * kTiltLength, 1.0f);
  return pose;
}

void RestPanoramaCamera(NQ::Camera& camera) {
  camera.SetPosition(kPanoramaRestPosition);
  camera.SetDirection(kPanoramaRestDirection);
}
}  // namespace

Raster vqApplication::OffScreenRenderMonoVR(glm::ivec2 size, bool) {
  if (m_core == nullptr || m_resolveFBO == nullptr) return Raster();
  const int f = size.x / 4;
  const PanoramaProjection projection(f, 4 * f, 2 * f, kPi, 2.0 * kPi);
  NQ::Camera* camera = m_core->GetCamera();
  const PanoramaPose pose = PanoramaPoseOf(*m_core);
  const glm::vec3 right(pose.direction.y, -pose.direction.x, 0.0f);
  std::array<Raster, 6> faces;
  RenderPanoramaFaces(pose.point + kPanoramaEyeOffset * right, pose.direction, pose.tilt, f, true, faces);
  RestPanoramaCamera(*camera);
  return projection.Fill(faces);
}

Raster vqApplication::OffScreenRenderStereoVR(glm::ivec2 size, bool) {
  if (m_core == nullptr || m_resolveFBO == nullptr) return Raster();
  const bool halfTurn = ConfigManager::GetStringVariable("videoCaptureMode") == "Stereo 180";
  const int f = size.y / 4;
  const double extent = halfTurn ? kPi : 2.0 * kPi;
  const int width = static_cast<int>(extent * (2.0 / kPi) * f);
  const PanoramaProjection projection(f, width, 2 * f, kPi, extent);
  NQ::Camera* camera = m_core->GetCamera();
  const PanoramaPose pose = PanoramaPoseOf(*m_core);
  const glm::vec3 right(pose.direction.y, -pose.direction.x, 0.0f);
  Raster stereo = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, 4 * f, 1));
  for (int eye = 0; eye < 2; ++eye) {
    const float side = eye == 0 ? kPanoramaEyeOffset : -kPanoramaEyeOffset;
    std::array<Raster, 6> faces;
    RenderPanoramaFaces(pose.point + side * right, pose.direction, pose.tilt, f, !halfTurn, faces);
    if (stereo.Valid()) stereo.Place(projection.Fill(faces), glm::ivec3(0, eye * 2 * f, 0));
  }
  RestPanoramaCamera(*camera);
  return stereo;
}

// Only the room goes into the faces: they make a sky box of the room, so no
// project, tool or menu may show in them.
void vqApplication::GenerateCubeMap() {
  if (m_core == nullptr || !m_hasGlfw) {
    LOG_ERROR("GenerateCubeMap needs an application initialised with a window");
    return;
  }
  NQ::FBO target;
  target.Init(kCubeFaceSize, kCubeFaceSize, true, false, false, false);
  glViewport(0, 0, kCubeFaceSize, kCubeFaceSize);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  RoomManager* room = m_core->GetRoom();
  NQ::SceneNode* roomNode = room != nullptr ? room->GetNode() : nullptr;
  NQ::Camera* camera = m_core->GetCamera();
  camera->SetPosition(glm::vec3(0.0f, 0.0f, 1.5f));
  std::vector<uint8_t> pixels(static_cast<size_t>(kCubeFaceSize) * kCubeFaceSize * 3);
  for (const CubeFace& face : kCubeFaces) {
    camera->SetUp(face.up);
    camera->SetPerspective(90.0f, 1.0f);
    camera->SetDirection(face.direction);
    camera->UpdateProjectionMatrix();
    target.Bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (roomNode != nullptr && m_sceneQueue != nullptr) {
      m_sceneQueue->Clear();
      m_sceneQueue->AddNode(*roomNode);
      m_sceneQueue->Draw(*camera);
    }
    target.Unbind();
    target.BindTexture(0);
    ReadBoundTexture(kCubeFaceSize, kCubeFaceSize, GL_RGB, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    WriteTGA(face.file, kCubeFaceSize, kCubeFaceSize, pixels);
  }
}
