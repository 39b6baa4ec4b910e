/*
 * Shoots confetti from the controller and fills the tool's radial menu with the slide, mute and
 * party actions of a shared room. Confetti starts and stops straight from the button handlers,
 * while a full rebuild of the menu is only requested there: a touchpad press or a slide step sets
 * m_rebuild, and the next Update does the work. m_menuBuilt and the current card then decide
 * between the normal items and the launch question. The question's answer comes back through
 * AnswerLaunch, which requests one more rebuild.
 */
#include "toolchain/components/multiplayertool/multiplayertoollogic.h"

#include <glm/mat3x3.hpp>

#include "capture/confettimanager.h"
#include "core.h"
#include "datalibraries/supplementallibrary.h"
#include "interactiveobject/interactivepoint.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

using Button = NQ::VR::IController::Button;

// The order follows the Icon enum, whose values index the loaded icons: kMicOffIcon is 3 and
// "micOff.pvr" is the fourth name. A new icon needs the same place in both.
constexpr const char* kMultiplayerIconFiles[] = {"next_icon.pvr", "confetti.pvr", "previous_icon.pvr", "micOff.pvr",
                                                 "micOn.pvr"};

}  // namespace

int MultiplayerToolLogic::TypeId() { return ComponentTypeIdOf<MultiplayerToolLogic>(); }

MultiplayerToolLogic::MultiplayerToolLogic(Tool* tool)
    : ToolComponent(tool), m_confettiSource(std::make_shared<InteractivePoint>()) {}

// The Core may already be gone (tools outlive it at shutdown): only the
// pending prompt answers are disarmed.
MultiplayerToolLogic::~MultiplayerToolLogic() { *m_alive = false; }

MultiplayerClient* MultiplayerToolLogic::Client() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetMultiplayerClient() : nullptr;
}

bool MultiplayerToolLogic::IsClientActive() const {
  const MultiplayerClient* const client = Client();
  return client != nullptr && client->IsActiveState();
}

bool MultiplayerToolLogic::IsUnavailable() const {
  const MultiplayerClient* const client = Client();
  return client == nullptr || client->GetState() != MultiplayerClient::Connected;
}

// Compares the manager's source with this tool's own point. The constructor makes a new point for
// each logic, so confetti from another controller does not count here. True also implies that the
// Core and its confetti manager exist, which the callers rely on without testing again.
bool MultiplayerToolLogic::IsShooting() const {
  const Core* const core = GetTool()->GetCore();
  const ConfettiManager* const confetti = core != nullptr ? core->GetConfettiManager() : nullptr;
  return confetti != nullptr && confetti->GetSource() == m_confettiSource;
}

std::string MultiplayerToolLogic::CurrentCard() const {
  const Core* const core = GetTool()->GetCore();
  const SupplementalFileManager* const files = core != nullptr ? core->GetSupplementalFileManager() : nullptr;
  const SupplementalLibrary* const library = core != nullptr ? core->GetSupplementalLibrary() : nullptr;
  if (files == nullptr || library == nullptr) return {};
  const std::vector<boost::filesystem::path> slides = library->GetActiveFilesList();
  const int32_t index = files->GetSlideIndex();
  // With three slides, only indexes 0 to 2 pass. A negative index, one past the end or an empty
  // list gives the empty string that callers read as "no card".
  if (index < 0 || static_cast<size_t>(index) >= slides.size()) return {};
  const boost::filesystem::path& slide = slides[static_cast<size_t>(index)];
  return SupplementalLibrary::GetFileFormat(slide) == SupplementalLibrary::VQC ? slide.string() : std::string();
}

// The confetti manager reads the source's pose in tracking space.
void MultiplayerToolLogic::FollowController() const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (controller) m_confettiSource->SetTransform(glm::mat4(glm::mat3(controller->GetOrientation())), controller->GetPosition());
}

// The room is told too, so that the other users see this hand's confetti
// until the stop below.
void MultiplayerToolLogic::StartConfetti() {
  const Core* const core = GetTool()->GetCore();
  ConfettiManager* const confetti = core != nullptr ? core->GetConfettiManager() : nullptr;
  if (confetti == nullptr) return;
  // The pose goes in before the source is handed over, so the manager does not start from the pose
  // left by an earlier burst.
  FollowController();
  confetti->SetSource(m_confettiSource);
  if (IsClientActive()) Client()->UpdateConfetti({Client()->GetTime(), GetTool()->GetIsRight()});
}

// A time of 0.0 in place of the client's clock marks the stop. It is sent for this hand whether or
// not its confetti was running.
void MultiplayerToolLogic::StopConfetti() const {
  if (IsClientActive()) Client()->UpdateConfetti({0.0, GetTool()->GetIsRight()});
}

bool MultiplayerToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, Button button) {
  const Core* const core = GetTool()->GetCore();
  ConfettiManager* const confetti = core != nullptr ? core->GetConfettiManager() : nullptr;
  if (button == Button::Trigger) {
    StartConfetti();
    return true;
  }
  if (button == Button::Grip) {
    if (confetti != nullptr) confetti->SetSource(nullptr);
    StopConfetti();
    return false;
  }
  if (button == Button::Touchpad) {
    const std::string card = CurrentCard();
    // Clearing m_menuBuilt is what lets the next rebuild ask. After an answer about card A, a
    // press on A leaves the flag set and only renews the normal items; a press on card B clears it
    // and the question appears.
    if (!card.empty() && card != m_declinedCard) {
      m_menuBuilt = false;
      m_declinedCard.clear();
    }
    m_rebuild = true;
    return true;
  }
  return false;
}

bool MultiplayerToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, Button button) {
  if (button == Button::Touchpad) {
    // The flag is false while a new slide's rebuild or its launch question is outstanding; the
    // Down item is left alone until then.
    if (!m_menuBuilt) return false;
    ShowMuteItem();
    return true;
  }
  if (button == Button::Trigger) {
    if (IsShooting()) GetTool()->GetCore()->GetConfettiManager()->SetSource(nullptr);
    StopConfetti();
    return true;
  }
  return false;
}

void MultiplayerToolLogic::Update(float) {
  if (GetTool()->GetCore() == nullptr) return;
  // Filling comes before the rebuild below because it loads the icons that the normal items use.
  if (!m_radialFilled) FillRadialMenu();
  // The button is polled as well as handled by events, so the source is also dropped when the
  // trigger's pressed state ends without an unpress event.
  if (IsShooting()) {
    if (IsButtonPressed(GetTool()->GetController(), Button::Trigger))
      FollowController();
    else
      GetTool()->GetCore()->GetConfettiManager()->SetSource(nullptr);
  }
  if (m_rebuild) RebuildRadialMenu();
}

void MultiplayerToolLogic::FillRadialMenu() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Set only once the radial menu component has been found; until then each Update tries again.
  m_radialFilled = true;
  LoadToolIcons(kMultiplayerIconFiles, m_icons.data(), kIconCount);
  menu->SetItemIcon(RadialDirection::Left, m_icons[kPreviousIcon]);
  menu->SetItemLabel(RadialDirection::Left, "Previous Slide");
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { PreviousSlide(); });
  menu->SetItemIcon(RadialDirection::Right, m_icons[kNextIcon]);
  menu->SetItemLabel(RadialDirection::Right, "Next Slide");
  menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] { NextSlide(); });
}

void MultiplayerToolLogic::ShowMuteItem() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  const MultiplayerClient* const client = Client();
  // The item names the action a selection would take, not the present state: a muted client gets
  // the "mic on" icon and "Unmute". Without a client it reads "Mute".
  const bool muted = client != nullptr && client->GetIsMuted();
  menu->SetItemIcon(RadialDirection::Down, m_icons[muted ? kMicOnIcon : kMicOffIcon]);
  menu->SetItemLabel(RadialDirection::Down, muted ? "Unmute" : "Mute");
}

void MultiplayerToolLogic::BuildNormalItems() {
  m_menuBuilt = true;
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [this] { PartyMode(); });
  menu->SetItemIcon(RadialDirection::Up, m_icons[kConfettiIcon]);
  menu->SetItemLabel(RadialDirection::Up, "Party Mode");
  menu->SetItemCallback(RadialDirection::Down, RadialItemEvent::Select, [this] { ToggleMute(); });
  ShowMuteItem();
}

void MultiplayerToolLogic::RebuildRadialMenu() {
  const std::string card = CurrentCard();
  // A step onto a plain slide arrives with m_menuBuilt false and no card, so the normal items are
  // built. A step onto a card asks instead, and the answer sets m_menuBuilt so that the following
  // rebuild takes the first branch.
  if (m_menuBuilt || card.empty())
    BuildNormalItems();
  else
    AskToLaunch();
  // Cleared on both paths, so an open question is not raised again on every frame.
  m_rebuild = false;
}

// Asked while the normal items are not built; the answer comes later, on
// the render thread, and finds the slide as it is then.
void MultiplayerToolLogic::AskToLaunch() {
  MenuStateMachine* const machine = GetTool()->GetCore()->GetMenuStateMachine();
  if (machine == nullptr) return;
  // The prompt can outlive this tool, so its callbacks hold only a weak reference to the flag and
  // test it before they touch the logic.
  const std::weak_ptr<bool> alive = m_alive;
  const auto answer = [this, alive](bool launch) {
    if (!alive.expired() && *alive.lock()) AnswerLaunch(launch);
  };
  machine->ShowPrompt("Are you sure you want to launch the project associated with this card?", "Launch project?",
                      "Cancel", "Launch", "", [answer] { answer(false); }, [answer] { answer(true); }, {}, nullptr);
}

// Either answer brings the normal items back and keeps the card from being
// asked about again until the slide changes: a launched card's slide is
// still the current one, and asking again would ask after every launch.
void MultiplayerToolLogic::AnswerLaunch(bool launch) {
  const std::string card = CurrentCard();
  m_declinedCard = card;
  // With m_menuBuilt already true, the requested rebuild restores the normal items even though the
  // slide is still a card.
  m_menuBuilt = true;
  m_rebuild = true;
  if (!launch || card.empty()) return;
  if (SupplementalFileManager* const files = GetTool()->GetCore()->GetSupplementalFileManager()) files->LaunchVQC(card);
}

void MultiplayerToolLogic::PartyMode() const {
  // A Core is a precondition. The radial item that leads here is set only from Update, which
  // returns early without one.
  const Core* const core = GetTool()->GetCore();
  ConfettiManager* const confetti = core->GetConfettiManager();
  if (IsClientActive()) {
    Client()->UpdatePartyMode(Client()->GetTime());
    const NarrationPlayer* const player = core->GetNarrationPlayer();
    // With an active client the party goes out to the room, and this direct local shot is added
    // only while a narration is recording. Without an active client the local shot is the whole
    // effect.
    if (confetti != nullptr && player != nullptr && player->GetState() == NarrationPlayer::Recording)
      confetti->ShootConfetti();
  } else if (confetti != nullptr) {
    confetti->ShootConfetti();
  }
}

void MultiplayerToolLogic::ToggleMute() {
  MultiplayerClient* const client = Client();
  if (client == nullptr) return;
  client->SetIsMuted(!client->GetIsMuted());
  // Both flags are set because the mute state is shown in the menus of both hands.
  client->SetAreMenusDirty({true, true});
  ShowMuteItem();
}

void MultiplayerToolLogic::StepSlide(bool forward) {
  StepPresenterSlide(GetTool()->GetCore(), forward);
  // Forgetting the answered card makes the question return when the user steps away from a card
  // and back to it.
  m_declinedCard.clear();
  m_rebuild = true;
  m_menuBuilt = false;
}
