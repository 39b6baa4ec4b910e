/*
 * Answers the calls of the runtime, system and compositor interfaces from fields a test has filled
 * in. A successful Init sets m_running, which GetSystem and GetCompositor need before they hand
 * out this same object; Shutdown clears it but keeps the devices, the event queue and the records.
 * The per-device queries read m_devices and treat an index out of range as a device that is not
 * there.
 */
#include "support/standinopenvr.h"

#include <cstring>

namespace testing_support {

using namespace NQ::OpenVR;

// The table gets its full length here. Column 3 of a glm matrix is the translation, so the eyes
// sit at x -0.032 and 0.032, 0.064 apart. The two projections mirror each other, so mixed-up eyes
// give different numbers.
StandInOpenVR::StandInOpenVR() : m_devices(kMaxTrackedDevices) {
  eyeToHead[0] = glm::mat4(1.0f);
  eyeToHead[1] = glm::mat4(1.0f);
  eyeToHead[0][3].x = -0.032f;
  eyeToHead[1][3].x = 0.032f;
  projection[0] = {-1.2f, 1.0f, -1.1f, 1.05f};
  projection[1] = {-1.0f, 1.2f, -1.1f, 1.05f};
}

// The index is not checked and must be below kMaxTrackedDevices. Connecting an index again keeps
// its other properties and its controller state.
StandInOpenVR::Device& StandInOpenVR::Connect(uint32_t index, DeviceClass deviceClass, const std::string& name) {
  Device& d = m_devices[index];
  d.deviceClass = deviceClass;
  d.strings[kRenderModelName] = name;
  d.pose.connected = true;
  d.pose.poseValid = true;
  return d;
}

// A refused call is counted too, but leaves the token and m_running alone. Each success raises the
// token, even with no Shutdown between, so the holder of an older token can tell that start-up ran
// again.
int32_t StandInOpenVR::Init(int32_t) {
  ++initCalls;
  if (initError != kInitNoError) return initError;
  m_running = true;
  ++m_token;
  return kInitNoError;
}

void StandInOpenVR::Shutdown() {
  ++shutdowns;
  m_running = false;
}

bool StandInOpenVR::IsInterfaceVersionValid(const std::string& version) {
  return version == kSystemVersion ? systemVersionValid : version == kCompositorVersion;
}

System* StandInOpenVR::GetSystem(const std::string& version) {
  return m_running && version == kSystemVersion && systemVersionValid ? this : nullptr;
}

Compositor* StandInOpenVR::GetCompositor(const std::string& version) {
  return m_running && version == kCompositorVersion && compositorAvailable ? this : nullptr;
}

std::string StandInOpenVR::GetInitErrorDescription(int32_t error) {
  return "stand-in refusal (" + std::to_string(error) + ")";
}

void StandInOpenVR::GetRecommendedRenderTargetSize(uint32_t& width, uint32_t& height) {
  width = renderWidth;
  height = renderHeight;
}

DeviceClass StandInOpenVR::GetTrackedDeviceClass(uint32_t device) {
  return device < kMaxTrackedDevices ? m_devices[device].deviceClass : kInvalidClass;
}

uint32_t StandInOpenVR::GetStringTrackedDeviceProperty(uint32_t device, Property property, char* buffer,
                                                       uint32_t size) {
  if (device >= kMaxTrackedDevices) return 0;
  const auto found = m_devices[device].strings.find(property);
  if (found == m_devices[device].strings.end()) return 0;
  // The length counts the closing zero: "abc" gives 4. A buffer of 3 is then left untouched while
  // 4 is still returned, so a caller can ask for the size first.
  const auto length = static_cast<uint32_t>(found->second.size() + 1);
  if (buffer != nullptr && size >= length) std::memcpy(buffer, found->second.c_str(), length);
  return length;
}

int32_t StandInOpenVR::GetInt32TrackedDeviceProperty(uint32_t device, Property property) {
  if (device >= kMaxTrackedDevices) return 0;
  const auto found = m_devices[device].int32s.find(property);
  return found == m_devices[device].int32s.end() ? 0 : found->second;
}

uint64_t StandInOpenVR::GetUint64TrackedDeviceProperty(uint32_t device, Property property) {
  if (device >= kMaxTrackedDevices) return 0;
  const auto found = m_devices[device].uint64s.find(property);
  return found == m_devices[device].uint64s.end() ? 0 : found->second;
}

bool StandInOpenVR::GetControllerState(uint32_t device, ControllerState& state) {
  if (device >= kMaxTrackedDevices || !m_devices[device].pose.connected) return false;
  state = m_devices[device].state;
  return true;
}

bool StandInOpenVR::PollNextEvent(Event& event) {
  if (events.empty()) return false;
  event = events.front();
  events.pop_front();
  return true;
}

// Every role but the left hand's gets the right hand's index.
int32_t StandInOpenVR::GetTrackedDeviceIndexForControllerRole(ControllerRole role) {
  return role == kLeftHandRole ? leftHand : rightHand;
}

void StandInOpenVR::TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) {
  pulses.push_back({device, axis, microseconds});
}

// Returns at once; entries of poses past kMaxTrackedDevices stay as they were.
void StandInOpenVR::WaitGetPoses(TrackedPose* poses, uint32_t count) {
  for (uint32_t i = 0; i < count && i < kMaxTrackedDevices; ++i) poses[i] = m_devices[i].pose;
}

}  // namespace testing_support
