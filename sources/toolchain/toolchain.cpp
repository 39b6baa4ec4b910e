#include "toolchain/toolchain.h"

#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqvr/vrbackend.h"
#include "toolchain/controllerlabel.h"
#include "toolchain/components/defaulttooldevices.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The defaults of a hand, by slot.
constexpr const char* kDefaultToolNames[Toolchain::kSlotCount] = {"transformTool", "CutplaneTool", "None"};
constexpr const char* kNoToolName = "None";

}  // namespace

Toolchain::Toolchain(Core* core)
    : m_toolSelector(core), m_core(core), m_labels(std::make_unique<ControllerLabel>(core)) {}

// The selector (and every tool) goes before the slots release their copies.
Toolchain::~Toolchain() = default;

void Toolchain::Init() {
  const std::shared_ptr<Toolchain> self = shared_from_this();
  m_toolSelector.LoadTools(self);
  m_labels->Init();
  auto fake = std::make_shared<NQ::VR::FakeController>("multiplayerFakeController", -1);
  fake->SetHandFlag(0);
  m_fakeController = fake;
  for (bool right : {true, false}) {
    if (const std::shared_ptr<Tool> remote = m_toolSelector.GetRemoteTool(kDefaultToolNames[0], right)) {
      remote->SetController(m_fakeController);
    }
  }
}

void Toolchain::OnBackendSwitched(const std::shared_ptr<NQ::VRBackend>& backend, bool headMounted) {
  m_backend = backend;
  m_headMounted = headMounted;
  MarkToolScenesForSetUp();
}

size_t Toolchain::HandOf(const NQ::VR::IControllerPtr& controller) {
  return controller->GetHandFlag() == 1 ? kRight : kLeft;
}

bool Toolchain::HasAButton() const {
  NQ::VRBackend* const backend = GetBackend();
  return backend == nullptr || backend->HasAButton();
}

bool Toolchain::IsCapturingKeyFrames() const {
  const KeyFrameManager* const keyFrames = m_core != nullptr ? m_core->GetKeyFrameManager() : nullptr;
  return keyFrames != nullptr && keyFrames->GetIsCapturing();
}

bool Toolchain::Route(const NQ::VR::IControllerPtr& controller, const NQ::VR::IControllerPtr&,
                      const Tool::Offer& offer) {
  // A video records the scene as the key frames move it: no hand may act meanwhile.
  if (!controller || IsCapturingKeyFrames()) return false;
  if (const std::shared_ptr<Tool> tool = Current(HandOf(controller))) tool->Dispatch(offer);
  return true;
}

void Toolchain::OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                        NQ::VR::IController::Button button) {
  const bool routed = Route(controller, other, [&](const std::shared_ptr<ToolComponent>& component) {
    return component->OnButtonPress(controller, other, button);
  });
  if (routed && button == NQ::VR::IController::Grip && !HasAButton()) m_gripHeld[HandOf(controller)] = true;
}

void Toolchain::OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                          NQ::VR::IController::Button button) {
  const bool routed = Route(controller, other, [&](const std::shared_ptr<ToolComponent>& component) {
    return component->OnButtonUnpress(controller, other, button);
  });
  if (routed) AfterUnpress(controller, button);
}

void Toolchain::OnTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                        NQ::VR::IController::Button button) {
  Route(controller, other, [&](const std::shared_ptr<ToolComponent>& component) {
    return component->OnButtonTouch(controller, other, button);
  });
}

void Toolchain::OnUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                          NQ::VR::IController::Button button) {
  Route(controller, other, [&](const std::shared_ptr<ToolComponent>& component) {
    return component->OnButtonUntouch(controller, other, button);
  });
}

void Toolchain::AfterUnpress(const NQ::VR::IControllerPtr& controller, NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::AX) {
    AdvanceByGesture(controller);
    return;
  }
  if (button != NQ::VR::IController::Grip || HasAButton()) return;
  const size_t hand = HandOf(controller);
  const float held = m_gripTime[hand];
  m_gripHeld[hand] = false;
  m_gripTime[hand] = 0.0f;
  const std::vector<int32_t>& buttons = controller->GetButtons();
  const bool triggerPressed = buttons.size() > NQ::VR::IController::Trigger &&
                              (buttons[NQ::VR::IController::Trigger] & NQ::VR::kButtonPressed) != 0;
  if (held < kGripTapSeconds && !triggerPressed) AdvanceByGesture(controller);
}

void Toolchain::AdvanceByGesture(const NQ::VR::IControllerPtr& controller) {
  if (ConfigManager::GetBoolVariable("demoMode")) return;
  // A tap during a modal mode belongs to the mode, not to a tool change.
  if (const std::shared_ptr<Tool> tool = Current(HandOf(controller)); tool && tool->IsBusy()) return;
  SelectNextTool(HandOf(controller) == kRight);
  controller->SetHapticPulse(kSwitchPulseMilliseconds, 0);
}

void Toolchain::SetControllers(std::vector<NQ::VR::IControllerPtr>& devices, NQ::VR::IControllerPtr left,
                               NQ::VR::IControllerPtr right) {
  if (left == m_controller[kLeft] && right == m_controller[kRight]) return;
  if (&devices != &m_devices) m_devices = devices;
  m_controller[kLeft] = std::move(left);
  m_controller[kRight] = std::move(right);
  if (m_core != nullptr && m_core->GetVirtualDisplay() != nullptr) {
    m_core->GetVirtualDisplay()->SetControllers(m_controller[kRight], m_controller[kLeft]);
  }
  for (size_t hand : {kLeft, kRight})
    if (!m_defaultsSet[hand] && m_controller[hand]) SetDefaults(hand);
  if (m_controller[kRight]) m_controller[kRight]->SetHandFlag(1);
  if (m_controller[kLeft]) m_controller[kLeft]->SetHandFlag(0);
  for (size_t hand : {kLeft, kRight})
    for (const std::shared_ptr<Tool>& tool : m_slots[hand])
      if (tool) tool->SetController(m_controller[hand]);
  WireControllers(m_devices);
}

void Toolchain::SetDefaults(size_t hand) {
  for (size_t slot = kSlotCount; slot-- > 0;) {
    m_slot[hand] = slot;
    SetToolThroughMenu(hand, kDefaultToolNames[slot]);
  }
  m_defaultsSet[hand] = true;
}

void Toolchain::WireControllers(std::vector<NQ::VR::IControllerPtr>& devices) {
  for (const auto& [name, order] : m_toolSelector.ListTools()) {
    for (const std::shared_ptr<Tool>& tool : {m_toolSelector.GetTool(name), m_toolSelector.GetOtherHandTool(name)}) {
      DefaultToolDevices* const toolDevices = tool ? tool->GetComponent<DefaultToolDevices>() : nullptr;
      if (toolDevices == nullptr) {
        if (tool) LogOnce(*tool, "DefaultToolDevices");
        continue;
      }
      toolDevices->SetControllers(devices, m_controller[kLeft], m_controller[kRight]);
    }
  }
}

void Toolchain::LogOnce(const Tool& tool, const char* what) {
  if (m_reported.emplace(&tool, what).second) LOG_WARNING("Tool %s has no %s", tool.GetName().c_str(), what);
}

void Toolchain::SetToolThroughMenu(size_t hand, const std::string& name) {
  MenuStateMachine* const menu = m_core != nullptr ? m_core->GetMenuStateMachine() : nullptr;
  if (menu != nullptr && menu->GetToolchain().get() == this) {
    menu->SetTool(hand == kRight, name);
  } else {
    Equip(hand, name);
  }
}

std::shared_ptr<Tool> Toolchain::EquipTool(const std::string& name) { return Equip(kRight, name); }

std::shared_ptr<Tool> Toolchain::EquipToolOtherHand(const std::string& name) { return Equip(kLeft, name); }

std::shared_ptr<Tool> Toolchain::Equip(size_t hand, const std::string& name) {
  std::shared_ptr<Tool> tool =
      hand == kRight ? m_toolSelector.GetTool(name) : m_toolSelector.GetOtherHandTool(name);
  if (!tool) {
    LOG_ERROR("Unknown tool: %s", name.c_str());
    return Current(hand);
  }
  if (!m_controller[hand] || tool == Current(hand)) return tool;
  // Putting the key-frame tool away ends its editing: key frames off and
  // the time back at 0.
  const std::shared_ptr<Tool> previous = Current(hand);
  KeyFrameManager* const keyFrames = m_core != nullptr ? m_core->GetKeyFrameManager() : nullptr;
  if (previous && previous->GetDisplayName() == kKeyFrameToolDisplayName && keyFrames != nullptr)
    keyFrames->SetPlayIntroSequence(false);
  tool->SetController(m_controller[hand]);
  tool->SetIsRight(hand == kRight);
  m_slots[hand][m_slot[hand]] = tool;
  MultiplayerClient* const client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client == nullptr) return tool;
  SendToolNames();
  if (hand == kLeft) client->UpdateHardwareType(HardwareType());
  if (name == "CutplaneTool") client->UpdateCutplaneAngleOffset(ConfigManager::GetFloatVariable("cutplaneAngleOffset"));
  return tool;
}

uint8_t Toolchain::HardwareType() const {
  NQ::VRBackend* const backend = GetBackend();
  return static_cast<uint8_t>(backend != nullptr ? backend->GetControllerModel() : NQ::VR::kOtherModel);
}

void Toolchain::SendToolNames() const {
  MultiplayerClient* const client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) client->UpdateToolNames(CurrentNameOrEmpty(kLeft), CurrentNameOrEmpty(kRight));
}

std::shared_ptr<Tool> Toolchain::SelectToolSlot(bool right, size_t slot) {
  const size_t hand = right ? kRight : kLeft;
  if (slot >= kSlotCount) {
    LOG_ERROR("Tool slot %zu refused: a hand has slots 0 to %zu", slot, kSlotCount - 1);
    return Current(hand);
  }
  if (!m_defaultsSet[hand]) return Current(hand);
  m_slot[hand] = slot;
  std::shared_ptr<Tool> tool = Current(hand);
  if (tool) SetToolThroughMenu(hand, tool->GetName());
  return tool;
}

std::shared_ptr<Tool> Toolchain::SelectNextTool(bool right) {
  const size_t hand = right ? kRight : kLeft;
  if (!m_defaultsSet[hand]) return Current(hand);
  const size_t current = m_slot[hand];
  size_t next = current;
  for (size_t step = 0; step < kSlotCount; ++step) {
    next = (next + 1) % kSlotCount;
    const std::shared_ptr<Tool>& tool = m_slots[hand][next];
    if (tool && tool->GetName() != kNoToolName) break;
  }
  std::shared_ptr<Tool> result = next == current ? Current(hand) : SelectToolSlot(right, next);
  SendToolNames();
  return result;
}

void Toolchain::RestoreDefaultTools() {
  for (size_t hand : {kLeft, kRight}) {
    if (!m_controller[hand]) continue;
    SetToolThroughMenu(hand, kDefaultToolNames[1]);
    SetToolThroughMenu(hand, kDefaultToolNames[0]);
  }
}

std::shared_ptr<Tool> Toolchain::GetActiveToolForController(const NQ::VR::IControllerPtr& controller) const {
  if (!controller) return nullptr;
  return Current(HandOf(controller));
}

std::shared_ptr<Tool> Toolchain::GetSlotTool(bool right, size_t slot) const {
  if (slot >= kSlotCount) return nullptr;
  return m_slots[right ? kRight : kLeft][slot];
}

const std::string& Toolchain::CurrentName(size_t hand) const {
  static const std::string kNoName;
  const std::shared_ptr<Tool> tool = Current(hand);
  return m_controller[hand] && tool ? tool->GetName() : kNoName;
}

std::string Toolchain::CurrentNameOrEmpty(size_t hand) const {
  const std::shared_ptr<Tool> tool = Current(hand);
  return tool ? tool->GetName() : std::string();
}

void Toolchain::RebuildToolList() {
  m_unavailableTools.clear();
  for (const auto& [name, order] : m_toolSelector.ListTools()) {
    const std::shared_ptr<Tool> tool = m_toolSelector.GetTool(name);
    tool->SetSceneSetUpPending(!m_headMounted);
    for (const std::shared_ptr<ToolComponent>& component : tool->GetComponents()) {
      if (component && component->IsUnavailable()) {
        m_unavailableTools.push_back(tool->GetDisplayName());
        break;
      }
    }
  }
}

void Toolchain::MarkToolScenesForSetUp() {
  for (const auto& [name, order] : m_toolSelector.ListTools()) {
    for (const std::shared_ptr<Tool>& tool : {m_toolSelector.FindTool(name), m_toolSelector.FindOtherHandTool(name)})
      if (tool) tool->SetSceneSetUpPending(true);
  }
}
