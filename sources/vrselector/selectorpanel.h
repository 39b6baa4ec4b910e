#pragma once
// SelectorPanel: the VR selector's panel over the desktop window
// ("VRSelector.xml"): the switch that opens the device choice, the three
// device buttons, the split-eye, full-screen and microphone toggles, the
// picture button and the selector's one-line message, with the open
// project's title and citation written over the window (ProjectTitle).
//
// The panel's buttons keep the engine's event manager to send their GUI
// actions (category 1) but listen to nothing themselves: the panel hears
// the desktop mouse and hands each move and left press to its widgets in
// the panel's own space. It hears the GUI actions of every GUI and runs
// the selector's (SelectorActions), so another menu's button may switch
// the device too. Every Update redraws the look from the selector's state.
//
// Ownership: the application makes one once the Core and the GL context
// exist and frees it before the Core; it borrows the Core and subscribes
// to its event manager for its whole life.
//
// Thread: render thread, with the GL context current.
#include <memory>
#include <vector>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqrender/screenbuffersizes.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "vrselector/projecttitle.h"
#include "vrselector/selectoractions.h"

class Core;
class GUIElement;
class GUIWidget;
class Label;

class SelectorPanel : public NQ::EventListener<NQ::BasicEvents::OnMouseButtonEvent>,
                      public NQ::EventListener<NQ::BasicEvents::OnMouseMoveEvent>,
                      public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  // Loads the panel; a missing layout leaves a panel that draws only the
  // title and hears only the actions (reported by the GUI loader).
  explicit SelectorPanel(Core& core);
  ~SelectorPanel() override;
  SelectorPanel(const SelectorPanel&) = delete;
  SelectorPanel& operator=(const SelectorPanel&) = delete;

  // Per frame: the title's fade, the toggles' states, the look of the
  // selector's state and the layout over the window at `dpi`.
  void Update(const NQ::ScreenBufferSizes& sizes, int dpi, float seconds);
  // The panel (unless hidden, or a menu is open on the desktop) and the
  // title, into the bound framebuffer; the text engine's screen size and
  // DPI are the caller's. Renders the queued text.
  void Draw();

  void OnEvent(const NQ::BasicEvents::OnMouseButtonEvent& event) override;
  void OnEvent(const NQ::BasicEvents::OnMouseMoveEvent& event) override;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  // The element of that name in the panel; null without one or without a layout.
  GUIElement* GetElement(const char* name) const;

 private:
  void FindElements();
  void Subscribe();
  void Refresh();
  void RefreshDevices();
  void RefreshSplitEye();
  void RefreshMessage();
  void RefreshToggles();
  void ShowHints();
  bool ShouldDraw() const;
  bool HasSize() const;

  Core& m_core;
  std::unique_ptr<GUIElement> m_panel;
  // The widgets that take the left button, and those that hear the moves.
  std::vector<GUIWidget*> m_pressed;
  std::vector<GUIWidget*> m_moved;
  Label* m_message = nullptr;
  NQ::TexturePtr m_iconOn;
  NQ::TexturePtr m_iconOff;
  NQ::TexturePtr m_iconNotSelected;
  NQ::TexturePtr m_micOn;
  NQ::TexturePtr m_micOff;
  NQ::ScreenBufferSizes m_sizes;
  int m_messageFont = 0;
  SelectorActions m_actions;
  ProjectTitle m_title;
};
