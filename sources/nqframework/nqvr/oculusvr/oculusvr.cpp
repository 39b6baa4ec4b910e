/*
 * Runs a headset frame from tracking to display. Init makes the session and CreateEyeTargets the
 * GL objects; then Update samples the head and hands, BeginEye and EndEye draw each eye from the
 * stored poses, and Present submits those same poses with the eye textures. Update also creates
 * and drops controllers and keeps their last two button states, which PollEvents turns into
 * listener calls. A null session marks a back end that did not start, and Update, Present and
 * CreateEyeTargets then return at once.
 */
#include "nqframework/nqvr/oculusvr/oculusvr.h"

#include <algorithm>

#include <epoxy/gl.h>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqvr/oculusvr/oculuscontroller.h"
#include "nqframework/nqvr/trackingtoengine.h"

namespace NQ {

namespace {
// Must equal the length of the button array OculusController builds, or DeliverButtonEvents drops
// every event.
constexpr size_t kButtonCount = 6;
constexpr float kHeadSpaceToWorldScale = 500.0f;

// The head pose composed with an eye's offset from the head.
Oculus::Pose EyePose(const Oculus::Pose& head, const Oculus::Pose& offset) {
  // The offset is given in the head's own frame, so it is turned by the head before it is added.
  // With the head turned 90 degrees about +Y, an offset of (0.03, 0, 0) becomes (0, 0, -0.03).
  return {head.orientation * offset.orientation, head.position + head.orientation * offset.position};
}

glm::vec3 ToEngine(const glm::vec3& trackingPoint) {
  return glm::vec3(TrackingToEngine() * glm::vec4(trackingPoint, 1.0f));
}

bool Tracked(uint32_t status) { return (status & Oculus::kHandTracked) != 0; }
}  // namespace

OculusVR::OculusVR(Oculus::Runtime& runtime) : m_runtime(runtime) { Log(0, "Creating OculusVR"); }

OculusVR::~OculusVR() {
  Log(0, "Exiting OculusVR");
  // The mirror and the eye buffers release their runtime objects through the session, so they must
  // go before it is destroyed. The mirror framebuffer is deleted last because DestroyMirror still
  // binds it.
  if (m_session != nullptr) {
    DestroyMirror();
    m_eyeBuffers[0].reset();
    m_eyeBuffers[1].reset();
    m_runtime.Destroy(m_session);
  }
  if (m_mirrorFramebuffer != 0) glDeleteFramebuffers(1, &m_mirrorFramebuffer);
}

bool OculusVR::Init(int32_t width, int32_t height) {
  m_runtime.Initialize();
  m_session = m_runtime.Create();
  // A null session is what decides failure here; the runtime is shut down again and m_session
  // stays null for the later checks.
  if (m_session == nullptr) {
    m_runtime.Shutdown();
    return false;
  }
  m_hmdDesc = m_session->GetHmdDesc();
  Log(0, "VR Product name: %s", m_hmdDesc.productName.c_str());
  Log(0, "VR Manufacturer: %s", m_hmdDesc.manufacturer.c_str());
  m_mirrorWidth = width;
  m_mirrorHeight = height;
  m_splitEyeDisplay = true;
  return true;
}

// Asks the runtime and not the session, so it can be called before Init.
bool OculusVR::IsReady() { return m_runtime.DetectHmdType() != Oculus::kHmdNone; }

void OculusVR::CreateEyeTargets() {
  if (m_session == nullptr) return;
  for (int32_t eye = 0; eye < 2; ++eye) {
    // Twice the recommended size each way, for a sharper picture after the
    // runtime's distortion.
    const glm::ivec2 size = m_session->GetFovTextureSize(eye, m_hmdDesc.defaultEyeFov[eye], 1.0f) * 2;
    m_eyeBuffers[eye] = std::make_unique<TextureBuffer>(m_session, size);
  }
  for (int32_t eye = 0; eye < 2; ++eye) {
    m_eyeRenderDesc[eye] = m_session->GetRenderDesc(eye, m_hmdDesc.defaultEyeFov[eye]);
  }
  // The framebuffer must exist before CreateMirror, which attaches the mirror texture to it. It is
  // kept when the mirror is remade.
  glGenFramebuffers(1, &m_mirrorFramebuffer);
  CreateMirror();
  // The eye chains are sRGB, so this makes GL encode the linear shader output as it is written. It
  // is context state and stays on after this call.
  glEnable(GL_FRAMEBUFFER_SRGB);
}

void OculusVR::CreateMirror() {
  const Oculus::MirrorOptions options = m_splitEyeDisplay ? Oculus::kMirrorBothEyes : Oculus::kMirrorLeftEyeOnly;
  m_mirror = m_session->CreateMirrorTexture(m_mirrorWidth, m_mirrorHeight, options);
  if (m_mirror == 0) {
    Log(0, "ERROR: Failed to create mirror texture: %s", m_session->GetLastErrorText().c_str());
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_mirrorFramebuffer);
  // After a failure texture 0 is attached, which leaves the framebuffer without a colour image;
  // Present tests m_mirror before it reads from it. The size is already recorded, so the next
  // attempt waits until the window size changes.
  const GLuint texture = m_mirror == 0 ? 0 : m_session->GetMirrorTexture(m_mirror);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void OculusVR::DestroyMirror() {
  if (m_mirror == 0) return;
  // Detached first, so that the framebuffer does not keep a reference to a texture the runtime is
  // about to destroy.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_mirrorFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  m_session->DestroyMirrorTexture(m_mirror);
  m_mirror = 0;
}

void OculusVR::BeginEye(int32_t eye, VREyeSetup& setup) {
  TextureBuffer* buffer = m_eyeBuffers[eye].get();
  // Without a buffer the caller's setup is left as it was. The eye index is not checked and must
  // be 0 or 1.
  if (buffer == nullptr) return;
  buffer->SetAndClearRenderSurface();
  setup.width = buffer->GetSize().x;
  setup.height = buffer->GetSize().y;
  // Uses the pose stored by the last Update, the one Present reports as the render pose, so Update
  // has to run before the eyes are drawn.
  setup.orientation = TrackingToEngine() * glm::mat4_cast(m_eyePoses[eye].orientation);
  setup.position = ToEngine(m_eyePoses[eye].position);
  const Oculus::FovPort& fov = m_hmdDesc.defaultEyeFov[eye];
  setup.leftTan = fov.leftTan;
  setup.rightTan = fov.rightTan;
  setup.upTan = fov.upTan;
  setup.downTan = fov.downTan;
}

void OculusVR::EndEye(int32_t eye) {
  if (m_eyeBuffers[eye]) m_eyeBuffers[eye]->Commit();
}

// The chain images have one sample, so there is nothing to resolve and the sample count is
// ignored.
void OculusVR::EndEyeMultisampled(int32_t eye, int32_t) { EndEye(eye); }

uint32_t OculusVR::GetEyeDepthTexture(int32_t eye) {
  return m_eyeBuffers[eye] ? m_eyeBuffers[eye]->GetCurrentDepthTexture() : 0;
}

glm::vec3 OculusVR::GetHeadPosition() {
  return (ToEngine(m_eyePoses[0].position) + ToEngine(m_eyePoses[1].position)) * 0.5f;
}

void OculusVR::Update(float seconds) {
  if (m_session == nullptr) return;
  // Copied so that Present submits the very offsets from which this frame's eye poses were built.
  m_eyeOffsets[0] = m_eyeRenderDesc[0].hmdToEyePose;
  m_eyeOffsets[1] = m_eyeRenderDesc[1].hmdToEyePose;
  const double displayTime = m_session->GetPredictedDisplayTime(0);
  // Taken right before the tracking query, as the time at which the poses were sampled; Present
  // passes it on with the layer.
  m_sensorSampleTime = m_session->GetTimeInSeconds();
  const Oculus::TrackingState tracking = m_session->GetTrackingState(displayTime, true);
  m_eyePoses[0] = EyePose(tracking.headPose, m_eyeOffsets[0]);
  m_eyePoses[1] = EyePose(tracking.headPose, m_eyeOffsets[1]);
  // Has to come before the controller updates, since it decides which of the two pointers are set.
  SynchroniseControllers(tracking.handStatusFlags);
  if (m_leftController) {
    UpdateController(m_leftController, tracking.handPoses[Oculus::kLeftHand], Oculus::kLeftTouch, m_leftBefore,
                     m_leftNow, seconds);
  }
  if (m_rightController) {
    UpdateController(m_rightController, tracking.handPoses[Oculus::kRightHand], Oculus::kRightTouch, m_rightBefore,
                     m_rightNow, seconds);
  }
}

void OculusVR::UpdateController(const ControllerPtr& controller, const Oculus::Pose& pose,
                                Oculus::ControllerType type, std::vector<int32_t>& before,
                                std::vector<int32_t>& now, float seconds) {
  controller->SetPose(pose);
  // GetButtons rebuilds its answer from this state, so the state must be set first.
  controller->SetInputState(m_session->GetInputState(type));
  // On the very first update `before` receives an empty vector, which DeliverButtonEvents skips by
  // its size check; events start with the second update.
  before = now;
  now = controller->GetButtons();
  controller->Update(seconds);
}

void OculusVR::SynchroniseControllers(const uint32_t handStatus[2]) {
  // The change is cleared once the listener has heard of it, so that a
  // frame updated twice before its events are polled loses nothing.
  const bool leftTracked = Tracked(handStatus[Oculus::kLeftHand]);
  const bool rightTracked = Tracked(handStatus[Oculus::kRightHand]);
  // Leaves early when both hands or neither are tracked and the list agrees. With one hand
  // steadily tracked the code below runs but finds nothing to change.
  if ((leftTracked && rightTracked && m_devices.size() == 2) || (!leftTracked && !rightTracked && m_devices.empty())) {
    return;
  }
  // A lost hand's controller leaves; the listener may keep it.
  const auto lost = [&](const VR::IControllerPtr& device) {
    return device == m_rightController ? !rightTracked : device == m_leftController ? !leftTracked : false;
  };
  // Lost controllers are only released here and erased afterwards, because erasing inside the loop
  // would invalidate its iterators. The list still holds a reference meanwhile, so `device` stays
  // valid after the reset.
  for (const VR::IControllerPtr& device : m_devices) {
    if (!lost(device)) continue;
    (device == m_rightController ? m_rightController : m_leftController).reset();
    m_controllersChanged = true;
  }
  // Removes each device that neither member points to any longer, which is how the resets above
  // reach the list.
  m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                 [this](const VR::IControllerPtr& d) { return d != m_leftController && d != m_rightController; }),
                  m_devices.end());
  if (rightTracked && !m_rightController) {
    m_rightController = std::make_shared<VR::OculusController>("right_controller", m_session);
    // The listener writes the same; until then the right hand reads its own input.
    m_rightController->SetHandFlag(1);
    m_devices.push_back(m_rightController);
    m_controllersChanged = true;
  }
  if (leftTracked && !m_leftController) {
    m_leftController = std::make_shared<VR::OculusController>("left_controller", m_session);
    m_devices.push_back(m_leftController);
    m_controllersChanged = true;
  }
  VQASSERT(m_devices.size() < 3, "Something went very wrong, more than 2 devices present for Oculus");
}

void OculusVR::PollEvents(VR::IControllerListener* listener) {
  if (listener == nullptr) return;
  // The listener learns of new or lost controllers before any button event. When both hands are
  // gone it still gets this call, with an empty list and null pointers, and then the method
  // returns.
  if (m_controllersChanged) {
    m_controllersChanged = false;
    listener->SetControllers(m_devices, m_leftController, m_rightController);
  }
  if (!m_leftController && !m_rightController) return;
  DeliverButtonEvents(listener, m_leftController, m_rightController, m_leftNow, m_leftBefore);
  DeliverButtonEvents(listener, m_rightController, m_leftController, m_rightNow, m_rightBefore);
}

void OculusVR::DeliverButtonEvents(VR::IControllerListener* listener, const VR::IControllerPtr& controller,
                                   const VR::IControllerPtr& other, const std::vector<int32_t>& now,
                                   const std::vector<int32_t>& before) {
  if (now.size() != kButtonCount || before.size() != kButtonCount) return;
  for (int32_t j = 0; j < static_cast<int32_t>(kButtonCount); ++j) {
    const auto button = static_cast<VR::IController::Button>(j);
    // The exclusive or leaves just the bits that differ. A button that was touched and is now
    // touched and pressed yields only the pressed bit, so OnPress is called and OnTouch is not. If
    // both bits change at once, the touch event goes first.
    const int32_t changed = now[j] ^ before[j];
    if (changed & VR::kButtonTouched) {
      const bool touched = (now[j] & VR::kButtonTouched) != 0;
      Log(0, touched ? "VREvent: ButtonTouch" : "VREvent: ButtonUntouch");
      touched ? listener->OnTouch(controller, other, button) : listener->OnUntouch(controller, other, button);
    }
    if (changed & VR::kButtonPressed) {
      const bool pressed = (now[j] & VR::kButtonPressed) != 0;
      Log(0, pressed ? "VREvent: ButtonPress" : "VREvent: ButtonUnpress");
      pressed ? listener->OnPress(controller, other, button) : listener->OnUnpress(controller, other, button);
    }
  }
}

void OculusVR::Present(const ScreenBufferSizes& sizes) {
  if (m_session == nullptr) return;
  const int32_t width = sizes.m_windowWidth;
  const int32_t height = sizes.m_windowHeight;
  // Also true after SetSplitEyeDisplay has set the stored width to -1, so a new mirror option
  // takes the same path as a resized window.
  if (width != m_mirrorWidth || height != m_mirrorHeight) {
    DestroyMirror();
    m_mirrorWidth = width;
    m_mirrorHeight = height;
    CreateMirror();
  }

  Oculus::ViewScale viewScale;
  viewScale.hmdToEyePose[0] = m_eyeOffsets[0];
  viewScale.hmdToEyePose[1] = m_eyeOffsets[1];
  viewScale.headSpaceToWorldScaleInMeters = kHeadSpaceToWorldScale;
  Oculus::EyeFovLayer layer;
  for (int32_t eye = 0; eye < 2; ++eye) {
    const TextureBuffer* buffer = m_eyeBuffers[eye].get();
    layer.colourTexture[eye] = buffer ? buffer->GetSwapChain() : 0;
    layer.viewport[eye] = buffer ? glm::ivec4(0, 0, buffer->GetSize()) : glm::ivec4(0);
    layer.fov[eye] = m_hmdDesc.defaultEyeFov[eye];
    // The runtime needs the poses the eyes were drawn with to correct the picture for head
    // movement since then.
    layer.renderPose[eye] = m_eyePoses[eye];
  }
  layer.sensorSampleTime = m_sensorSampleTime;

  // The runtime takes one frame per refresh interval.
  const double interval = m_hmdDesc.displayRefreshRate > 0.0f ? 1.0 / m_hmdDesc.displayRefreshRate : 0.0;
  // At 90 Hz the interval is about 0.0111 s: with the last frame at 10.000 and the clock at
  // 10.004, the loop spins until about 10.0111. A refresh rate of 0 gives an interval of 0 and no
  // wait.
  double now = m_session->GetTimeInSeconds();
  while (now - m_lastSubmitTime < interval) now = m_session->GetTimeInSeconds();
  m_lastSubmitTime = now;
  m_session->SubmitFrame(0, viewScale, layer);

  // The headset already has its frame, so a missing mirror costs only the copy in the window.
  if (m_mirror == 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_mirrorFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The source rows run from m_mirrorHeight down to 0, which flips the picture vertically: in a
  // height of 720, source row 720 lands at window row 0. Both sizes are equal after the check
  // above, so nothing is scaled.
  glBlitFramebuffer(0, m_mirrorHeight, m_mirrorWidth, 0, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void OculusVR::SetSplitEyeDisplay(bool split) {
  // No window has a width of -1, so the next Present rebuilds the mirror. Without a mirror only
  // the flag is stored, and CreateMirror reads it later.
  if (m_mirror != 0 && split != m_splitEyeDisplay) m_mirrorWidth = -1;
  m_splitEyeDisplay = split;
}

bool OculusVR::IsHMDMounted() { return m_session != nullptr && m_session->GetSessionStatus().hmdMounted; }

// Offsets of -0.032 and 0.032 give 0.064; before the first Update both are zero and so is the
// result.
float OculusVR::GetEyeSeparation() { return m_eyeOffsets[1].position.x - m_eyeOffsets[0].position.x; }

}  // namespace NQ
