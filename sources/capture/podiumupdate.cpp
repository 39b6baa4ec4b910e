// The podium's frame update: which buttons the mode shows and how they are
// coloured, keeping the podium in front of the user, the three handles,
// the image arc and the billboards.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "capture/dronecamera.h"
#include "capture/imagearc.h"
#include "capture/imagerender.h"
#include "capture/podium.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "keyframes/keyframemanager.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "presentations/preview.h"
#include "presentations/teleprompter.h"

namespace {

constexpr const char* kFont = "Medium";
// The podium turns towards the view only once it is this far off.
constexpr float kTurnAngleDegrees = 60.0f;
// The torus sits a little below the podium's anchor.
constexpr float kTorusDrop = 0.02f;
// In fixed mode the torus is drawn this far along the handle's forward.
constexpr float kFixedForward = 0.05f;
constexpr float kMovePodiumLabelHeight = 0.04f;
constexpr float kHandleLabelHeight = 0.15f;
constexpr float kHandleArcRadius = 0.6f;
constexpr float kHandleSphereSize = 0.03f;
constexpr float kPullLineSize = 0.0025f;
constexpr int kMaxArcImages = 5;
constexpr float kFastForwardSpeed = 3.0f;
const glm::ivec4 kHandleColour(80, 80, 210, 255);
const glm::ivec3 kPullLineColour(255, 0, 0);
// The resetting button's place in the left controller's frame.
const glm::vec3 kHandButtonOffset(0.1f, -0.01f, 0.05f);

// Before the GUI's colour file is read (a Core without menus) the
// colours are the file's own values.
glm::vec4 ColourVariable(const char* name, const glm::vec4& fallback) {
  const GUILoader& gui = GUILoader::GetInstance();
  return gui.HasColorVariable(name) ? gui.GetColorVariable(name) : fallback;
}

glm::vec3 FrameAxis(const glm::mat4& m, int index) { return glm::vec3(m[index]); }

int NarrationStateOf(const Core& core) {
  const NarrationPlayer* player = core.GetNarrationPlayer();
  return player != nullptr ? player->GetState() : NarrationAudio::Idle;
}

}  // namespace

struct Podium::Colours {
  glm::vec4 malibu;
  glm::vec4 cerise;
  glm::vec4 yellowSea;
};

void Podium::Update(float dt) {
  const NarrationPlayer* narration = m_core->GetNarrationPlayer();
  if (!m_enabled || (narration != nullptr && narration->InterfacesShouldHide())) {
    HideAll();
    return;
  }
  // The capture films the scene without the podium; its state waits.
  const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
  if (keyFrames != nullptr && keyFrames->GetIsCapturing()) {
    SetPreviewActive(false);
    return;
  }
  if (NarrationStateOf(*m_core) == NarrationAudio::Playing && m_mode != kViewerMode) SetMode(kViewerMode);
  const Colours colours{ColourVariable("Malibu", glm::vec4(102.0f, 204.0f, 255.0f, 255.0f) / 255.0f),
                        ColourVariable("Cerise", glm::vec4(222.0f, 49.0f, 99.0f, 255.0f) / 255.0f),
                        ColourVariable("YellowSea", glm::vec4(255.0f, 173.0f, 0.0f, 255.0f) / 255.0f)};
  const bool headset = m_inHeadset();
  if (m_torusModel) m_torusModel->m_visible = headset;
  m_podiumHandle->m_enabled = headset;
  SetPreviewActive(headset);
  ShowButtonsOfMode(colours);
  if (!headset) return;

  const glm::vec3 head = m_core->GetVRWorldTransform()->GetWorldHeadPosition();
  const glm::vec3 gaze = FaceTheView(dt);
  PlaceFromHandle(head, gaze);
  const glm::mat4 frame = FrameOfPodium();
  if (m_mode == kRecorderMode) DrawRecorderBillboards();
  if (m_showPreview) UpdateArc(frame);
  ColourByState(colours);
  for (const auto& [key, button] : m_buttons) button->m_frame = frame;
  PlaceHandButton();
  DrawPodiumHandle();
  DriveHandles(frame, dt);
  UpdateFastForward(colours);
  GetButton("resetTeleprompterPosition")->SetVisible(m_core->GetTeleprompter()->IsVisible());
  m_buttonInstances.Clear();
  for (const auto& [key, button] : m_buttons) button->Draw(m_position);
}

void Podium::ShowButtonsOfMode(const Colours& colours) {
  static const char* const kCerise[] = {"showPreview", "stop", "prevSlide", "prevScript"};
  static const char* const kMalibu[] = {"nextSlide", "nextScript"};
  static const char* const kYellowSea[] = {"toggleFixedPosition", "toggleFastForward", "togglePlay",
                                           "toggleDroneCamera", "toggleTeleprompter", "resetPosition",
                                           "fullScript", "minimize", "stateSwitch", "resetTeleprompterPosition"};
  for (const char* key : kCerise) GetButton(key)->m_color = colours.cerise;
  for (const char* key : kMalibu) GetButton(key)->m_color = colours.malibu;
  for (const char* key : kYellowSea) GetButton(key)->m_color = colours.yellowSea;

  m_teleprompterHandle->m_enabled = false;
  m_studioCameraHandle->m_enabled = false;
  for (const auto& [key, button] : m_buttons) button->SetVisible(false);
  for (const char* key : {"toggleFixedPosition", "showPreview", "stateSwitch", "minimize", "resetPosition"}) {
    GetButton(key)->SetVisible(true);
  }
  PodiumButton& minimize = *GetButton("minimize");
  minimize.m_useModel = true;
  minimize.m_absolute = false;
  minimize.SetLabel("Minimize Podium", kFont);
  minimize.m_color = colours.yellowSea;
  minimize.m_placement = glm::vec3(130.0f, 0.5f, 0.0f);

  PodiumButton& stateSwitch = *GetButton("stateSwitch");
  stateSwitch.m_placement = glm::vec3(90.0f, 0.7f, 0.0f);
  const bool viewer = m_mode == kViewerMode;
  stateSwitch.SetLabel(viewer ? "Current Mode: Viewer" : "Current Mode: Recorder", kFont);
  GetButton("showPreview")->SetLabel(viewer ? "Show Scenes" : "Show Slides", kFont);
  if (viewer) {
    for (const char* key : {"togglePlay", "toggleFastForward", "stop"}) GetButton(key)->SetVisible(true);
    return;
  }
  for (const char* key : {"toggleDroneCamera", "toggleTeleprompter", "prevSlide", "nextSlide", "autoScroll",
                          "prevScript", "nextScript", "fullScript", "record"}) {
    GetButton(key)->SetVisible(true);
  }
  m_teleprompterHandle->m_enabled = true;
  m_studioCameraHandle->m_enabled = true;
}

glm::vec3 Podium::FaceTheView(float dt) {
  const glm::vec3 view = m_core->GetCamera()->GetDirection();
  const glm::vec3 flat(view.x, view.y, 0.0f);
  // Straight up or down the view has no horizontal direction: the podium
  // keeps facing where it faced (or +y at the start) rather than turn to
  // a direction that is not a number.
  const bool level = glm::length(flat) > 1e-6f;
  const glm::vec3 fallback = m_forward == glm::vec3(0.0f) ? glm::vec3(0.0f, 1.0f, 0.0f) : m_forward;
  const glm::vec3 gaze = level ? glm::normalize(flat) : fallback;
  if (m_forward == glm::vec3(0.0f)) {
    m_forward = gaze;
  } else {
    const float cosine = std::clamp(m_forward.x * gaze.x + m_forward.y * gaze.y, -1.0f, 1.0f);
    const glm::vec3 turned = m_forward + (gaze - m_forward) * dt;
    // A view straight behind at half a step would cancel the facing out.
    if (glm::degrees(std::acos(cosine)) > kTurnAngleDegrees) {
      m_forward = glm::length(turned) > 1e-6f ? glm::normalize(turned) : gaze;
    }
  }
  m_right = glm::normalize(glm::vec3(m_forward.y, -m_forward.x, 0.0f));
  return gaze;
}

void Podium::PlaceFromHandle(const glm::vec3& head, const glm::vec3& gaze) {
  if (m_podiumHandle->m_grabbed) {
    const glm::vec3 q = m_podiumHandle->GetPosition();
    m_podiumOffset.y = q.z - head.z;
    // Behind the head the podium comes to the head, never behind it.
    m_podiumOffset.x = std::max(0.0f, (q.x - head.x) * gaze.x + (q.y - head.y) * gaze.y);
  }
  m_position = head + m_podiumOffset.x * m_forward + glm::vec3(0.0f, 0.0f, m_podiumOffset.y);
}

glm::mat4 Podium::FrameOfPodium() {
  glm::mat4 frame(1.0f);
  frame[0] = glm::vec4(glm::normalize(m_right), 0.0f);
  frame[1] = glm::vec4(glm::normalize(m_forward), 0.0f);
  frame[2] = glm::vec4(glm::normalize(glm::cross(m_right, m_forward)), 0.0f);
  frame[3] = glm::vec4(m_position.x, m_position.y, m_position.z - kTorusDrop, 1.0f);
  glm::mat4 labelRotation(1.0f);
  const bool fixed = FixedLocation();
  GetButton("resetPosition")->SetVisible(fixed);
  if (fixed) {
    if (m_podiumHandle->GetPosition() != glm::vec3(0.0f)) {
      m_position = m_podiumHandle->GetPosition();
    } else {
      m_podiumHandle->SetTransform(glm::mat4(1.0f), m_position);
    }
    labelRotation = m_podiumHandle->GetRotation();
    for (int column = 0; column < 3; ++column) frame[column] = labelRotation[column];
    const glm::vec3 at = m_position + kFixedForward * FrameAxis(frame, 1) - kTorusDrop * FrameAxis(frame, 2);
    frame[3] = glm::vec4(at, 1.0f);
  }
  const glm::vec3 labelAt = m_position + glm::vec3(labelRotation * glm::vec4(0.0f, 0.0f, kMovePodiumLabelHeight, 0.0f));
  QueueLabelBillboard(labelAt, m_movePodiumLabel);
  if (m_torusModel) {
    m_torusModel->m_localTransforms.front() = frame;
    m_torusModel->MarkDirty();
  }
  frame[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  return frame;
}

void Podium::QueueLabelBillboard(const glm::vec3& at, const Label& label) const {
  QueueBillboard(at, PodiumButton::kLabelVertexSize, label.texture, label.size);
}

void Podium::DrawRecorderBillboards() {
  DrawIcon(m_previousIcon, 130.0f, 0.6f);
  DrawIcon(m_nextIcon, 120.0f, 0.6f);
  DrawIcon(m_previousIcon, 60.0f, 0.6f);
  DrawIcon(m_nextIcon, 50.0f, 0.6f);
  DrawLabel(m_scriptsLabel.texture, m_scriptsLabel.size, 125.0f, 0.6f);
  DrawLabel(m_slidesLabel.texture, m_slidesLabel.size, 55.0f, 0.6f);
}

void Podium::UpdateArc(const glm::mat4& frame) const {
  ImageArc* arc = m_core->GetImageArc();
  const ImageRender* images = m_core->GetImageRender();
  if (arc == nullptr || images == nullptr) return;
  arc->SetVisibleCount(std::min(static_cast<int>(images->GetActiveImages(false).size()), kMaxArcImages));
  arc->SetPosition(m_position);
  arc->SetTransform(frame);
  arc->SetRadius(PodiumButton::kArcBack);
}

void Podium::ColourByState(const Colours& colours) {
  const int state = NarrationStateOf(*m_core);
  const bool recording = state == NarrationAudio::Recording;
  const bool playing = state == NarrationAudio::Playing;
  PodiumButton& record = *GetButton("record");
  record.m_color = recording ? colours.malibu : colours.cerise;
  record.SetLabel(recording ? "Stop Recording" : "Start Recording", kFont);
  PodiumButton& play = *GetButton("togglePlay");
  play.m_color = playing ? colours.malibu : colours.cerise;
  play.SetLabel(playing ? "Playing" : "Paused", kFont);
  GetButton("autoScroll")->m_color = m_core->GetTeleprompter()->IsScrolling() ? colours.malibu : colours.cerise;
}

void Podium::PlaceHandButton() {
  PodiumButton& hand = *GetButton("resetPosition");
  hand.m_absolute = true;
  hand.m_placement = m_leftHandPosition + glm::vec3(m_leftHandTransform * glm::vec4(kHandButtonOffset, 0.0f));
  hand.m_frame = m_leftHandTransform;
}

void Podium::DrawPodiumHandle() {
  // Fixed, the handle stays where it was left, as it was turned.
  if (FixedLocation()) {
    m_podiumHandle->SetTransform(m_podiumHandle->GetRotation(), m_podiumHandle->GetPosition());
  } else {
    m_podiumHandle->SetTransform(glm::mat4(1.0f), m_position);
  }
  QueueHandleSphere(m_podiumHandle->GetPosition());
}

void Podium::QueueHandleSphere(const glm::vec3& at) const {
  GeometryRenderer& renderer = *m_core->GetGeometryRenderer();
  renderer.AddVertex(at, kHandleSphereSize, kHandleColour);
  renderer.EndSpheres();
}

void Podium::DriveHandles(const glm::mat4& frame, float dt) {
  Teleprompter* teleprompter = m_core->GetTeleprompter();
  if (teleprompter->IsVisible()) {
    DrawLabel(m_moveTeleprompterLabel.texture, m_moveTeleprompterLabel.size, 75.0f, kHandleArcRadius,
              kHandleLabelHeight);
    const glm::vec3 pull = DriveHandle(frame, dt, *m_teleprompterHandle, 75.0f);
    teleprompter->SetPosition(teleprompter->GetPosition() + pull);
  }
  DroneCamera* drone = m_core->GetDroneCamera();
  if (drone->GetIsDroneEnabled() && m_mode != kViewerMode) {
    DrawLabel(m_moveStudioCameraLabel.texture, m_moveStudioCameraLabel.size, 90.0f, kHandleArcRadius,
              kHandleLabelHeight);
    const glm::vec3 pull = DriveHandle(frame, dt, *m_studioCameraHandle, 90.0f);
    drone->SetDronePosition(drone->GetDronePosition() + pull);
  }
}

glm::vec3 Podium::DriveHandle(const glm::mat4& frame, float dt, InteractivePoint& handle, float angle) const {
  const glm::vec3 anchor = m_position + glm::vec3(frame * glm::vec4(0.0f, -PodiumButton::kArcBack, 0.1f, 0.0f)) +
                           PodiumButton::ArcOffset(frame, angle, kHandleArcRadius);
  glm::vec3 move(0.0f);
  glm::vec3 sphereAt = anchor;
  if (handle.m_grabbed) {
    const glm::vec3 q = handle.GetPosition();
    const glm::vec3 pull = q - anchor;
    GeometryRenderer& renderer = *m_core->GetGeometryRenderer();
    renderer.AddVertex(q, kPullLineSize, kPullLineColour);
    renderer.AddVertex(q + pull, kPullLineSize, kPullLineColour);
    renderer.EndLines();
    // A joystick: the speed grows with the pull.
    move = pull * dt;
    sphereAt = q;
  }
  handle.SetTransform(glm::mat4(1.0f), sphereAt);
  QueueHandleSphere(sphereAt);
  return move;
}

void Podium::UpdateFastForward(const Colours& colours) {
  PodiumButton& fastForward = *GetButton("toggleFastForward");
  if (!fastForward.GetInteractiveObject()->m_grabbed) {
    fastForward.m_color = colours.cerise;
    return;
  }
  fastForward.m_color = colours.malibu;
  NarrationPlayer* player = m_core->GetNarrationPlayer();
  player->SetNextTimeMultiplier(kFastForwardSpeed);
  player->SetFastForwardPressed(true);
}
