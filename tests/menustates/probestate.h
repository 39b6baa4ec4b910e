#pragma once
// ProbeState<Id>: a menu state for the machine's tests. It writes what
// happens to it into ProbeLog() as "<id> <what>": load, update, pause,
// resume, exit, deleted, heard <action>, action <host action>, non-ui. Its
// menu is one button filling the view that sends "click <id>"; its
// receiver knows that action only, so anything else is an unknown event.
//
// ProbeMachineTest: a machine on a display of its own with an event
// manager and an input manager, and fresh settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "scene/inputmanager.h"
#include "support/freshsettings.h"
#include "virtualdisplay/virtualdisplay.h"

namespace menustate_test {

inline std::vector<std::string>& ProbeLog() {
  static std::vector<std::string> log;
  return log;
}

// A tree of one button filling its parent, sending `action`.
inline std::unique_ptr<GUIElement> OneButtonTree(const std::string& action) {
  auto root = std::make_unique<GUIElement>();
  auto button = std::make_unique<Button>();
  button->SetAction(action);
  for (int kind : {kAnchorLeft, kAnchorRight, kAnchorTop, kAnchorBottom}) {
    root->AddAnchor(kind, kUnitPercent, 0.0f);
    button->AddAnchor(kind, kUnitPercent, 0.0f);
  }
  root->AddChild(std::move(button));
  root->Layout(GUIViewport(), 0.0f, true);
  return root;
}

template <IState::MenuID Id>
class ProbeState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  explicit ProbeState(MenuStateMachine* machine) : IState(machine) {
    m_actions.Set("click " + std::to_string(Id), [this](const NQ::BasicEvents::GUIAction& event) {
      Record("heard " + event.action);
    });
  }
  ~ProbeState() override { Record("deleted"); }
  using IState::GetEventManager;

  void LoadGUI() override {
    Record("load");
    if (GetEventManager() == nullptr) return;
    GetEventManager()->Subscribe<NQ::BasicEvents::GUIAction>(this, NQ::kAllEventCategories);
    SetGUIRoot(OneButtonTree("click " + std::to_string(Id)));
  }
  void OnExit() override { Record("exit"); }
  void Update(float) override {
    Record("update");
    if (popInUpdate) GetStateMachine()->PopState();
  }
  void Pause() override {
    Record("pause");
    IState::Pause();
  }
  void Resume() override {
    Record("resume");
    IState::Resume();
  }
  void OnNonUIRender(NQ::Camera*) override { Record("non-ui"); }
  bool WantsNonUIRender() const override { return wantsNonUIRender; }
  void OnAction(const std::string& action) override { Record("action " + action); }
  MenuID GetID() const override { return Id; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override {
    m_actions.Dispatch(event, "tests/menustates/probestate", __LINE__);
  }

  bool popInUpdate = false;
  bool wantsNonUIRender = false;

 private:
  void Record(const std::string& what) { ProbeLog().push_back(std::to_string(Id) + " " + what); }

  ActionTable<NQ::BasicEvents::GUIAction> m_actions;
};

using RootProbe = ProbeState<IState::kIdleState>;
using MainProbe = ProbeState<IState::kMainMenuState>;
using BaseProbe = ProbeState<IState::kProjectBaseState>;
using ColorSwitchProbe = ProbeState<IState::kColorSwitchState>;
using HelpProbe = ProbeState<IState::kHelpMenuState>;
using ViewerProbe = ProbeState<IState::kProjectViewerState>;
using ToolSelectionProbe = ProbeState<IState::kToolSelectionState>;

class ProbeMachineTest : public testing::Test {
 protected:
  ProbeMachineTest() { machine_.InjectServices(nullptr, &events_, &input_); }
  void SetUp() override { ProbeLog().clear(); }

  testing_support::FreshSettings settings_;
  NQ::EventManager events_;
  InputManager input_;
  VirtualDisplay display_;
  MenuStateMachine machine_{&display_};
};

}  // namespace menustate_test
