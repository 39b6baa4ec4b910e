#pragma once
// ToolMenuListener: the second base of every tool menu handler. It listens
// to the GUI actions and presses of the tool's menu; the menu state machine
// subscribes both listeners with the hand's tool-menu mask when it shows the
// menu, and each listener unsubscribes itself when the handler goes. Both
// share one muted flag (NQ::EventListenerBase).
//
// A handler loads its own menu file (LoadMenu), keeps the root as its menu
// and wires the elements it needs.
//
// Ownership: LoadMenu hands the tree to the caller (the menu state machine
// puts it into its GUI); the listener keeps a plain pointer to the last
// root it loaded, which the state machine clears (ForgetMenu) before it
// deletes that tree.
// Thread: render thread only.
#include <memory>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class GUIElement;

class ToolMenuListener : public NQ::EventListener<NQ::BasicEvents::GUIAction>,
                         public NQ::EventListener<NQ::BasicEvents::GUIPress> {
 public:
  ~ToolMenuListener() override = default;

  // An action of a GUI element: the handler acts on its menu's action
  // names and ignores the others.
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override = 0;
  // Presses are ignored.
  void OnEvent(const NQ::BasicEvents::GUIPress& event) override;
  // Loads the handler's menu file, keeps its root (GetMenu) and returns the
  // tree; null when there is no menu.
  virtual std::unique_ptr<GUIElement> LoadMenu() = 0;

  // The root last loaded; null before, and after the tree was taken away.
  GUIElement* GetMenu() const { return m_menu; }
  // The menu state machine is about to delete `root`: a handler still
  // holding it as its menu lets go (its setters then find nothing).
  void ForgetMenu(const GUIElement* root) {
    if (m_menu == root) m_menu = nullptr;
  }

 protected:
  void SetMenu(GUIElement* menu) { m_menu = menu; }

 private:
  GUIElement* m_menu = nullptr;
};
