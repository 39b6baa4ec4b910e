/*
 * One object plays all three interfaces, so the pointers from GetSystem and GetCompositor lead
 * back to the same public fields the test writes. The fields are read at the moment of each call,
 * so a change to the script shows from the next call on. The records only grow; a test that wants
 * a fresh count clears them itself.
 */
#pragma once
// A scripted OpenVR runtime for the back-end tests: the test sets up
// devices (class, properties, controller state, pose), hand roles, queued
// events and refusals; the stand-in records haptic pulses, submitted eye
// textures and shutdowns. Render thread (the test's thread) only.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "nqframework/nqvr/vivevr/openvrruntime.h"

namespace testing_support {

class StandInOpenVR : public NQ::OpenVR::Runtime, public NQ::OpenVR::System, public NQ::OpenVR::Compositor {
 public:
  // What a test leaves out of the maps reads as 0, for a string as length 0, so only the
  // properties under test need setting.
  struct Device {
    NQ::OpenVR::DeviceClass deviceClass = NQ::OpenVR::kInvalidClass;
    std::map<NQ::OpenVR::Property, std::string> strings;
    std::map<NQ::OpenVR::Property, int32_t> int32s;
    std::map<NQ::OpenVR::Property, uint64_t> uint64s;
    NQ::OpenVR::ControllerState state;
    NQ::OpenVR::TrackedPose pose;
  };
  // The arguments as they came: a pulse for a device that is not connected is recorded too.
  struct Pulse {
    uint32_t device;
    uint32_t axis;
    uint16_t microseconds;
  };
  struct Submit {
    int32_t eye;
    uint32_t texture;
  };

  StandInOpenVR();

  // Script.
  int32_t initError = NQ::OpenVR::kInitNoError;
  // False makes both IsInterfaceVersionValid and GetSystem refuse the system version.
  bool systemVersionValid = true;
  // False makes GetCompositor return null, while IsInterfaceVersionValid still accepts the
  // compositor version.
  bool compositorAvailable = true;
  NQ::OpenVR::TrackingUniverse trackingSpace = NQ::OpenVR::kSeatedUniverse;
  uint32_t renderWidth = 32;
  uint32_t renderHeight = 16;
  // Indexed by eye, 0 or 1, as is projection; the constructor fills both.
  glm::mat4 eyeToHead[2];
  NQ::OpenVR::ProjectionRaw projection[2];
  // Connect does not assign hands: a test that needs a controller found by its role sets these to
  // the device's index.
  int32_t leftHand = NQ::OpenVR::kNoDevice;
  int32_t rightHand = NQ::OpenVR::kNoDevice;
  std::deque<NQ::OpenVR::Event> events;
  // A connected device of that class with that render-model name.
  Device& Connect(uint32_t index, NQ::OpenVR::DeviceClass deviceClass, const std::string& name);
  // No range check, and the device is not marked as connected.
  Device& device(uint32_t index) { return m_devices[index]; }
  // Adds the event only. A button event leaves the device's controller state unchanged, so a test
  // whose code reads both sets both.
  void Queue(uint32_t type, uint32_t deviceIndex, uint32_t button = 0) { events.push_back({type, deviceIndex, button}); }

  // Record.
  std::vector<Pulse> pulses;
  std::vector<Submit> submits;
  int shutdowns = 0;
  int initCalls = 0;

  // Runtime
  int32_t Init(int32_t applicationType) override;
  void Shutdown() override;
  bool IsInterfaceVersionValid(const std::string& version) override;
  NQ::OpenVR::System* GetSystem(const std::string& version) override;
  NQ::OpenVR::Compositor* GetCompositor(const std::string& version) override;
  // 0 until the first successful Init, then 1.
  uint32_t GetInitToken() override { return m_token; }
  std::string GetInitErrorDescription(int32_t error) override;

  // System
  void GetRecommendedRenderTargetSize(uint32_t& width, uint32_t& height) override;
  glm::mat4 GetEyeToHeadTransform(int32_t eye) override { return eyeToHead[eye]; }
  NQ::OpenVR::ProjectionRaw GetProjectionRaw(int32_t eye) override { return projection[eye]; }
  NQ::OpenVR::DeviceClass GetTrackedDeviceClass(uint32_t device) override;
  uint32_t GetStringTrackedDeviceProperty(uint32_t device, NQ::OpenVR::Property property, char* buffer,
                                          uint32_t size) override;
  int32_t GetInt32TrackedDeviceProperty(uint32_t device, NQ::OpenVR::Property property) override;
  uint64_t GetUint64TrackedDeviceProperty(uint32_t device, NQ::OpenVR::Property property) override;
  bool GetControllerState(uint32_t device, NQ::OpenVR::ControllerState& state) override;
  bool PollNextEvent(NQ::OpenVR::Event& event) override;
  int32_t GetTrackedDeviceIndexForControllerRole(NQ::OpenVR::ControllerRole role) override;
  void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) override;

  // Compositor
  void WaitGetPoses(NQ::OpenVR::TrackedPose* poses, uint32_t count) override;
  void Submit(int32_t eye, uint32_t glTexture) override { submits.push_back({eye, glTexture}); }
  NQ::OpenVR::TrackingUniverse GetTrackingSpace() override { return trackingSpace; }

 private:
  // The position is the device index. The vector is never resized, so references from Connect and
  // device() hold for the object's life.
  std::vector<Device> m_devices;
  uint32_t m_token = 0;
  // Checked only when an interface is asked for; one obtained earlier still answers after
  // Shutdown.
  bool m_running = false;
};

}  // namespace testing_support
