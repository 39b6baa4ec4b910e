#pragma once
// MultiplayerToolLogic: the controller tool of a shared room. Holding the
// trigger shoots confetti from this controller (the room sees it too);
// releasing it, the trigger losing its pressed state, or the grip stops it.
// Radial menu: Up "Party Mode" (a celebration for the whole room), Down
// mute or unmute the microphone, Left and Right the previous and next
// slide of the active supplemental list.
//
// A slide that is a card asks once "Launch project?" before the radial
// items come back: "Launch" opens the card's project, "Cancel" does not;
// either way the card is not asked about again until the slide changes. A
// touchpad press on a new card slide asks again.
//
// A slide step puts the presenter's podium, where there is one, into its
// recorder mode.
//
// Thread: render thread only.
#include <array>
#include <memory>
#include <string>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class InteractivePoint;
class MultiplayerClient;

class MultiplayerToolLogic : public ToolComponent {
 public:
  static int TypeId();

  explicit MultiplayerToolLogic(Tool* tool);
  ~MultiplayerToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  // True while the client is not connected to a room.
  bool IsUnavailable() const override;

  // The radial menu's actions.
  void PartyMode() const;
  void ToggleMute();
  void PreviousSlide() { StepSlide(false); }
  void NextSlide() { StepSlide(true); }
  // The launch question's answers ("Launch" true, "Cancel" false).
  void AnswerLaunch(bool launch);

  // Whether this controller is the confetti source now.
  bool IsShooting() const;
  bool IsMenuBuilt() const { return m_menuBuilt; }
  const std::string& GetDeclinedCard() const { return m_declinedCard; }

 private:
  enum Icon : int { kNextIcon, kConfettiIcon, kPreviousIcon, kMicOffIcon, kMicOnIcon, kIconCount };

  MultiplayerClient* Client() const;
  bool IsClientActive() const;
  // The current slide's path when it is a card; empty otherwise.
  std::string CurrentCard() const;
  void FillRadialMenu();
  void RebuildRadialMenu();
  void BuildNormalItems();
  void ShowMuteItem();
  void AskToLaunch();
  void StepSlide(bool forward);
  void StartConfetti();
  void StopConfetti() const;
  void FollowController() const;

  bool m_menuBuilt = true;
  bool m_rebuild = true;
  bool m_radialFilled = false;
  std::string m_declinedCard;
  std::shared_ptr<InteractivePoint> m_confettiSource;
  std::array<NQ::TexturePtr, kIconCount> m_icons{};
  // Cleared when the logic goes, so a prompt answered later does nothing.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
