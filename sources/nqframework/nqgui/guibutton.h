#pragma once
// Button: the press widget of the GUI files' class "Button". It reports a
// cursor entering and leaving it (GUIHover with its argument as the text),
// a press on it (GUIPress) and a click (GUIAction with its action and
// argument). A click is a press and a release of a cursor that hovers the
// button at both moments; the cursor may leave and come back in between.
// A release anywhere else cancels the press without an event.
//
// Thread: render thread only.
#include <memory>

#include "nqframework/nqgui/guiwidget.h"

class Button : public GUIWidget {
 public:
  Button() = default;

  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;

 protected:
  Button(const Button& other) = default;
};
