#pragma once
// A Core and a Toolchain driven through the real OpenVR back end over the
// scripted runtime: a headset of the given maker ("HTC" touchpads,
// "Oculus" thumbsticks) and two hand controllers, posed in engine space,
// with buttons whose state and events move together. Each Frame runs the
// back end, its events, the head pose, the world transform's transitions
// and the toolchain's update, as the frame loop does. Render thread (the
// test's) only.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqvr/vivevr/vivevr.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/standinopenvr.h"
#include "support/userfolders.h"

class Core;
class Tool;
class Toolchain;

namespace testing_support {

class HeadsetRig {
 public:
  static constexpr uint32_t kHeadIndex = 0;
  static constexpr uint32_t kLeftIndex = 3;
  static constexpr uint32_t kRightIndex = 4;

  // A headless Core and toolchain of its own (no room: it needs GL).
  explicit HeadsetRig(const std::string& manufacturer);
  // The application's Core and toolchain, borrowed.
  HeadsetRig(const std::string& manufacturer, Core* core, std::shared_ptr<Toolchain> toolchain);
  ~HeadsetRig();
  HeadsetRig(const HeadsetRig&) = delete;
  HeadsetRig& operator=(const HeadsetRig&) = delete;

  // Starts the back end with both hands and runs one frame of 0 s.
  void Start();
  void Frame(float seconds);
  // Engine-space pose (z up) of a device, seen from the next Frame on.
  void Pose(uint32_t index, const glm::vec3& position, const glm::mat4& rotation = glm::mat4(1.0f));
  void PoseHand(bool right, const glm::vec3& position, const glm::mat4& rotation = glm::mat4(1.0f)) {
    Pose(right ? kRightIndex : kLeftIndex, position, rotation);
  }
  // OpenVR button ids (kGripButton, kAxis0Button the pad or stick, kAxis1Button
  // the trigger): the state changes now, the event arrives with the next
  // Frame. A press also touches; an untouch also releases.
  void Press(bool right, uint32_t button);
  void Unpress(bool right, uint32_t button);
  void Touch(bool right, uint32_t button);
  void Untouch(bool right, uint32_t button);
  void SetStick(bool right, const glm::vec2& position);

  Core& GetCore() { return *m_core; }
  Toolchain& GetToolchain() { return *m_toolchain; }
  StandInOpenVR& GetRuntime() { return m_runtime; }
  // The back end Start made, for an application whose frame should poll it.
  std::shared_ptr<NQ::ViveVR> GetBackend() const { return m_backend; }
  std::shared_ptr<Tool> ActiveTool(bool right) const;
  // Microseconds of the pulses a hand was sent since the last call.
  std::vector<uint16_t> TakePulses(bool right);

 private:
  void ConnectDevices(const std::string& manufacturer);
  StandInOpenVR::Device& Hand(bool right) { return m_runtime.device(right ? kRightIndex : kLeftIndex); }
  uint32_t HandIndex(bool right) const { return right ? kRightIndex : kLeftIndex; }

  RestoredMounts m_mounts;
  RedirectedUserFolders m_folders;
  FreshSettings m_settings;
  LogCapture m_log;
  std::unique_ptr<ScopedMount> m_archive;
  std::unique_ptr<Core> m_ownedCore;
  Core* m_core = nullptr;
  std::shared_ptr<Toolchain> m_toolchain;
  StandInOpenVR m_runtime;
  std::shared_ptr<NQ::ViveVR> m_backend;
};

}  // namespace testing_support
