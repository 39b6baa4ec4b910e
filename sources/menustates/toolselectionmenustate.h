#pragma once
// ToolSelectionMenuState: the tool selection menu (type id 8),
// "Toolbar.xml" on the menu view: every tool of the toolchain's right-hand
// set as an icon button, eight to a row in the tools' order, rows 1.2
// times as far apart as columns. A press equips the tool on the hand whose
// cursor pressed it (cursor 0 the right) and the menu stays; "close_menu"
// hides the menu view and leaves the state in front. Every frame each
// button marks the hands that hold its tool, is dark grey while the tool
// is hidden (still pressable) and accented while a hand holds it.
//
// The layout gives "ToolList", and "ToolButtomTemplate" with its
// "ToolButtomLabel", "RightToolLabel" and "LeftToolLabel" and four
// anchors: the spacing is the first anchor's value plus the last's, the
// third and fourth take each button's row and column offset.
//
// Thread: render thread only.
#include <functional>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class GUIElement;

class ToolSelectionMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  static constexpr int kColumns = 8;
  static constexpr float kRowSpacing = 1.2f;

  explicit ToolSelectionMenuState(MenuStateMachine* machine);
  ~ToolSelectionMenuState() override;
  using IState::GetEventManager;

  void LoadGUI() override;
  void Update(float dt) override;
  MenuID GetID() const override { return kToolSelectionState; }
  bool ShowsMenuPanel() const override { return true; }
  // The hidden tools anew: buttons of hidden tools (0.25, 0.25, 0.25, 1),
  // the others white, until the next frame's highlighting.
  void RefreshToolList() override;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  // One button's look for this frame.
  void HighlightToolButton(GUIElement& button) const;
  // Null before LoadGUI.
  GUIElement* GetToolList() const { return m_toolList; }

 private:
  void BuildToolGrid();

  ActionTable<NQ::BasicEvents::GUIAction> m_actions;
  GUIElement* m_toolList = nullptr;
  std::function<void(GUIElement*)> m_highlight;
};
