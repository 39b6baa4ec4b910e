#include "support/headsetrig.h"

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqvr/trackingtoengine.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "toolchain/toolchain.h"

namespace testing_support {

using namespace NQ::OpenVR;

HeadsetRig::HeadsetRig(const std::string& manufacturer) {
  NQ::FileSystem::RestoreMounts(NQ::FileSystem::Mounts{});
  m_archive = MountTestDataArchive();
  m_ownedCore = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
  m_core = m_ownedCore.get();
  m_core->GetWorldState()->ResetToDefaults();
  m_toolchain = std::make_shared<Toolchain>(m_core);
  m_toolchain->Init();
  m_core->GetMenuStateMachine()->SetToolchain(m_toolchain);
  ConnectDevices(manufacturer);
}

// Works on a Core and Toolchain the caller has already set up: neither is initialised or connected
// to the other here, and the destructor leaves the core's menu state machine alone.
HeadsetRig::HeadsetRig(const std::string& manufacturer, Core* core, std::shared_ptr<Toolchain> toolchain)
    : m_core(core), m_toolchain(std::move(toolchain)) {
  ConnectDevices(manufacturer);
}

void HeadsetRig::ConnectDevices(const std::string& manufacturer) {
  ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
  m_runtime.Connect(kHeadIndex, kHMDClass, "headset").strings[kManufacturerName] = manufacturer;
  for (bool right : {false, true}) {
    StandInOpenVR::Device& hand =
        m_runtime.Connect(HandIndex(right), kControllerClass, right ? "hand_right" : "hand_left");
    hand.strings[kModelNumber] = manufacturer + " hand";
    // With an A button the toolchain switches tools on A/X, not on grip taps.
    hand.uint64s[kSupportedButtons] = ButtonMask(kAButton);
  }
  m_runtime.leftHand = kLeftIndex;
  m_runtime.rightHand = kRightIndex;
}

HeadsetRig::~HeadsetRig() {
  if (m_ownedCore) m_core->GetMenuStateMachine()->SetToolchain(nullptr);
}

void HeadsetRig::Start() {
  m_backend = std::make_shared<NQ::ViveVR>(m_runtime);
  m_toolchain->OnBackendSwitched(m_backend, true);
  // On failure ASSERT returns from Start only; the calling test carries on unless it checks for
  // the failure itself.
  ASSERT_TRUE(m_backend->Init(0, 0));
  Frame(0.0f);
  m_runtime.Queue(kDeviceUpdated, 0);
  m_backend->PollEvents(m_toolchain.get());
  Frame(0.0f);
}

// The order matters: the head position is taken after the backend's update, and the world
// transform is brought up to date before the tools run, so that they do not work with the last
// frame's head.
void HeadsetRig::Frame(float seconds) {
  m_backend->Update(seconds);
  m_backend->PollEvents(m_toolchain.get());
  NQ::VRWorldTransform& world = *m_core->GetVRWorldTransform();
  world.SetHeadPosition(m_backend->GetHeadPosition());
  world.Update(seconds);
  m_toolchain->Update(seconds);
}

void HeadsetRig::Pose(uint32_t index, const glm::vec3& position, const glm::mat4& rotation) {
  glm::mat4 engine = rotation;
  engine[3] = glm::vec4(position, 1.0f);
  // Solves for the tracking pose that TrackingToEngine() maps onto the wanted engine pose. The
  // translation column of `rotation` has been replaced by `position` above, so only its rotation
  // counts.
  m_runtime.device(index).pose.deviceToTracking = glm::inverse(NQ::TrackingToEngine()) * engine;
}

// Marks the button touched as well, but queues the press event alone; a test that needs a touch
// event calls Touch first.
void HeadsetRig::Press(bool right, uint32_t button) {
  Hand(right).state.pressed |= ButtonMask(button);
  Hand(right).state.touched |= ButtonMask(button);
  m_runtime.Queue(kButtonPress, HandIndex(right), button);
}

void HeadsetRig::Unpress(bool right, uint32_t button) {
  // The touched bit stays set, like a finger still resting on the button, until Untouch.
  Hand(right).state.pressed &= ~ButtonMask(button);
  m_runtime.Queue(kButtonUnpress, HandIndex(right), button);
}

void HeadsetRig::Touch(bool right, uint32_t button) {
  Hand(right).state.touched |= ButtonMask(button);
  m_runtime.Queue(kButtonTouch, HandIndex(right), button);
}

void HeadsetRig::Untouch(bool right, uint32_t button) {
  Hand(right).state.touched &= ~ButtonMask(button);
  // Clearing the pressed bit too keeps these four methods from leaving a button pressed but
  // untouched. No unpress event is queued for it.
  Hand(right).state.pressed &= ~ButtonMask(button);
  m_runtime.Queue(kButtonUntouch, HandIndex(right), button);
}

// Queues no event; the stick keeps this position until it is set again.
void HeadsetRig::SetStick(bool right, const glm::vec2& position) { Hand(right).state.axes[0] = position; }

std::shared_ptr<Tool> HeadsetRig::ActiveTool(bool right) const {
  return m_toolchain->GetActiveToolForController(right ? m_toolchain->GetRightController()
                                                       : m_toolchain->GetLeftController());
}

std::vector<uint16_t> HeadsetRig::TakePulses(bool right) {
  std::vector<uint16_t> pulses;
  for (const StandInOpenVR::Pulse& pulse : m_runtime.pulses)
    if (pulse.device == HandIndex(right)) pulses.push_back(pulse.microseconds);
  // Both hands share one pulse list, so the other pulses are kept, in order. With left 500, right
  // 700, left 300, asking for the left returns 500 and 300 and leaves 700; asking again returns
  // nothing until new pulses arrive.
  std::vector<StandInOpenVR::Pulse> others;
  for (const StandInOpenVR::Pulse& pulse : m_runtime.pulses)
    if (pulse.device != HandIndex(right)) others.push_back(pulse);
  m_runtime.pulses = others;
  return pulses;
}

}  // namespace testing_support
