// The toolchain's per-frame work: component updates, the hands and tool
// names for the room, usage time, grip timing and the wrist pose.
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "toolchain/controllerlabel.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"
#include "usagereporter/usagereporter.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/wristwatch.h"

namespace {

// The world pose of a controller: its tracking pose through the VR world
// transform.
glm::mat4 ToolchainWorldPose(const NQ::VRWorldTransform& world, const NQ::VR::IController& controller) {
  return glm::translate(glm::mat4(1.0f), world.TransformPoint(controller.GetPosition())) *
         world.RotateMatrix(controller.GetOrientation());
}

// Whether the room's tool-name list lacks `name` as the user's entry (an
// entry the list does not have counts as lacking).
bool ToolchainListLacksName(const std::vector<std::string>& names, int32_t user, const std::string& name) {
  return user < 0 || static_cast<size_t>(user) >= names.size() || names[static_cast<size_t>(user)] != name;
}

}  // namespace

void Toolchain::Update(float seconds) {
  if (!m_headMounted) {
    ClearHandsInRoom();
    ResendMissingToolNames();
    const MenuStateMachine* const menu = m_core->GetMenuStateMachine();
    if (menu == nullptr || !menu->IsMenuOpen()) return;
    for (size_t hand : {kRight, kLeft}) {
      const std::shared_ptr<Tool> tool = Current(hand);
      if (ToolComponent* const handler = tool ? tool->GetComponent(ToolMenuHandler::TypeId()) : nullptr) {
        handler->Update(seconds);
      }
    }
    return;
  }
  glm::mat4 right(1.0f);
  glm::mat4 left(1.0f);
  UpdateHand(kRight, seconds, right);
  UpdateHand(kLeft, seconds, left);
  ReportUsage(seconds);
  ShareHands(left, right);
  m_renderQueue.UpdateTime();
  ResendMissingToolNames();
  ResendMissingHardwareType();
  if (!HasAButton()) {
    for (size_t hand : {kRight, kLeft})
      if (m_gripHeld[hand]) m_gripTime[hand] += seconds;
  }
}

void Toolchain::UpdateHand(size_t hand, float seconds, glm::mat4& pose) {
  const NQ::VR::IControllerPtr& controller = m_controller[hand];
  if (!controller) return;
  pose = ToolchainWorldPose(*m_core->GetVRWorldTransform(), *controller);
  const std::shared_ptr<Tool> tool = Current(hand);
  if (!tool) return;
  for (const std::shared_ptr<ToolComponent>& component : tool->GetComponents())
    if (component) component->Update(seconds);
  m_labels->Update(controller, *tool);
}

void Toolchain::ReportUsage(float seconds) const {
  if (m_usageReporter == nullptr) return;
  const auto part = [this](size_t hand, const char* suffix) {
    const std::shared_ptr<Tool> tool = Current(hand);
    return m_controller[hand] && tool ? tool->GetName() + suffix : std::string("NoTool") + suffix;
  };
  m_usageReporter->UpdateLogTime(part(kRight, "R") + "_" + part(kLeft, "L"), seconds);
}

void Toolchain::ShareHands(glm::mat4 left, glm::mat4 right) const {
  MultiplayerClient* const client = m_core->GetMultiplayerClient();
  // Until the room has given a slot, the server would drop the hands as
  // another user's.
  if (client == nullptr || !client->IsActiveState() || client->GetUserId() < 0) return;
  if (m_core->GetWorldState()->GetIsMirrorModeEnabled()) {
    for (glm::mat4* pose : {&left, &right}) (*pose)[3] -= glm::vec4(kMirrorSeatOffset, 0.0f);
  }
  client->UpdateHandleTransforms(left, right);
}

// The room keeps a departed participant's names in its slot for whoever
// takes the slot next: names the room holds that are not the current ones
// are as missing as no names.
void Toolchain::ResendMissingToolNames() const {
  MultiplayerClient* const client = m_core->GetMultiplayerClient();
  if (client == nullptr || !client->IsActiveState() || client->GetUserId() == -1) return;
  std::vector<std::string> right;
  std::vector<std::string> left;
  const StateBuffer& buffer = m_core->GetWorldState()->GetStateBuffer();
  buffer.ReadSection(StateBuffer::SecondToolNames, right);
  buffer.ReadSection(StateBuffer::FirstToolNames, left);
  const int32_t user = client->GetUserId();
  if (ToolchainListLacksName(right, user, CurrentNameOrEmpty(kRight)) ||
      ToolchainListLacksName(left, user, CurrentNameOrEmpty(kLeft))) {
    SendToolNames();
  }
}

// The left hand's first equip tells the room the hardware; an equip made
// before joining told only the local state, and a slot taken over holds
// its last occupant's.
void Toolchain::ResendMissingHardwareType() const {
  MultiplayerClient* const client = m_core->GetMultiplayerClient();
  if (!m_defaultsSet[kLeft] || client == nullptr || !client->IsActiveState() || client->GetUserId() < 0) return;
  const auto inRoom = m_core->GetWorldState()->GetField<uint8_t>(StateSync::GlobalStateRecord::HardwareType +
                                                                   static_cast<size_t>(client->GetUserId()));
  if (inRoom != HardwareType()) client->UpdateHardwareType(HardwareType());
}

// Without a headset there are no hands to share; hands the room holds in
// the own slot are a departed participant's and go.
void Toolchain::ClearHandsInRoom() const {
  MultiplayerClient* const client = m_core->GetMultiplayerClient();
  if (client == nullptr || !client->IsActiveState() || client->GetUserId() < 0) return;
  using Record = StateSync::GlobalStateRecord;
  const StateSync::WorldState& world = *m_core->GetWorldState();
  const size_t offset = static_cast<size_t>(client->GetUserId()) * Record::kMat4Bytes;
  const glm::mat4 none(1.0f);
  if (world.GetField<glm::mat4>(Record::HandleTransformsFirst + offset) != none ||
      world.GetField<glm::mat4>(Record::HandleTransformsSecond + offset) != none) {
    client->UpdateHandleTransforms(none, none);
  }
}

bool Toolchain::GetWristTransform(glm::mat4& wrist) const {
  const bool onLeft = ConfigManager::GetBoolVariable("isPrimaryWristHand");
  const NQ::VR::IControllerPtr& controller = m_controller[onLeft ? kLeft : kRight];
  if (!controller) return false;
  wrist = ToolchainWorldPose(*m_core->GetVRWorldTransform(), *controller);
  if (controller == m_controller[kRight]) {
    wrist = glm::rotate(wrist, 4.18879f, glm::vec3(0.0f, 1.0f, 0.0f));
    wrist = glm::rotate(wrist, -1.2217305f, glm::vec3(1.0f, 0.0f, 0.0f));
    wrist = glm::rotate(wrist, -1.0471976f, glm::vec3(0.0f, 0.0f, 1.0f));
  } else {
    wrist = glm::rotate(wrist, -1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f));
    wrist = glm::rotate(wrist, 0.34906584f, glm::vec3(0.0f, 1.0f, 0.0f));
  }
  return true;
}

// The flip menu follows the watch, which adds its own offset to the wrist.
void Toolchain::UpdateWristAttachment() {
  Wristwatch* watch = m_core->GetWristwatch();
  glm::mat4 wrist(1.0f);
  if (watch == nullptr || !GetWristTransform(wrist)) return;
  watch->UpdateWristTransform(wrist);
  if (FlipMenu* flipMenu = m_core->GetFlipMenu()) flipMenu->SetTransform(watch->GetTransform());
}
