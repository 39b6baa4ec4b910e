/*
 * Drives a headset through the OpenVR runtime: start-up, the eye targets, the frame and the hand
 * controllers. A frame runs Update, which waits for the poses, then BeginEye and EndEye for each
 * eye, then Present, which submits the resolved textures and copies them to the window. PollEvents
 * drains the runtime's queue into the listener, and the device table is rebuilt from the poses
 * that Update stored. A null m_system marks a runtime that is not running; the event helpers rely
 * on PollEvents having tested it. CreateEyeTargets needs the system interface that Init obtains.
 */
#include "nqframework/nqvr/vivevr/vivevr.h"

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqvr/trackingtoengine.h"
#include "nqframework/nqvr/vivevr/openvrbuttons.h"
#include "nqframework/nqvr/vivevr/trackeddevice.h"
#include "nqframework/nqvr/vivevr/windowsmrcontroller.h"

namespace NQ {

namespace {
constexpr int kEyeSamples = 4;
// In seconds, as m_releaseTimer adds up the frame times given to Update.
constexpr float kReleaseDebounce = 0.2f;
constexpr int32_t kVendorStateActive = 3;

// Set while a Windows MR touchpad press off its centre is held, so that its
// release still counts as A/X when the finger ended on the centre.
bool g_touchpadLatch = false;

using Button = VR::IController::Button;

// Null for types that are not handled. HandleEvent stops on null, so a new event type needs a line
// here as well as a case in its switch.
const char* EventLogLine(uint32_t type) {
  switch (type) {
    case OpenVR::kDeviceActivated: return "VREvent: Tracked device activated";
    case OpenVR::kDeviceDeactivated: return "VREvent: Tracked device deactivated";
    case OpenVR::kDeviceRoleChanged: return "VREvent: Tracked device RoleChanged";
    case OpenVR::kDeviceUpdated: return "VREvent: TrackedDeviceUpdated";
    case OpenVR::kButtonPress: return "VREvent: ButtonPress";
    case OpenVR::kButtonUnpress: return "VREvent: ButtonUnpress";
    case OpenVR::kButtonTouch: return "VREvent: ButtonTouch";
    case OpenVR::kButtonUntouch: return "VREvent: ButtonUntouch";
    default: return nullptr;
  }
}
}  // namespace

ViveVR::ViveVR(OpenVR::Runtime& runtime)
    : m_runtime(runtime), m_poses(OpenVR::kMaxTrackedDevices), m_slots(OpenVR::kMaxTrackedDevices) {
  Log(0, "Creating ViveVR");
}

ViveVR::~ViveVR() {
  Log(0, "Exiting ViveVR");
  // The eye targets are GL objects, so the GL context must still be current when this object is
  // destroyed.
  if (m_targetsCreated) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    DeleteEyeTarget(m_eyes[0]);
    DeleteEyeTarget(m_eyes[1]);
  }
  // Init leaves m_system null when the runtime refused to start or was already shut down there, so
  // Shutdown runs only for a runtime that is still up.
  if (m_system != nullptr) m_runtime.Shutdown();
  // The listener may keep the hands; they must not reach a stopped runtime.
  for (const VR::IControllerPtr& device : m_slots) {
    if (auto* hand = dynamic_cast<VR::ViveController*>(device.get())) hand->Disable();
  }
}

bool ViveVR::Init(int32_t, int32_t) {
  std::string errorText;
  return Init(errorText);
}

bool ViveVR::Init(std::string& errorText) {
  int32_t error = m_runtime.Init(OpenVR::kSceneApplication);
  if (error == OpenVR::kInitNoError) {
    // The version is checked before the interface is fetched. A runtime that starts but lacks this
    // version is stopped again and reported as kInitInterfaceNotFound, through the same failure
    // path as a refused start.
    m_system = m_runtime.IsInterfaceVersionValid(OpenVR::kSystemVersion) ? m_runtime.GetSystem(OpenVR::kSystemVersion)
                                                                         : nullptr;
    if (m_system == nullptr) {
      m_runtime.Shutdown();
      error = OpenVR::kInitInterfaceNotFound;
    }
  }
  if (error != OpenVR::kInitNoError) {
    m_system = nullptr;
    errorText = m_runtime.GetInitErrorDescription(error);
    LOG_WARNING("Unable to init VR runtime: %s", errorText.c_str());
    return false;
  }
  // On this failure m_system stays set, so the runtime keeps running until the destructor shuts it
  // down.
  if (Compositor() == nullptr) {
    LOG_WARNING("Compositor initialization failed. See log file for details\n");
    return false;
  }
  // Makes the first event handled after Init match the hands, even if it is not a device event.
  m_devicesChanged = true;
  // Must follow the assignment of m_system, since the manufacturer's name is read through it.
  m_controllerModel = GetControllerModel();
  // Distance between the eyes along the head's x axis: with the right eye at 0.032 and the left at
  // -0.032 it is 0.064. BeginEye uses it for Windows MR headsets.
  m_eyeSeparation = m_system->GetEyeToHeadTransform(1)[3].x - m_system->GetEyeToHeadTransform(0)[3].x;
  return true;
}

bool ViveVR::IsReady() { return m_system != nullptr && Compositor() != nullptr; }

// Caches the compositor for as long as the init token stays the same. A runtime restart changes
// the token and makes the old pointer stale, so callers should come through here each time and not
// keep the result. A null result is cached too and is looked up again only when the token changes.
OpenVR::Compositor* ViveVR::Compositor() {
  if (m_system == nullptr) return nullptr;
  const uint32_t token = m_runtime.GetInitToken();
  if (token != m_compositorToken) {
    m_compositor = m_runtime.GetCompositor(OpenVR::kCompositorVersion);
    m_compositorToken = token;
  }
  return m_compositor;
}

void ViveVR::CreateEyeTargets() {
  if (m_system == nullptr) return;
  // Fills the size that the targets, the viewport, the resolve and the window copy all share, so
  // it has to run before either target is made.
  m_system->GetRecommendedRenderTargetSize(m_renderWidth, m_renderHeight);
  CreateEyeTarget(m_eyes[0]);
  CreateEyeTarget(m_eyes[1]);
  m_targetsCreated = true;
}

// Builds two framebuffers for one eye: a multisampled one to draw into, and a single-sample one
// that receives the resolved colour for the compositor and the window.
void ViveVR::CreateEyeTarget(EyeTarget& target) {
  const auto width = static_cast<GLsizei>(m_renderWidth);
  const auto height = static_cast<GLsizei>(m_renderHeight);
  glGenFramebuffers(1, &target.renderFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.renderFramebuffer);
  glGenTextures(1, &target.depthTexture);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, target.depthTexture);
  // Depth and colour must agree in sample count and in fixed sample locations, or the framebuffer
  // is incomplete. A change to kEyeSamples reaches both.
  glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, kEyeSamples, GL_DEPTH24_STENCIL8, width, height, GL_TRUE);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE, target.depthTexture, 0);
  glGenTextures(1, &target.colourTexture);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, target.colourTexture);
  glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, kEyeSamples, GL_SRGB8_ALPHA8, width, height, GL_TRUE);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, target.colourTexture, 0);

  glGenFramebuffers(1, &target.resolveFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.resolveFramebuffer);
  glGenTextures(1, &target.resolveTexture);
  glBindTexture(GL_TEXTURE_2D, target.resolveTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // The texture has a single level; limiting the range to level 0 keeps it complete without
  // mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.resolveTexture, 0);

  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  VQASSERT(status == GL_FRAMEBUFFER_COMPLETE, "Eye framebuffer incomplete: 0x%x", status);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ViveVR::DeleteEyeTarget(EyeTarget& target) {
  glDeleteFramebuffers(1, &target.renderFramebuffer);
  glDeleteFramebuffers(1, &target.resolveFramebuffer);
  glDeleteTextures(1, &target.depthTexture);
  glDeleteTextures(1, &target.colourTexture);
  glDeleteTextures(1, &target.resolveTexture);
  // Clears the names, so a second call would pass zeros, which GL ignores when deleting.
  target = EyeTarget{};
}

// Binds the eye's multisampled target and describes its camera. Update must have run first in the
// frame, because the head pose comes from m_poses[0].
void ViveVR::BeginEye(int32_t eye, VREyeSetup& setup) {
  // With this enabled, linear shader output is encoded as it is written to the sRGB colour
  // texture. EndEye turns it off again, so that later drawing is not affected.
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_MULTISAMPLE);
  glBindFramebuffer(GL_FRAMEBUFFER, m_eyes[eye].renderFramebuffer);
  glViewport(0, 0, static_cast<GLsizei>(m_renderWidth), static_cast<GLsizei>(m_renderHeight));
  setup.width = static_cast<int32_t>(m_renderWidth);
  setup.height = static_cast<int32_t>(m_renderHeight);
  // Without a system the target is bound and the size is set, but the position, orientation and
  // tangents keep the caller's values.
  if (m_system == nullptr) return;

  glm::mat4 eyeToHead(1.0f);
  if (m_controllerModel == VR::kWindowsMRHeadset || m_controllerModel == VR::kWindowsMR) {
    // These headsets report their eyes unreliably; half the measured
    // separation either side of the head serves instead.
    eyeToHead[3].x = (eye == 0 ? -0.5f : 0.5f) * m_eyeSeparation;
  } else {
    eyeToHead = m_system->GetEyeToHeadTransform(eye);
  }
  // Read from right to left: eye to head, head to tracking space, tracking space to engine space.
  // Another order would turn the eye offset about the wrong origin.
  const glm::mat4 m = TrackingToEngine() * m_poses[0].deviceToTracking * eyeToHead;
  setup.position = glm::vec3(m[3]);
  setup.orientation = WithoutTranslation(m);
  const OpenVR::ProjectionRaw projection = m_system->GetProjectionRaw(eye);
  // The raw values are signed tangents, and the setup takes magnitudes. The runtime's vertical
  // axis points the other way, so bottom supplies the upward tangent and top the downward one.
  setup.leftTan = std::fabs(projection.left);
  setup.rightTan = std::fabs(projection.right);
  setup.upTan = std::fabs(projection.bottom);
  setup.downTan = std::fabs(projection.top);
}

void ViveVR::EndEye(int32_t eye) {
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_MULTISAMPLE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[eye].renderFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_eyes[eye].resolveFramebuffer);
  const auto width = static_cast<GLint>(m_renderWidth);
  const auto height = static_cast<GLint>(m_renderHeight);
  // Averages the samples into the resolve texture. A multisampled source cannot be scaled by a
  // blit, so both rectangles have the same size; Present does the scaling later from the resolved
  // copy.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glEnable(GL_MULTISAMPLE);
}

void ViveVR::EndEyeMultisampled(int32_t eye, int32_t) { EndEye(eye); }

uint32_t ViveVR::GetEyeDepthTexture(int32_t eye) { return m_eyes[eye].depthTexture; }

// A headset at (0, 1.7, -2) in tracking space gives (0, 2, 1.7) here.
glm::vec3 ViveVR::GetHeadPosition() { return glm::vec3((TrackingToEngine() * m_poses[0].deviceToTracking)[3]); }

void ViveVR::Update(float seconds) {
  // Keeps the last two readings, so the old one has to be moved before the new one is taken.
  m_vendorStatePrevious = m_vendorStateNow;
  m_vendorStateNow =
      m_system != nullptr && m_system->GetInt32TrackedDeviceProperty(0, OpenVR::kVendorState) == kVendorStateActive;
  // Stops growing once the debounce time is reached; MapButton sets it back to zero when it lets a
  // debounced release through.
  if (m_releaseTimer < kReleaseDebounce) m_releaseTimer += seconds;
  OpenVR::Compositor* compositor = Compositor();
  if (compositor == nullptr) return;
  // Blocks until the compositor starts the frame, so it belongs once in a frame, ahead of anything
  // that reads m_poses. Poses and m_slots share the runtime's device index.
  compositor->WaitGetPoses(m_poses.data(), OpenVR::kMaxTrackedDevices);
  for (uint32_t index = 0; index < OpenVR::kMaxTrackedDevices; ++index) {
    const VR::IControllerPtr& device = m_slots[index];
    if (!device) continue;
    const glm::mat4 m = TrackingToEngine() * m_poses[index].deviceToTracking;
    device->SetPosition(glm::vec3(m[3]));
    device->SetRotation(WithoutTranslation(m));
    // For hand controllers this is also what sends pending haptic pulses.
    device->Update(seconds);
  }
}

// Expects EndEye to have run for both eyes, since it submits and copies the resolve textures and
// not the multisampled ones.
void ViveVR::Present(const ScreenBufferSizes& sizes) {
  if (OpenVR::Compositor* compositor = Compositor()) {
    compositor->Submit(0, m_eyes[0].resolveTexture);
    compositor->Submit(1, m_eyes[1].resolveTexture);
  }
  const GLint w = sizes.m_framebufferWidth;
  const GLint h = sizes.m_framebufferHeight;
  const auto eyeWidth = static_cast<GLint>(m_renderWidth);
  const auto eyeHeight = static_cast<GLint>(m_renderHeight);
  glDisable(GL_MULTISAMPLE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[0].resolveFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Split display puts the left eye in the left half of the window and the right eye in the right
  // half, each scaled to fit.
  if (m_splitEyeDisplay) {
    glBlitFramebuffer(0, 0, eyeWidth, eyeHeight, 0, 0, w / 2, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[1].resolveFramebuffer);
    glBlitFramebuffer(0, 0, eyeWidth, eyeHeight, w / 2, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    // The middle half of the left eye fills the window.
    glBlitFramebuffer(0, 0, eyeWidth, eyeHeight, 0, -h / 2, w, 3 * h / 2, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glEnable(GL_MULTISAMPLE);
}

void ViveVR::PollEvents(VR::IControllerListener* listener) {
  // Without a listener nothing is taken from the queue, so the events stay with the runtime.
  if (m_system == nullptr || listener == nullptr) return;
  OpenVR::Event event;
  while (m_system->PollNextEvent(event)) HandleEvent(event, listener);
}

void ViveVR::HandleEvent(const OpenVR::Event& event, VR::IControllerListener* listener) {
  // Runs ahead of the slot lookup below, so that the first event already finds its controller in
  // the table.
  if (m_devicesChanged) {
    m_devicesChanged = false;
    SynchroniseHands(listener);
  }
  const VR::IControllerPtr device = SlotOf(event.deviceIndex);
  // The test for a device matters: an empty slot would otherwise equal an unset second hand.
  // Events from a device that is not the second hand are passed on with the first hand as their
  // controller.
  const bool secondHand = device && device == m_secondHand;
  const VR::IControllerPtr controller = secondHand ? m_secondHand : m_firstHand;
  const VR::IControllerPtr other = secondHand ? m_firstHand : m_secondHand;
  Button button = Button::NotMapped;
  // A bounced release ends here, before it is logged or reaches the listener. A button without a
  // mapping does go on, as NotMapped.
  if (!MapButton(event, button)) return;

  const char* line = EventLogLine(event.type);
  if (line == nullptr) return;
  Log(0, "%s", line);
  switch (event.type) {
    case OpenVR::kDeviceActivated:
    case OpenVR::kDeviceDeactivated:
    case OpenVR::kDeviceRoleChanged: SynchroniseHands(listener); break;
    case OpenVR::kButtonPress: listener->OnPress(controller, other, button); break;
    case OpenVR::kButtonUnpress: listener->OnUnpress(controller, other, button); break;
    case OpenVR::kButtonTouch: listener->OnTouch(controller, other, button); break;
    case OpenVR::kButtonUntouch: listener->OnUntouch(controller, other, button); break;
    default: break;
  }
}

// Translates the event's button with the layout of the device that sent it. False means the event
// is to be dropped; only releases can be dropped.
bool ViveVR::MapButton(const OpenVR::Event& event, Button& button) {
  const bool windowsMR = OpenVR::IsWindowsMRModelNumber(GetDeviceModelNumber(event.deviceIndex));
  const bool release = event.type == OpenVR::kButtonUnpress;
  if (!windowsMR) {
    button = OpenVR::MapStandardButton(event.button);
  } else {
    button = OpenVR::MapWindowsMRButton(event.button);
    if (button == Button::AX) {
      // The touchpad clicks as A/X only off its centre; a click on the
      // centre is the thumbstick's and stays unmapped.
      OpenVR::ControllerState state;
      m_system->GetControllerState(event.deviceIndex, state);
      // A press at (0.4, -0.3) sets the latch and stays A/X. If the finger is at (0, 0) on
      // release, the latch lets that release through as A/X and is cleared; a further release at
      // (0, 0) becomes NotMapped.
      if (state.axes[0].x != 0.0f && state.axes[0].y != 0.0f) {
        g_touchpadLatch = true;
      } else if (g_touchpadLatch && release) {
        g_touchpadLatch = false;
      } else {
        button = Button::NotMapped;
      }
    }
  }
  // Some controllers bounce their releases; a second one within the
  // debounce time is dropped.
  const bool debounced = release && ((GetControllerModel() == VR::kOculus && button == Button::Grip) ||
                                     (windowsMR && button == Button::Touchpad));
  if (!debounced) return true;
  // If 0.25 seconds have passed, the release goes through and the timer restarts; another one 0.05
  // seconds later is dropped. A dropped release does not restart the timer.
  if (m_releaseTimer < kReleaseDebounce) return false;
  m_releaseTimer = 0.0f;
  return true;
}

// Assigns left to the first hand and right to the second, unless a controller already holds the
// other place. With first 3 and second 4, a runtime that now reports left 4 and right 3 changes
// nothing, so a controller keeps its place when the roles swap.
void ViveVR::SynchroniseHands(VR::IControllerListener* listener) {
  RefreshDeviceTable();
  const int32_t left = m_system->GetTrackedDeviceIndexForControllerRole(OpenVR::kLeftHandRole);
  const int32_t right = m_system->GetTrackedDeviceIndexForControllerRole(OpenVR::kRightHandRole);
  if (left != OpenVR::kNoDevice && left == m_secondHandIndex) {
    m_firstHandIndex = right;
  } else if (right != OpenVR::kNoDevice && right == m_firstHandIndex) {
    m_secondHandIndex = left;
  } else {
    m_firstHandIndex = left;
    m_secondHandIndex = right;
  }
  // When a role has no device the index becomes kNoDevice, but the pointer keeps the earlier
  // controller, and the listener is given that one.
  if (m_firstHandIndex != OpenVR::kNoDevice) m_firstHand = SlotOf(m_firstHandIndex);
  if (m_secondHandIndex != OpenVR::kNoDevice) m_secondHand = SlotOf(m_secondHandIndex);
  listener->SetControllers(m_devices, m_firstHand, m_secondHand);
}

// Compares the slots with the connection flags of the last Update. m_devices holds the same
// pointers as the filled slots, so both must change together.
void ViveVR::RefreshDeviceTable() {
  for (uint32_t index = 0; index < OpenVR::kMaxTrackedDevices; ++index) {
    VR::IControllerPtr& slot = m_slots[index];
    const bool connected = m_poses[index].connected;
    if (!connected && slot) {
      // The erase needs the pointer that the slot still holds, and the log line needs its name, so
      // the reset comes last.
      m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), slot), m_devices.end());
      Log(0, "Removed OpenVR device: %s", slot->GetName().c_str());
      slot.reset();
    } else if (connected && !slot) {
      slot = CreateDevice(index);
      // CreateDevice makes nothing for some classes; such a slot stays empty and is tried again at
      // the next refresh.
      if (!slot) continue;
      m_devices.push_back(slot);
      Log(0, "Added OpenVR device: %s", slot->GetName().c_str());
    }
  }
}

VR::IControllerPtr ViveVR::CreateDevice(uint32_t device) {
  const std::string name = StringProperty(static_cast<int32_t>(device), OpenVR::kRenderModelName);
  const auto number = static_cast<int32_t>(device);
  switch (m_system->GetTrackedDeviceClass(device)) {
    case OpenVR::kHMDClass: return std::make_shared<VR::TrackedDevice>(name, number, VR::kHeadset);
    case OpenVR::kTrackingReferenceClass:
      return std::make_shared<VR::TrackedDevice>(name, number, VR::kTrackingReference);
    case OpenVR::kControllerClass:
      // The model number picks the class here and the button table in MapButton, so both go
      // through the same test.
      if (OpenVR::IsWindowsMRModelNumber(GetDeviceModelNumber(device))) {
        return std::make_shared<VR::WindowsMRController>(name, number, m_system);
      }
      return std::make_shared<VR::ViveController>(name, number, m_system);
    default: return nullptr;
  }
}

// The wide signed parameter takes both kNoDevice and unsigned event indices without wrapping: -1
// fails the first test and 4294967295 the second.
VR::IControllerPtr ViveVR::SlotOf(int64_t device) const {
  if (device < 0 || device >= OpenVR::kMaxTrackedDevices) return nullptr;
  return m_slots[static_cast<size_t>(device)];
}

std::string ViveVR::StringProperty(int32_t device, OpenVR::Property property) {
  if (m_system == nullptr || device < 0) return "";
  const auto index = static_cast<uint32_t>(device);
  // The first call only asks for the length, the second copies the text. For "HTC" the length is
  // 4, and the text is cut to 3 characters; with the terminator left in, comparisons such as those
  // in GetControllerModel would fail.
  const uint32_t length = m_system->GetStringTrackedDeviceProperty(index, property, nullptr, 0);
  if (length == 0) return "";
  std::string text(length, '\0');
  const uint32_t written = m_system->GetStringTrackedDeviceProperty(index, property, text.data(), length);
  // The runtime counts the terminator.
  text.resize(std::min(written, length) > 0 ? std::min(written, length) - 1 : 0);
  return text;
}

int32_t ViveVR::GetTrackingSpace() {
  OpenVR::Compositor* compositor = Compositor();
  // Without a compositor the answer is seated, the same as for an unlisted universe.
  if (compositor == nullptr) return kTrackingSeated;
  switch (compositor->GetTrackingSpace()) {
    case OpenVR::kStandingUniverse: return kTrackingStanding;
    case OpenVR::kRawUniverse: return kTrackingRaw;
    default: return kTrackingSeated;
  }
}

int32_t ViveVR::GetControllerModel() {
  const std::string manufacturer = StringProperty(0, OpenVR::kManufacturerName);
  if (manufacturer == "HTC") return VR::kVive;
  if (manufacturer == "Oculus") return VR::kOculus;
  if (manufacturer != "WindowsMR") return VR::kOtherModel;
  // With no hand known the index is kNoDevice, StringProperty returns an empty text and the result
  // is kWindowsMRHeadset. BeginEye therefore accepts both Windows MR values, as Init stores the
  // model before the hands are matched.
  const int32_t hand = m_secondHandIndex != OpenVR::kNoDevice ? m_secondHandIndex : m_firstHandIndex;
  return OpenVR::IsWindowsMRModelNumber(StringProperty(hand, OpenVR::kModelNumber)) ? VR::kWindowsMR
                                                                                     : VR::kWindowsMRHeadset;
}

std::string ViveVR::GetControllerModelNumber(bool secondHand) {
  return StringProperty(secondHand ? m_secondHandIndex : m_firstHandIndex, OpenVR::kModelNumber);
}

bool ViveVR::IsHMDMounted() {
  if (m_system == nullptr) return false;
  OpenVR::ControllerState state;
  m_system->GetControllerState(0, state);
  // Device 0 is the headset, and its proximity sensor appears as bit 31 of the pressed mask.
  return (state.pressed & OpenVR::ButtonMask(OpenVR::kProximitySensor)) != 0;
}

bool ViveVR::HasAButton() {
  // The first hand is asked when there is one, and the second only in its absence. Button 7
  // corresponds to mask value 128.
  const int32_t hand = m_firstHandIndex != OpenVR::kNoDevice ? m_firstHandIndex : m_secondHandIndex;
  if (hand == OpenVR::kNoDevice || m_system == nullptr) return false;
  const uint64_t supported =
      m_system->GetUint64TrackedDeviceProperty(static_cast<uint32_t>(hand), OpenVR::kSupportedButtons);
  return (supported & OpenVR::ButtonMask(OpenVR::kAButton)) != 0;
}

std::string ViveVR::GetDeviceModelNumber(uint32_t device) {
  // An unsigned index too large for int32_t turns negative in the cast, and StringProperty answers
  // that with an empty text.
  return StringProperty(static_cast<int32_t>(device), OpenVR::kModelNumber);
}

}  // namespace NQ
