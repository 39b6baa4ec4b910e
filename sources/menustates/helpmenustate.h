#pragma once
// HelpMenuState: the help menu (type id 6), "HelpMenu.xml", with two tabs.
// The tutorials tab lists the six built-in tutorial presentations under
// "training/" (a button each, 85 points apart); pressing one stops what
// plays and starts the tutorial. The commands tab shows the layout's own
// page; while it is shown the tutorial buttons are taken off the event
// manager, so they send nothing. "online_tutorials" and
// "online_commands" ask first (the browser opens outside the headset),
// then open the setting "helpWebsiteBaseUrl" followed by "/academy" or
// "/voice-command-list" and show "Browser window opened" on the HUD for
// two seconds. The active tab's label is bold, the other plain.
//
// A Core without a presentation manager or narration player (a bare test
// engine) only logs that the tutorial cannot play.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class GUIElement;

class HelpMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  struct Tutorial {
    const char* label;
    const char* fileName;
  };
  static constexpr int kTutorialCount = 6;
  static const Tutorial kTutorials[kTutorialCount];
  static constexpr float kTutorialPitch = 85.0f;
  static constexpr const char* kTutorialFolder = "training/";

  // Loads the button template (with the GL context current).
  explicit HelpMenuState(MenuStateMachine* machine);
  ~HelpMenuState() override;
  using IState::GetEventManager;

  void LoadGUI() override;
  // Colours the tab buttons and makes the active tab's label bold.
  void Update(float dt) override;
  bool ShowsMenuPanel() const override { return true; }
  MenuID GetID() const override { return kHelpMenuState; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

 private:
  void BuildTutorialList();
  void ShowTutorialsTab();
  void ShowCommandsTab();
  void PlayTutorial(const std::string& path) const;
  void AskToOpenPage(const std::string& title, const std::string& page) const;
  GUIElement* Find(const std::string& name) const;

  std::unique_ptr<GUIElement> m_buttonTemplate;
  ActionTable<NQ::BasicEvents::GUIAction> m_actions;
};
