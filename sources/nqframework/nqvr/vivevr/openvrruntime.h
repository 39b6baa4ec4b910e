#pragma once
// The OpenVR runtime as ViveVR uses it, in the engine's own terms: the
// runtime entry (start, stop, interface lookup), the system interface
// (devices, properties, controller states, events, haptics) and the
// compositor (poses, frame submission). An implementation forwards to the
// installed runtime; tests use a scripted stand-in.
//
// Poses are y up, as the runtime reports them. Thread: render thread only.
// The runtime owns the System and Compositor it hands out; they stay valid
// until Shutdown.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

namespace NQ {
namespace OpenVR {

constexpr uint32_t kMaxTrackedDevices = 64;
constexpr int32_t kNoDevice = -1;
constexpr int32_t kAxisCount = 5;
constexpr int32_t kSceneApplication = 1;
constexpr int32_t kInitNoError = 0;
constexpr int32_t kInitInterfaceNotFound = 105;
constexpr const char* kSystemVersion = "IVRSystem_019";
constexpr const char* kCompositorVersion = "IVRCompositor_022";

enum DeviceClass : int32_t {
  kInvalidClass = 0,
  kHMDClass = 1,
  kControllerClass = 2,
  kGenericTrackerClass = 3,
  kTrackingReferenceClass = 4,
  kDisplayRedirectClass = 5,
};

enum Property : int32_t {
  kModelNumber = 1001,
  kRenderModelName = 1003,
  kManufacturerName = 1005,
  kSupportedButtons = 3001,
  kVendorState = 10100,
};

enum EventType : uint32_t {
  kDeviceActivated = 100,
  kDeviceDeactivated = 101,
  kDeviceUpdated = 102,
  kDeviceRoleChanged = 108,
  kButtonPress = 200,
  kButtonUnpress = 201,
  kButtonTouch = 202,
  kButtonUntouch = 203,
};

enum ButtonId : uint32_t {
  kApplicationMenuButton = 1,
  kGripButton = 2,
  kAButton = 7,
  kProximitySensor = 31,
  kAxis0Button = 32,
  kAxis1Button = 33,
  kAxis2Button = 34,
};

enum ControllerRole : int32_t { kLeftHandRole = 1, kRightHandRole = 2 };

enum TrackingUniverse : int32_t { kSeatedUniverse = 0, kStandingUniverse = 1, kRawUniverse = 2 };

constexpr uint64_t ButtonMask(uint32_t id) { return uint64_t{1} << id; }

struct TrackedPose {
  glm::mat4 deviceToTracking{1.0f};
  bool poseValid = false;
  bool connected = false;
};

struct ControllerState {
  uint64_t pressed = 0;
  uint64_t touched = 0;
  glm::vec2 axes[kAxisCount]{};
};

struct Event {
  uint32_t type = 0;
  uint32_t deviceIndex = 0;
  uint32_t button = 0;
};

struct ProjectionRaw {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
};

class System {
 public:
  virtual ~System() = default;
  virtual void GetRecommendedRenderTargetSize(uint32_t& width, uint32_t& height) = 0;
  // Eye 0 left, 1 right.
  virtual glm::mat4 GetEyeToHeadTransform(int32_t eye) = 0;
  virtual ProjectionRaw GetProjectionRaw(int32_t eye) = 0;
  virtual DeviceClass GetTrackedDeviceClass(uint32_t device) = 0;
  // Copies the text with its terminator when `size` allows; returns the
  // length with the terminator, 0 when the property is unset.
  virtual uint32_t GetStringTrackedDeviceProperty(uint32_t device, Property property, char* buffer,
                                                  uint32_t size) = 0;
  virtual int32_t GetInt32TrackedDeviceProperty(uint32_t device, Property property) = 0;
  virtual uint64_t GetUint64TrackedDeviceProperty(uint32_t device, Property property) = 0;
  virtual bool GetControllerState(uint32_t device, ControllerState& state) = 0;
  // The next queued event; false when none is left.
  virtual bool PollNextEvent(Event& event) = 0;
  // kNoDevice when no device holds the role.
  virtual int32_t GetTrackedDeviceIndexForControllerRole(ControllerRole role) = 0;
  virtual void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) = 0;
};

class Compositor {
 public:
  virtual ~Compositor() = default;
  // Blocks until the compositor lets the frame start; fills `count` poses.
  virtual void WaitGetPoses(TrackedPose* poses, uint32_t count) = 0;
  // One eye's GL texture, linear colour space, whole texture.
  virtual void Submit(int32_t eye, uint32_t glTexture) = 0;
  virtual TrackingUniverse GetTrackingSpace() = 0;
};

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Starts the runtime; kInitNoError or an error code.
  virtual int32_t Init(int32_t applicationType) = 0;
  virtual void Shutdown() = 0;
  virtual bool IsInterfaceVersionValid(const std::string& version) = 0;
  // Null when the running runtime does not offer that version.
  virtual System* GetSystem(const std::string& version) = 0;
  virtual Compositor* GetCompositor(const std::string& version) = 0;
  // Changes whenever the runtime restarts; interfaces fetched before are stale.
  virtual uint32_t GetInitToken() = 0;
  virtual std::string GetInitErrorDescription(int32_t error) = 0;
};

// The runtime of this platform. No OpenVR runtime is available on Linux
// builds: this one refuses to start with kInitInstallationNotFound.
constexpr int32_t kInitInstallationNotFound = 100;
std::unique_ptr<Runtime> CreatePlatformRuntime();

}  // namespace OpenVR
}  // namespace NQ
