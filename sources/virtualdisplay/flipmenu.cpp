/*
 * Builds four buttons whose touch points call the toggles, and keeps their look in step with the
 * settings, podium, client and mirror mode they stand for. Each Update first refreshes the states
 * and switches the touch points, then places the buttons from the wrist frame and the head pose,
 * which also decides visibility and size. NonGUIDraw relies on that placement and draws nothing
 * while the menu is hidden.
 */
#include "virtualdisplay/flipmenu.h"

#include <algorithm>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "capture/podium.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/touchpoint.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "statesync/worldstate.h"
#include "vrselector/vrselector.h"

namespace {

// The buttons stand on the back of the hand, 31 mm out of the wrist.
constexpr float kFlipMenuLift = 0.031f;
// Full size 0.1 of facing above the threshold.
constexpr float kFlipMenuGrowth = 10.0f;

bool FlipMenuMirrorModeOn(const Core& core) {
  const StateSync::WorldState* world = core.GetWorldState();
  return world != nullptr && world->GetIsMirrorModeEnabled();
}

bool FlipMenuClientMuted(const Core& core) {
  const MultiplayerClient* client = core.GetMultiplayerClient();
  return client != nullptr && client->GetIsMuted();
}

void ShowFlipMenuNode(NQ::SceneNode* node, bool visible) {
  if (node != nullptr) node->m_visible = visible;
}

}  // namespace

FlipMenu::FlipMenu(Core* core)
    : m_core(core), m_inHeadset([core] {
        // Asked anew on each Update, so the answer follows the selector even if it appears or
        // changes after construction.
        const VRSelector* selector = core->GetVRSelector();
        return selector != nullptr && selector->ShouldUseVirtualDisplay();
      }) {
  // The offsets lie in the menu's own x-z plane, 0.1 from its centre on four sides; PlaceButtons
  // turns them with the hand.
  AddButton("GrabMove", "models/FlipMenu/Hand.bdae", {0.0f, 0.0f, -0.1f}, "Grab-To-Move").GetTouchPoint()
      ->SetOnDragStart([this] { ToggleGrabMove(); });
  AddButton("Podium", "models/FlipMenu/Podium.bdae", {0.0f, 0.0f, 0.1f}, "Podium").GetTouchPoint()
      ->SetOnDragStart([this] { TogglePodium(); });
  AddButton("CutSurfaces", "models/FlipMenu/Cut.bdae", {0.1f, 0.0f, 0.0f}, "Cut Surfaces").GetTouchPoint()
      ->SetOnDragStart([this] { ToggleCutSurfaces(); });
  AddButton("Mute", "models/Microphone/Microphone.bdae", {-0.1f, 0.0f, 0.0f}, "Mute/Unmute").GetTouchPoint()
      ->SetOnDragStart([this] { ToggleMute(); });
  // The podium starts disabled.
  SetButtonState("Podium", false);
  SetButtonState("CutSurfaces", ConfigManager::GetBoolVariable("cutMesh"));
  SetButtonState("Mute", FlipMenuClientMuted(*m_core));
}

FlipMenu::~FlipMenu() = default;

FlipMenuButton& FlipMenu::AddButton(const std::string& name, const char* model, const glm::vec3& offset,
                                    const char* label) {
  auto button = std::make_unique<FlipMenuButton>(m_core, model, offset);
  button->SetLabel(label);
  // The reference stays valid after the move, since the map takes over the pointer and the button
  // itself stays where it is on the heap.
  FlipMenuButton& added = *button;
  m_buttons[name] = std::move(button);
  return added;
}

FlipMenuButton* FlipMenu::GetButton(const std::string& name) const {
  const auto found = m_buttons.find(name);
  return found != m_buttons.end() ? found->second.get() : nullptr;
}

void FlipMenu::Init() {
  // Mirror mode only makes the button show off; the stored grab-to-move choice is kept.
  const bool grab = m_grabToMove && !FlipMenuMirrorModeOn(*m_core);
  SetButtonState("GrabMove", grab);
  ShowHand(grab);
}

void FlipMenu::SetButtonState(const std::string& name, bool on) {
  if (FlipMenuButton* button = GetButton(name)) button->SetState(on);
}

void FlipMenu::ShowHand(bool grab) const {
  const FlipMenuButton* hand = GetButton("GrabMove");
  // The two nodes are switched as a pair, so one hand shows at a time. A model without them is
  // left as it is.
  ShowFlipMenuNode(hand->FindNode("Open"), !grab);
  ShowFlipMenuNode(hand->FindNode("Closed"), grab);
}

void FlipMenu::ToggleGrabMove() {
  if (FlipMenuMirrorModeOn(*m_core)) return;
  SetGrabToMove(!m_grabToMove);
}

void FlipMenu::SetGrabToMove(bool on) {
  m_grabToMove = on;
  SetButtonState("GrabMove", on);
  ShowHand(on);
}

// Demo mode keeps the podium as the exhibit set it.
void FlipMenu::TogglePodium() {
  Podium* podium = m_core->GetPodium();
  if (podium == nullptr || ConfigManager::GetBoolVariable("demoMode")) return;
  podium->SetEnabled(!podium->GetEnabled());
  // Read back from the podium, so the button shows the state it really took.
  SetButtonState("Podium", podium->GetEnabled());
}

void FlipMenu::ToggleCutSurfaces() {
  const bool cut = !ConfigManager::GetBoolVariable("cutMesh");
  // Saves the settings and tells the host.
  ConfigManager::SetBoolVariable("cutMesh", cut);
  if (MultiplayerClient* client = m_core->GetMultiplayerClient()) client->UpdateCutMeshes(cut);
  SetButtonState("CutSurfaces", cut);
}

void FlipMenu::ToggleMute() {
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (ConfigManager::GetBoolVariable("demoMode") || client == nullptr) return;
  client->SetIsMuted(!client->GetIsMuted());
  FlipMenuButton* mute = GetButton("Mute");
  // SetState picks the on or off colour, so the muted colour has to be set after it or it would be
  // overwritten.
  mute->SetState(client->GetIsMuted());
  mute->SetColour(client->GetIsMuted() ? FlipMenuButton::kMutedColour : FlipMenuButton::kOffColour);
}

// These states can also change outside the menu, so they are read again each frame and not trusted
// from the last press. Without a client the microphone counts as unmuted, and without a podium its
// button is off.
void FlipMenu::RefreshStates() {
  GetButton("Mute")->SetColour(FlipMenuClientMuted(*m_core) ? FlipMenuButton::kMutedColour : FlipMenuButton::kOffColour);
  SetButtonState("CutSurfaces", ConfigManager::GetBoolVariable("cutMesh"));
  const Podium* podium = m_core->GetPodium();
  SetButtonState("Podium", podium != nullptr && podium->GetEnabled());
}

void FlipMenu::Update() {
  RefreshStates();
  // m_visible still holds the previous Update's answer, because PlaceButtons decides it further
  // down. A menu that appears in this call can therefore be touched from the next one.
  for (const auto& [name, button] : m_buttons) button->GetTouchPoint()->m_enabled = m_visible && m_enabled;
  if (!m_inHeadset()) {
    m_visible = false;
    return;
  }
  // While locked, the facing, visibility and placement all keep their last values.
  if (m_enabled) PlaceButtons();
}

void FlipMenu::PlaceButtons() {
  glm::mat4 rotation = m_transform;
  // Drops the wrist's position so that only its orientation is turned; the position comes back in
  // `base`.
  rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  // A quarter turn about z and a half turn about y make the menu's x, y and z the wrist's -y, -x
  // and -z, so `up` below is the wrist's -x axis.
  rotation = rotation * glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f)) *
             glm::rotate(glm::mat4(1.0f), glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::vec3 up = glm::normalize(glm::vec3(rotation[1]));
  const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  const glm::mat4 head = world != nullptr ? world->GetRotatedHeadPose() : glm::mat4(1.0f);
  // The cosine of the angle between the head's z axis and the menu's up: 1 when parallel, 0 at
  // right angles. The threshold of 0.8 is an angle of about 37 degrees.
  m_facing = glm::dot(glm::normalize(glm::vec3(head[2])), up);
  m_visible = m_facing > kFacingThreshold;
  const glm::vec3 base = glm::vec3(m_transform[3]) + kFlipMenuLift * up;
  // A facing of 0.85 gives 10 * 0.05 = 0.5, and 0.9 or more is capped at 1. At or below the
  // threshold the result is zero or negative, which is not drawn because m_visible is false then.
  const float scale = std::min(kFlipMenuGrowth * (m_facing - kFacingThreshold), 1.0f);
  for (const auto& [name, button] : m_buttons) button->Place(rotation, base, scale);
}

void FlipMenu::NonGUIDraw() {
  if (!m_visible) return;
  // Set before the drawing loop so that the sign matches the mute state in this same frame.
  ShowFlipMenuNode(GetButton("Mute")->FindNode("MicSign"), FlipMenuClientMuted(*m_core));
  for (const auto& [name, button] : m_buttons) button->Draw(m_queue);
}
